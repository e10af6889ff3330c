#pragma once
// Plain XPC objects in the manner of libxpc: a typed tree of dictionaries (string keys, in
// insertion order), arrays, strings, booleans, signed and unsigned 64-bit integers, doubles, data,
// dates, UUIDs and null. For code that speaks raw XPC values rather than a remote-object proxy.
// Immutable once built except through the container setters; one thread at a time, like a Value.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace platform {

class XPCObject;
using XPCObjectPtr = std::shared_ptr<XPCObject>;

class XPCObject {
 public:
  enum class Type { Null, Bool, Int64, UInt64, Double, String, Data, Date, UUID, Array, Dictionary };
  using Dictionary = std::vector<std::pair<std::string, XPCObjectPtr>>;
  using Array = std::vector<XPCObjectPtr>;
  using UUIDBytes = std::array<uint8_t, 16>;
  // Nanoseconds since the Unix epoch, as xpc_date_create takes them.
  struct Date {
    int64_t nanoseconds = 0;
  };

  static XPCObjectPtr null() { return make(std::monostate{}); }
  static XPCObjectPtr boolean(bool v) { return make(v); }
  static XPCObjectPtr int64(int64_t v) { return make(v); }
  static XPCObjectPtr uint64(uint64_t v) { return make(v); }
  static XPCObjectPtr real(double v) { return make(v); }
  static XPCObjectPtr string(std::string v) { return make(std::move(v)); }
  static XPCObjectPtr data(Bytes v) { return make(std::move(v)); }
  static XPCObjectPtr date(Date v) { return make(v); }
  static XPCObjectPtr uuid(UUIDBytes v) { return make(v); }
  static XPCObjectPtr array() { return make(Array{}); }
  static XPCObjectPtr dictionary() { return make(Dictionary{}); }

  Type type() const { return static_cast<Type>(storage_.index()); }

  bool boolValue() const { return get<bool>(); }
  int64_t int64Value() const { return get<int64_t>(); }
  uint64_t uint64Value() const { return get<uint64_t>(); }
  double doubleValue() const { return get<double>(); }
  const std::string& stringValue() const;
  const Bytes& dataValue() const;
  Date dateValue() const { return get<Date>(); }

  // Containers: empty views for other types.
  const Array& arrayValue() const;
  const Dictionary& dictionaryValue() const;
  size_t count() const;
  // Appends to an array; ignored for other types or a null element.
  void append(XPCObjectPtr element);
  // Sets a dictionary entry, replacing an existing key; ignored for other types or a null value.
  void set(const std::string& key, XPCObjectPtr value);
  XPCObjectPtr valueForKey(const std::string& key) const;

 private:
  using Storage = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, Bytes, Date, UUIDBytes,
                               Array, Dictionary>;
  explicit XPCObject(Storage storage) : storage_(std::move(storage)) {}
  template <class T>
  static XPCObjectPtr make(T value) {
    return XPCObjectPtr(new XPCObject(Storage(std::move(value))));
  }
  template <class T>
  T get() const {
    const T* v = std::get_if<T>(&storage_);
    return v ? *v : T{};
  }

  Storage storage_;
};

}  // namespace platform
