#pragma once
// The fixture of the command catalogue's tests: the three real senders over recording stand-ins
// of what is under them.
// - The HTTP control and legacy senders share a RecordingHTTPClient: it records every request as
//   the sender made it (URL, time-out, JSON or raw reply) and answers at once, on the calling
//   thread, with what the test scripted (by default an empty JSON object, or empty bytes).
// - The BLE sender runs over the simulated camera peripheral, which answers every write on the
//   command, settings, query and network-management characteristics with success; payload() unframes
//   what was written.
// The manual clock of the BLE test bed is in force; the user defaults are in memory.

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../CommandTestDoubles.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraResponseReceiver.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPClient.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLJSONResponseSerializer.h"
#include "ZelvoSDK/proto/response_generic.pb.h"
#include "tests/ZelvoSDK/Camera/BLE/BLECameraTestSupport.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/UserDefaults.h"

namespace cmdtest {

struct RecordedHTTPRequest {
  std::string url;
  double timeout = 0;
  bool json = false;
  uint64_t retryCount = 0;
};

struct ScriptedReply {
  platform::Value value = {};
  platform::ErrorPtr error = nullptr;
};

class RecordingHTTPClient final : public ZVHTTPClient, public std::enable_shared_from_this<RecordingHTTPClient> {
 public:
  using Responder = std::function<ScriptedReply(const platform::URLRequest& request, bool json)>;

  void sendRequest(std::optional<platform::URLRequest> request, ZVHTTPResponseSerializerPtr responseSerializer,
                   std::optional<std::string>, ZVHTTPClientSuccessBlock success, ZVHTTPClientFailureBlock failure,
                   uint64_t retryCount, double, ZVHTTPClientProgressBlock) override {
    if (!request) return;
    const bool json = dynamic_cast<const ZVURLJSONResponseSerializer*>(responseSerializer.get()) != nullptr;
    Responder responder;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back({request->url().absoluteString(), request->timeoutInterval(), json, retryCount});
      responder = responder_;
    }
    ScriptedReply reply = responder ? responder(*request, json)
                                    : ScriptedReply{json ? platform::Value(platform::Dictionary()) : platform::Value(platform::Bytes())};
    if (reply.error) {
      if (failure) failure(shared_from_this(), reply.error);
    } else if (success) {
      success(shared_from_this(), reply.value);
    }
  }
  void cancelRequest(const std::string&) override {}
  void cancelAllRequests() override {}

  void setResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
  }
  std::vector<RecordedHTTPRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<std::string> urls() const {
    std::vector<std::string> urls;
    for (const auto& request : requests()) urls.push_back(request.url);
    return urls;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedHTTPRequest> requests_;
  Responder responder_;
};

class ChosenAdvertisement final : public ZVBLECameraAdvertisementInfo {
 public:
  bool hasCapability(uint64_t) const override { return true; }
};

// The transports of a request table, and a refusal it expects: the error code, and the developer
// message when there is one to check.
enum class Transport { Legacy, BLE, Control };

inline const char* transportName(Transport transport) {
  switch (transport) {
    case Transport::Legacy: return "legacy";
    case Transport::BLE: return "BLE";
    case Transport::Control: return "control";
  }
  return "";
}

struct Refusal {
  int64_t code;
  const char* message;
};
inline constexpr Refusal kNotSupported{ZVSDKErrorCodeUnsupported, "command not supported"};

// A maker of a fresh command for each run of a table.
template <class Command, class... Arguments>
std::function<std::shared_ptr<ZVCommand>()> make(Arguments... arguments) {
  return [=] { return std::make_shared<Command>(arguments...); };
}

inline constexpr const char* kLegacyAddress = "10.5.5.9";
inline constexpr const char* kControlAddress = "172.20.110.51";
inline constexpr const char* kControlMAC = "0441690abc0d";

class CommandTest : public bletest::BLECameraTest {
 protected:
  void SetUp() override {
    bletest::BLECameraTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    platform::UserDefaults::useInMemoryStandard();
    client = std::make_shared<RecordingHTTPClient>();
    legacy = ZVLegacyCommandSender::create(client, kLegacyAddress, 80, 8080);
    control = ZVControlCommandSender::create(client, kControlAddress, 80, kControlMAC);
    ble = ZVBLECommandSender::create(peripheral_, std::make_shared<ChosenAdvertisement>());
    networkManagementRequests_->setDelegate(networkManagementRequestsSeen_);
    answerWrites();
  }
  void TearDown() override {
    ble->cancelPendingOperations();
    bletest::BLECameraTest::TearDown();
  }

  // The camera answers a write on the command, settings, query or network-management
  // characteristic on its response characteristic: success for a TLV payload, a success result for a protobuf one
  // (the network-management characteristic's, and on the others a payload that begins with a
  // control feature id); `bleReplies` (and, on the network-management characteristic,
  // `networkManagementReplies`) replaces the answer while set.
  void answerWrites() {
    std::weak_ptr<platform::BLESimulatedPeripheral> weak = camera_;
    camera_->setWriteHandler([this, weak](const platform::BluetoothUUID& uuid, const platform::Bytes& value) {
      auto camera = weak.lock();
      if (!camera || value.size() < 2) return;
      std::optional<platform::BluetoothUUID> response;
      if (uuid == ZVBLECommandSender::commandUUID()) response = ZVBLECommandSender::commandResponseUUID();
      if (uuid == ZVBLECommandSender::settingsUUID()) response = ZVBLECommandSender::settingsResponseUUID();
      if (uuid == ZVBLECommandSender::networkManagementUUID()) {
        response = ZVBLECommandSender::networkManagementResponseUUID();
      }
      if (uuid == ZVBLECommandSender::queryUUID()) response = ZVBLECommandSender::queryResponseUUID();
      if (!response) return;
      if (uuid == ZVBLECommandSender::networkManagementUUID() && networkManagementReplies) {
        // A request may take several packets: the camera answers once it has the whole of it.
        networkManagementRequests_->appendData(platform::ByteView(value));
        if (networkManagementRequestsSeen_->answers.empty()) return;
        const platform::Bytes request = networkManagementRequestsSeen_->answers.front();
        networkManagementRequestsSeen_->answers.clear();
        for (const auto& answer : networkManagementReplies(request)) {
          for (auto& packet : bletest::framed(answer)) camera->notify(*response, std::move(packet));
        }
        return;
      }
      const platform::Bytes written(value.begin() + 1, value.end());
      platform::Bytes reply;
      if (bleReplies) {
        reply = bleReplies(written);
      } else if (uuid == ZVBLECommandSender::networkManagementUUID() || isControlProtoBuf(written)) {
        reply = protoBufReply(written, 1);
      } else {
        reply = {written[0], 0x00};
      }
      for (auto& packet : bletest::framed(reply)) camera->notify(*response, std::move(packet));
    });
  }
  // A protobuf request of the control service's command, setting or query feature.
  static bool isControlProtoBuf(const platform::Bytes& payload) {
    return payload.size() >= 2 && (payload[0] == 0xF1 || payload[0] == 0xF3 || payload[0] == 0xF5);
  }
  static platform::Bytes protoBufReply(const platform::Bytes& written, int result) {
    ResponseGeneric reply;
    reply.set_result(static_cast<EnumResultGeneric>(result));
    std::string bytes;
    reply.SerializeToString(&bytes);
    platform::Bytes payload{written[0], static_cast<uint8_t>(written[1] | 0x80)};
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return payload;
  }

  static std::vector<platform::BluetoothUUID> writtenCharacteristics() {
    return {ZVBLECommandSender::commandUUID(), ZVBLECommandSender::settingsUUID(),
            ZVBLECommandSender::networkManagementUUID(), ZVBLECommandSender::queryUUID()};
  }
  // How many values each of the written characteristics has been written so far.
  std::vector<size_t> writeCounts() const {
    std::vector<size_t> counts;
    for (const auto& uuid : writtenCharacteristics()) counts.push_back(camera_->writtenValues(uuid).size());
    return counts;
  }
  // The payloads written since `counts` (unframed; each fits one packet), characteristic by
  // characteristic.
  std::vector<platform::Bytes> payloadsSince(const std::vector<size_t>& counts) const {
    std::vector<platform::Bytes> payloads;
    const auto uuids = writtenCharacteristics();
    for (size_t i = 0; i < uuids.size(); ++i) {
      const auto written = writtenTo(uuids[i]);
      for (size_t j = counts.empty() ? 0 : counts[i]; j < written.size(); ++j) payloads.push_back(written[j]);
    }
    return payloads;
  }
  std::vector<platform::Bytes> blePayloads() const { return payloadsSince({}); }
  std::vector<platform::Bytes> writtenTo(const platform::BluetoothUUID& uuid) const {
    std::vector<platform::Bytes> payloads;
    for (const auto& value : camera_->writtenValues(uuid)) payloads.emplace_back(value.begin() + 1, value.end());
    return payloads;
  }

  // "raw <url>" or "json <url>" of every HTTP request, in order.
  std::vector<std::string> httpRequests() const {
    std::vector<std::string> requests;
    for (const auto& request : client->requests()) requests.push_back((request.json ? "json " : "raw ") + request.url);
    return requests;
  }

  // Runs the command on the transport's sender; the recorder of its completion.
  zvtest::CompletionRecorder& execute(ZVCommand& command, Transport transport) {
    zvtest::CompletionRecorder& done = newRecorder();
    switch (transport) {
      case Transport::Legacy: command.executeWithLegacyCommandSender(legacy, done.block()); break;
      case Transport::BLE: command.executeWithBLECommandSender(ble, done.block()); break;
      case Transport::Control: command.executeWithZVControlCommandSender(control, done.block()); break;
    }
    return done;
  }

  // Runs every case of a request table: a fresh command on its transport completes once, having
  // sent exactly the case's HTTP requests (and BLE payloads, where the case lists them), with no
  // error, or with the case's refusal and no data. A case has `command`, `transport`, `make`,
  // `requests`, `refusal` and may have `payloads`.
  template <class Case>
  void expectRequestTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.command) + " over " + transportName(c.transport));
      client->clear();
      const auto writesBefore = writeCounts();
      auto command = c.make();
      ASSERT_TRUE(command);
      zvtest::CompletionRecorder& done = execute(*command, c.transport);
      if (c.transport == Transport::BLE && !c.refusal) waitFor(done);
      ASSERT_EQ(done.calls(), 1);
      const auto response = done.last();
      ASSERT_TRUE(response);

      EXPECT_EQ(httpRequests(), c.requests);
      if constexpr (requires { c.payloads; }) {
        EXPECT_EQ(payloadsSince(writesBefore), c.payloads);
      }
      if (c.refusal) {
        ASSERT_TRUE(response->error());
        EXPECT_TRUE(response->error()->is(ZVSDKErrorDomain, c.refusal->code)) << response->description();
        if (c.refusal->message) {
          EXPECT_EQ(zvtest::developerMessage(response->error()), c.refusal->message);
        }
        EXPECT_TRUE(response->data().isNull());
      } else {
        EXPECT_FALSE(response->error()) << response->description();
      }
    }
  }

  // A BLE operation with a delay starts on its queue's worker and then schedules the delay on the
  // clock: runs the main queue until one more call is pending on the manual clock than `before`.
  void waitForDelayScheduled(size_t before) {
    auto manual = std::dynamic_pointer_cast<platform::ManualClock>(platform::Clock::current());
    ASSERT_TRUE(manual);
    runUntil([&] { return manual->pendingCount() > before; });
  }
  static size_t pendingCalls() {
    auto manual = std::dynamic_pointer_cast<platform::ManualClock>(platform::Clock::current());
    return manual ? manual->pendingCount() : 0;
  }

  // Runs the main queue (and so the BLE exchange) until the recorder has been called.
  void waitFor(const zvtest::CompletionRecorder& done, int calls = 1) {
    runUntil([&] { return done.calls() >= calls; });
  }

  // Kept by the fixture: a BLE completion may still run while the test tears down.
  zvtest::CompletionRecorder& newRecorder() { return recorders_.emplace_back(); }

  std::function<platform::Bytes(const platform::Bytes& written)> bleReplies;
  // While set, what the camera answers to a whole request (unframed) on the network-management
  // characteristic, in order (a reply and the notifications that follow it).
  std::function<std::vector<platform::Bytes>(const platform::Bytes& request)> networkManagementReplies;
  std::shared_ptr<RecordingHTTPClient> client;
  std::shared_ptr<ZVLegacyCommandSender> legacy;
  std::shared_ptr<ZVControlCommandSender> control;
  std::shared_ptr<ZVBLECommandSender> ble;

 private:
  std::deque<zvtest::CompletionRecorder> recorders_;
  // The camera's side of the network-management characteristic puts written packets together.
  std::shared_ptr<ZVBLECameraResponseReceiver> networkManagementRequests_ = ZVBLECameraResponseReceiver::create();
  std::shared_ptr<bletest::ReceiverRecorder> networkManagementRequestsSeen_ =
      std::make_shared<bletest::ReceiverRecorder>();
};

// Text fields each behind a one-byte length, as the legacy and BLE replies carry them.
inline platform::Bytes lengthPrefixed(const std::vector<std::string>& fields) {
  platform::Bytes out;
  for (const auto& field : fields) {
    out.push_back(static_cast<uint8_t>(field.size()));
    out.insert(out.end(), field.begin(), field.end());
  }
  return out;
}

// The legacy handshake's replies. "/morvek/cv": protocol 4, model 7, serial, versions, MAC,
// network name.
inline platform::Bytes morvekInformation(const std::string& ssid = "MORVEK-1") {
  platform::Bytes reply(18, 0);
  const platform::Bytes head{4, 7, 0xAB, 0x0C, 1, 0, 9, 4, 1, 2, 3};
  std::copy(head.begin(), head.end(), reply.begin() + 1);
  const platform::Bytes mac{0x04, 0x41, 0x69, 0x0A, 0xBC, 0x0D};
  std::copy(mac.begin(), mac.end(), reply.begin() + 12);
  const platform::Bytes name = lengthPrefixed({ssid});
  reply.insert(reply.end(), name.begin(), name.end());
  return reply;
}

// "/camera/cv": result, protocol, model, firmware and name.
inline platform::Bytes cameraInformation(uint8_t protocol, uint8_t model, const std::string& firmware) {
  platform::Bytes reply{0x00, protocol, model};
  const platform::Bytes texts = lengthPrefixed({firmware, "Legacy camera"});
  reply.insert(reply.end(), texts.begin(), texts.end());
  return reply;
}

// Waits in real time (a guard only) for work the manual clock or a command handed to a queue
// that runs on a worker thread.
inline bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace cmdtest
