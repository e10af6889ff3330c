/*
 * Starts and stops the camera's live stream through a command processor and runs a repeating
 * keep-alive command after a successful start. Every start and stop through the completion methods
 * raises generation_, and work begun under an older number gives up when it next compares. The
 * mutex guards that number together with the keep-alive timer and command, while the timer's
 * handler and the closing of the command run on one serial queue so that they cannot overlap.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Server/ZVLTPServer.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvControlCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvControlWithVariableLengthCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvExecCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvExecLegacyCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

namespace {

platform::ErrorPtr invalidState(std::string_view key) {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState, ZVSDKError::mainBundleLocalizedString(key));
}

// The reply's "status" read as text: a number 0 reads as "0".
bool statusIsZero(const ZVCommandResponsePtr& response) {
  // A reply without an error is not enough: the data must be a dictionary whose status reads
  // exactly "0". A missing status, or the text "00", counts as failure.
  if (!response || response->error()) return false;
  const auto& data = response->data();
  if (!data.isDictionary()) return false;
  const platform::Value* status = data.find(platform::Value(std::string(kZVLTPServerResponseStatusKey)));
  if (!status) return false;
  if (status->isString()) return status->string() == "0";
  if (status->isNumber()) return status->toJSON().value_or("") == "0";
  return false;
}

}  // namespace

std::shared_ptr<ZVLTPServer> ZVLTPServer::create(const std::shared_ptr<ZVCamera>& camera,
                                                 std::shared_ptr<ZVLTPServerCommandProcessor> processor) {
  return std::shared_ptr<ZVLTPServer>(new ZVLTPServer(camera, std::move(processor)));
}

std::shared_ptr<ZVLTPServer> ZVLTPServer::create(const std::shared_ptr<ZVCamera>& camera) {
  return std::shared_ptr<ZVLTPServer>(new ZVLTPServer(camera, nullptr));
}

ZVLTPServer::ZVLTPServer(const std::shared_ptr<ZVCamera>& camera, std::shared_ptr<ZVLTPServerCommandProcessor> processor)
    : camera_(camera),
      processor_(std::move(processor)),
      keepAliveQueue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.ltp.server.keepalive")) {}

ZVLTPServer::~ZVLTPServer() {
  // A server released without a stop still ends its timer and closes the keep-alive command here,
  // but sends the camera no stop command.
  std::lock_guard lock(mutex_);
  stopKeepAliveLocked();
}

std::shared_ptr<ZVLTPServerCommandProcessor> ZVLTPServer::processor() {
  if (processor_) return processor_;
  // The server is handed out on request and not stored in processor_, where it would hold itself
  // alive in a cycle.
  return shared_from_this();
}

std::optional<std::string> ZVLTPServer::cameraAddress() const {
  auto camera = camera_.lock();
  if (!camera) return std::nullopt;
  auto senders = camera->commandSenderManager();
  if (!senders) return std::nullopt;
  // The address is that of the sender chosen for the keep-alive command; a sender of neither kind
  // below yields none.
  auto sender = senders->commandSenderWithCommandIdentifier(kZVCameraCommand_LiveStreamKeepAlive, ZVNetworkTypeNone);
  if (auto control = std::dynamic_pointer_cast<ZVControlCommandSender>(sender)) return control->ipAddress();
  if (auto legacy = std::dynamic_pointer_cast<ZVLegacyCommandSender>(sender)) return legacy->ipAddress();
  return std::nullopt;
}

bool ZVLTPServer::isKeepAliveRunning() const {
  std::lock_guard lock(mutex_);
  return keepAliveTimer_ != nullptr;
}

std::shared_ptr<ZVLTPStreamKeepAliveCommand> ZVLTPServer::keepAliveCommand() const {
  std::lock_guard lock(mutex_);
  return keepAliveCommand_;
}

void ZVLTPServer::startWithCompletion(Completion completion) {
  uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    // A new number makes an earlier start that is still retrying give up, so two chains of
    // attempts do not run on side by side.
    generation = ++generation_;
  }
  std::weak_ptr<ZVLTPServer> weak = weak_from_this();
  startAttempt(kStartRetries, generation,
               [weak, generation, completion = std::move(completion)](const platform::ErrorPtr& error) {
                 // Only the keep-alive depends on the server still being there; the completion
                 // gets the result in either case, after the lock is released.
                 if (auto self = weak.lock(); self && !error) {
                   std::lock_guard lock(self->mutex_);
                   // A stop begun since then has ended the keep-alive for good.
                   if (self->generation_ == generation) {
                     // Ends the timer of an earlier start first, since startKeepAlive overwrites
                     // the stored timer without cancelling it.
                     self->stopKeepAliveLocked();
                     self->startKeepAlive();
                   }
                 }
                 if (completion) completion(error);
               });
}

void ZVLTPServer::startLTPServerWithRetries(int64_t retries, platform::ErrorPtr error, Completion completion) {
  // A negative count makes no attempt and hands back the error that was passed in.
  if (retries < 0) {
    if (completion) completion(error);
    return;
  }
  uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    // Joins the current generation without raising it, so this call does not overtake a start in
    // progress. It starts no keep-alive either.
    generation = generation_;
  }
  startAttempt(retries, generation, std::move(completion));
}

void ZVLTPServer::startAttempt(int64_t retries, uint64_t generation, Completion completion) {
  // Checked again at each attempt, because the camera is held weakly and may go away between
  // retries.
  if (!camera_.lock()) {
    if (completion) completion(invalidState("can not start live stream"));
    return;
  }
  std::weak_ptr<ZVLTPServer> weak = weak_from_this();
  processor()->executeStartCommandWithCompletion(
      [weak, retries, generation, completion = std::move(completion)](const platform::ErrorPtr& error) {
        if (!error) {
          if (completion) completion(nullptr);
          return;
        }
        // A failure is handled after the delay, also when no retry is left. With retries 2 there
        // are at most three attempts, with 2, 1 and 0; the third failure finds 0 - 1 below zero
        // and reports its error.
        platform::DispatchQueue::main()->asyncAfter(kRetryDelay, [weak, retries, generation, completion, error] {
          auto self = weak.lock();
          if (!self) return;
          ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "Starting LTP Server failed. Retrying...");
          bool superseded = false;
          {
            std::lock_guard lock(self->mutex_);
            // Compared after the wait, so that a stop made during it ends the chain with the last
            // error and the stream is not started again.
            superseded = self->generation_ != generation;
          }
          if (retries - 1 < 0 || superseded) {
            if (completion) completion(error);
            return;
          }
          self->startAttempt(retries - 1, generation, completion);
        });
      });
}

void ZVLTPServer::stopWithCompletion(Completion completion) {
  {
    std::lock_guard lock(mutex_);
    // Raised before the stop command goes out: a start still in flight then neither retries nor
    // begins a keep-alive when its reply comes.
    ++generation_;
  }
  if (!camera_.lock()) {
    // No command can be sent without a camera, but the local timer still has to end.
    stopKeepAlive();
    if (completion) completion(invalidState("can not stop live stream"));
    return;
  }
  // The stop runs to its end, also when its owner lets the server go meanwhile.
  auto self = shared_from_this();
  processor()->executeStopCommandWithCompletion([self, completion = std::move(completion)](const platform::ErrorPtr& error) {
    // The keep-alive runs until the stop is answered, and ends whether or not the stop succeeded.
    self->stopKeepAlive();
    if (completion) completion(error);
  });
}

void ZVLTPServer::startKeepAlive() {
  // Under mutex_ (see startWithCompletion); at most one timer runs.
  auto command = std::make_shared<ZVLTPStreamKeepAliveCommand>(port_.load());
  auto timer = platform::DispatchTimer::create(keepAliveQueue_);
  std::weak_ptr<ZVCamera> camera = camera_;
  // The handler captures the command and a weak camera but not the server, so a running timer does
  // not keep the server from being released.
  timer->setHandler([command, camera] {
    command->setToggle(true);
    if (auto strong = camera.lock()) strong->processCommand(command, nullptr);
  });
  // The zero delay makes the first tick due at once; the others follow at kKeepAliveInterval
  // seconds.
  timer->schedule(platform::Clock::Duration::zero(), platform::secondsToDuration(kKeepAliveInterval));
  keepAliveCommand_ = command;
  keepAliveTimer_ = timer;
  timer->resume();
}

void ZVLTPServer::stopKeepAlive() {
  std::lock_guard lock(mutex_);
  stopKeepAliveLocked();
}

void ZVLTPServer::stopKeepAliveLocked() {
  // The caller holds mutex_. With no timer there is no command to close, so a repeated stop ends
  // here.
  if (!keepAliveTimer_) return;
  keepAliveTimer_->cancel();
  keepAliveTimer_.reset();
  auto command = std::move(keepAliveCommand_);
  keepAliveCommand_.reset();
  // The close needs no camera: the command only drops its socket.
  auto close = [command] {
    command->setToggle(false);
    command->executeWithZVControlCommandSender(nullptr, nullptr);
  };
  // A sync onto the serial queue that is already running this code would deadlock, so there the
  // close runs in place. Elsewhere the sync waits for a tick in progress, whose setToggle(true)
  // therefore cannot follow the setToggle(false) of the close.
  if (keepAliveQueue_->isCurrent()) {
    close();
  } else {
    keepAliveQueue_->sync(close);
  }
}

void ZVLTPServer::executeStartCommandWithCompletion(ZVLTPServerCommandProcessor::Completion completion) {
  auto camera = camera_.lock();
  if (!camera) {
    if (completion) completion(invalidState("can not start live stream"));
    return;
  }
  camera->processCommand(commandWithOption(true), [completion = std::move(completion)](ZVCommandResponsePtr response) {
    const bool succeeded = statusIsZero(response);
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace, "LTP start %s", succeeded ? "succeed" : "failed");
    if (!completion) return;
    if (succeeded) {
      completion(nullptr);
    } else {
      // The completion reads null as success, so a reply that failed only by its status needs an
      // error made for it.
      completion(response && response->error() ? response->error()
                                               : ZVSDKError::errorWithCode(ZVSDKErrorCodeRequestFailed, std::nullopt));
    }
  });
}

void ZVLTPServer::executeStopCommandWithCompletion(ZVLTPServerCommandProcessor::Completion completion) {
  auto camera = camera_.lock();
  if (!camera) {
    if (completion) completion(invalidState("can not stop live stream"));
    return;
  }
  camera->processCommand(commandWithOption(false), [completion = std::move(completion)](ZVCommandResponsePtr response) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace, "LTP stop %s", statusIsZero(response) ? "succeed" : "failed");
    // The status only decides the wording of the log line; the completion gets the error the reply
    // carries.
    if (completion) completion(response ? response->error() : nullptr);
  });
}

std::shared_ptr<ZVCommand> ZVLTPServer::commandWithOption(bool option) const {
  auto camera = camera_.lock();
  // A camera that is gone counts as model 0 and falls through to the control command at the end.
  const uint64_t model = camera ? camera->model() : 0;
  if (model == 10 || model == 11) return std::make_shared<ZVLTPStreamZvExecLegacyCommand>(option);
  if (model == 12 || model == 13) {
    const auto version = camera->firmwareVersion();
    // For models 12 and 13, major version 1 gets the exec command; version 2 and up, or an unknown
    // one, gets the control command.
    if (version && version->majorNumber() < 2) return std::make_shared<ZVLTPStreamZvExecCommand>(option);
    return std::make_shared<ZVLTPStreamZvControlCommand>(option);
  }
  if (model == 16) return std::make_shared<ZVLTPStreamZvControlWithVariableLengthCommand>(option);
  return std::make_shared<ZVLTPStreamZvControlCommand>(option);
}
