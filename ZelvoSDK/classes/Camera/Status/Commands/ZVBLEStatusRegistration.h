#pragma once
// What the status commands that follow the camera's own notifications over BLE share: the query
// requests of one status kind (feature, action and response ids of its registration), the event
// receiver that listens for its notifications on the query-response characteristic, and the
// operation manager that writes the registrations one at a time and waits for each answer.
//
// Any thread may call it; its state is guarded by a mutex. Events and answers reach their
// handlers on the main queue.

#include <google/protobuf/message.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLERequestOperationManager.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEEventReceiver.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVCommandDescription.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"

class ZVBLEPeripheral;

class ZVBLEStatusRegistration {
 public:
  // The decoded data of one notification or answer (what the reply serializer made of it), or the
  // failure.
  using Handler = std::function<void(const platform::Value& data, const platform::ErrorPtr& error)>;
  // The status a command makes of a registration's answer (none when it makes none), or the
  // failure.
  using StatusCompletion =
      std::function<void(const std::optional<platform::Value>& status, const platform::ErrorPtr& error)>;

  // `reply` makes the serializer of notifications and answers.
  ZVBLEStatusRegistration(ZVProtoBufStatusRegistration ids, ZVBLEReplyFactory reply) : ids_(ids), reply_(reply) {}
  ~ZVBLEStatusRegistration();

  const ZVProtoBufStatusRegistration& ids() const { return ids_; }

  // The query on the peripheral's query characteristic, answered under the response id.
  std::shared_ptr<ZVBLECameraMutableRequest> queryRequestWithParameters(
      const std::vector<platform::Bytes>& parameters, const std::shared_ptr<ZVBLEPeripheral>& peripheral) const;

  // Listens anew on the peripheral (a listening before ends); each notification goes to the
  // handler. An error ends the listening after it has been handed on.
  void listen(const std::shared_ptr<ZVBLEPeripheral>& peripheral, Handler handler);
  void stopListening();

  // A snapshot made of a registration: `registration` sends it and calls its completion once.
  // Blocks the caller until then (at most `timeout` seconds on the clock), so it never runs on the
  // main queue where the answer arrives. The status out-parameter gets {"status": status}; a
  // failure or an answer without status is logged as "Failed to retrieve <name> initial status".
  // True only without an error.
  static bool snapshot(const std::function<void(StatusCompletion)>& registration, double timeout, std::string_view name,
                       platform::Value* status, platform::ErrorPtr* error);

  // Writes the registration message as the query and hands its answer to the handler, if any.
  void send(const std::shared_ptr<ZVBLEPeripheral>& peripheral, const google::protobuf::Message& registration,
            Handler handler);

 private:
  std::shared_ptr<ZVBLERequestOperationManager> operationManager();

  const ZVProtoBufStatusRegistration ids_;
  const ZVBLEReplyFactory reply_;
  std::mutex mutex_;
  std::shared_ptr<ZVBLEEventReceiver> eventReceiver_;               // guarded by mutex_
  std::shared_ptr<ZVBLERequestOperationManager> operationManager_;  // guarded by mutex_, made on first use
};
