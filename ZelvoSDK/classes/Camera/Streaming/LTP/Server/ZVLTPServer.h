#pragma once
// Starts and stops the camera's live stream and keeps it alive. A start sends the start command
// through the processor, retrying one second later (on the main queue) up to three times; once it
// succeeds, a keep-alive datagram goes to the camera's stream port at once and then every 2.5
// seconds. A stop sends the stop command once and then ends the keep-alive whatever the reply:
// the timer is cancelled and the keep-alive command closes its socket directly, never through the
// camera's command gate, so the socket closes also when the camera is gone or the gate refuses.
//
// Every start and stop carries a generation: a start answered after a later stop has begun
// starts no keep-alive and retries no more. Made with a camera alone, the server is its own
// processor and picks the live-preview stream command by camera model.
//
// The stream's port is 8554 on both sides; the port the camera listens on (port) and the one the
// stream arrives at here (localPort) may be set apart, so that camera and host can share one
// loopback host. The keep-alive timer runs on its own serial queue at background priority, on the
// clock in force. Any thread may call; completions come on the queue of the camera's reply, or
// on the main queue after a retry.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamKeepAliveCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommand.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPServerControl.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Server/ZVLTPServerCommandProcessor.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchTimer.h"

class ZVCamera;

inline constexpr std::string_view kZVLTPServerResponseStatusKey = "status";

class ZVLTPServer : public ZVLTPServerControl,
                    public ZVLTPServerCommandProcessor,
                    public std::enable_shared_from_this<ZVLTPServer> {
 public:
  using Completion = ZVLTPServerControl::Completion;
  static constexpr uint16_t kDefaultPort = 8554;
  static constexpr int64_t kStartRetries = 3;
  static constexpr double kRetryDelay = 1.0;
  static constexpr double kKeepAliveInterval = 2.5;

  static std::shared_ptr<ZVLTPServer> create(const std::shared_ptr<ZVCamera>& camera,
                                             std::shared_ptr<ZVLTPServerCommandProcessor> processor);
  // The server as its own processor.
  static std::shared_ptr<ZVLTPServer> create(const std::shared_ptr<ZVCamera>& camera);
  ~ZVLTPServer() override;

  void startWithCompletion(Completion completion) override;
  void stopWithCompletion(Completion completion) override;
  uint16_t localPort() const override { return localPort_.load(); }
  // The address the camera's commands go to over Wi-Fi or USB Ethernet.
  std::optional<std::string> cameraAddress() const override;

  uint16_t port() const { return port_.load(); }
  // Both set before the stream starts.
  void setPort(uint16_t port) { port_.store(port); }
  void setLocalPort(uint16_t port) { localPort_.store(port); }
  std::shared_ptr<ZVCamera> camera() const { return camera_.lock(); }
  bool isKeepAliveRunning() const;
  // The running keep-alive's command; none while no keep-alive runs.
  std::shared_ptr<ZVLTPStreamKeepAliveCommand> keepAliveCommand() const;
  // The processor; the server itself when it is its own.
  std::shared_ptr<ZVLTPServerCommandProcessor> processor();

  // The server's own processing.
  void executeStartCommandWithCompletion(ZVLTPServerCommandProcessor::Completion completion) override;
  void executeStopCommandWithCompletion(ZVLTPServerCommandProcessor::Completion completion) override;
  // A new live-preview stream command for a start (true) or a stop, by the camera's model.
  std::shared_ptr<ZVCommand> commandWithOption(bool option) const;

  // The steps.
  void startLTPServerWithRetries(int64_t retries, platform::ErrorPtr error, Completion completion);
  void startKeepAlive();
  void stopKeepAlive();

 private:
  ZVLTPServer(const std::shared_ptr<ZVCamera>& camera, std::shared_ptr<ZVLTPServerCommandProcessor> processor);
  void startAttempt(int64_t retries, uint64_t generation, Completion completion);
  // Under mutex_.
  void stopKeepAliveLocked();

  std::weak_ptr<ZVCamera> camera_;
  const std::shared_ptr<ZVLTPServerCommandProcessor> processor_;  // none when the server is its own
  std::atomic<uint16_t> port_{kDefaultPort};
  std::atomic<uint16_t> localPort_{kDefaultPort};
  const platform::DispatchQueuePtr keepAliveQueue_;

  mutable std::mutex mutex_;  // the generation and the keep-alive
  uint64_t generation_ = 0;
  std::shared_ptr<platform::DispatchTimer> keepAliveTimer_;
  std::shared_ptr<ZVLTPStreamKeepAliveCommand> keepAliveCommand_;
};
