/*
 * Flattens a tree of objects into one table whose entries refer to each other by index, and
 * encodes it as a binary property list. archivedData adds the root, whose encodeWithCoder calls
 * the encode methods back; those write into the dictionary of the object being encoded and add
 * nested values to the table. `current_` names that dictionary, so the encode methods belong
 * inside encodeWithCoder.
 */
#include "platform/foundation/KeyedArchiver.h"

#include <string>

namespace platform {
namespace {
constexpr std::string_view kNull = "$null";
constexpr std::string_view kClass = "$class";
constexpr std::string_view kObjectBaseClass = "NSObject";
}  // namespace

// Entry 0 is the null marker, which is why a reference to 0 stands for an absent value throughout.
KeyedArchiver::KeyedArchiver() { objects_.emplace_back(std::string(kNull)); }

// The root lands at index 1. If it encodes a single string, the string takes 2 and the root's
// class entry 3.
Bytes KeyedArchiver::archivedData(const KeyedArchivable& root) {
  KeyedArchiver archiver;
  const PropertyListUID top = archiver.addObject(root);
  PropertyList::Dictionary archive;
  archive.emplace_back("$version", kVersion);
  archive.emplace_back("$archiver", std::string(kArchiverName));
  archive.emplace_back("$top", PropertyList::Dictionary{{"root", top}});
  archive.emplace_back("$objects", std::move(archiver.objects_));
  return PropertyList::encodeBinary(PropertyList(std::move(archive)));
}

// The index returned stays valid because entries are only appended until archivedData takes the
// table.
PropertyListUID KeyedArchiver::add(PropertyList value) {
  objects_.push_back(std::move(value));
  return {objects_.size() - 1};
}

// Each class name gets one table entry, made on first use and shared afterwards. The list of
// classes names just the class and the base class, with no levels between.
PropertyListUID KeyedArchiver::classReference(std::string_view name) {
  for (const auto& [known, uid] : classes_)
    if (known == name) return uid;
  const PropertyListUID uid = add(PropertyList::Dictionary{
      {"$classname", std::string(name)},
      {"$classes", PropertyList::Array{std::string(name), std::string(kObjectBaseClass)}}});
  classes_.emplace_back(std::string(name), uid);
  return uid;
}

// The slot is taken before encoding, so an object comes ahead of what it contains. Nested objects
// call this again, so the outer index is restored before the parent goes on writing. Objects
// already seen are not recognised: one reached twice is stored twice, and the graph must have no
// cycles.
PropertyListUID KeyedArchiver::addObject(const KeyedArchivable& object) {
  const PropertyListUID uid = add(PropertyList::Dictionary{});
  const size_t outer = current_;
  current_ = uid.value;
  object.encodeWithCoder(*this);
  set(kClass, classReference(object.archiveClassName()));
  current_ = outer;
  return uid;
}

// Visiting the variant keeps the number's own type in the property list rather than converting to
// a common one.
PropertyListUID KeyedArchiver::addNumber(const ArchivedNumber& number) {
  return std::visit([this](auto v) { return add(PropertyList(v)); }, number.value);
}

PropertyListUID KeyedArchiver::addArray(std::vector<PropertyListUID> members) {
  PropertyList::Array refs(members.begin(), members.end());
  return add(PropertyList::Dictionary{{"NS.objects", std::move(refs)}, {std::string(kClass), classReference(kArrayClassName)}});
}

// `value` is complete before the lookup, so entries added while making it cannot leave the pointer
// stale.
void KeyedArchiver::set(std::string_view key, PropertyList value) {
  // The object's dictionary is looked up each time: nested encodes grow the table under it.
  objects_[current_].get<PropertyList::Dictionary>()->emplace_back(std::string(key), std::move(value));
}

// These three store the value directly in the object's dictionary, while strings and
// ArchivedNumbers become table entries that the dictionary refers to.
void KeyedArchiver::encodeInt64(std::string_view key, int64_t value) { set(key, value); }
void KeyedArchiver::encodeBool(std::string_view key, bool value) { set(key, value); }
void KeyedArchiver::encodeDouble(std::string_view key, double value) { set(key, value); }

void KeyedArchiver::encodeString(std::string_view key, const std::optional<std::string>& value) {
  set(key, value ? add(*value) : PropertyListUID{0});
}

void KeyedArchiver::encodeNumber(std::string_view key, const std::optional<ArchivedNumber>& value) {
  set(key, value ? addNumber(*value) : PropertyListUID{0});
}

void KeyedArchiver::encodeNumberArray(std::string_view key, const std::vector<ArchivedNumber>& numbers) {
  std::vector<PropertyListUID> members;
  members.reserve(numbers.size());
  for (const auto& number : numbers) members.push_back(addNumber(number));
  set(key, addArray(std::move(members)));
}

void KeyedArchiver::encodeObject(std::string_view key, const KeyedArchivable* object) {
  set(key, object ? addObject(*object) : PropertyListUID{0});
}

// An absent list becomes the null reference, while an empty one is still stored as an array
// object. A null member keeps its place as reference 0, so the positions of the others do not
// shift.
void KeyedArchiver::encodeObjectArray(std::string_view key,
                                      const std::optional<std::vector<const KeyedArchivable*>>& objects) {
  if (!objects) {
    set(key, PropertyListUID{0});
    return;
  }
  std::vector<PropertyListUID> members;
  members.reserve(objects->size());
  for (const KeyedArchivable* object : *objects) members.push_back(object ? addObject(*object) : PropertyListUID{0});
  set(key, addArray(std::move(members)));
}

}  // namespace platform
