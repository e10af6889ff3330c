/*
 * Puts a simulated radio on a D-Bus bus under BlueZ's name, so that a client finds an adapter,
 * devices, services and characteristics there. Method calls go from the bus to the radio's
 * session, and many are kept unanswered until the radio reports the result. Those reports come in
 * through Sink, which moves them onto the event loop's thread, where they change the device table,
 * send signals and answer the waiting calls. The public methods reach the same state by running
 * their work on that loop, so the state itself needs no lock.
 */
#include "support/ScriptedBlueZ.h"

#include <cctype>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/bluetooth/BLEBlueZBackend.h"
#include "platform/bluetooth/DBusEventLoop.h"

namespace ble_test {

using platform::BLEHandle;
using platform::BluetoothUUID;
using platform::Bytes;
using platform::ErrorPtr;

namespace {

constexpr const char* kAdapterPath = "/org/bluez/hci0";
constexpr const char* kAdapter = "org.bluez.Adapter1";
constexpr const char* kDevice = "org.bluez.Device1";
constexpr const char* kService = "org.bluez.GattService1";
constexpr const char* kCharacteristic = "org.bluez.GattCharacteristic1";
constexpr const char* kAgentManager = "org.bluez.AgentManager1";

using Properties = std::map<std::string, sdbus::Variant>;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char may hold.
std::string lowerFull(const BluetoothUUID& uuid) {
  std::string text = uuid.fullString();
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Turns the property bits into BlueZ's flag words, so read and notify together give {"read",
// "notify"}. Bits without a line here are left out.
std::vector<std::string> flagsOf(uint32_t properties) {
  std::vector<std::string> flags;
  if (properties & platform::BLECharacteristicPropertyRead) flags.emplace_back("read");
  if (properties & platform::BLECharacteristicPropertyWriteWithoutResponse) flags.emplace_back("write-without-response");
  if (properties & platform::BLECharacteristicPropertyWrite) flags.emplace_back("write");
  if (properties & platform::BLECharacteristicPropertyNotify) flags.emplace_back("notify");
  if (properties & platform::BLECharacteristicPropertyIndicate) flags.emplace_back("indicate");
  return flags;
}

// The error BlueZ answers a failed GATT request with.
sdbus::Error gattError(const ErrorPtr& error) {
  // An ATT code travels only inside the message text, two hex digits wide: code 5 becomes "0x05".
  // An error from another domain gets the plain text and loses its code.
  if (error && error->domain() == platform::kBluetoothATTErrorDomain) {
    char text[64];
    std::snprintf(text, sizeof text, "Operation failed with ATT error: 0x%02x", static_cast<unsigned>(error->code() & 0xFF));
    return sdbus::Error("org.bluez.Error.Failed", text);
  }
  return sdbus::Error("org.bluez.Error.Failed", "Operation failed");
}

}  // namespace

// Holds the state and the D-Bus objects. start(), teardown() and the event handlers run on the
// loop's thread; code on other threads goes through run().
class ScriptedBlueZ::Impl {
 public:
  // Radio events, moved onto the loop; dropped once the peer is going.
  class Sink final : public platform::BLEBackendDelegate {
   public:
    explicit Sink(Impl* impl) : impl_(impl) {}
    // Once this returns, no later radio event can reach the Impl: post() tests the pointer under
    // the same mutex.
    void detach() {
      std::lock_guard lock(mutex_);
      impl_ = nullptr;
    }
    template <class F>
    void post(F work) {
      // The lock is held across the loop's post(), so detach() waits for a post in progress and
      // the loop cannot be destroyed in the middle of it.
      std::lock_guard lock(mutex_);
      if (impl_) impl_->loop_->post([impl = impl_, work = std::move(work)] { work(*impl); });
    }
    void backendDidUpdateState(platform::BLEManagerState state) override {
      // Here and below the lambdas capture copies, because the work runs later, when the
      // references the radio passed may be gone.
      post([state](Impl& i) { i.stateChanged(state); });
    }
    void backendDidDiscoverPeripheral(const platform::BLEDiscoveryRecord& record) override {
      post([record](Impl& i) { i.discovered(record); });
    }
    void backendDidConnectPeripheral(const std::string& id) override {
      post([id](Impl& i) { i.connected(id); });
    }
    void backendDidFailToConnectPeripheral(const std::string& id, ErrorPtr) override {
      post([id](Impl& i) { i.connectFailed(id); });
    }
    void backendDidDisconnectPeripheral(const std::string& id, ErrorPtr) override {
      post([id](Impl& i) { i.disconnected(id); });
    }
    void backendDidDiscoverServices(const std::string& id, const std::vector<platform::BLEServiceRecord>& services,
                                    ErrorPtr) override {
      post([id, services](Impl& i) { i.servicesFound(id, services); });
    }
    void backendDidDiscoverCharacteristics(const std::string& id, BLEHandle service,
                                           const std::vector<platform::BLECharacteristicRecord>& characteristics,
                                           ErrorPtr) override {
      post([id, service, characteristics](Impl& i) { i.characteristicsFound(id, service, characteristics); });
    }
    void backendDidUpdateValue(const std::string& id, BLEHandle handle, const Bytes& value, ErrorPtr error) override {
      post([id, handle, value, error](Impl& i) { i.valueCame(id, handle, value, error); });
    }
    void backendDidWriteValue(const std::string& id, BLEHandle handle, ErrorPtr error) override {
      // A finished write answers the oldest WriteValue call still waiting on this handle.
      post([id, handle, error](Impl& i) { i.answer(id, handle, i.devices_[id].writes, error); });
    }
    void backendDidUpdateNotificationState(const std::string& id, BLEHandle handle, bool notifying,
                                           ErrorPtr error) override {
      post([id, handle, notifying, error](Impl& i) { i.notifyStateCame(id, handle, notifying, error); });
    }

   private:
    std::mutex mutex_;
    Impl* impl_;
  };

  // The property getters keep a pointer to this struct, so it must stay where it is in its map;
  // std::map does not move its elements.
  struct Characteristic {
    std::unique_ptr<sdbus::IObject> object;
    BluetoothUUID uuid;
    uint32_t properties = 0;
    Bytes value;
    bool notifying = false;
  };
  // One remote device as the bus shows it. Getters read these fields on demand, so a field must be
  // changed before its change is signalled.
  struct Device {
    std::string path;
    std::unique_ptr<sdbus::IObject> object;
    std::string name;
    int16_t rssi = 0;
    std::map<uint16_t, sdbus::Variant> manufacturerData;
    std::map<std::string, sdbus::Variant> serviceData;
    std::vector<std::string> uuids;
    bool connected = false;
    bool resolved = false;
    bool paired = false;
    // Calls taken from the bus but not yet answered. Each is queued before the radio is asked, so
    // that the result finds it; reads, writes and notifies are queued per handle and answered
    // oldest first.
    std::deque<sdbus::MethodCall> connects, disconnects;
    std::map<BLEHandle, std::deque<sdbus::MethodCall>> reads, writes, notifies;
    std::map<BLEHandle, std::unique_ptr<sdbus::IObject>> services;
    std::map<BLEHandle, Characteristic> characteristics;
    // Services whose characteristics have not come yet; ServicesResolved turns true when this
    // reaches 0.
    size_t servicesToResolve = 0;
  };

  // The session comes from radio_, not from the parameter, which has been moved from by then.
  Impl(std::shared_ptr<platform::BLESimulatedRadio> radio, const std::string& address)
      : radio_(std::move(radio)), session_(radio_->createBackend()), sink_(std::make_shared<Sink>(this)) {
    std::promise<bool> started;
    loop_ = std::make_unique<platform::DBusEventLoop>(
        address, [this, &started](sdbus::IConnection* bus) { started.set_value(start(bus)); }, [this] { teardown(); });
    loop_->start();
    // Waits until start() has run on the loop, so a constructed object either owns the name and
    // has its adapter exported or reports that it does not.
    ownsName_ = started.get_future().get();
  }

  ~Impl() {
    // Events are cut off before the loop goes; in the other order the radio could post to a loop
    // already destroyed.
    sink_->detach();
    loop_.reset();
  }

  // Runs `work` on the loop and waits for it.
  template <class F>
  auto run(F work) const -> decltype(work()) {
    using Result = decltype(work());
    // Without the name there is nothing to ask, so the caller gets a default value at once: false,
    // 0 or an empty optional.
    if (!ownsName_) {
      if constexpr (std::is_void_v<Result>) {
        return;
      } else {
        return Result{};
      }
    }
    std::packaged_task<Result()> task(std::move(work));
    auto result = task.get_future();
    // Capturing the task by reference works because get() below keeps this frame alive until the
    // task has run. An exception thrown by the work reaches the caller through the future.
    loop_->post([&task] { task(); });
    return result.get();
  }

  // Exports the fixed objects. It returns false, having created none of them, when there is no
  // connection or the name cannot be had.
  bool start(sdbus::IConnection* bus) {
    bus_ = bus;
    if (!bus_) return false;
    try {
      bus_->requestName("org.bluez");
    } catch (const sdbus::Error&) {
      return false;
    }
    root_ = sdbus::createObject(*bus_, "/");
    // BlueZ clients find devices through the object manager at the root path, so it must exist
    // before the first device is announced.
    root_->addObjectManager();
    root_->finishRegistration();
    manager_ = sdbus::createObject(*bus_, "/org/bluez");
    manager_->registerMethod(kAgentManager, "RegisterAgent", "os", "", [this](sdbus::MethodCall call) {
      sdbus::ObjectPath path;
      std::string capability;
      call >> path >> capability;
      // The sender's bus name is kept with the path, since a path alone does not say whose object
      // it is. A later registration replaces an earlier one.
      agent_ = {call.getSender(), path};
      agentProxy_ = sdbus::createProxy(*bus_, call.getSender(), path);
      call.createReply().send();
    });
    manager_->registerMethod(kAgentManager, "UnregisterAgent", "o", "", [this](sdbus::MethodCall call) {
      // Clearing agent_ is enough to stop further questions: pair() tests it as well as the proxy,
      // which stays.
      agent_.reset();
      call.createReply().send();
    });
    manager_->finishRegistration();

    adapter_ = sdbus::createObject(*bus_, kAdapterPath);
    adapter_->registerProperty(kAdapter, "Powered", "b", [this](sdbus::PropertyGetReply& reply) { reply << powered_; });
    adapter_->registerProperty(kAdapter, "Address", "s",
                               [](sdbus::PropertyGetReply& reply) { reply << std::string("00:11:22:33:44:55"); });
    adapter_->registerMethod(kAdapter, "SetDiscoveryFilter", "a{sv}", "", [this](sdbus::MethodCall call) {
      Properties filter;
      call >> filter;
      // Each call replaces the whole filter. Without a "UUIDs" entry the filter is unset, which
      // differs from a filter with an empty list.
      filterUUIDs_.reset();
      allowDuplicates_ = false;
      if (auto it = filter.find("UUIDs"); it != filter.end()) {
        std::vector<BluetoothUUID> uuids;
        for (const auto& text : it->second.get<std::vector<std::string>>()) {
          // Text that does not parse as a UUID is skipped, and the rest of the list still counts.
          if (auto uuid = BluetoothUUID::fromString(text)) uuids.push_back(*uuid);
        }
        filterUUIDs_ = uuids;
      }
      if (auto it = filter.find("DuplicateData"); it != filter.end()) allowDuplicates_ = it->second.get<bool>();
      call.createReply().send();
    });
    adapter_->registerMethod(kAdapter, "StartDiscovery", "", "", [this](sdbus::MethodCall call) {
      platform::Dictionary options;
      options.set(platform::Value(platform::kBLECentralManagerScanOptionAllowDuplicatesKey),
                  platform::Value(allowDuplicates_));
      // The filter is read at this moment; one set during a scan takes effect at the next
      // StartDiscovery.
      session_->startScan(filterUUIDs_, platform::Value(std::move(options)));
      call.createReply().send();
    });
    adapter_->registerMethod(kAdapter, "StopDiscovery", "", "", [this](sdbus::MethodCall call) {
      session_->stopScan();
      call.createReply().send();
    });
    adapter_->finishRegistration();
    // The session reports the radio's state on the loop, after the adapter exists.
    session_->setDelegate(sink_);
    return true;
  }

  // The objects and the proxy were made on the loop's connection, so they have to be released
  // before it is. Clearing the devices also drops the calls they still hold.
  void teardown() {
    devices_.clear();
    adapter_.reset();
    manager_.reset();
    root_.reset();
    agentProxy_.reset();
  }

  // ---- Radio events ----

  void stateChanged(platform::BLEManagerState state) {
    // Powered knows two values only, so each state other than powered on counts as off.
    const bool powered = state == platform::BLEManagerStatePoweredOn;
    // powered_ starts as false, so a first report of a radio that is off sends no signal.
    if (powered == powered_) return;
    powered_ = powered;
    adapter_->emitPropertiesChangedSignal(kAdapter, {"Powered"});
    // Losing the radio ends the links without a disconnect event of their own being needed:
    // waiting calls are answered and the GATT objects go, but the devices stay listed.
    if (!powered_) {
      for (auto& [id, device] : devices_) linkGone(device);
    }
  }

  // Handles first and repeated sightings alike: the fields are refreshed first, then the device is
  // either exported or its changes are signalled.
  void discovered(const platform::BLEDiscoveryRecord& record) {
    const std::string& id = record.peripheral.identifier;
    Device& device = devices_[id];
    device.name = record.peripheral.name.value_or("");
    device.rssi = static_cast<int16_t>(record.rssi);
    device.manufacturerData.clear();
    const auto& data = record.advertisement.manufacturerData;
    if (data && data->size() >= 2) {
      // The first two bytes are the company number, low byte first, and the rest is the payload:
      // 34 12 AA becomes entry 0x1234 with the single byte AA. Data shorter than two bytes gives
      // no entry.
      const uint16_t company = static_cast<uint16_t>((*data)[0] | ((*data)[1] << 8));
      device.manufacturerData[company] = sdbus::Variant(std::vector<uint8_t>(data->begin() + 2, data->end()));
    }
    device.serviceData.clear();
    for (const auto& [uuid, bytes] : record.advertisement.serviceData) {
      device.serviceData[lowerFull(uuid)] = sdbus::Variant(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    device.uuids.clear();
    for (const auto& uuid : record.advertisement.serviceUUIDs) device.uuids.push_back(lowerFull(uuid));
    if (device.object) {
      // The five properties are signalled even when their values are the same as before, so a
      // repeated advertisement is still visible to the client.
      device.object->emitPropertiesChangedSignal(kDevice, {"Name", "RSSI", "ManufacturerData", "ServiceData", "UUIDs"});
      return;
    }
    exportDevice(id, device);
  }

  void exportDevice(const std::string& id, Device& device) {
    std::string address = ScriptedBlueZ::addressOf(id);
    std::string path = std::string(kAdapterPath) + "/dev_" + address;
    // An object path may not contain colons, so A1:B2:C3:D4:E5:F6 ends up as
    // dev_A1_B2_C3_D4_E5_F6.
    for (auto& c : path) {
      if (c == ':') c = '_';
    }
    device.path = path;
    device.object = sdbus::createObject(*bus_, path);
    auto& object = *device.object;
    // The getters below keep this pointer. They live in device.object, a member of the same
    // Device, and the map does not move its elements.
    Device* d = &device;
    object.registerProperty(kDevice, "Address", "s", [address](sdbus::PropertyGetReply& r) { r << address; });
    object.registerProperty(kDevice, "Adapter", "o",
                            [](sdbus::PropertyGetReply& r) { r << sdbus::ObjectPath(kAdapterPath); });
    object.registerProperty(kDevice, "Name", "s", [d](sdbus::PropertyGetReply& r) { r << d->name; });
    object.registerProperty(kDevice, "RSSI", "n", [d](sdbus::PropertyGetReply& r) { r << d->rssi; });
    object.registerProperty(kDevice, "ManufacturerData", "a{qv}",
                            [d](sdbus::PropertyGetReply& r) { r << d->manufacturerData; });
    object.registerProperty(kDevice, "ServiceData", "a{sv}", [d](sdbus::PropertyGetReply& r) { r << d->serviceData; });
    object.registerProperty(kDevice, "UUIDs", "as", [d](sdbus::PropertyGetReply& r) { r << d->uuids; });
    object.registerProperty(kDevice, "Connected", "b", [d](sdbus::PropertyGetReply& r) { r << d->connected; });
    object.registerProperty(kDevice, "ServicesResolved", "b", [d](sdbus::PropertyGetReply& r) { r << d->resolved; });
    object.registerProperty(kDevice, "Paired", "b", [d](sdbus::PropertyGetReply& r) { r << d->paired; });
    object.registerMethod(kDevice, "Connect", "", "", [this, id](sdbus::MethodCall call) {
      // No reply here: connected(), connectFailed() or failWaiting() sends it once the outcome is
      // known.
      devices_[id].connects.push_back(call);
      session_->connect(id);
    });
    object.registerMethod(kDevice, "Disconnect", "", "", [this, id](sdbus::MethodCall call) {
      // Answered by linkGone(), or by removeDevice() if the device goes first.
      devices_[id].disconnects.push_back(call);
      session_->cancelConnection(id);
    });
    object.finishRegistration();
    // Announced only after registration is finished, so the signal can carry the interface and its
    // property values.
    object.emitInterfacesAddedSignal();
  }

  void connected(const std::string& id) {
    auto it = devices_.find(id);
    // An entry may lack an object, because operator[] on the map creates an empty one for an
    // unknown identifier.
    if (it == devices_.end() || !it->second.object) return;
    Device& device = it->second;
    device.connected = true;
    // The signal goes out before the replies, so a client whose Connect returns has already been
    // sent the new Connected value.
    device.object->emitPropertiesChangedSignal(kDevice, {"Connected"});
    // The exchange empties the queue while answering, and one connection answers each Connect call
    // that was waiting.
    for (auto& call : std::exchange(device.connects, {})) call.createReply().send();
    // Discovery starts without a request from the client, as BlueZ does it; the client just waits
    // for ServicesResolved.
    session_->discoverServices(id, std::nullopt);
  }

  void connectFailed(const std::string& id) {
    auto it = devices_.find(id);
    if (it == devices_.end()) return;
    // One failed attempt fails each Connect call waiting on this device.
    for (auto& call : std::exchange(it->second.connects, {})) {
      call.createErrorReply(sdbus::Error("org.bluez.Error.Failed", "le-connection-abort-by-local")).send();
    }
  }

  void disconnected(const std::string& id) {
    auto it = devices_.find(id);
    if (it == devices_.end() || !it->second.object) return;
    linkGone(it->second);
  }

  // The common end of a link, for a disconnect as for a radio switched off. Disconnect calls
  // succeed, other waiting calls fail, then the properties change and the GATT objects go. Pairing
  // is left as it is.
  void linkGone(Device& device) {
    for (auto& call : std::exchange(device.disconnects, {})) call.createReply().send();
    failWaiting(device, sdbus::Error("org.bluez.Error.Failed", "Not connected"));
    // A device that was not connected sends no signal here, though its waiting calls are still
    // answered.
    if (device.connected || device.resolved) {
      device.connected = false;
      device.resolved = false;
      device.object->emitPropertiesChangedSignal(kDevice, {"Connected", "ServicesResolved"});
    }
    dropGatt(device);
  }

  // Leaves the disconnects alone: to them a lost link is a success, so the callers of this method
  // answer them separately.
  void failWaiting(Device& device, const sdbus::Error& error) {
    for (auto& call : std::exchange(device.connects, {})) call.createErrorReply(error).send();
    for (auto* queues : {&device.reads, &device.writes, &device.notifies}) {
      for (auto& [handle, calls] : *queues) {
        for (auto& call : calls) call.createErrorReply(error).send();
      }
      queues->clear();
    }
  }

  // The removal signals are sent while the objects still exist, characteristics before the
  // services whose paths they lie under.
  void dropGatt(Device& device) {
    for (auto& [handle, c] : device.characteristics) c.object->emitInterfacesRemovedSignal();
    for (auto& [handle, s] : device.services) s->emitInterfacesRemovedSignal();
    device.characteristics.clear();
    device.services.clear();
  }

  void servicesFound(const std::string& id, const std::vector<platform::BLEServiceRecord>& services) {
    auto it = devices_.find(id);
    if (it == devices_.end() || !it->second.connected) return;
    Device& device = it->second;
    // Set before the requests go out, since characteristicsFound() counts it down once per
    // service.
    device.servicesToResolve = services.size();
    for (const auto& record : services) {
      char suffix[32];
      // Four hex digits of the handle: 0x12 gives "/service0012".
      std::snprintf(suffix, sizeof suffix, "/service%04x", record.handle);
      auto object = sdbus::createObject(*bus_, device.path + suffix);
      const std::string uuid = lowerFull(record.uuid);
      const bool primary = record.isPrimary;
      // The getters outlive this call and `record`, so they capture copies.
      const std::string devicePath = device.path;
      object->registerProperty(kService, "UUID", "s", [uuid](sdbus::PropertyGetReply& r) { r << uuid; });
      object->registerProperty(kService, "Primary", "b", [primary](sdbus::PropertyGetReply& r) { r << primary; });
      object->registerProperty(kService, "Device", "o",
                               [devicePath](sdbus::PropertyGetReply& r) { r << sdbus::ObjectPath(devicePath); });
      object->finishRegistration();
      object->emitInterfacesAddedSignal();
      device.services[record.handle] = std::move(object);
      session_->discoverCharacteristics(id, record.handle, std::nullopt);
    }
    // With no services, characteristicsFound() will not be called to finish the count, so the
    // device is resolved here.
    if (services.empty()) resolved(device);
  }

  void characteristicsFound(const std::string& id, BLEHandle service,
                            const std::vector<platform::BLECharacteristicRecord>& records) {
    auto it = devices_.find(id);
    if (it == devices_.end() || !it->second.connected) return;
    Device& device = it->second;
    auto serviceObject = device.services.find(service);
    // The service may have gone with a dropped link while the request was under way.
    if (serviceObject == device.services.end()) return;
    const std::string servicePath = serviceObject->second->getObjectPath();
    for (const auto& record : records) {
      char suffix[32];
      // The path nests under the service: handle 0x0012 in service 0x0010 gives
      // .../service0010/char0012.
      std::snprintf(suffix, sizeof suffix, "/char%04x", record.handle);
      auto object = sdbus::createObject(*bus_, servicePath + suffix);
      Characteristic& c = device.characteristics[record.handle];
      c.uuid = record.uuid;
      c.properties = record.properties;
      Characteristic* cp = &c;
      const std::string uuid = lowerFull(record.uuid);
      const BLEHandle handle = record.handle;
      object->registerProperty(kCharacteristic, "UUID", "s", [uuid](sdbus::PropertyGetReply& r) { r << uuid; });
      object->registerProperty(kCharacteristic, "Service", "o",
                               [servicePath](sdbus::PropertyGetReply& r) { r << sdbus::ObjectPath(servicePath); });
      object->registerProperty(kCharacteristic, "Flags", "as",
                               [flags = flagsOf(record.properties)](sdbus::PropertyGetReply& r) { r << flags; });
      // Gives the last value seen, without asking the radio; ReadValue is the way to a fresh one.
      object->registerProperty(kCharacteristic, "Value", "ay", [cp](sdbus::PropertyGetReply& r) {
        r << std::vector<uint8_t>(cp->value.begin(), cp->value.end());
      });
      object->registerProperty(kCharacteristic, "Notifying", "b", [cp](sdbus::PropertyGetReply& r) { r << cp->notifying; });
      object->registerProperty(kCharacteristic, "MTU", "q", [](sdbus::PropertyGetReply& r) { r << uint16_t{517}; });
      object->registerMethod(kCharacteristic, "ReadValue", "a{sv}", "ay", [this, id, handle](sdbus::MethodCall call) {
        read(id, handle, std::move(call));
      });
      object->registerMethod(kCharacteristic, "WriteValue", "aya{sv}", "", [this, id, handle](sdbus::MethodCall call) {
        std::vector<uint8_t> value;
        Properties options;
        call >> value >> options;
        // A write without a "type" option is treated as one that wants a response.
        const auto type = options.count("type") ? options.at("type").get<std::string>() : std::string("request");
        const Bytes bytes(value.begin(), value.end());
        // A write command has no response to wait for, so the reply goes out at once and the call
        // is not queued.
        if (type == "command") {
          call.createReply().send();
          session_->writeValue(id, handle, bytes, platform::BLEWriteType::WithoutResponse);
          return;
        }
        devices_[id].writes[handle].push_back(call);
        session_->writeValue(id, handle, bytes, platform::BLEWriteType::WithResponse);
      });
      // StartNotify and StopNotify share one queue per handle, so their answers come in the order
      // of the calls.
      for (const bool start : {true, false}) {
        object->registerMethod(kCharacteristic, start ? "StartNotify" : "StopNotify", "", "",
                               [this, id, handle, start](sdbus::MethodCall call) {
                                 devices_[id].notifies[handle].push_back(call);
                                 session_->setNotifyValue(id, handle, start);
                               });
      }
      object->finishRegistration();
      object->emitInterfacesAddedSignal();
      c.object = std::move(object);
    }
    // With three services the count runs 3, 2, 1, 0 and the last one resolves the device. The test
    // for > 0 keeps the unsigned count from wrapping round.
    if (device.servicesToResolve > 0 && --device.servicesToResolve == 0) resolved(device);
  }

  // Called after the services and characteristics are exported, so a client that waits for this
  // property finds the whole tree in place.
  void resolved(Device& device) {
    device.resolved = true;
    device.object->emitPropertiesChangedSignal(kDevice, {"ServicesResolved"});
  }

  void read(const std::string& id, BLEHandle handle, sdbus::MethodCall call) {
    Device& device = devices_[id];
    auto c = device.characteristics.find(handle);
    if (c == device.characteristics.end()) return;
    // The requirement goes by characteristic UUID, the pairing by device: once paired, a device's
    // other protected characteristics are read without a question.
    if (needsPairing_.count(c->second.uuid) && !device.paired) {
      pair(id, handle, std::move(call));
      return;
    }
    device.reads[handle].push_back(call);
    session_->readValue(id, handle);
  }

  // Asks the registered agent first, as bluetoothd does when a read needs encryption.
  void pair(const std::string& id, BLEHandle handle, sdbus::MethodCall call) {
    // A refusal comes before the agent is looked at, so it does not raise agentRequests_.
    if (refusePairing_) {
      call.createErrorReply(sdbus::Error("org.bluez.Error.Failed", "Operation failed with ATT error: 0x0f")).send();
      return;
    }
    if (!agent_ || !agentProxy_) {
      call.createErrorReply(sdbus::Error("org.bluez.Error.Failed", "Operation failed with ATT error: 0x05")).send();
      return;
    }
    // Counts the questions put to the agent, whatever it answers.
    ++agentRequests_;
    auto question = agentProxy_->createMethodCall("org.bluez.Agent1", "RequestAuthorization");
    question << sdbus::ObjectPath(devices_[id].path);
    // Asked asynchronously, so the loop goes on serving the bus while the agent decides. The call
    // is captured by value to keep it answerable until then.
    agentProxy_->callMethod(question, [this, id, handle, call](sdbus::MethodReply&, const sdbus::Error* error) {
      // Looked up again, because the device may have been removed while the agent was deciding.
      auto it = devices_.find(id);
      if (it == devices_.end()) return;
      if (error) {
        call.createErrorReply(sdbus::Error("org.bluez.Error.Failed", "Operation failed with ATT error: 0x0f")).send();
        return;
      }
      it->second.paired = true;
      it->second.object->emitPropertiesChangedSignal(kDevice, {"Paired"});
      // The read starts over; with paired now set it passes the check and goes to the radio.
      read(id, handle, call);
    });
  }

  // The radio reports read results and notifications through the same event, so a value goes to
  // the oldest waiting read if there is one, and counts as a notification otherwise.
  void valueCame(const std::string& id, BLEHandle handle, const Bytes& value, const ErrorPtr& error) {
    auto it = devices_.find(id);
    if (it == devices_.end()) return;
    Device& device = it->second;
    auto c = device.characteristics.find(handle);
    auto& reads = device.reads[handle];
    if (!reads.empty()) {
      auto call = reads.front();
      reads.pop_front();
      // A failed read answers its call and leaves the stored value unchanged.
      if (error) {
        call.createErrorReply(gattError(error)).send();
        return;
      }
      auto reply = call.createReply();
      reply << std::vector<uint8_t>(value.begin(), value.end());
      reply.send();
    }
    if (c == device.characteristics.end() || error) return;
    // BlueZ keeps the last value as the property and says so, after reads as after notifications.
    c->second.value = value;
    c->second.object->emitPropertiesChangedSignal(kCharacteristic, {"Value"});
  }

  void answer(const std::string& id, BLEHandle handle, std::map<BLEHandle, std::deque<sdbus::MethodCall>>& queues,
              const ErrorPtr& error) {
    auto& calls = queues[handle];
    // An event no call is waiting for, such as a notification state the radio changed by itself,
    // is answered to nobody.
    if (calls.empty()) return;
    auto call = calls.front();
    calls.pop_front();
    if (error) {
      call.createErrorReply(gattError(error)).send();
    } else {
      call.createReply().send();
    }
  }

  void notifyStateCame(const std::string& id, BLEHandle handle, bool notifying, const ErrorPtr& error) {
    auto it = devices_.find(id);
    if (it == devices_.end()) return;
    // The call is answered even when the state stays the same: a second StartNotify gets its reply
    // but causes no signal.
    answer(id, handle, it->second.notifies, error);
    auto c = it->second.characteristics.find(handle);
    if (c == it->second.characteristics.end() || c->second.notifying == notifying) return;
    c->second.notifying = notifying;
    c->second.object->emitPropertiesChangedSignal(kCharacteristic, {"Notifying"});
  }

  // Takes the device off the bus as BlueZ does when it forgets one, with its characteristics and
  // services.
  void removeDevice(const std::string& id) {
    auto it = devices_.find(id);
    if (it == devices_.end() || !it->second.object) return;
    Device& device = it->second;
    device.object->emitInterfacesRemovedSignal();
    for (auto& [handle, c] : device.characteristics) c.object->emitInterfacesRemovedSignal();
    for (auto& [handle, s] : device.services) s->emitInterfacesRemovedSignal();
    // What still waits on the device learns it is gone only after the objects went.
    failWaiting(device, sdbus::Error("org.freedesktop.DBus.Error.UnknownObject", "The device is gone"));
    for (auto& call : std::exchange(device.disconnects, {})) call.createReply().send();
    // Erased before the connection is cancelled: the disconnect event that may follow finds no
    // entry and does nothing. `device` and `it` must not be used after this line.
    devices_.erase(it);
    session_->cancelConnection(id);
  }

  // Sends two signals with wrong types to try the client's parsing. The stored value does not
  // change, and an unknown device sends neither signal.
  void sendMalformedValue(const std::string& id, const BluetoothUUID& uuid) {
    auto it = devices_.find(id);
    if (it == devices_.end()) return;
    for (auto& [handle, c] : it->second.characteristics) {
      if (c.uuid != uuid) continue;
      // Built by hand: the object's own signal would carry the declared type.
      auto signal = c.object->createSignal("org.freedesktop.DBus.Properties", "PropertiesChanged");
      Properties changed{{"Value", sdbus::Variant(std::string("not bytes"))}};
      signal << std::string(kCharacteristic) << changed << std::vector<std::string>{};
      c.object->emitSignal(signal);
    }
    // And an object-manager signal whose body is not what the signal carries.
    auto added = root_->createSignal("org.freedesktop.DBus.ObjectManager", "InterfacesAdded");
    added << std::string("not a path");
    root_->emitSignal(added);
  }

  std::shared_ptr<platform::BLESimulatedRadio> radio_;
  std::shared_ptr<platform::BLEBackend> session_;
  std::shared_ptr<Sink> sink_;
  // Written once, before the constructor returns, and so readable from other threads without the
  // loop.
  bool ownsName_ = false;

  // On the loop's thread.
  sdbus::IConnection* bus_ = nullptr;
  std::unique_ptr<sdbus::IObject> root_, manager_, adapter_;
  std::unique_ptr<sdbus::IProxy> agentProxy_;
  // The agent's bus name and object path, empty while none is registered.
  std::optional<std::pair<std::string, std::string>> agent_;
  int agentRequests_ = 0;
  bool powered_ = false;
  platform::BLEBackend::UUIDFilter filterUUIDs_;
  bool allowDuplicates_ = false;
  std::set<BluetoothUUID> needsPairing_;
  bool refusePairing_ = false;
  // Keyed by the radio's identifier, not by address. It must remain a container that keeps its
  // elements in place, because getters point into them.
  std::map<std::string, Device> devices_;

  // Declared last, so that it would be destroyed before the state its work uses; the destructor
  // resets it earlier still.
  std::unique_ptr<platform::DBusEventLoop> loop_;
};

ScriptedBlueZ::ScriptedBlueZ(std::shared_ptr<platform::BLESimulatedRadio> radio, const std::string& address)
    : impl_(std::make_unique<Impl>(std::move(radio), address)) {}

ScriptedBlueZ::~ScriptedBlueZ() = default;

// Read directly, since run() would itself return false without the name, and the value no longer
// changes.
bool ScriptedBlueZ::ownsName() const { return impl_->ownsName_; }

// Makes a device address from the last twelve hex digits of an identifier, skipping other
// characters: one ending in -a1b2c3d4e5f6 gives A1:B2:C3:D4:E5:F6. With fewer than twelve digits
// the result is empty. Identifiers that share those last digits get the same address, and so the
// same object path.
std::string ScriptedBlueZ::addressOf(std::string_view identifier) {
  std::string digits;
  for (char c : identifier) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (digits.size() < 12) return {};
  digits = digits.substr(digits.size() - 12);
  std::string address;
  for (size_t i = 0; i < 12; i += 2) {
    if (!address.empty()) address += ':';
    address += digits.substr(i, 2);
  }
  return address;
}

// Goes by way of the address, because that is what the backend sees on the bus and builds its own
// identifier from.
std::string ScriptedBlueZ::backendIdentifierOf(std::string_view identifier) {
  return platform::BLEBlueZBackend::identifierForAddress(addressOf(identifier)).value_or("");
}

void ScriptedBlueZ::requirePairing(const BluetoothUUID& characteristic) {
  impl_->run([&] { impl_->needsPairing_.insert(characteristic); });
}

// Stays in force for the life of this object. Devices already paired are not affected, as read()
// no longer sends them to pair().
void ScriptedBlueZ::refusePairing() {
  impl_->run([&] { impl_->refusePairing_ = true; });
}

bool ScriptedBlueZ::isPaired(std::string_view identifier) const {
  const auto id = platform::BluetoothUUID::canonicalIdentifier(identifier).value_or("");
  return impl_->run([&] {
    // Uses find(), so that a question about an unknown device does not create an entry for it.
    auto it = impl_->devices_.find(id);
    return it != impl_->devices_.end() && it->second.paired;
  });
}

int ScriptedBlueZ::agentRequests() const {
  return impl_->run([&] { return impl_->agentRequests_; });
}

std::optional<std::pair<std::string, std::string>> ScriptedBlueZ::agent() const {
  // The pair is copied on the loop's thread, so the caller's copy stays valid when the agent
  // unregisters.
  return impl_->run([&] { return impl_->agent_; });
}

void ScriptedBlueZ::removeDevice(std::string_view identifier) {
  // The device table is keyed by the canonical form, so the caller's spelling is converted before
  // the lookup.
  const auto id = platform::BluetoothUUID::canonicalIdentifier(identifier).value_or("");
  impl_->run([&] { impl_->removeDevice(id); });
}

void ScriptedBlueZ::sendMalformedValue(std::string_view identifier, const BluetoothUUID& characteristic) {
  const auto id = platform::BluetoothUUID::canonicalIdentifier(identifier).value_or("");
  impl_->run([&] { impl_->sendMalformedValue(id, characteristic); });
}

// Queues an empty task and waits for it. As far as the loop runs its work in the order posted,
// events posted before this call have been handled when it returns.
void ScriptedBlueZ::sync() const {
  impl_->run([] {});
}

}  // namespace ble_test
