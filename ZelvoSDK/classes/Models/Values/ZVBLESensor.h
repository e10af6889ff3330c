#pragma once
// A BLE sensor a camera knows of: its name and its address (texts as the camera sent them). Two
// sensors are the same sensor when their addresses are equal. Immutable once made: any thread.

#include <functional>
#include <string>

class ZVBLESensor {
 public:
  ZVBLESensor(std::string name, std::string address) : name_(std::move(name)), address_(std::move(address)) {}
  virtual ~ZVBLESensor() = default;

  const std::string& name() const { return name_; }
  const std::string& address() const { return address_; }

  bool isEqual(const ZVBLESensor& other) const { return address_ == other.address_; }
  // Equal sensors hash alike: the address alone.
  size_t hash() const { return std::hash<std::string>{}(address_); }
  virtual std::string description() const;

 private:
  std::string name_;
  std::string address_;
};
