#pragma once
// Property lists in the binary form ("bplist00"): a tree of booleans, integers, reals, strings,
// data, archive references (UIDs), arrays and dictionaries with string keys. The keyed archiver
// and unarchiver stand on it. Decoding is bounded: every count and size is checked against the
// bytes before anything is allocated, references are followed to a fixed depth, and the number
// of nodes built is capped, so a hostile file gives none and never a huge allocation.
// Plain values and pure functions: any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace platform {

struct PropertyListUID {
  uint64_t value = 0;
  bool operator==(const PropertyListUID&) const = default;
};

class PropertyList {
 public:
  using Array = std::vector<PropertyList>;
  using Dictionary = std::vector<std::pair<std::string, PropertyList>>;  // in insertion order
  using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, Bytes, PropertyListUID, Array,
                               Dictionary>;

  PropertyList() = default;
  PropertyList(bool value) : storage_(value) {}
  PropertyList(int64_t value) : storage_(value) {}
  PropertyList(int value) : storage_(int64_t{value}) {}
  PropertyList(uint64_t value) : storage_(static_cast<int64_t>(value)) {}
  PropertyList(double value) : storage_(value) {}
  PropertyList(std::string value) : storage_(std::move(value)) {}
  PropertyList(const char* value) : storage_(std::string(value)) {}
  PropertyList(Bytes value) : storage_(std::move(value)) {}
  PropertyList(PropertyListUID value) : storage_(value) {}
  PropertyList(Array value) : storage_(std::move(value)) {}
  PropertyList(Dictionary value) : storage_(std::move(value)) {}

  template <class T>
  const T* get() const {
    return std::get_if<T>(&storage_);
  }
  template <class T>
  T* get() {
    return std::get_if<T>(&storage_);
  }
  bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
  // The value under key in a dictionary; null when this is no dictionary or has no such key.
  const PropertyList* find(std::string_view key) const;

  bool operator==(const PropertyList&) const = default;

  struct Limits {
    size_t maxDepth = 32;
    size_t maxNodes = 1 << 20;
  };
  static Bytes encodeBinary(const PropertyList& root);
  static std::optional<PropertyList> decodeBinary(ByteView data, Limits limits);
  static std::optional<PropertyList> decodeBinary(ByteView data) { return decodeBinary(data, Limits{}); }

 private:
  Storage storage_;
};

}  // namespace platform
