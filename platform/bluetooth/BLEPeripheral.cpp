/*
 * Passes GATT requests on to the shared backend, naming the target by the peripheral's identifier
 * and a numeric handle, and finds the service or characteristic object for a handle. Requests
 * return nothing and change no field here. The mutex covers the name and the delegate, while the
 * service list is walked without a lock, so the lookups and dropServices() must stay on the
 * central's queue.
 */
#include "platform/bluetooth/BLEPeripheral.h"

#include <cstdio>

namespace platform {

namespace {

const char* stateName(BLEPeripheralState state) {
  switch (state) {
    case BLEPeripheralStateDisconnected: return "disconnected";
    case BLEPeripheralStateConnecting: return "connecting";
    case BLEPeripheralStateConnected: return "connected";
    case BLEPeripheralStateDisconnecting: return "disconnecting";
  }
  // Reached for a number outside the enum, such as 7, so description() gets a valid string.
  return "unknown";
}

}  // namespace

BLEPeripheral::BLEPeripheral(std::string identifier, std::optional<std::string> name, std::shared_ptr<BLEBackend> backend)
    : identifier_(std::move(identifier)), backend_(std::move(backend)), name_(std::move(name)) {}

std::optional<std::string> BLEPeripheral::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}

void BLEPeripheral::setName(std::optional<std::string> name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}

void BLEPeripheral::setDelegate(std::weak_ptr<BLEPeripheralDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<BLEPeripheralDelegate> BLEPeripheral::delegate() const {
  std::lock_guard lock(mutex_);
  // Gives a strong reference, or null once the delegate is gone. The mutex is released on return,
  // so a delegate called through it can use setDelegate() without deadlock.
  return delegate_.lock();
}

void BLEPeripheral::discoverServices(const BLEBackend::UUIDFilter& services) {
  // Checked only at the time of the call: a dropped request gives the caller no sign, and the link
  // may still go down after the check.
  if (state() != BLEPeripheralStateConnected) return;
  backend_->discoverServices(identifier_, services);
}

void BLEPeripheral::discoverCharacteristics(const BLEBackend::UUIDFilter& characteristics,
                                            const std::shared_ptr<BLEService>& service) {
  // The null test must come first, since the service's handle is read below.
  if (!service || state() != BLEPeripheralStateConnected) return;
  backend_->discoverCharacteristics(identifier_, service->handle(), characteristics);
}

void BLEPeripheral::readValue(const std::shared_ptr<BLECharacteristic>& characteristic) {
  if (!characteristic || state() != BLEPeripheralStateConnected) return;
  backend_->readValue(identifier_, characteristic->handle());
}

void BLEPeripheral::writeValue(const Bytes& value, const std::shared_ptr<BLECharacteristic>& characteristic,
                               BLEWriteType type) {
  if (!characteristic || state() != BLEPeripheralStateConnected) return;
  backend_->writeValue(identifier_, characteristic->handle(), value, type);
}

void BLEPeripheral::setNotifyValue(bool enabled, const std::shared_ptr<BLECharacteristic>& characteristic) {
  if (!characteristic || state() != BLEPeripheralStateConnected) return;
  backend_->setNotifyValue(identifier_, characteristic->handle(), enabled);
}

std::shared_ptr<BLEService> BLEPeripheral::serviceWithHandle(BLEHandle handle) const {
  for (const auto& service : services_) {
    if (service->handle() == handle) return service;
  }
  return nullptr;
}

std::shared_ptr<BLECharacteristic> BLEPeripheral::characteristicWithHandle(BLEHandle handle) const {
  for (const auto& service : services_) {
    // A characteristic's handle is looked up without knowing its service, so the services are
    // searched in order and the first match wins.
    if (auto characteristic = service->characteristicWithHandle(handle)) return characteristic;
  }
  return nullptr;
}

void BLEPeripheral::dropServices() {
  for (const auto& service : services_) {
    // Callers may still hold these characteristics after the list is cleared, so the flag is reset
    // first; their last value stays.
    for (const auto& characteristic : service->characteristics()) characteristic->notifying_ = false;
  }
  services_.clear();
}

std::string BLEPeripheral::description() const {
  // A local copy taken under the mutex keeps the c_str() pointer below valid even if setName()
  // runs meanwhile.
  const auto currentName = name();
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "<BLEPeripheral: %p, identifier = %s, name = %s, state = %s>",
                static_cast<const void*>(this), identifier_.c_str(), currentName ? currentName->c_str() : "(null)",
                stateName(state()));
  return buffer;
}

}  // namespace platform
