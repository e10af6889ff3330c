/*
 * Holds what a BLE scan learned about one camera and hands out a resolver for it. Display name,
 * version and model can change after creation, so their getters return copies taken under the
 * mutex that the setters also lock.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEScanResult.h"

#include <cstdio>

#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEScanResultResolver.h"
#include "platform/foundation/PrintableText.h"

std::optional<std::string> ZVBLEScanResult::displayName() const {
  std::lock_guard lock(mutex_);
  return displayName_;
}

std::optional<ZVVersion> ZVBLEScanResult::version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

uint64_t ZVBLEScanResult::model() const {
  std::lock_guard lock(mutex_);
  return model_;
}

void ZVBLEScanResult::setDisplayName(std::optional<std::string> displayName) {
  std::lock_guard lock(mutex_);
  displayName_ = std::move(displayName);
}

void ZVBLEScanResult::setVersion(std::optional<ZVVersion> version) {
  std::lock_guard lock(mutex_);
  version_ = std::move(version);
}

void ZVBLEScanResult::setModel(uint64_t model) {
  std::lock_guard lock(mutex_);
  model_ = model;
}

std::shared_ptr<ZVScanResultResolver> ZVBLEScanResult::resolver() const {
  // The method is const but the resolver takes a non-const result, hence the cast. If no
  // shared_ptr owns this object, lock() yields null and so does the method.
  auto self = std::const_pointer_cast<ZVBLEScanResult>(weak_from_this().lock());
  return self ? std::make_shared<ZVBLEScanResultResolver>(std::move(self)) : nullptr;
}

std::shared_ptr<ZVBLEPeripheral> ZVBLEScanResult::scannedPeripheral() const {
  return connectable_ ? connectable_->peripheral() : nullptr;
}

std::string ZVBLEScanResult::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "<ZVBLEScanResult: %p", static_cast<const void*>(this));
  // Each getter locks separately, so a setter running in between can make the text mix older and
  // newer values.
  const auto name = displayName();
  const auto v = version();
  std::string text = head;
  text += ", identifier: " + platform::PrintableText::of(identifier_);
  text += ", displayName: " + (name ? platform::PrintableText::of(*name) : std::string("(null)"));
  text += ", version: " + (v ? platform::PrintableText::of(v->stringValue()) : std::string("(null)"));
  text += ", model: " + std::to_string(model());
  text += ", connectable: " + (connectable_ ? connectable_->description() : std::string("(null)")) + ">";
  return text;
}
