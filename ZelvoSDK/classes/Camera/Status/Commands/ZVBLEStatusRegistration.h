#pragma once
// What the status commands that follow the camera's own notifications over BLE share: the query
// requests of one status kind (feature, action and response ids of its registration), the event
// receiver that listens for its notifications on the query-response characteristic, and the
// operation manager that writes the registrations one at a time and waits for each answer; and
// the flow each such command follows: listen, then register; stop listening, then unregister.
//
// Any thread may call it; its state is guarded by a mutex. Events and answers reach their
// handlers on the main queue.

#include <google/protobuf/message.h>

#include <array>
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
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"

class ZVBLEPeripheral;
class ZVBLEStatusUpdater;

class ZVBLEStatusRegistration {
 public:
  // The decoded data of one notification or answer (what the reply serializer made of it), or the
  // failure.
  using Handler = std::function<void(const platform::Value& data, const platform::ErrorPtr& error)>;
  // The status a command makes of a registration's answer (none when it makes none), or the
  // failure.
  using StatusCompletion =
      std::function<void(const std::optional<platform::Value>& status, const platform::ErrorPtr& error)>;

  // The decoded data of a notification or of an answer that did not fail.
  using DataHandler = std::function<void(const platform::Value& data)>;
  // The registration message of the status kind: registering for its parts, or unregistering.
  using MessageFactory = std::function<std::unique_ptr<google::protobuf::Message>(bool enable)>;
  // A registration of the kind that a snapshot waits for.
  using SnapshotRegistration =
      std::function<void(const std::shared_ptr<ZVBLEPeripheral>& peripheral, StatusCompletion completion)>;

  // `reply` makes the serializer of notifications and answers; `message` the registration
  // message (without one, registering fails with invalid parameter).
  ZVBLEStatusRegistration(ZVProtoBufStatusRegistration ids, ZVBLEReplyFactory reply, MessageFactory message = nullptr)
      : ids_(ids), reply_(reply), message_(std::move(message)) {}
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

  // The same, or the failure "no BLE link" when there is no updater.
  static bool snapshotWithUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater,
                                  const SnapshotRegistration& registration, double timeout, std::string_view name,
                                  platform::Value* status, platform::ErrorPtr* error);

  // Writes the registration message as the query and hands its answer to the handler, if any.
  void send(const std::shared_ptr<ZVBLEPeripheral>& peripheral, const google::protobuf::Message& registration,
            Handler handler);
  // Sends the kind's registration (enable) or unregistration.
  void sendRegistration(const std::shared_ptr<ZVBLEPeripheral>& peripheral, bool enable, Handler handler);

  // Listens on the peripheral, then registers: each notification's data and the registration's
  // answer go to `onData`. A failed notification is logged (and ends the listening); a failed
  // registration is ignored.
  void enableNotifications(const std::shared_ptr<ZVBLEPeripheral>& peripheral, DataHandler onData);
  // Stops listening, then unregisters; the answer goes to `onAnswer` when there is one.
  void disableNotifications(const std::shared_ptr<ZVBLEPeripheral>& peripheral, DataHandler onAnswer = nullptr);

  // The factory of a registration message M that lists `parts` through `add` to register and
  // through `remove` to unregister.
  template <class M, class Part, size_t N>
  static MessageFactory messageListing(const Part (&parts)[N], void (M::*add)(Part), void (M::*remove)(Part)) {
    return [parts = std::to_array(parts), add, remove](bool enable) -> std::unique_ptr<google::protobuf::Message> {
      Builder<M> builder;
      for (const Part part : parts) (builder.result().*(enable ? add : remove))(part);
      return std::make_unique<M>(std::move(builder.result()));
    };
  }

 private:
  std::shared_ptr<ZVBLERequestOperationManager> operationManager();

  const ZVProtoBufStatusRegistration ids_;
  const ZVBLEReplyFactory reply_;
  const MessageFactory message_;
  std::mutex mutex_;
  std::shared_ptr<ZVBLEEventReceiver> eventReceiver_;               // guarded by mutex_
  std::shared_ptr<ZVBLERequestOperationManager> operationManager_;  // guarded by mutex_, made on first use
};
