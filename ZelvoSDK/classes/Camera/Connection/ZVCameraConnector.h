#pragma once
// Turns one connection request into a ready camera: opens the request's links (retrying while
// every one fails), builds the command-sender and status-updater managers from the links that
// opened, fetches the camera's description with the init command (retried), builds and
// validates the camera, sets its clock, starts its status updates and tells the delegate the one
// outcome on the main queue. One request at a time; a new connect while one runs is dropped.
//
// connect and cancel on the main thread. The steps run on the main queue, a global queue and
// the links' own queues; the connection state is atomic and every step checks it together with
// its own request's number, so that after cancel and a new connect no step of the old request
// acts for the new one.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Camera/Connection/ZVCameraConnectorDelegate.h"
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraPropertyValidator.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommand.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectionRequest.h"

class ZVCommandSender;
class ZVCommandSenderManager;
class ZVStatusUpdaterManager;

class ZVCameraConnector : public std::enable_shared_from_this<ZVCameraConnector> {
 public:
  enum ConnectionState : int64_t { ConnectionStateIdle = 0, ConnectionStateConnecting = 1 };

  // Further attempts after the first, of the links and of the init command.
  static constexpr int64_t kNumberOfRetries = 5;
  static constexpr std::string_view kCanceledFormat = "request %@ canceled";
  static constexpr std::string_view kNetworkInterfaceChangeMessage = "Connection request requires network interface change";
  static constexpr std::string_view kConnectionRequestErrorMessage = "sdk.error.code.connection.request.error";
  // Host applications whose bundle identifier holds this prefix (and a dot) send no client info.
  static constexpr std::string_view kMakerBundlePrefix = "com.zelvo";

  static std::shared_ptr<ZVCameraConnector> create();

  void connect(std::shared_ptr<ZVConnectionRequest> request);
  void cancel();

  std::shared_ptr<ZVCameraConnectorDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVCameraConnectorDelegate> delegate);

  int64_t connectionState() const { return connectionState_.load(); }
  std::shared_ptr<ZVConnectionRequest> connectionRequest() const;
  std::vector<std::shared_ptr<ZVCameraPropertyValidator>> cameraPropertyValidators() const;

  static bool isNetworkChangeRequiredForConnectionRequest(const ZVConnectionRequest& request);
  bool shouldSetAnalyticsClientInfo() const;

 private:
  using Connectables = ZVConnectionRequest::Connectables;
  using AttemptCompletion = std::function<void(platform::ErrorPtr error, Connectables connected)>;
  using CameraCompletion = std::function<void(platform::ErrorPtr error, std::shared_ptr<ZVCamera> camera)>;

  ZVCameraConnector() = default;

  // Whether the request numbered `attempt` is the one running.
  bool isCurrent(uint64_t attempt) const;
  platform::ErrorPtr canceledError() const;

  void connectWithConnectionRequest(std::shared_ptr<ZVConnectionRequest> request);
  void connectWithConnectionRequest(uint64_t attempt, const std::shared_ptr<ZVConnectionRequest>& request,
                                    int64_t numberOfRetries, platform::ErrorPtr error, AttemptCompletion completionBlock);
  void attemptDidEnd(uint64_t attempt, const platform::ErrorPtr& error, const Connectables& connected);
  void enableWiFiAPWithCommandSender(const std::shared_ptr<ZVCommandSender>& commandSender,
                                     std::function<void(platform::ErrorPtr)> completionBlock);
  void createCameraWithCommandSenderManager(uint64_t attempt, std::shared_ptr<ZVCommandSenderManager> senders,
                                            std::shared_ptr<ZVStatusUpdaterManager> updaters,
                                            CameraCompletion completionBlock);
  void processInitCommand(uint64_t attempt, std::shared_ptr<ZVCommand> initCommand,
                          std::shared_ptr<ZVCommandSenderManager> senders, int64_t numberOfRetries,
                          ZVCommandResponsePtr response, ZVCommandCompletionBlock completionBlock);
  bool validateCamera(const ZVCamera& camera, platform::ErrorPtr* error) const;
  void finishInitializationForCamera(const std::shared_ptr<ZVCamera>& camera);
  static void disconnectConnectables(const Connectables& connectables, std::function<void()> completionBlock);
  void connectionDidSucceedWithCamera(uint64_t attempt, const std::shared_ptr<ZVCamera>& camera);
  void connectionDidFailWithError(uint64_t attempt, const platform::ErrorPtr& error);

  std::atomic<int64_t> connectionState_{ConnectionStateIdle};
  // Numbers the requests connect() starts; a step of an older one is never current.
  std::atomic<uint64_t> attempt_{0};
  mutable std::mutex mutex_;
  std::weak_ptr<ZVCameraConnectorDelegate> delegate_;
  std::shared_ptr<ZVConnectionRequest> connectionRequest_;
  std::vector<std::shared_ptr<ZVCameraPropertyValidator>> cameraPropertyValidators_;
};
