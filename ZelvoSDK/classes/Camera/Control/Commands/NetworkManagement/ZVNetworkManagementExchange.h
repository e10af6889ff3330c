#pragma once
// The BLE exchange of the network-management requests that answer twice: a reply under the
// request's response id, then a notification once the camera is done (the scan, the connects).
// Runs as one ZVBLECameraRequestAsyncTask on the sender's queue with the idle time-out of the
// request; the first finishing event (a good notification, any error, the time-out, a transport
// failure) completes the command once, on the main queue, and stops the task. Later packets are
// only logged.

#include <functional>
#include <memory>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVCommandDescription.h"
#include "platform/foundation/Value.h"

class ZVBLECommandSender;

struct ZVNetworkManagementExchange {
  // The reply: an error ends the exchange, none waits for the notification.
  using ReplyReader = std::function<platform::ErrorPtr(platform::ByteView message)>;
  // The notification: the result, or an error.
  using NotificationReader = std::function<platform::Value(platform::ByteView message, platform::ErrorPtr* error)>;

  ZVBLEForm form;
  uint8_t notificationId = 0;
  double timeout = 0;
  std::string_view name;
  // Logged with the response at level Debug ("… update block received response: %s").
  std::string_view updateLog;
  // Logged with the error at level Info ("… failed with error: %s").
  std::string_view failureLog;
  ReplyReader reply;
  NotificationReader notification;

  void run(const ZVRequestArguments& arguments, const std::shared_ptr<ZVBLECommandSender>& sender,
           ZVCommandCompletionBlock completionBlock) const;
};
