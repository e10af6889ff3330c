/*
 * Runs a Bluetooth LE central on BlueZ over D-Bus: it mirrors BlueZ's object tree in maps of
 * devices and attributes, and turns signals and method replies into delegate events. The public
 * methods copy their arguments and post a task to the event loop. The mirror is touched on that
 * loop's thread alone and has no lock; mutexes guard just the delegate, the table of known names
 * and the loop's start and stop. setDelegate has to come first, as it creates the loop. The loop
 * then exports the pairing agent, installs signal matches, asks who owns BlueZ's bus name, reads
 * the whole tree and reports the adapter's state. A device's link state and its table of pending
 * requests decide whether a late reply still has anyone to answer.
 */
#include "platform/bluetooth/BLEBlueZBackend.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/bluetooth/DBusEventLoop.h"
#include "platform/foundation/PrintableText.h"
#include "platform/foundation/SystemLog.h"

namespace platform {

namespace {

// The well-known name, used as the destination of calls. Signals and calls that arrive carry the
// sender's unique name instead, so handlers compare senders with owner_ and not with this.
constexpr const char* kBlueZ = "org.bluez";
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kAdapterInterface = "org.bluez.Adapter1";
constexpr const char* kDeviceInterface = "org.bluez.Device1";
constexpr const char* kServiceInterface = "org.bluez.GattService1";
constexpr const char* kCharacteristicInterface = "org.bluez.GattCharacteristic1";
constexpr const char* kAgentInterface = "org.bluez.Agent1";
constexpr const char* kAgentManagerInterface = "org.bluez.AgentManager1";
// Thrown as an sdbus::Error from an agent method, this name goes back to BlueZ as the error reply
// that refuses the pairing step.
constexpr const char* kRejected = "org.bluez.Error.Rejected";
// Longest device name GAP allows; more is cut.
constexpr size_t kMaximumNameLength = 248;
// More UUIDs than any advertisement can carry are not kept.
constexpr size_t kMaximumAdvertisedUUIDs = 64;

// ATT error codes the backend gives itself.
constexpr int64_t kATTReadNotPermitted = 2;
constexpr int64_t kATTWriteNotPermitted = 3;
constexpr int64_t kATTInsufficientAuthentication = 5;
constexpr int64_t kATTRequestNotSupported = 6;
constexpr int64_t kATTInvalidOffset = 7;
constexpr int64_t kATTInsufficientAuthorization = 8;
// Besides its place in the error table, this code is given without asking the peripheral when a
// value to write, or one just read, exceeds kMaximumValueLength.
constexpr int64_t kATTInvalidAttributeValueLength = 13;
constexpr int64_t kATTInsufficientEncryption = 15;

using Properties = std::map<std::string, sdbus::Variant>;
using Interfaces = std::map<std::string, Properties>;
using ManagedObjects = std::map<sdbus::ObjectPath, Interfaces>;

// Text that came over the bus is passed through PrintableText by the callers before it gets here;
// this function adds no filtering of its own.
void log(LogType type, std::string_view message) { SystemLog::write("platform", "BlueZ", type, message); }

// A signal handler whose body may meet a message it cannot read: the message is dropped, and no
// exception reaches the bus library's C frames.
sdbus::message_handler guarded(std::function<void(sdbus::Message&)> body) {
  // sdbus::Error derives from std::exception, so a failed extraction ends in this catch. The
  // handlers in watchBlueZ extract their whole message before they touch the mirror, so a message
  // that cannot be read changes nothing.
  return [body = std::move(body)](sdbus::Message& message) {
    try {
      body(message);
    } catch (const std::exception& error) {
      log(LogType::Error, "an unreadable signal was dropped: " + PrintableText::of(error.what(), 200));
    }
  };
}

ErrorPtr errorIn(std::string_view domain, int64_t code, std::string_view description) {
  Value userInfo;
  // Without a description userInfo stays a default Value, rather than becoming a dictionary that
  // holds an empty text.
  if (!description.empty()) {
    Dictionary info;
    info.set(Value(kLocalizedDescriptionKey), Value(std::string(description)));
    userInfo = Value(std::move(info));
  }
  return Error::make(std::string(domain), code, std::move(userInfo));
}

// A code has meaning only together with its domain: the kBluetoothError codes go through here, the
// ATT numbers through attError.
ErrorPtr bluetoothError(int64_t code, std::string_view description = {}) {
  return errorIn(kBluetoothErrorDomain, code, description);
}

ErrorPtr attError(int64_t code, std::string_view description = {}) {
  return errorIn(kBluetoothATTErrorDomain, code, description);
}

// BlueZ puts the ATT code of a failed request into the text: "... ATT error: 0x0f".
std::optional<int64_t> attCodeInText(const std::string& text) {
  const auto at = text.find("ATT error: 0x");
  if (at == std::string::npos) return std::nullopt;
  // The searched text is 13 characters long, so at + 13 is the first digit and at most the end of
  // the text, where substr still works. "ATT error: 0x0f" gives "0f" and so 15; "ATT error: 0x5"
  // leaves a single digit and gives none.
  const std::string digits = text.substr(at + 13, 2);
  if (digits.size() != 2 || !std::isxdigit(static_cast<unsigned char>(digits[0])) ||
      !std::isxdigit(static_cast<unsigned char>(digits[1]))) {
    return std::nullopt;
  }
  return std::strtol(digits.c_str(), nullptr, 16);
}

// The platform error of a failed D-Bus call; `notPermitted` is the ATT code that a refusal of
// this kind of request stands for.
ErrorPtr errorFromDBus(const sdbus::Error& error, int64_t notPermitted, int64_t fallback) {
  const std::string& name = error.getName();
  const std::string text = PrintableText::of(error.getMessage(), 200);
  // An ATT code in the text wins over the error's name, because it is the peripheral's own answer:
  // a general failure with "ATT error: 0x0f" becomes ATT error 15, not the fallback. The raw
  // message is searched, so nothing PrintableText does to the text can hide the code.
  if (auto code = attCodeInText(error.getMessage())) return attError(*code, text);
  // The bool picks the domain of the code beside it: true for ATT, false for the Bluetooth domain.
  // An entry put under the wrong one would reach the caller as a different error with the same
  // number.
  static const std::map<std::string, std::pair<bool, int64_t>, std::less<>> table = {
      {"org.bluez.Error.NotConnected", {false, kBluetoothErrorNotConnected}},
      {"org.bluez.Error.NotAuthorized", {true, kATTInsufficientAuthorization}},
      {"org.bluez.Error.InvalidValueLength", {true, kATTInvalidAttributeValueLength}},
      {"org.bluez.Error.InvalidOffset", {true, kATTInvalidOffset}},
      {"org.bluez.Error.NotSupported", {true, kATTRequestNotSupported}},
      {"org.bluez.Error.AuthenticationFailed", {true, kATTInsufficientAuthentication}},
      {"org.bluez.Error.AuthenticationCanceled", {true, kATTInsufficientEncryption}},
      {"org.bluez.Error.AuthenticationRejected", {true, kATTInsufficientEncryption}},
      {"org.bluez.Error.AuthenticationTimeout", {false, kBluetoothErrorConnectionTimeout}},
      {"org.freedesktop.DBus.Error.NoReply", {false, kBluetoothErrorConnectionTimeout}},
      {"org.freedesktop.DBus.Error.Timeout", {false, kBluetoothErrorConnectionTimeout}},
      {"org.freedesktop.DBus.Error.TimedOut", {false, kBluetoothErrorConnectionTimeout}},
      {"org.freedesktop.DBus.Error.UnknownObject", {false, kBluetoothErrorPeripheralDisconnected}},
      {"org.freedesktop.DBus.Error.ServiceUnknown", {false, kBluetoothErrorPeripheralDisconnected}},
      {"org.freedesktop.DBus.Error.NameHasNoOwner", {false, kBluetoothErrorPeripheralDisconnected}},
  };
  // Kept out of the table because its code depends on the request: a refused read passes 2, a
  // refused write 3 and a refused notification change 6.
  if (name == "org.bluez.Error.NotPermitted") return attError(notPermitted, text);
  auto it = table.find(name);
  // A name that is not in the table is put in front of the text, since the fallback code alone
  // would not tell which error BlueZ gave.
  if (it == table.end()) return bluetoothError(fallback, PrintableText::of(name, 100) + ": " + text);
  return it->second.first ? attError(it->second.second, text) : bluetoothError(it->second.second, text);
}

template <class T>
std::optional<T> property(const Properties& properties, const std::string& key) {
  // A missing key and a value of another type both give none, so callers need no exception
  // handling for odd data. The type must match the D-Bus signature exactly: RSSI is a 16-bit
  // integer on the bus, and asking for int32_t would find nothing.
  auto it = properties.find(key);
  if (it == properties.end() || !it->second.containsValueOfType<T>()) return std::nullopt;
  return it->second.get<T>();
}

std::optional<BluetoothUUID> uuidFrom(const std::string& text) { return BluetoothUUID::fromString(text); }

std::string lower(std::string text) {
  // The cast matters: std::tolower is undefined for a negative char other than EOF.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Several flags fold into one property bit, so "read" and "encrypt-read" both give Read. The
// demand for encryption is not kept here; it shows when the value is accessed, as a pairing or an
// error. Flags without an entry add nothing.
uint32_t propertiesFromFlags(const std::vector<std::string>& flags) {
  static const std::map<std::string, uint32_t, std::less<>> table = {
      {"broadcast", BLECharacteristicPropertyBroadcast},
      {"read", BLECharacteristicPropertyRead},
      {"encrypt-read", BLECharacteristicPropertyRead},
      {"encrypt-authenticated-read", BLECharacteristicPropertyRead},
      {"secure-read", BLECharacteristicPropertyRead},
      {"write-without-response", BLECharacteristicPropertyWriteWithoutResponse},
      {"write", BLECharacteristicPropertyWrite},
      {"encrypt-write", BLECharacteristicPropertyWrite},
      {"encrypt-authenticated-write", BLECharacteristicPropertyWrite},
      {"secure-write", BLECharacteristicPropertyWrite},
      {"notify", BLECharacteristicPropertyNotify},
      {"indicate", BLECharacteristicPropertyIndicate},
  };
  uint32_t bits = 0;
  for (const auto& flag : flags) {
    if (auto it = table.find(flag); it != table.end()) bits |= it->second;
  }
  return bits;
}

// No filter lets every UUID pass, but a filter that is present and empty lets none pass. The two
// must not be merged.
bool passes(const BLEBackend::UUIDFilter& filter, const BluetoothUUID& uuid) {
  return !filter || std::find(filter->begin(), filter->end(), uuid) != filter->end();
}

// A bounded byte array from a variant holding "ay"; none for another type or a longer array.
std::optional<Bytes> boundedBytes(const sdbus::Variant& variant) {
  if (!variant.containsValueOfType<std::vector<uint8_t>>()) return std::nullopt;
  auto bytes = variant.get<std::vector<uint8_t>>();
  // A value of exactly kMaximumValueLength is kept. A longer one is refused whole rather than cut,
  // so that no one takes a part for the full value.
  if (bytes.size() > BLEBlueZBackend::kMaximumValueLength) return std::nullopt;
  return Bytes(bytes.begin(), bytes.end());
}

}  // namespace

// The mirror of BlueZ and everything that acts on it. Devices and attributes are keyed by object
// path, because that is how signals name them. std::map nodes do not move, so a Device reference
// stays valid while other devices come and go; it ends when deviceGone or blueZVanished erases the
// entry.
class BLEBlueZBackend::Impl {
 public:
  explicit Impl(std::string address) : address_(std::move(address)) {}
  // Stopped before it is released: the thread may still reach `loop_` until it has ended.
  ~Impl() {
    if (loop_) loop_->stop();
    loop_.reset();
  }

  // The thread starts here, so that its first report finds the delegate.
  void setDelegate(std::weak_ptr<BLEBackendDelegate> delegate) {
    {
      // The inner scope frees this mutex before the loop starts, so the new thread can take it at
      // once for its first report.
      std::lock_guard lock(delegateMutex_);
      delegate_ = std::move(delegate);
    }
    std::lock_guard lock(loopMutex_);
    // A second call just replaces the delegate, and after stop() no loop is made at all.
    if (!loop_ && !stopped_) {
      // The callbacks hold a plain `this`, which is sound because the destructor stops the loop
      // before any member goes.
      loop_ = std::make_unique<DBusEventLoop>(
          address_, [this](sdbus::IConnection* bus) { start(bus); }, [this] { teardown(); });
      loop_->start();
    }
  }
  void post(std::function<void()> task) {
    // A task posted before setDelegate is dropped, since there is no loop yet. loop_ is read
    // without the lock: it is assigned once, in setDelegate, which has to precede every other
    // call.
    if (loop_) loop_->post(std::move(task));
  }
  // The loop drops what is posted from here on; a loop never started is not started later.
  void stop() {
    // Sharing the mutex with setDelegate leaves two outcomes: either the loop exists and is
    // stopped here, or setDelegate sees stopped_ later and makes none.
    std::lock_guard lock(loopMutex_);
    stopped_ = true;
    if (loop_) loop_->stop();
  }

  // Answers from known_ and not from devices_, which belongs to the loop's thread, because the
  // caller needs the answer synchronously. The record is a copy and stays good after the lock is
  // freed.
  std::optional<BLEPeripheralRecord> known(std::string_view identifier) {
    std::lock_guard lock(knownMutex_);
    auto it = known_.find(std::string(identifier));
    if (it == known_.end()) return std::nullopt;
    return BLEPeripheralRecord{it->first, it->second};
  }

  // Below: on the loop's thread only.
  void startScan(const UUIDFilter& services, bool allowDuplicates);
  void stopScan();
  void connect(const std::string& identifier);
  void cancelConnection(const std::string& identifier);
  void discoverServices(const std::string& identifier, const UUIDFilter& services);
  void discoverCharacteristics(const std::string& identifier, BLEHandle service, const UUIDFilter& filter);
  void readValue(const std::string& identifier, BLEHandle characteristic);
  void writeValue(const std::string& identifier, BLEHandle characteristic, const Bytes& value, BLEWriteType type);
  void setNotifyValue(const std::string& identifier, BLEHandle characteristic, bool enabled);

 private:
  // What the central has been told about a link, not BlueZ's own view: a device that another
  // program connected stays Idle here. connect() leads from Idle to Connecting, its reply to
  // Connected or back to Idle. cancelConnection() leads from Connecting or Connected to
  // Cancelling, which ends in Idle with a disconnect event.
  enum class Link { Idle, Connecting, Connected, Cancelling };
  // The kind decides which event answers a request whose attribute vanishes, and lets a Value
  // change be recognised as the possible echo of a read.
  enum class Request { Read, Write, Notify };

  // A request sent to BlueZ and not yet answered. Several may wait on the same handle, which is
  // why they are found by token and not by handle.
  struct Pending {
    Request request;
    BLEHandle handle;
  };
  // Services and characteristics share one map, told apart by isService. A characteristic copies
  // its service's devicePath, so a signal on it finds its device in one step.
  struct Attribute {
    bool isService = false;
    BluetoothUUID uuid;
    std::string devicePath;
    std::string servicePath;  // characteristics
    bool isPrimary = true;
    uint32_t properties = 0;
  };
  struct Device {
    std::string identifier;
    std::optional<std::string> name;
    // Empty until BlueZ gives a value, and again once BlueZ invalidates it. Without it no
    // discovery is reported.
    std::optional<int32_t> rssi;
    std::optional<int32_t> txPower;
    std::optional<Bytes> manufacturerData;
    std::vector<BluetoothUUID> uuids;
    std::vector<std::pair<BluetoothUUID, Bytes>> serviceData;
    bool connected = false;
    // Follows BlueZ's ServicesResolved. While it is false the attribute tree may be incomplete, so
    // service discoveries wait.
    bool servicesResolved = false;
    Link link = Link::Idle;
    // One filter for each discoverServices call still unanswered, in the order of the calls; each
    // gets its own event.
    std::vector<UUIDFilter> waitingDiscoveries;
    // Keyed by token. Removing the entry is what claims the right to answer: whoever removes it
    // reports, and a later reply finds nothing.
    std::map<uint64_t, Pending> pending;
    // Characteristics whose StartNotify succeeded. A Value change outside this set is not passed
    // on as a notification.
    std::set<BLEHandle> notifying;
    // A Value change BlueZ sent while a read of that characteristic was under way, and the last
    // read answer, so that BlueZ's echo of a read is not taken for a notification.
    std::map<BLEHandle, Bytes> changeDuringRead;
    // Used once: the next Value change for the handle removes the entry, whether or not it equals
    // the answer.
    std::map<BLEHandle, Bytes> lastRead;
    // With `paths`, the two directions of one table. Entries stay as long as the Device does, so a
    // handle is not given to another path, and an attribute that comes back at its old path gets
    // its old handle.
    std::map<std::string, BLEHandle> handles;
    std::map<BLEHandle, std::string> paths;
    BLEHandle nextHandle = 1;
  };

  // Gives a strong reference, so the delegate cannot end in the middle of an event. The lock is
  // freed before the event is sent, and the result may be null.
  std::shared_ptr<BLEBackendDelegate> delegate() {
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
  }

  void start(sdbus::IConnection* bus);
  void teardown();
  void watchBlueZ();
  void blueZAppeared(const std::string& owner);
  void blueZVanished();
  void loadObjects();
  void registerAgent();
  void reportState(BLEManagerState state);
  void reportAdapterState();

  void addObjects(const std::string& path, const Interfaces& interfaces);
  void removeObjects(const std::string& path, const std::vector<std::string>& interfaces);
  void propertiesChanged(const std::string& path, const std::string& interface, const Properties& changed,
                         const std::vector<std::string>& invalidated);
  void updateDevice(const std::string& path, Device& device, const Properties& properties, bool added);
  void maybeReportDiscovery(const std::string& path, Device& device);
  void characteristicValueChanged(const std::string& path, const sdbus::Variant& value);
  void deviceGone(const std::string& path);
  void attributeGone(const std::string& path);
  void linkDown(Device& device, ErrorPtr error);
  void answerDiscoveries(const std::string& path, Device& device);
  std::vector<BLEServiceRecord> servicesOf(const std::string& devicePath, Device& device, const UUIDFilter& filter);

  Device* deviceWithIdentifier(const std::string& identifier, std::string* path = nullptr);
  Device* deviceAtPath(const std::string& path);
  BLEHandle handleFor(Device& device, const std::string& path);
  // The characteristic of a connected device under `handle`.
  const Attribute* characteristic(Device& device, BLEHandle handle, std::string* path);

  sdbus::IProxy& proxy(const std::string& path);
  // An asynchronous call to BlueZ; `reply` gets either a reply or an error, never both.
  void call(const std::string& path, const char* interface, const char* method,
            const std::function<void(sdbus::MethodCall&)>& arguments,
            std::function<void(sdbus::MethodReply*, const sdbus::Error*)> reply);
  // Sends a GATT request and remembers it; the answer is dropped when the request was failed or
  // forgotten first (the device went away).
  uint64_t track(Device& device, Request request, BLEHandle handle);
  bool untrack(const std::string& devicePath, uint64_t token);

  bool agentMayAct(const std::string& devicePath);
  void exportAgent();

  std::mutex delegateMutex_;
  std::weak_ptr<BLEBackendDelegate> delegate_;
  std::mutex knownMutex_;
  // Identifier and name of each device in the mirror, kept for other threads. It is written on the
  // loop's thread and must change along with devices_, or knownPeripheral would name devices that
  // connect() cannot find.
  std::map<std::string, std::optional<std::string>> known_;

  // On the loop's thread.
  sdbus::IConnection* bus_ = nullptr;
  std::unique_ptr<sdbus::IProxy> busProxy_;
  // Destroying a slot removes its match from the bus, so these must live as long as the signals
  // are wanted.
  std::vector<sdbus::Slot> matches_;
  // One proxy for each object path, made on first use. Destroying one also drops the replies it
  // still waits for.
  std::map<std::string, std::unique_ptr<sdbus::IProxy>> proxies_;
  std::unique_ptr<sdbus::IObject> agent_;
  std::string agentPath_;
  std::string owner_;  // BlueZ's unique name, empty while it is not on the bus
  uint64_t generation_ = 0;  // grows whenever BlueZ leaves, so late answers are dropped
  // The one adapter in use, empty when there is none. Scans go to it, and devices that name
  // another adapter are left out.
  std::string adapterPath_;
  bool powered_ = false;
  // The last state given to the delegate. While it is empty, adapters are stored without a report,
  // so the first state comes from a finished read of the tree and not from half of one.
  std::optional<BLEManagerState> reported_;
  std::map<std::string, Device> devices_;
  std::map<std::string, Attribute> attributes_;
  bool scanning_ = false;
  UUIDFilter filter_;
  bool allowDuplicates_ = false;
  // Identifiers already reported since the last startScan; not used while duplicates are allowed.
  std::set<std::string> reportedThisScan_;
  // Not reset when BlueZ or a device leaves, so a late reply cannot match a newer request.
  // Counting starts at 1 because writeValue uses 0 for a write that is not tracked.
  uint64_t nextToken_ = 1;

  const std::string address_;
  std::mutex loopMutex_;  // starting and stopping the loop; posting needs no lock once it exists
  bool stopped_ = false;
  std::unique_ptr<DBusEventLoop> loop_;  // last: stops before the members above go
};

// ---- Start, BlueZ coming and going ----

void BLEBlueZBackend::Impl::start(sdbus::IConnection* bus) {
  bus_ = bus;
  // With no connection the state is reported as unsupported, and later requests end in call(),
  // which checks bus_.
  if (!bus_) {
    reportState(BLEManagerStateUnsupported);
    return;
  }
  try {
    // The agent object has to exist before watchBlueZ can lead to registerAgent, which hands its
    // path to BlueZ.
    exportAgent();
    watchBlueZ();
  } catch (const sdbus::Error& error) {
    log(LogType::Error, "cannot watch the Bluetooth service: " + PrintableText::of(error.getMessage()));
    reportState(BLEManagerStateUnsupported);
  }
}

// Releases whatever was built on the connection before forgetting the connection, because matches,
// proxies and the agent object each detach from the bus as they are destroyed.
void BLEBlueZBackend::Impl::teardown() {
  matches_.clear();
  proxies_.clear();
  busProxy_.reset();
  agent_.reset();
  bus_ = nullptr;
}

// Follows BlueZ by the owner of its bus name. The matches are installed before the owner is asked
// for, so a BlueZ that starts in between is seen by the signal, the reply or both; the checks on
// owner_ make the second one harmless.
void BLEBlueZBackend::Impl::watchBlueZ() {
  matches_.push_back(bus_->addMatch(
      "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
      "arg0='org.bluez'",
      guarded([this](sdbus::Message& message) {
        std::string name, before, after;
        message >> name >> before >> after;
        if (name != kBlueZ) return;
        // An empty new owner means BlueZ left. A different one means it restarted, and the old
        // mirror is dropped before the new tree is read: with owner_ ":1.5" and a signal naming
        // ":1.9", both steps run. A signal naming the current owner does nothing.
        if (after.empty()) {
          blueZVanished();
        } else if (after != owner_) {
          if (!owner_.empty()) blueZVanished();
          blueZAppeared(after);
        }
      })));
  // Signals of BlueZ's objects, caught before the tree is read so that nothing falls between.
  matches_.push_back(bus_->addMatch(
      "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.ObjectManager'",
      guarded([this](sdbus::Message& message) {
        // Signals that come before the owner is known are skipped without loss, because the tree
        // is read after owner_ is set and will contain what they announced.
        if (owner_.empty() || message.getSender() != owner_) return;
        sdbus::ObjectPath path;
        if (message.getMemberName() == "InterfacesAdded") {
          Interfaces interfaces;
          message >> path >> interfaces;
          addObjects(path, interfaces);
        } else if (message.getMemberName() == "InterfacesRemoved") {
          std::vector<std::string> interfaces;
          message >> path >> interfaces;
          removeObjects(path, interfaces);
        }
      })));
  matches_.push_back(bus_->addMatch(
      "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
      "path_namespace='/org/bluez'",
      guarded([this](sdbus::Message& message) {
        if (owner_.empty() || message.getSender() != owner_) return;
        std::string interface;
        Properties changed;
        std::vector<std::string> invalidated;
        // The arguments come in this fixed order: the interface whose properties changed, the new
        // values, then the names of properties that lost their value without a new one being sent.
        message >> interface >> changed >> invalidated;
        propertiesChanged(message.getPath(), interface, changed, invalidated);
      })));

  busProxy_ = sdbus::createProxy(*bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
  auto message = busProxy_->createMethodCall("org.freedesktop.DBus", "GetNameOwner");
  message << std::string(kBlueZ);
  busProxy_->callMethod(message, [this](sdbus::MethodReply& reply, const sdbus::Error* error) {
    // An error means that nobody owns the name now. The NameOwnerChanged match stays in place, so
    // a BlueZ that starts later is still picked up.
    if (error) {
      log(LogType::Info, "no Bluetooth service on the bus");
      reportState(BLEManagerStateUnsupported);
      return;
    }
    std::string owner;
    try {
      reply >> owner;
    } catch (const sdbus::Error&) {
      reportState(BLEManagerStateUnsupported);
      return;
    }
    // If the signal was faster, owner_ is already set and the tree is being read; a second read is
    // not started.
    if (owner_.empty()) blueZAppeared(owner);
  });
}

void BLEBlueZBackend::Impl::blueZAppeared(const std::string& owner) {
  // Set before the tree is asked for, so that objects appearing while the reply is on its way are
  // taken from their signals.
  owner_ = owner;
  loadObjects();
}

// Empties the mirror without a disconnect event for each device; the state report at the end
// stands for them all. owner_ goes first, so any signal still to come from the old BlueZ is
// ignored.
void BLEBlueZBackend::Impl::blueZVanished() {
  owner_.clear();
  ++generation_;
  proxies_.clear();  // their pending calls die with them
  devices_.clear();
  attributes_.clear();
  adapterPath_.clear();
  powered_ = false;
  scanning_ = false;
  {
    // The table for other threads goes along with devices_, so knownPeripheral stops naming
    // devices that no longer exist.
    std::lock_guard lock(knownMutex_);
    known_.clear();
  }
  // The central drops links and scans itself when the state leaves powered-on.
  reportState(BLEManagerStateUnsupported);
}

void BLEBlueZBackend::Impl::loadObjects() {
  const uint64_t generation = generation_;
  call("/", kObjectManager, "GetManagedObjects", nullptr,
       [this, generation](sdbus::MethodReply* reply, const sdbus::Error* error) {
         // A reply that belongs to a BlueZ that has since left must not fill the mirror of its
         // successor.
         if (generation != generation_) return;
         // After an error reply this stays empty, the loops below do nothing, and the closing
         // report says that there is no adapter.
         ManagedObjects objects;
         if (error) {
           log(LogType::Error, "cannot read the Bluetooth objects: " + PrintableText::of(error->getMessage()));
         } else {
           try {
             *reply >> objects;
           } catch (const sdbus::Error& bad) {
             log(LogType::Error, "unreadable Bluetooth objects: " + PrintableText::of(bad.getMessage()));
           }
         }
         // Adapters first, so that devices find theirs.
         for (const auto& [path, interfaces] : objects) {
           if (interfaces.count(kAdapterInterface)) addObjects(path, {{kAdapterInterface, interfaces.at(kAdapterInterface)}});
         }
         // The map is sorted by path and a parent's path is the beginning of its children's, so a
         // device comes before its services and a service before its characteristics. addObjects
         // depends on that order, as it drops a child whose parent is unknown.
         for (const auto& [path, interfaces] : objects) {
           Interfaces rest = interfaces;
           rest.erase(kAdapterInterface);
           if (!rest.empty()) addObjects(path, rest);
         }
         reportAdapterState();
       });
}

void BLEBlueZBackend::Impl::reportState(BLEManagerState state) {
  // Callers may report as often as they like; the delegate hears only changes. With powered on as
  // the last report, another powered on ends here.
  if (reported_ == state) return;
  reported_ = state;
  if (auto d = delegate()) d->backendDidUpdateState(state);
}

// Having no adapter counts as unsupported, even while BlueZ itself is running; the powered flag
// matters only once there is an adapter.
void BLEBlueZBackend::Impl::reportAdapterState() {
  if (adapterPath_.empty()) {
    reportState(BLEManagerStateUnsupported);
  } else {
    reportState(powered_ ? BLEManagerStatePoweredOn : BLEManagerStatePoweredOff);
  }
}

// ---- The agent ----

void BLEBlueZBackend::Impl::exportAgent() {
  // The fixed part takes 26 characters and a 64-bit pointer, as glibc prints it, at most 18, so
  // with the terminator 45 of the 64 bytes are used. The object's address keeps the paths of
  // several backends in one process apart.
  char path[64];
  std::snprintf(path, sizeof path, "/org/zelvo/bluetooth/agent%p", static_cast<void*>(this));
  agentPath_ = path;
  // Elements of a D-Bus path may hold only letters, digits and underscores, while the form of %p
  // is left to the C library, so anything else becomes an underscore.
  for (auto& c : agentPath_) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/') c = '_';
  }
  agent_ = sdbus::createObject(*bus_, agentPath_);
  auto reject = [](const std::string& why) { throw sdbus::Error(kRejected, why); };
  // Only BlueZ may drive the agent, and only for a device this backend is connecting to or has
  // a request pending with: that is a pairing the SDK asked for by reading a protected value.
  auto allowed = [this, reject](const sdbus::MethodCall& call, const std::string& device) {
    // reject throws, so in the handlers below a failed check skips the reply that would have meant
    // yes. The caller's name is a unique name, hence the comparison with owner_.
    if (owner_.empty() || call.getSender() != owner_) reject("not from the Bluetooth service");
    if (!agentMayAct(device)) reject("no request of ours for this device");
  };
  // An empty reply is the agent's consent and an error its refusal. The device has to be read from
  // the call before `allowed` can judge it.
  agent_->registerMethod(kAgentInterface, "RequestAuthorization", "o", "", [allowed](sdbus::MethodCall call) {
    sdbus::ObjectPath device;
    call >> device;
    allowed(call, device);
    call.createReply().send();
  });
  agent_->registerMethod(kAgentInterface, "RequestConfirmation", "ou", "", [allowed](sdbus::MethodCall call) {
    sdbus::ObjectPath device;
    uint32_t passkey = 0;
    call >> device >> passkey;
    allowed(call, device);
    call.createReply().send();
  });
  // A PIN or passkey would have to come from the user through the SDK, which has none to give;
  // and no service of this host is offered to the camera.
  struct Refused {
    const char* method;
    const char* in;
    const char* out;
  };
  // Each entry carries the D-Bus signatures of its method, since the registration must declare
  // them even for a method that does nothing but refuse.
  for (const Refused& refused : {Refused{"RequestPinCode", "o", "s"}, Refused{"RequestPasskey", "o", "u"},
                                 Refused{"DisplayPinCode", "os", ""}, Refused{"DisplayPasskey", "ouq", ""},
                                 Refused{"AuthorizeService", "os", ""}}) {
    agent_->registerMethod(kAgentInterface, refused.method, refused.in, refused.out,
                           [reject](sdbus::MethodCall) { reject("pairing with a code is not offered"); });
  }
  // The agent keeps no state of a pairing under way, so there is nothing to undo and the call is
  // just acknowledged.
  for (const char* method : {"Release", "Cancel"}) {
    agent_->registerMethod(kAgentInterface, method, "", "", [this, reject](sdbus::MethodCall call) {
      if (owner_.empty() || call.getSender() != owner_) reject("not from the Bluetooth service");
      call.createReply().send();
    });
  }
  // Until this call the methods are only collected; it puts the object on the bus.
  agent_->finishRegistration();
}

// A connected device with nothing pending is refused. A write without response does not count as
// pending, as it is not tracked.
bool BLEBlueZBackend::Impl::agentMayAct(const std::string& devicePath) {
  const Device* device = deviceAtPath(devicePath);
  return device && (device->link == Link::Connecting || !device->pending.empty());
}

// NoInputNoOutput tells BlueZ that no code can be shown or entered here, which matches the methods
// refused in exportAgent. A failed registration is logged and changes no state.
void BLEBlueZBackend::Impl::registerAgent() {
  const std::string agentPath = agentPath_;
  call("/org/bluez", kAgentManagerInterface, "RegisterAgent",
       [agentPath](sdbus::MethodCall& message) { message << sdbus::ObjectPath(agentPath) << std::string("NoInputNoOutput"); },
       [](sdbus::MethodReply*, const sdbus::Error* error) {
         if (error) log(LogType::Info, "pairing agent not registered: " + PrintableText::of(error->getMessage()));
       });
}

// ---- The object tree ----

void BLEBlueZBackend::Impl::addObjects(const std::string& path, const Interfaces& interfaces) {
  if (auto it = interfaces.find(kAdapterInterface); it != interfaces.end()) {
    // The adapter with the lowest path is used, whatever order they arrive in. This is plain
    // string order: hci0 comes before hci1, but hci10 before hci2.
    if (adapterPath_.empty() || path < adapterPath_) {
      const bool first = adapterPath_.empty();
      adapterPath_ = path;
      powered_ = property<bool>(it->second, "Powered").value_or(false);
      if (first) registerAgent();
      if (reported_) reportAdapterState();  // after the first full read, adapters come one by one
    }
  }
  if (auto it = interfaces.find(kDeviceInterface); it != interfaces.end()) {
    const auto adapter = property<sdbus::ObjectPath>(it->second, "Adapter");
    // Only a device that names a different adapter is left out; one that names none, or that comes
    // while no adapter is known, is kept.
    if (adapter && !adapterPath_.empty() && *adapter != adapterPath_) return;
    const auto address = property<std::string>(it->second, "Address");
    const auto identifier = address ? identifierForAddress(*address) : std::nullopt;
    // The identifier is the device's name towards the central, so a device without a readable
    // address is not added.
    if (!identifier) return;
    // BlueZ may announce a device again. try_emplace then keeps the entry with its link, handles
    // and pending requests, and `added` is true only the first time.
    auto [entry, added] = devices_.try_emplace(path);
    entry->second.identifier = *identifier;
    updateDevice(path, entry->second, it->second, added);
  }
  auto service = interfaces.find(kServiceInterface);
  auto characteristic = interfaces.find(kCharacteristicInterface);
  if (service != interfaces.end()) {
    const auto uuid = property<std::string>(service->second, "UUID");
    const auto device = property<sdbus::ObjectPath>(service->second, "Device");
    const auto parsed = uuid ? uuidFrom(*uuid) : std::nullopt;
    Device* owner = device ? deviceAtPath(*device) : nullptr;
    if (parsed && owner) {
      Attribute attribute{true, *parsed, *device, {}, property<bool>(service->second, "Primary").value_or(true), 0};
      attributes_[path] = attribute;
      // Assigns the handle on arrival, so every attribute in the map has one before any request or
      // signal needs it.
      handleFor(*owner, path);
    }
  } else if (characteristic != interfaces.end()) {
    const auto uuid = property<std::string>(characteristic->second, "UUID");
    const auto servicePath = property<sdbus::ObjectPath>(characteristic->second, "Service");
    const auto parsed = uuid ? uuidFrom(*uuid) : std::nullopt;
    // A characteristic names just its service, so the service must already be in the mirror to
    // find the device; otherwise the characteristic is dropped.
    auto serviceIt = servicePath ? attributes_.find(*servicePath) : attributes_.end();
    if (parsed && serviceIt != attributes_.end() && serviceIt->second.isService) {
      Device* owner = deviceAtPath(serviceIt->second.devicePath);
      if (owner) {
        const auto flags = property<std::vector<std::string>>(characteristic->second, "Flags");
        Attribute attribute{false, *parsed, serviceIt->second.devicePath, *servicePath, true,
                            propertiesFromFlags(flags.value_or(std::vector<std::string>{}))};
        attributes_[path] = attribute;
        handleFor(*owner, path);
      }
    }
  }
}

void BLEBlueZBackend::Impl::removeObjects(const std::string& path, const std::vector<std::string>& interfaces) {
  for (const auto& interface : interfaces) {
    if (interface == kDeviceInterface) {
      deviceGone(path);
    } else if (interface == kServiceInterface || interface == kCharacteristicInterface) {
      // BlueZ removes a vanishing device's attributes before the device: what waits on them is
      // failed after the messages at hand, so that a device that goes fails it as a disconnect.
      loop_->post([this, path] { attributeGone(path); });
    } else if (interface == kAdapterInterface && path == adapterPath_) {
      // The adapter went (unplugged): its devices go with it.
      std::vector<std::string> gone;
      // The paths are copied first because deviceGone erases from devices_, which would invalidate
      // the iterator of a loop over it.
      for (const auto& [devicePath, device] : devices_) gone.push_back(devicePath);
      for (const auto& devicePath : gone) deviceGone(devicePath);
      adapterPath_.clear();
      powered_ = false;
      scanning_ = false;
      reportAdapterState();
    }
  }
}

void BLEBlueZBackend::Impl::propertiesChanged(const std::string& path, const std::string& interface,
                                              const Properties& changed, const std::vector<std::string>& invalidated) {
  if (interface == kAdapterInterface && path == adapterPath_) {
    if (auto powered = property<bool>(changed, "Powered")) {
      powered_ = *powered;
      // Powering off ends scans, links and requests without an event for each; the state report
      // stands for them. Replies that still come find their token gone and are dropped.
      if (!powered_) {
        scanning_ = false;
        for (auto& [devicePath, device] : devices_) {
          device.link = Link::Idle;
          device.pending.clear();
          device.waitingDiscoveries.clear();
          device.notifying.clear();
        }
      }
      if (reported_) reportAdapterState();
    }
  } else if (interface == kDeviceInterface) {
    if (Device* device = deviceAtPath(path)) {
      Properties properties = changed;
      // An RSSI that BlueZ no longer vouches for (discovery ended) is forgotten.
      for (const auto& name : invalidated) {
        // Forgetting the RSSI keeps maybeReportDiscovery from reporting the device with an old
        // signal strength when some other property changes.
        if (name == "RSSI") device->rssi.reset();
      }
      updateDevice(path, *device, properties, false);
    }
  } else if (interface == kCharacteristicInterface) {
    if (auto it = changed.find("Value"); it != changed.end()) characteristicValueChanged(path, it->second);
    // Only the end of notifying is taken from this property. The start comes from the reply to
    // this backend's own StartNotify, so `notifying` does not pick up a session it did not ask
    // for.
    if (auto notifying = property<bool>(changed, "Notifying"); notifying && !*notifying) {
      auto attribute = attributes_.find(path);
      Device* device = attribute == attributes_.end() ? nullptr : deviceAtPath(attribute->second.devicePath);
      if (device) device->notifying.erase(handleFor(*device, path));
    }
  }
}

// Properties that are absent leave their fields as they are, since a change signal carries only
// what changed. The order matters: advertised data is stored before a discovery is reported, and
// the connection state is updated before services count as resolved.
void BLEBlueZBackend::Impl::updateDevice(const std::string& path, Device& device, const Properties& properties,
                                         bool added) {
  // Marks the update as a sign of a received advertisement. RSSI, manufacturer data and service
  // data set it; a change of name, UUIDs or connection alone does not lead to a discovery report.
  bool advertised = added && properties.count("RSSI");
  // An empty name is no name: the peripheral never gave one.
  if (auto name = property<std::string>(properties, "Name"); name && !name->empty()) {
    device.name = name->substr(0, kMaximumNameLength);
    std::lock_guard lock(knownMutex_);
    known_[device.identifier] = device.name;
  } else if (added) {
    std::lock_guard lock(knownMutex_);
    // A device without a name still gets an entry, so that knownPeripheral finds it; try_emplace
    // leaves a name that is already there.
    known_.try_emplace(device.identifier, std::nullopt);
  }
  if (auto rssi = property<int16_t>(properties, "RSSI")) {
    device.rssi = *rssi;
    advertised = true;
  }
  if (auto tx = property<int16_t>(properties, "TxPower")) device.txPower = *tx;
  if (auto it = properties.find("ManufacturerData"); it != properties.end()) {
    // Several makers' data may come; the lowest company identifier is kept, as its own bytes.
    device.manufacturerData.reset();
    if (it->second.containsValueOfType<std::map<uint16_t, sdbus::Variant>>()) {
      for (const auto& [company, data] : it->second.get<std::map<uint16_t, sdbus::Variant>>()) {
        auto bytes = boundedBytes(data);
        // The two bytes of the company identifier count towards the limit: with a limit of 512,
        // 510 bytes of data fit and 511 do not. An entry that does not fit is passed over and the
        // next company is tried.
        if (!bytes || bytes->size() + 2 > kMaximumValueLength) continue;
        // The company identifier goes in front, low byte first, as it does in the advertisement
        // itself: 0x0102 becomes the bytes 02 01.
        Bytes value{static_cast<uint8_t>(company & 0xFF), static_cast<uint8_t>(company >> 8)};
        value.insert(value.end(), bytes->begin(), bytes->end());
        device.manufacturerData = std::move(value);
        // The map is sorted by company identifier, so the first entry that fits is the lowest.
        break;
      }
    }
    advertised = true;
  }
  if (auto it = properties.find("ServiceData"); it != properties.end()) {
    device.serviceData.clear();
    if (it->second.containsValueOfType<std::map<std::string, sdbus::Variant>>()) {
      for (const auto& [text, data] : it->second.get<std::map<std::string, sdbus::Variant>>()) {
        auto uuid = uuidFrom(text);
        auto bytes = boundedBytes(data);
        // An entry with an unreadable UUID or value is skipped by itself and does not cost the
        // others.
        if (uuid && bytes && device.serviceData.size() < kMaximumAdvertisedUUIDs) device.serviceData.emplace_back(*uuid, *bytes);
      }
    }
    advertised = true;
  }
  // The property holds the complete list, so it replaces the old one. Texts that are not UUIDs are
  // skipped and do not count towards the limit.
  if (auto uuids = property<std::vector<std::string>>(properties, "UUIDs")) {
    device.uuids.clear();
    for (const auto& text : *uuids) {
      if (device.uuids.size() >= kMaximumAdvertisedUUIDs) break;
      if (auto uuid = uuidFrom(text)) device.uuids.push_back(*uuid);
    }
  }
  if (auto connected = property<bool>(properties, "Connected")) {
    device.connected = *connected;
    // Only the loss of a connection is acted on; a connect() is completed by its reply. While the
    // link is Connecting a false value changes nothing in it, because that reply will still tell
    // the outcome.
    if (!*connected) {
      // Services have to be resolved again after the next connection, so discoveries made then
      // wait for BlueZ.
      device.servicesResolved = false;
      if (device.link == Link::Connected) {
        linkDown(device, bluetoothError(kBluetoothErrorPeripheralDisconnected, "The peripheral disconnected"));
      } else if (device.link == Link::Cancelling) {
        // The signal may come before the reply to Disconnect. Whichever is first ends the link
        // with one event, and the other finds it Idle.
        linkDown(device, nullptr);
      }
    }
  }
  if (auto resolved = property<bool>(properties, "ServicesResolved")) {
    device.servicesResolved = *resolved;
    if (*resolved) answerDiscoveries(path, device);
  }
  // Comes last so that the record holds every field this update brought.
  if (advertised) maybeReportDiscovery(path, device);
}

void BLEBlueZBackend::Impl::maybeReportDiscovery(const std::string&, Device& device) {
  // No RSSI means that BlueZ knows the device but gives no current signal for it, which is not a
  // discovery.
  if (!scanning_ || !device.rssi) return;
  if (filter_ && std::none_of(device.uuids.begin(), device.uuids.end(),
                              [&](const BluetoothUUID& uuid) { return passes(filter_, uuid); })) {
    return;
  }
  // Tested after the filter on purpose: a device whose UUIDs do not match yet is not marked, and
  // can still be reported once they arrive. insert gives false for an identifier reported before,
  // which ends the call.
  if (!allowDuplicates_ && !reportedThisScan_.insert(device.identifier).second) return;
  BLEDiscoveryRecord record;
  record.peripheral = {device.identifier, device.name};
  record.advertisement.localName = device.name;
  record.advertisement.manufacturerData = device.manufacturerData;
  record.advertisement.serviceUUIDs = device.uuids;
  record.advertisement.serviceData = device.serviceData;
  record.advertisement.txPowerLevel = device.txPower;
  record.rssi = *device.rssi;
  if (auto d = delegate()) d->backendDidDiscoverPeripheral(record);
}

// BlueZ signals a Value change both for a notification and for a read, so this has to tell the two
// apart. A change during a read is set aside for the read's reply to judge, one equal to the last
// read answer is dropped once, and the rest goes out if the handle is notifying.
void BLEBlueZBackend::Impl::characteristicValueChanged(const std::string& path, const sdbus::Variant& variant) {
  auto attribute = attributes_.find(path);
  if (attribute == attributes_.end() || attribute->second.isService) return;
  Device* device = deviceAtPath(attribute->second.devicePath);
  if (!device || device->link != Link::Connected) return;
  const BLEHandle handle = handleFor(*device, path);
  auto value = boundedBytes(variant);
  if (!value) {
    log(LogType::Error, "a notified value of more than 512 bytes, or not bytes, was dropped");
    return;
  }
  const bool reading = std::any_of(device->pending.begin(), device->pending.end(), [&](const auto& entry) {
    return entry.second.request == Request::Read && entry.second.handle == handle;
  });
  if (reading) {
    // Only the latest change is kept; the handler in readValue compares it with the answer.
    device->changeDuringRead[handle] = *value;
    return;
  }
  if (auto echo = device->lastRead.find(handle); echo != device->lastRead.end()) {
    // Say a read answered 01. A change to 01 that follows is dropped as its echo, and another 01
    // after that is delivered because the entry is gone. Had the first change been 02, it would be
    // delivered and the entry removed as well.
    const bool same = echo->second == *value;
    device->lastRead.erase(echo);
    if (same) return;
  }
  if (!device->notifying.count(handle)) return;
  if (auto d = delegate()) d->backendDidUpdateValue(device->identifier, handle, *value, nullptr);
}

void BLEBlueZBackend::Impl::deviceGone(const std::string& path) {
  auto it = devices_.find(path);
  if (it == devices_.end()) return;
  // Moved out because the identifier and the link are still needed for the event after the entry
  // has been erased.
  Device device = std::move(it->second);
  devices_.erase(it);
  std::erase_if(attributes_, [&](const auto& entry) { return entry.second.devicePath == path; });
  // Takes the device's own proxy and those of its attributes, and with them the replies still to
  // come. The added slash keeps a path ending in dev_1 from matching one ending in dev_12.
  std::erase_if(proxies_, [&](const auto& entry) { return entry.first == path || entry.first.rfind(path + "/", 0) == 0; });
  {
    std::lock_guard lock(knownMutex_);
    known_.erase(device.identifier);
  }
  const auto error = bluetoothError(kBluetoothErrorPeripheralDisconnected, "The peripheral is gone");
  auto d = delegate();
  if (!d) return;
  // Whatever waited on the device ends here, once: its late answers find nothing to answer.
  if (device.link == Link::Connecting) {
    d->backendDidFailToConnectPeripheral(device.identifier, error);
  } else if (device.link == Link::Connected) {
    d->backendDidDisconnectPeripheral(device.identifier, error);
  } else if (device.link == Link::Cancelling) {
    d->backendDidDisconnectPeripheral(device.identifier, nullptr);
  }
}

void BLEBlueZBackend::Impl::attributeGone(const std::string& path) {
  auto it = attributes_.find(path);
  // This runs as a posted task. If the device itself went in the meantime, deviceGone has already
  // removed the attribute and sent the disconnect, so nothing is left to answer.
  if (it == attributes_.end()) return;
  const std::string devicePath = it->second.devicePath;
  attributes_.erase(it);
  Device* device = deviceAtPath(devicePath);
  if (!device) return;
  const BLEHandle handle = handleFor(*device, path);
  device->notifying.erase(handle);
  auto d = delegate();
  for (auto entry = device->pending.begin(); entry != device->pending.end();) {
    if (entry->second.handle != handle) {
      ++entry;
      continue;
    }
    const auto error = bluetoothError(kBluetoothErrorInvalidHandle, "The attribute is gone");
    // Copied because the entry is erased before its event is sent; the reply to that request then
    // finds no token, and the caller gets one answer.
    const Pending pending = entry->second;
    entry = device->pending.erase(entry);
    if (!d) continue;
    switch (pending.request) {
      case Request::Read: d->backendDidUpdateValue(device->identifier, handle, {}, error); break;
      case Request::Write: d->backendDidWriteValue(device->identifier, handle, error); break;
      case Request::Notify: d->backendDidUpdateNotificationState(device->identifier, handle, false, error); break;
    }
  }
}

// Puts the device back to an unconnected state before the delegate hears of it. Clearing `pending`
// is what silences the replies still on their way. Handles are kept, so an attribute at the same
// path has the same handle after a reconnect.
void BLEBlueZBackend::Impl::linkDown(Device& device, ErrorPtr error) {
  const Link before = device.link;
  device.link = Link::Idle;
  device.pending.clear();
  device.waitingDiscoveries.clear();
  device.notifying.clear();
  device.changeDuringRead.clear();
  device.lastRead.clear();
  if (before == Link::Idle) return;
  if (auto d = delegate()) d->backendDidDisconnectPeripheral(device.identifier, std::move(error));
}

// Reads the mirror and sends nothing to BlueZ, so it is complete only once services are resolved.
// The records come in the order of their object paths.
std::vector<BLEServiceRecord> BLEBlueZBackend::Impl::servicesOf(const std::string& devicePath, Device& device,
                                                                const UUIDFilter& filter) {
  std::vector<BLEServiceRecord> records;
  for (const auto& [path, attribute] : attributes_) {
    if (!attribute.isService || attribute.devicePath != devicePath || !passes(filter, attribute.uuid)) continue;
    records.push_back({handleFor(device, path), attribute.uuid, attribute.isPrimary});
  }
  return records;
}

void BLEBlueZBackend::Impl::answerDiscoveries(const std::string& path, Device& device) {
  // BlueZ may report services as resolved before the reply to Connect arrives. Nothing is lost by
  // returning: discoverServices takes no request before the link is Connected, and then looks at
  // servicesResolved itself.
  if (device.link != Link::Connected) return;
  // The list is emptied before the first event goes out, so no discovery can be answered twice.
  // The clear() gives the moved-from vector a definite state.
  auto waiting = std::move(device.waitingDiscoveries);
  device.waitingDiscoveries.clear();
  auto d = delegate();
  for (const auto& filter : waiting) {
    if (d) d->backendDidDiscoverServices(device.identifier, servicesOf(path, device, filter), nullptr);
  }
}

// Searches all devices, since the map is keyed by path. `path` is optional and is written only
// when a device is found.
BLEBlueZBackend::Impl::Device* BLEBlueZBackend::Impl::deviceWithIdentifier(const std::string& identifier,
                                                                           std::string* path) {
  for (auto& [devicePath, device] : devices_) {
    if (device.identifier != identifier) continue;
    if (path) *path = devicePath;
    return &device;
  }
  return nullptr;
}

BLEBlueZBackend::Impl::Device* BLEBlueZBackend::Impl::deviceAtPath(const std::string& path) {
  auto it = devices_.find(path);
  return it == devices_.end() ? nullptr : &it->second;
}

// Numbers paths from 1 in the order they are first seen: two new paths get 1 and 2, and asking for
// the first again gives 1. try_emplace leaves an existing entry alone, so nextHandle grows only
// for a new path.
BLEHandle BLEBlueZBackend::Impl::handleFor(Device& device, const std::string& path) {
  auto [it, added] = device.handles.try_emplace(path, device.nextHandle);
  if (added) {
    device.paths[device.nextHandle] = path;
    ++device.nextHandle;
  }
  return it->second;
}

// Null unless the link is Connected and the handle names a characteristic that still exists.
// `path` is written only on success and must not be null. The handle may outlive its attribute,
// hence the second lookup.
const BLEBlueZBackend::Impl::Attribute* BLEBlueZBackend::Impl::characteristic(Device& device, BLEHandle handle,
                                                                              std::string* path) {
  if (device.link != Link::Connected) return nullptr;
  auto it = device.paths.find(handle);
  if (it == device.paths.end()) return nullptr;
  auto attribute = attributes_.find(it->second);
  if (attribute == attributes_.end() || attribute->second.isService) return nullptr;
  *path = it->second;
  return &attribute->second;
}

// ---- Calls ----

sdbus::IProxy& BLEBlueZBackend::Impl::proxy(const std::string& path) {
  // If createProxy throws, the empty slot stays behind and the next call for this path tries
  // again.
  auto& slot = proxies_[path];
  if (!slot) slot = sdbus::createProxy(*bus_, kBlueZ, path);
  return *slot;
}

void BLEBlueZBackend::Impl::call(const std::string& path, const char* interface, const char* method,
                                 const std::function<void(sdbus::MethodCall&)>& arguments,
                                 std::function<void(sdbus::MethodReply*, const sdbus::Error*)> reply) {
  if (!bus_) return;
  try {
    auto& target = proxy(path);
    auto message = target.createMethodCall(interface, method);
    // Runs before call() returns, so the argument lambdas may capture the caller's locals by
    // reference. The reply lambdas run later and must capture by value.
    if (arguments) arguments(message);
    target.callMethod(message, [reply = std::move(reply)](sdbus::MethodReply& answer, const sdbus::Error* error) {
      reply(error ? nullptr : &answer, error);
    });
  } catch (const sdbus::Error& error) {
    reply(nullptr, &error);
  }
}

// The token goes into the reply's lambda, and untrack later checks that the request is still open.
uint64_t BLEBlueZBackend::Impl::track(Device& device, Request request, BLEHandle handle) {
  const uint64_t token = nextToken_++;
  device.pending[token] = {request, handle};
  return token;
}

// True once for a request that is still open. A true result also proves that the device is in the
// mirror, and the reply handlers rely on that when they use deviceAtPath without a null check.
bool BLEBlueZBackend::Impl::untrack(const std::string& devicePath, uint64_t token) {
  Device* device = deviceAtPath(devicePath);
  return device && device->pending.erase(token) > 0;
}

void BLEBlueZBackend::Impl::startScan(const UUIDFilter& services, bool allowDuplicates) {
  if (adapterPath_.empty() || !powered_) return;
  // Set before the calls go out, so that a device signalled ahead of the reply to StartDiscovery
  // is already reported, under the new filter.
  scanning_ = true;
  filter_ = services;
  allowDuplicates_ = allowDuplicates;
  // Each start counts as a new scan, even on top of a running one, so devices reported before are
  // reported again.
  reportedThisScan_.clear();
  std::vector<std::string> uuids;
  if (services) {
    for (const auto& uuid : *services) uuids.push_back(lower(uuid.fullString()));
  }
  // Sent first so that it applies to the discovery started next. If BlueZ refuses it, discovery
  // still starts, and maybeReportDiscovery applies filter_ itself in either case.
  call(adapterPath_, kAdapterInterface, "SetDiscoveryFilter",
       [&](sdbus::MethodCall& message) {
         Properties filter;
         filter["Transport"] = sdbus::Variant(std::string("le"));
         filter["DuplicateData"] = sdbus::Variant(allowDuplicates);
         if (!uuids.empty()) filter["UUIDs"] = sdbus::Variant(uuids);
         message << filter;
       },
       [](sdbus::MethodReply*, const sdbus::Error* error) {
         if (error) log(LogType::Info, "discovery filter not taken: " + PrintableText::of(error->getMessage()));
       });
  call(adapterPath_, kAdapterInterface, "StartDiscovery", nullptr, [](sdbus::MethodReply*, const sdbus::Error* error) {
    // InProgress means that discovery is already running, as after a second startScan, so it is
    // not logged as an error.
    if (error && error->getName() != "org.bluez.Error.InProgress") {
      log(LogType::Error, "discovery did not start: " + PrintableText::of(error->getMessage()));
    }
  });
}

void BLEBlueZBackend::Impl::stopScan() {
  if (!scanning_) return;
  // Cleared before the call, so advertisements that arrive before BlueZ has stopped are not
  // reported.
  scanning_ = false;
  if (adapterPath_.empty()) return;
  call(adapterPath_, kAdapterInterface, "StopDiscovery", nullptr, [](sdbus::MethodReply*, const sdbus::Error* error) {
    if (error) log(LogType::Info, "discovery did not stop: " + PrintableText::of(error->getMessage()));
  });
}

void BLEBlueZBackend::Impl::connect(const std::string& identifier) {
  std::string path;
  Device* device = deviceWithIdentifier(identifier, &path);
  // Only a device in the mirror can be connected, because BlueZ is addressed by object path and
  // not by identifier.
  if (!device) {
    if (auto d = delegate()) {
      d->backendDidFailToConnectPeripheral(identifier, bluetoothError(kBluetoothErrorConnectionFailed, "Unknown device"));
    }
    return;
  }
  // A repeated call adds nothing: a pending connect will be answered by its one reply, and an
  // established link has already been reported.
  if (device->link == Link::Connecting || device->link == Link::Connected) return;
  device->link = Link::Connecting;
  // Captures the path and not the Device pointer, as the device may be erased before the reply
  // comes.
  call(path, kDeviceInterface, "Connect", nullptr, [this, path](sdbus::MethodReply*, const sdbus::Error* error) {
    Device* device = deviceAtPath(path);
    if (!device || device->link != Link::Connecting) return;  // gone, or cancelled meanwhile
    // AlreadyConnected counts as success: the link exists, perhaps through another program, and
    // the central can use it.
    if (error && error->getName() != "org.bluez.Error.AlreadyConnected") {
      device->link = Link::Idle;
      if (auto d = delegate()) {
        d->backendDidFailToConnectPeripheral(device->identifier,
                                             errorFromDBus(*error, kATTReadNotPermitted, kBluetoothErrorConnectionFailed));
      }
      return;
    }
    device->link = Link::Connected;
    device->connected = true;
    if (auto d = delegate()) d->backendDidConnectPeripheral(device->identifier);
  });
}

void BLEBlueZBackend::Impl::cancelConnection(const std::string& identifier) {
  std::string path;
  Device* device = deviceWithIdentifier(identifier, &path);
  // With nothing to cancel the event is sent at once, even for an unknown identifier, so the
  // caller is not left waiting.
  if (!device || device->link == Link::Idle) {
    if (auto d = delegate()) d->backendDidDisconnectPeripheral(identifier, nullptr);
    return;
  }
  if (device->link == Link::Cancelling) return;
  // Cancelling a pending connect makes its later reply find this state and return, so the central
  // gets a disconnect event and no connect or failure event beside it.
  device->link = Link::Cancelling;
  call(path, kDeviceInterface, "Disconnect", nullptr, [this, path](sdbus::MethodReply*, const sdbus::Error* error) {
    if (error) log(LogType::Info, "disconnect answered: " + PrintableText::of(error->getMessage()));
    Device* device = deviceAtPath(path);
    // An error reply ends the link here too. If the Connected signal was faster, the link is Idle
    // and no second event is sent.
    if (device && device->link == Link::Cancelling) linkDown(*device, nullptr);
  });
}

void BLEBlueZBackend::Impl::discoverServices(const std::string& identifier, const UUIDFilter& services) {
  std::string path;
  Device* device = deviceWithIdentifier(identifier, &path);
  if (!device || device->link != Link::Connected) return;
  // Queued even when services are already resolved, so both cases are answered by
  // answerDiscoveries and earlier calls are answered first.
  device->waitingDiscoveries.push_back(services);
  if (device->servicesResolved) answerDiscoveries(path, *device);
}

// Answered from the mirror inside this call, with no request to BlueZ. An unknown handle, or one
// that names a characteristic, is answered with an invalid-handle error.
void BLEBlueZBackend::Impl::discoverCharacteristics(const std::string& identifier, BLEHandle service,
                                                    const UUIDFilter& filter) {
  Device* device = deviceWithIdentifier(identifier);
  if (!device || device->link != Link::Connected) return;
  auto d = delegate();
  if (!d) return;
  auto path = device->paths.find(service);
  auto attribute = path == device->paths.end() ? attributes_.end() : attributes_.find(path->second);
  if (attribute == attributes_.end() || !attribute->second.isService) {
    d->backendDidDiscoverCharacteristics(identifier, service, {}, bluetoothError(kBluetoothErrorInvalidHandle));
    return;
  }
  std::vector<BLECharacteristicRecord> records;
  for (const auto& [characteristicPath, c] : attributes_) {
    // Characteristics are matched by their service's path, not by its UUID, as one device may have
    // several services with the same UUID.
    if (c.isService || c.servicePath != path->second || !passes(filter, c.uuid)) continue;
    records.push_back({handleFor(*device, characteristicPath), c.uuid, c.properties});
  }
  d->backendDidDiscoverCharacteristics(identifier, service, records, nullptr);
}

void BLEBlueZBackend::Impl::readValue(const std::string& identifier, BLEHandle handle) {
  std::string devicePath, path;
  Device* device = deviceWithIdentifier(identifier, &devicePath);
  if (!device || !characteristic(*device, handle, &path)) return;
  // Tracked before the call is sent, so a Value change that comes ahead of the reply is seen as
  // belonging to a read under way.
  const uint64_t token = track(*device, Request::Read, handle);
  call(path, kCharacteristicInterface, "ReadValue", [](sdbus::MethodCall& message) { message << Properties{}; },
       [this, devicePath, handle, token](sdbus::MethodReply* reply, const sdbus::Error* error) {
         // False when the link went down or the attribute vanished first; the caller has been told
         // by then, and this reply is dropped.
         if (!untrack(devicePath, token)) return;
         Device* device = deviceAtPath(devicePath);
         auto d = delegate();
         if (!d) return;
         ErrorPtr failure;
         std::vector<uint8_t> raw;
         if (error) {
           failure = errorFromDBus(*error, kATTReadNotPermitted, kBluetoothErrorUnknown);
         } else {
           try {
             *reply >> raw;
           } catch (const sdbus::Error&) {
             failure = bluetoothError(kBluetoothErrorUnknown, "Unreadable answer");
           }
         }
         if (!failure && raw.size() > kMaximumValueLength) {
           failure = attError(kATTInvalidAttributeValueLength, "The value is longer than 512 bytes");
         }
         const Bytes value(raw.begin(), raw.end());
         if (auto change = device->changeDuringRead.find(handle); change != device->changeDuringRead.end()) {
           // A notification that came while the read was under way, unless it was the read's echo.
           const Bytes changed = std::move(change->second);
           device->changeDuringRead.erase(change);
           // With notifications on, a change to 05 during a read that answers 05 is the echo, and
           // one event goes out. If the read answers 07, the 05 is delivered first and the 07
           // after it. A failed read has no echo, so its change is delivered.
           if ((failure || changed != value) && device->notifying.count(handle)) {
             d->backendDidUpdateValue(device->identifier, handle, changed, nullptr);
           }
         }
         // Kept for characteristicValueChanged, which drops an echo that BlueZ sends after the
         // reply. A failed read leaves nothing to compare with.
         if (!failure) device->lastRead[handle] = value;
         d->backendDidUpdateValue(device->identifier, handle, failure ? Bytes{} : value, failure);
       });
}

void BLEBlueZBackend::Impl::writeValue(const std::string& identifier, BLEHandle handle, const Bytes& value,
                                       BLEWriteType type) {
  std::string devicePath, path;
  Device* device = deviceWithIdentifier(identifier, &devicePath);
  if (!device || !characteristic(*device, handle, &path)) return;
  const bool withResponse = type == BLEWriteType::WithResponse;
  // Refused before anything is sent. A write with response still gets its answer event; one
  // without response has none, so it is only logged.
  if (value.size() > kMaximumValueLength) {
    log(LogType::Error, "a value of more than 512 bytes was not written");
    if (withResponse) {
      if (auto d = delegate()) {
        d->backendDidWriteValue(identifier, handle,
                                attError(kATTInvalidAttributeValueLength, "The value is longer than 512 bytes"));
      }
    }
    return;
  }
  // Only a write with response is tracked, because the other kind reports nothing that could come
  // too late.
  const uint64_t token = withResponse ? track(*device, Request::Write, handle) : 0;
  const std::vector<uint8_t> bytes(value.begin(), value.end());
  call(path, kCharacteristicInterface, "WriteValue",
       [&](sdbus::MethodCall& message) {
         Properties options;
         // "request" asks the peripheral for an acknowledgement and "command" does not. Naming the
         // type keeps BlueZ from choosing one by the characteristic's flags.
         options["type"] = sdbus::Variant(std::string(withResponse ? "request" : "command"));
         message << bytes << options;
       },
       [this, devicePath, handle, token, withResponse](sdbus::MethodReply*, const sdbus::Error* error) {
         if (!withResponse) {
           if (error) log(LogType::Info, "a write without response failed: " + PrintableText::of(error->getMessage()));
           return;
         }
         if (!untrack(devicePath, token)) return;
         Device* device = deviceAtPath(devicePath);
         if (auto d = delegate()) {
           d->backendDidWriteValue(device->identifier, handle,
                                   error ? errorFromDBus(*error, kATTWriteNotPermitted, kBluetoothErrorUnknown) : nullptr);
         }
       });
}

void BLEBlueZBackend::Impl::setNotifyValue(const std::string& identifier, BLEHandle handle, bool enabled) {
  std::string devicePath, path;
  Device* device = deviceWithIdentifier(identifier, &devicePath);
  if (!device || !characteristic(*device, handle, &path)) return;
  const uint64_t token = track(*device, Request::Notify, handle);
  call(path, kCharacteristicInterface, enabled ? "StartNotify" : "StopNotify", nullptr,
       [this, devicePath, handle, token, enabled](sdbus::MethodReply*, const sdbus::Error* error) {
         if (!untrack(devicePath, token)) return;
         Device* device = deviceAtPath(devicePath);
         // The set changes only when BlueZ agreed, and the event then reports the set and not the
         // wish: a failed StopNotify gives notifying as true, together with the error.
         if (!error) {
           if (enabled) {
             device->notifying.insert(handle);
           } else {
             device->notifying.erase(handle);
           }
         }
         if (auto d = delegate()) {
           d->backendDidUpdateNotificationState(
               device->identifier, handle, device->notifying.count(handle) > 0,
               error ? errorFromDBus(*error, kATTRequestNotSupported, kBluetoothErrorUnknown) : nullptr);
         }
       });
}

// ---- The backend ----

std::shared_ptr<BLEBlueZBackend> BLEBlueZBackend::create(std::string busAddress) {
  return std::shared_ptr<BLEBlueZBackend>(new BLEBlueZBackend(std::move(busAddress)));
}

// Opens no connection; that happens on the loop's thread after setDelegate.
BLEBlueZBackend::BLEBlueZBackend(std::string busAddress) : impl_(std::make_unique<Impl>(std::move(busAddress))) {}

// Defined here, where Impl is a complete type, as destroying the unique_ptr to it requires.
BLEBlueZBackend::~BLEBlueZBackend() = default;

std::string BLEBlueZBackend::defaultBusAddress() {
  const char* address = std::getenv("ZELVO_BLUETOOTH_BUS_ADDRESS");
  // An unset variable makes getenv give null, from which a std::string must not be built.
  return address ? address : "";
}

// Accepts exactly six pairs of hex digits with colons between them, 12 + 5 = 17 characters. The
// digits become the last group of a UUID whose other groups are zero, so "0a:1b" at the start
// becomes "0A1B". Upper case gives one device one identifier, however its address was written.
std::optional<std::string> BLEBlueZBackend::identifierForAddress(std::string_view address) {
  if (address.size() != 17) return std::nullopt;
  std::string digits;
  for (size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    // Indexes 2, 5, 8, 11 and 14 leave the remainder 2 and must hold the colons; every other index
    // must hold a hex digit.
    if (i % 3 == 2) {
      if (c != ':') return std::nullopt;
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return "00000000-0000-0000-0000-" + digits;
}

void BLEBlueZBackend::setDelegate(std::weak_ptr<BLEBackendDelegate> delegate) { impl_->setDelegate(std::move(delegate)); }

void BLEBlueZBackend::stop() { impl_->stop(); }

void BLEBlueZBackend::startScan(const UUIDFilter& services, const Value& options) {
  const Value* duplicates = options.find(kBLECentralManagerScanOptionAllowDuplicatesKey);
  // Read on the caller's thread, so only a bool crosses to the loop. A missing key counts as
  // false.
  const bool allowDuplicates = duplicates && duplicates->toBool();
  // Here and in the methods below, arguments are captured by value because the caller's references
  // end with the call. The plain Impl pointer stays good, as Impl's destructor stops the loop
  // before it releases anything.
  impl_->post([impl = impl_.get(), services, allowDuplicates] { impl->startScan(services, allowDuplicates); });
}

void BLEBlueZBackend::stopScan() {
  impl_->post([impl = impl_.get()] { impl->stopScan(); });
}

std::optional<BLEPeripheralRecord> BLEBlueZBackend::knownPeripheral(std::string_view identifier) {
  // Not posted like the others, since the answer is due in this call; known() takes its own lock.
  return impl_->known(identifier);
}

void BLEBlueZBackend::connect(const std::string& identifier) {
  impl_->post([impl = impl_.get(), identifier] { impl->connect(identifier); });
}

void BLEBlueZBackend::cancelConnection(const std::string& identifier) {
  impl_->post([impl = impl_.get(), identifier] { impl->cancelConnection(identifier); });
}

void BLEBlueZBackend::discoverServices(const std::string& identifier, const UUIDFilter& services) {
  impl_->post([impl = impl_.get(), identifier, services] { impl->discoverServices(identifier, services); });
}

void BLEBlueZBackend::discoverCharacteristics(const std::string& identifier, BLEHandle service,
                                              const UUIDFilter& characteristics) {
  impl_->post([impl = impl_.get(), identifier, service, characteristics] {
    impl->discoverCharacteristics(identifier, service, characteristics);
  });
}

void BLEBlueZBackend::readValue(const std::string& identifier, BLEHandle characteristic) {
  impl_->post([impl = impl_.get(), identifier, characteristic] { impl->readValue(identifier, characteristic); });
}

void BLEBlueZBackend::writeValue(const std::string& identifier, BLEHandle characteristic, const Bytes& value,
                                 BLEWriteType type) {
  // The value is copied into the task, so the caller may reuse its buffer as soon as this returns.
  impl_->post([impl = impl_.get(), identifier, characteristic, value, type] {
    impl->writeValue(identifier, characteristic, value, type);
  });
}

void BLEBlueZBackend::setNotifyValue(const std::string& identifier, BLEHandle characteristic, bool enabled) {
  impl_->post([impl = impl_.get(), identifier, characteristic, enabled] {
    impl->setNotifyValue(identifier, characteristic, enabled);
  });
}

}  // namespace platform
