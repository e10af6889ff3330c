#include "platform/bluetooth/BLEBackend.h"

#include <mutex>

#include "platform/bluetooth/BLEBlueZBackend.h"

namespace platform {

namespace {

// The host has no Bluetooth stack we can drive: every central sees "unsupported" and nothing
// else happens.
class UnsupportedBackend final : public BLEBackend {
 public:
  void setDelegate(std::weak_ptr<BLEBackendDelegate> delegate) override {
    // The report arrives inside this call, so the delegate must be ready for it before it is set;
    // an expired one is skipped.
    if (auto d = delegate.lock()) d->backendDidUpdateState(BLEManagerStateUnsupported);
  }
  void startScan(const UUIDFilter&, const Value&) override {}
  void stopScan() override {}
  std::optional<BLEPeripheralRecord> knownPeripheral(std::string_view) override { return std::nullopt; }
  void connect(const std::string&) override {}
  void cancelConnection(const std::string&) override {}
  void discoverServices(const std::string&, const UUIDFilter&) override {}
  void discoverCharacteristics(const std::string&, BLEHandle, const UUIDFilter&) override {}
  void readValue(const std::string&, BLEHandle) override {}
  void writeValue(const std::string&, BLEHandle, const Bytes&, BLEWriteType) override {}
  void setNotifyValue(const std::string&, BLEHandle, bool) override {}
  void stop() override {}
};

// Built on first use, so static initialisers elsewhere can already call in.
std::mutex& factoryMutex() {
  static std::mutex mutex;
  return mutex;
}

BLEBackend::Factory& installedFactory() {
  static BLEBackend::Factory factory;
  return factory;
}

}  // namespace

std::shared_ptr<BLEBackend> BLEBackend::makeDefault() {
  Factory factory;
  {
    std::lock_guard lock(factoryMutex());
    // Copied under the lock but called after its release, so a factory may itself call setFactory
    // without deadlocking.
    factory = installedFactory();
  }
  if (factory) {
    if (auto backend = factory()) return backend;
    // A null from the factory doesn't fall through to BlueZ.
    return std::make_shared<UnsupportedBackend>();
  }
  // The host's own stack; it reports unsupported when the bus has no BlueZ.
  return BLEBlueZBackend::create(BLEBlueZBackend::defaultBusAddress());
}

void BLEBackend::setFactory(Factory factory) {
  std::lock_guard lock(factoryMutex());
  // Affects later makeDefault calls only; an empty factory brings BlueZ back.
  installedFactory() = std::move(factory);
}

}  // namespace platform
