#pragma once
// Reads a keyed archive as KeyedArchiver writes it (and as the desktop system's archiver does,
// within the classes a caller names). The archive is outside input: the property list is decoded
// within bounds, the root must be of the class asked for, only the listed classes are built, a
// reference is followed only to an entry that exists and is of the expected kind, cycles are
// refused, and an object referenced twice is built once. Any fault makes the whole archive give
// no root. One unarchiver per archive, one thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/PropertyList.h"

namespace platform {

class KeyedUnarchiver {
 public:
  // Builds one object from the fields of its dictionary; null marks the archive damaged.
  using Factory = std::function<std::shared_ptr<void>(KeyedUnarchiver&)>;
  struct ArchivedClass {
    std::string name;
    Factory make;
  };

  // The root object when the archive is sound and its root is of rootClass; else null.
  static std::shared_ptr<void> unarchivedRoot(ByteView data, std::string_view rootClass,
                                              std::vector<ArchivedClass> classes);
  template <class T>
  static std::shared_ptr<T> unarchivedObject(ByteView data, std::string_view rootClass,
                                             std::vector<ArchivedClass> classes) {
    return std::static_pointer_cast<T>(unarchivedRoot(data, rootClass, std::move(classes)));
  }

  // Field readers of the object being built. A missing key or the nil reference gives none; a
  // value of the wrong kind gives none and marks the archive damaged.
  bool containsValueForKey(std::string_view key) const;
  std::optional<int64_t> decodeInt64(std::string_view key);
  std::optional<bool> decodeBool(std::string_view key);
  std::optional<double> decodeDouble(std::string_view key);
  std::optional<std::string> decodeString(std::string_view key);
  // A number stored in the table (or in place).
  std::optional<int64_t> decodeIntegerNumber(std::string_view key);
  // An array of numbers; none, leaving the archive sound, for more than maxCount entries or an
  // entry that is no number (the caller decides what that means for its object).
  std::optional<std::vector<double>> decodeNumberArray(std::string_view key, size_t maxCount);

  template <class T>
  std::shared_ptr<T> decodeObject(std::string_view key, std::string_view className) {
    return std::static_pointer_cast<T>(decodeObjectOfClass(key, className));
  }
  template <class T>
  std::optional<std::vector<std::shared_ptr<T>>> decodeObjectArray(std::string_view key, std::string_view className) {
    auto objects = decodeObjectArrayOfClass(key, className);
    if (!objects) return std::nullopt;
    std::vector<std::shared_ptr<T>> typed;
    typed.reserve(objects->size());
    for (auto& object : *objects) typed.push_back(std::static_pointer_cast<T>(std::move(object)));
    return typed;
  }

  void fail() { failed_ = true; }
  bool failed() const { return failed_; }

 private:
  KeyedUnarchiver() = default;
  const PropertyList* field(std::string_view key) const;
  const PropertyList* entry(const PropertyList* reference);
  std::optional<std::string> classNameOf(const PropertyList& object);
  std::shared_ptr<void> objectAt(uint64_t uid, std::string_view className);
  std::shared_ptr<void> decodeObjectOfClass(std::string_view key, std::string_view className);
  std::optional<std::vector<std::shared_ptr<void>>> decodeObjectArrayOfClass(std::string_view key,
                                                                             std::string_view className);
  // The members of an array entry, or none.
  const PropertyList::Array* arrayMembers(std::string_view key, bool* present);

  PropertyList archive_;
  const PropertyList::Array* objects_ = nullptr;
  std::vector<ArchivedClass> classes_;
  const PropertyList* current_ = nullptr;
  std::map<uint64_t, std::shared_ptr<void>> built_;
  std::set<uint64_t> building_;
  bool failed_ = false;
};

}  // namespace platform
