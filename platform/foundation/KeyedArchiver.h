#pragma once
// Writes an object graph as a keyed archive: a binary property list holding "$version" 100000,
// "$archiver" "NSKeyedArchiver", "$top" {"root": UID} and "$objects", the flat table of archived
// values (entry 0 is "$null", the nil reference). Each archived object is a dictionary of its
// keyed fields plus "$class", a reference to {"$classname", "$classes"}; strings, numbers of
// arrays and nested objects are entries of the table, referenced by UID; integers, reals and
// booleans encoded under a key sit in the object's own dictionary. Arrays are "NSArray" objects
// with "NS.objects". One archiver per archive, one thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/PropertyList.h"

namespace platform {

class KeyedArchiver;

// An object that can be written into a keyed archive.
class KeyedArchivable {
 public:
  virtual ~KeyedArchivable() = default;
  virtual std::string_view archiveClassName() const = 0;
  virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

// A number inside an archived array: an integer or a real.
struct ArchivedNumber {
  std::variant<int64_t, double> value;
  static ArchivedNumber integer(int64_t v) { return {v}; }
  static ArchivedNumber real(double v) { return {v}; }
};

class KeyedArchiver {
 public:
  inline static constexpr std::string_view kArchiverName = "NSKeyedArchiver";
  inline static constexpr int64_t kVersion = 100000;
  inline static constexpr std::string_view kArrayClassName = "NSArray";

  // The archive with root as its root object.
  static Bytes archivedData(const KeyedArchivable& root);

  void encodeInt64(std::string_view key, int64_t value);
  void encodeBool(std::string_view key, bool value);
  void encodeDouble(std::string_view key, double value);
  // A missing string is stored as the nil reference.
  void encodeString(std::string_view key, const std::optional<std::string>& value);
  // A missing number is stored as the nil reference.
  void encodeNumber(std::string_view key, const std::optional<ArchivedNumber>& value);
  void encodeNumberArray(std::string_view key, const std::vector<ArchivedNumber>& numbers);
  // Null objects are stored as the nil reference; a missing array too.
  void encodeObject(std::string_view key, const KeyedArchivable* object);
  void encodeObjectArray(std::string_view key, const std::optional<std::vector<const KeyedArchivable*>>& objects);

 private:
  KeyedArchiver();
  PropertyListUID add(PropertyList value);
  PropertyListUID addObject(const KeyedArchivable& object);
  PropertyListUID classReference(std::string_view name);
  PropertyListUID addNumber(const ArchivedNumber& number);
  PropertyListUID addArray(std::vector<PropertyListUID> members);
  void set(std::string_view key, PropertyList value);

  PropertyList::Array objects_;
  std::vector<std::pair<std::string, PropertyListUID>> classes_;
  size_t current_ = 0;  // the entry of the object being encoded
};

}  // namespace platform
