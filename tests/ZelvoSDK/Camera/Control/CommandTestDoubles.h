#pragma once
// Stand-ins for the command-dispatch tests: a command with a chosen identifier, a sender whose
// support tables and reactions a test sets, a camera whose readings a test sets, and a recorder
// that counts how often a completion ran.

#include <atomic>
#include <cctype>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ZelvoSDK/classes/Camera/Control/ZVCameraState.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandBase.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSender.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace zvtest {

class FakeCommand : public ZVCommandBase {
 public:
  explicit FakeCommand(std::string identifier) : identifier_(std::move(identifier)) {}
  std::string_view identifier() const override { return identifier_; }

 private:
  std::string identifier_;
};

// Answers every command it is given with `reply`, or with a response whose data is its network type.
class FakeSender : public ZVCommandSender {
 public:
  FakeSender(ZVNetworkType type, std::set<std::string, std::less<>> publicTable,
             std::set<std::string, std::less<>> internalTable = {})
      : type_(type), publicTable_(std::move(publicTable)), internalTable_(std::move(internalTable)) {}
  ~FakeSender() override {
    if (onDestroy) onDestroy();
  }

  ZVNetworkType networkType() const override { return type_; }
  bool canProcessCommandWithIdentifier(std::string_view identifier) const override {
    if (onAsked) onAsked();
    return publicTable_.contains(identifier);
  }
  bool canProcessInternalCommandWithIdentifier(std::string_view identifier) const override {
    if (onAsked) onAsked();
    return internalTable_.contains(identifier);
  }
  void processCommand(const std::shared_ptr<ZVCommand>& command, ZVCommandCompletionBlock completionBlock) override {
    processed.fetch_add(1);
    {
      std::lock_guard lock(mutex_);
      identifiers_.emplace_back(command->identifier());
      commands_.push_back(command);
    }
    if (!completionBlock) return;
    if (reply) {
      completionBlock(reply(*command));
      return;
    }
    completionBlock(ZVCommandResponse::commandResponseWithData(static_cast<int64_t>(type_), nullptr));
  }
  void cancelPendingOperations() override {
    cancelled.fetch_add(1);
    if (onCancel) onCancel();
  }

  // The identifiers of the commands processed, in order.
  std::vector<std::string> identifiers() const {
    std::lock_guard lock(mutex_);
    return identifiers_;
  }
  // The commands processed, in order.
  std::vector<std::shared_ptr<ZVCommand>> commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }

  std::atomic<int> processed{0};
  std::atomic<int> cancelled{0};
  // The answer to a command, when set; else a response whose data is the network type.
  std::function<ZVCommandResponsePtr(const ZVCommand&)> reply;
  std::function<void()> onAsked;
  std::function<void()> onCancel;
  std::function<void()> onDestroy;

 private:
  ZVNetworkType type_;
  mutable std::mutex mutex_;
  std::vector<std::string> identifiers_;
  std::vector<std::shared_ptr<ZVCommand>> commands_;
  std::set<std::string, std::less<>> publicTable_;
  std::set<std::string, std::less<>> internalTable_;
};

// An idle camera that is ready for anything; tests change what they need.
struct FakeCameraState : ZVCameraState {
  bool on = true;
  bool attachedToMorvek = true;
  bool recording = false;
  bool busy = false;
  bool systemReady = true;
  bool streamingSupported = true;
  bool zoomWhileEncodingSupported = false;
  bool digitalZoomActive = true;
  int64_t lens = 0;
  int64_t storage = 0;
  uint64_t liveStream = 0;
  bool liveStreamEncodes = false;
  int64_t mode = 1;
  int64_t modeGroup = 1;

  bool isOn() const override { return on; }
  bool isCameraAttachedToMorvek() const override { return attachedToMorvek; }
  bool isRecording() const override { return recording; }
  bool isBusy() const override { return busy; }
  bool isSystemReady() const override { return systemReady; }
  bool isStreamingSupported() const override { return streamingSupported; }
  bool isDigitalZoomWhileEncodingSupported() const override { return zoomWhileEncodingSupported; }
  bool isDigitalZoomActive() const override { return digitalZoomActive; }
  int64_t lensMode() const override { return lens; }
  int64_t storageCardStatus() const override { return storage; }
  uint64_t liveStreamStatus() const override { return liveStream; }
  bool isLiveStreamWithEncodeEnabled() const override { return liveStreamEncodes; }
  int64_t modeType() const override { return mode; }
  int64_t modeGroupType() const override { return modeGroup; }
};

// Counts the calls of the completion it hands out and keeps the last response.
class CompletionRecorder {
 public:
  ZVCommandCompletionBlock block() {
    return [this](ZVCommandResponsePtr response) {
      std::lock_guard lock(mutex_);
      ++calls_;
      last_ = std::move(response);
    };
  }
  int calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  ZVCommandResponsePtr last() const {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  mutable std::mutex mutex_;
  int calls_ = 0;
  ZVCommandResponsePtr last_;
};

// A test name made of the letters and digits of a case's description.
inline std::string testNameOf(const char* description) {
  std::string name;
  for (const char* p = description; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

inline std::string developerMessage(const platform::ErrorPtr& error) {
  if (!error) return {};
  const platform::Value* message = error->userInfoValue(kZVSDKErrorDeveloperMessageKey);
  return message ? message->string() : std::string();
}

}  // namespace zvtest
