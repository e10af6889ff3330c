/*
 * Turns the bytes of a keyed archive into an object graph, working from the root reference inward.
 * objectAt looks up an entry, makes its dictionary the current one and runs the factory registered
 * for its class; the factory reads fields through the decode methods, and those that fetch nested
 * objects come back to objectAt. The failure flag is shared by the whole run and isn't cleared, so
 * one fault at any depth makes unarchivedRoot give null. Finished objects are kept by table index,
 * so later references share them.
 */
#include "platform/foundation/KeyedUnarchiver.h"

#include "platform/foundation/KeyedArchiver.h"

namespace platform {
namespace {
constexpr std::string_view kMutableArrayClassName = "NSMutableArray";
// The limit counts factories still running, not table entries: with 16 objects under construction,
// a reference to a further one marks the archive damaged, which bounds the recursion.
constexpr size_t kMaxNesting = 16;

// A real, an integer or a boolean as a number.
std::optional<double> numberValue(const PropertyList& value) {
  if (const auto* d = value.get<double>()) return *d;
  if (const auto* i = value.get<int64_t>()) return static_cast<double>(*i);
  if (const auto* b = value.get<bool>()) return *b ? 1.0 : 0.0;
  return std::nullopt;
}
}  // namespace

std::shared_ptr<void> KeyedUnarchiver::unarchivedRoot(ByteView data, std::string_view rootClass,
                                                      std::vector<ArchivedClass> classes) {
  auto plist = PropertyList::decodeBinary(data);
  if (!plist) return nullptr;
  KeyedUnarchiver unarchiver;
  // objects_ and current_ will point into this tree, so it is moved to its final place before they
  // are taken.
  unarchiver.archive_ = std::move(*plist);
  unarchiver.classes_ = std::move(classes);
  const PropertyList& archive = unarchiver.archive_;
  const auto* archiverName = archive.find("$archiver") ? archive.find("$archiver")->get<std::string>() : nullptr;
  const auto* version = archive.find("$version") ? archive.find("$version")->get<int64_t>() : nullptr;
  const auto* objects = archive.find("$objects") ? archive.find("$objects")->get<PropertyList::Array>() : nullptr;
  const auto* top = archive.find("$top");
  const auto* root = top ? top->find("root") : nullptr;
  if (!archiverName || *archiverName != KeyedArchiver::kArchiverName || !version ||
      *version != KeyedArchiver::kVersion || !objects || !root || !root->get<PropertyListUID>()) {
    return nullptr;
  }
  unarchiver.objects_ = objects;
  auto object = unarchiver.objectAt(root->get<PropertyListUID>()->value, rootClass);
  return unarchiver.failed_ ? nullptr : object;
}

const PropertyList* KeyedUnarchiver::field(std::string_view key) const {
  return current_ ? current_->find(key) : nullptr;
}

bool KeyedUnarchiver::containsValueForKey(std::string_view key) const { return field(key) != nullptr; }

// Null has two meanings here: a missing or nil reference leaves the archive sound, while a value
// that is no reference, or one past the table, damages it. In a table of 5 entries UID 0 gives
// null quietly and UID 5 fails.
const PropertyList* KeyedUnarchiver::entry(const PropertyList* reference) {
  if (!reference) return nullptr;
  const auto* uid = reference->get<PropertyListUID>();
  if (!uid || uid->value >= objects_->size()) {
    fail();
    return nullptr;
  }
  if (uid->value == 0) return nullptr;  // the nil reference
  return &(*objects_)[uid->value];
}

std::optional<int64_t> KeyedUnarchiver::decodeInt64(std::string_view key) {
  const auto* value = field(key);
  if (!value) return std::nullopt;
  if (const auto* i = value->get<int64_t>()) return *i;
  if (const auto* b = value->get<bool>()) return *b ? 1 : 0;
  fail();
  return std::nullopt;
}

std::optional<bool> KeyedUnarchiver::decodeBool(std::string_view key) {
  const auto* value = field(key);
  if (!value) return std::nullopt;
  if (const auto* b = value->get<bool>()) return *b;
  if (const auto* i = value->get<int64_t>()) return *i != 0;
  fail();
  return std::nullopt;
}

std::optional<double> KeyedUnarchiver::decodeDouble(std::string_view key) {
  const auto* value = field(key);
  if (!value) return std::nullopt;
  const auto number = numberValue(*value);
  if (!number) fail();
  return number;
}

std::optional<std::string> KeyedUnarchiver::decodeString(std::string_view key) {
  const auto* value = entry(field(key));
  if (!value) return std::nullopt;
  if (const auto* s = value->get<std::string>()) return *s;
  fail();
  return std::nullopt;
}

std::optional<int64_t> KeyedUnarchiver::decodeIntegerNumber(std::string_view key) {
  const auto* value = field(key);
  if (!value) return std::nullopt;
  if (value->get<PropertyListUID>()) value = entry(value);
  if (!value) return std::nullopt;
  if (const auto* i = value->get<int64_t>()) return *i;
  if (const auto* b = value->get<bool>()) return *b ? 1 : 0;
  fail();
  return std::nullopt;
}

std::optional<std::string> KeyedUnarchiver::classNameOf(const PropertyList& object) {
  const auto* classEntry = entry(object.find("$class"));
  const auto* name = classEntry && classEntry->find("$classname") ? classEntry->find("$classname")->get<std::string>()
                                                                  : nullptr;
  // entry is silent about a missing or nil $class, so the failure is recorded here.
  if (!name) {
    fail();
    return std::nullopt;
  }
  return *name;
}

const PropertyList::Array* KeyedUnarchiver::arrayMembers(std::string_view key, bool* present) {
  *present = false;
  const auto* value = entry(field(key));
  if (!value) return nullptr;
  *present = true;
  const auto name = classNameOf(*value);
  const auto* members = value->find("NS.objects") ? value->find("NS.objects")->get<PropertyList::Array>() : nullptr;
  if (!name || (*name != KeyedArchiver::kArrayClassName && *name != kMutableArrayClassName) || !members) {
    fail();
    return nullptr;
  }
  return members;
}

std::optional<std::vector<double>> KeyedUnarchiver::decodeNumberArray(std::string_view key, size_t maxCount) {
  bool present = false;
  const auto* members = arrayMembers(key, &present);
  // An array over the limit is refused before memory is reserved for it, and without fail().
  if (!members || members->size() > maxCount) return std::nullopt;
  std::vector<double> numbers;
  numbers.reserve(members->size());
  for (const auto& member : *members) {
    // Members have to be references: a number placed directly in the array makes entry fail, while
    // a reference to a string only makes this array none.
    const auto* value = entry(&member);
    // nil, or a reference past the table (which damages the archive)
    const auto number = value ? numberValue(*value) : std::nullopt;
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

std::shared_ptr<void> KeyedUnarchiver::objectAt(uint64_t uid, std::string_view className) {
  if (failed_) return nullptr;
  if (uid == 0) return nullptr;
  // building_ holds the entries whose factories have not returned, so an object that leads back to
  // itself, such as entry 3 with a field that refers to 3, is caught here instead of recursing.
  if (uid >= objects_->size() || building_.count(uid) || building_.size() >= kMaxNesting) {
    fail();
    return nullptr;
  }
  const PropertyList& object = (*objects_)[uid];
  const auto name = classNameOf(object);
  // The class is checked before the cache is used: results are handed out as void pointers and
  // cast statically, so an entry built as one class must not be returned under another name.
  if (!name || *name != className) {
    fail();
    return nullptr;
  }
  if (const auto it = built_.find(uid); it != built_.end()) return it->second;
  const ArchivedClass* archived = nullptr;
  for (const auto& candidate : classes_)
    if (candidate.name == className) archived = &candidate;
  if (!archived) {
    fail();
    return nullptr;
  }
  building_.insert(uid);
  // The factory may decode nested objects between its own field reads, so the outer dictionary is
  // put back afterwards.
  const PropertyList* outer = current_;
  current_ = &object;
  auto built = archived->make(*this);
  current_ = outer;
  building_.erase(uid);
  if (!built) fail();
  // A factory may return an object even after a field read failed; the flag still discards it, and
  // it is not cached.
  if (failed_) return nullptr;
  built_[uid] = built;
  return built;
}

std::shared_ptr<void> KeyedUnarchiver::decodeObjectOfClass(std::string_view key, std::string_view className) {
  const auto* value = field(key);
  if (!value) return nullptr;
  const auto* uid = value->get<PropertyListUID>();
  if (!uid) {
    fail();
    return nullptr;
  }
  return objectAt(uid->value, className);
}

std::optional<std::vector<std::shared_ptr<void>>> KeyedUnarchiver::decodeObjectArrayOfClass(
    std::string_view key, std::string_view className) {
  bool present = false;
  const auto* members = arrayMembers(key, &present);
  if (!members) return std::nullopt;
  std::vector<std::shared_ptr<void>> objects;
  objects.reserve(members->size());
  for (const auto& member : *members) {
    const auto* uid = member.get<PropertyListUID>();
    auto object = uid ? objectAt(uid->value, className) : nullptr;
    if (!object) {  // a nil member or any fault
      // objectAt returns null for UID 0 without failing, so a nil member becomes damage only here.
      fail();
      return std::nullopt;
    }
    objects.push_back(std::move(object));
  }
  return objects;
}

}  // namespace platform
