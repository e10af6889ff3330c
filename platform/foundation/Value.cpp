/*
 * Implements a dynamic value with comparison, hashing, conversion, JSON and printing. Numbers are
 * compared, hashed and converted to integers through one reduced form, so 1, 1.0 and true are
 * equal and hash alike. Dictionaries keep entries in insertion order and, from a certain size on,
 * add a hash index over them; it relies on equal keys having equal hashes, so operator== and
 * hash() have to change together. JSON comes in through parser events that build the tree on a
 * stack of open containers, and goes out by recursion into an ordered tree that is then dumped.
 */
#include "platform/foundation/Value.h"

#include <cxxabi.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/foundation/Digest.h"

namespace platform {

namespace {

// Both powers are exact as doubles. The int64 and uint64 maxima are not and would round up to
// them, so range tests use "<" against these instead.
constexpr double kTwoPow63 = 9223372036854775808.0;
constexpr double kTwoPow64 = 18446744073709551616.0;

// Documents nested deeper than this are refused: reading, comparing and destroying a Value
// recurse, and outside input must not be able to exhaust the stack.
constexpr size_t kMaxJSONDepth = 512;

// A number reduced to one of three exact forms, so that values of different origins compare by value.
struct Number {
  // A numeric value has exactly one form: Unsigned only for whole numbers from 2^63 up, Floating
  // only for fractions, infinities, NaN and whole numbers outside the 64-bit ranges. Build a
  // Number through the make functions to keep this.
  enum class Kind { Signed, Unsigned, Floating } kind;
  int64_t s = 0;
  uint64_t u = 0;  // only above int64's range
  double d = 0;
};

Number makeSigned(int64_t v) { return {Number::Kind::Signed, v, 0, 0}; }
// An unsigned 5 becomes Signed 5, the same form an int32 5 takes.
Number makeUnsigned(uint64_t v) {
  if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return makeSigned(static_cast<int64_t>(v));
  return {Number::Kind::Unsigned, 0, v, 0};
}

// A floating value that is a whole number in the 64-bit range is that integer.
Number makeFloating(double v) {
  // 3.0 becomes Signed 3 and -0.0 becomes Signed 0, while 2.5 and 1e20 stay Floating. The range
  // tests also guard the casts, which are undefined for a double that doesn't fit.
  if (std::isfinite(v) && std::trunc(v) == v) {
    if (v >= -kTwoPow63 && v < kTwoPow63) return makeSigned(static_cast<int64_t>(v));
    if (v >= kTwoPow63 && v < kTwoPow64) return makeUnsigned(static_cast<uint64_t>(v));
  }
  return {Number::Kind::Floating, 0, 0, v};
}

bool equalNumbers(const Number& a, const Number& b) {
  // Since each value has one form, different kinds mean different values and no mixed comparison
  // is needed.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Number::Kind::Signed: return a.s == b.s;
    case Number::Kind::Unsigned: return a.u == b.u;
    case Number::Kind::Floating:
      // NaN equals NaN so that == stays reflexive and NaN can be a dictionary key or set member.
      return a.d == b.d || (std::isnan(a.d) && std::isnan(b.d));
  }
  return false;
}

// Spreads every input bit over the word, which matters because the dictionary index uses the low
// bits for the slot and the high 32 for the tag. Each step can be undone, so different inputs
// never give the same result.
uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// The result depends on the order of the arguments, so chaining it over an array tells [1, 2] from
// [2, 1].
uint64_t combine(uint64_t seed, uint64_t h) { return mix(seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2))); }

enum class HashTag : uint64_t { Null = 1, Number, String, Bytes, Date, Array, Set, Dictionary, Object };

// Converts by clamping to the target's range and dropping the fraction: for int32, 3000000000
// gives 2147483647 and -2.7 gives -2; for uint32, -5 gives 0. NaN gives 0.
template <class To>
To saturate(const Number& n) {
  constexpr auto lo = std::numeric_limits<To>::min();
  constexpr auto hi = std::numeric_limits<To>::max();
  switch (n.kind) {
    case Number::Kind::Signed:
      if constexpr (std::is_signed_v<To>) {
        if (n.s < static_cast<int64_t>(lo)) return lo;
        if (n.s > static_cast<int64_t>(hi)) return hi;
      } else {
        if (n.s < 0) return 0;
        // Compared as uint64 after negatives are gone, because hi of uint64 doesn't fit in int64.
        if (static_cast<uint64_t>(n.s) > static_cast<uint64_t>(hi)) return hi;
      }
      return static_cast<To>(n.s);
    case Number::Kind::Unsigned:
      // Above int64's range, so above every target's range but uint64's.
      if constexpr (std::is_same_v<To, uint64_t>) return n.u;
      return hi;
    case Number::Kind::Floating: {
      const double t = std::trunc(n.d);
      if (std::isnan(t)) return 0;
      // lo is zero or a negative power of two, so its double is exact. Infinities are caught by
      // these two tests as well.
      if (t <= static_cast<double>(lo)) return lo;
      if (t >= static_cast<double>(hi)) return hi;  // hi as double may round up: ">=" keeps the cast defined
      return static_cast<To>(t);
    }
  }
  return 0;
}

// Reads the number stored in a Value's variant; visits only number alternatives.
template <class Storage>
std::optional<Number> readNumber(const Storage& storage) {
  return std::visit(
      [](const auto& v) -> std::optional<Number> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          return makeSigned(v ? 1 : 0);
        } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
          return makeSigned(v);
        } else if constexpr (std::is_same_v<T, uint64_t>) {
          return makeUnsigned(v);
        } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
          return makeFloating(static_cast<double>(v));
        } else {
          // Text is not parsed: a string "12" is no number here.
          return std::nullopt;
        }
      },
      storage);
}

template <class To, class Storage>
To convert(const Storage& storage) {
  auto n = readNumber(storage);
  return n ? saturate<To>(*n) : 0;
}

// The shortest digits that read back as the same value, in plain decimal (1e-07 is written
// 0.0000001, 1e21 as 1000000000000000000000): the number text cameras and hosts read.
template <class Float>
std::string shortestText(Float v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buffer[400];  // the longest double in plain decimal (denormals) takes about 330
  // Without a precision, to_chars picks the fewest digits that read back exactly. It adds no
  // terminating zero, so the end pointer gives the length.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

// The double a reader expects for a float: 0.1f is written as 0.1, not as 0.100000001490116.
double floatAsWritten(float v) {
  // Goes through text: the float's shortest digits "0.1" are parsed again as a double, giving the
  // double nearest 0.1.
  const std::string text = shortestText(v);
  double d = v;
  std::from_chars(text.data(), text.data() + text.size(), d);
  return d;
}

std::string typeName(const std::type_index& type) {
  int status = 0;
  // __cxa_demangle allocates the name with malloc, hence free() below, which also accepts the null
  // of a failure. The raw name then stands in.
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : type.name();
  std::free(demangled);
  return name;
}

std::string dateText(const Date& date) {
  // Rounds down rather than towards zero, so half a second before 1970 prints as 23:59:59 of the
  // day before.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(date);
  const std::time_t t = std::chrono::system_clock::to_time_t(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return buffer;
}

// Builds a Value from the parser's events.
class JsonReader {
 public:
  using json = nlohmann::json;

  // Scalars go straight to add(), containers through open() and close(). A handler that returns
  // false stops the parser, and fromJSON then gives none.
  bool null() { return add(Value()); }
  bool boolean(bool v) { return add(Value(v)); }
  bool number_integer(json::number_integer_t v) { return add(Value(static_cast<int64_t>(v))); }
  bool number_unsigned(json::number_unsigned_t v) {
    // The parser reports non-negative integers as unsigned. Those that fit are stored as int64, so
    // 5 and -5 get the same type.
    if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return add(Value(static_cast<int64_t>(v)));
    return add(Value(static_cast<uint64_t>(v)));
  }
  // A literal beyond double's range (1e400) would read as infinity, which JSON can't hold.
  bool number_float(json::number_float_t v, const json::string_t&) {
    return std::isfinite(v) && add(Value(static_cast<double>(v)));
  }
  bool string(json::string_t& v) { return add(Value(std::move(v))); }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Value(Dictionary())); }
  bool key(json::string_t& v) {
    // The key waits in its object's frame until its value is complete, even while nested
    // containers are opened and closed above it.
    stack_.back().key = std::move(v);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Value(Value::Array())); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  std::optional<Value> take() { return std::move(result_); }

 private:
  // A container still being filled; key is used only when the container is a dictionary.
  struct Frame {
    Value container;
    std::string key;
  };

  bool add(Value v) {
    // With no container open, the value is the document's root.
    if (stack_.empty()) {
      result_ = std::move(v);
      return true;
    }
    Frame& top = stack_.back();
    if (auto* array = top.container.arrayPtr()) {
      array->push_back(std::move(v));
    } else {
      // A repeated key keeps its first position and takes the last value.
      top.container.dictionaryPtr()->set(Value(std::move(top.key)), std::move(v));
      top.key.clear();
    }
    return true;
  }
  bool open(Value container) {
    // 512 nested containers are accepted and the 513th is refused before it is pushed.
    if (stack_.size() >= kMaxJSONDepth) return false;
    stack_.push_back({std::move(container), {}});
    return true;
  }
  bool close() {
    // The finished container has to leave the stack before add(), which would otherwise put it
    // into itself instead of its parent.
    Value done = std::move(stack_.back().container);
    stack_.pop_back();
    return add(std::move(done));
  }

  std::vector<Frame> stack_;
  std::optional<Value> result_;
};

// Copies a value into the library's tree, which keeps object keys in insertion order. One part
// without a JSON form makes the whole conversion fail; out may then be partly filled, and the
// caller drops it.
bool toJsonTree(const Value& value, nlohmann::ordered_json& out, size_t depth) {
  if (depth > kMaxJSONDepth) return false;
  switch (value.type()) {
    case Value::Type::Null: out = nullptr; return true;
    case Value::Type::Bool: out = value.toBool(); return true;
    case Value::Type::Int32:
    case Value::Type::Int64: out = value.toInt64(); return true;
    case Value::Type::UInt64: out = value.toUInt64(); return true;
    case Value::Type::Float: {
      const float f = value.toFloat();
      // JSON has no infinity or NaN, so these fail here instead of turning into null in the dump.
      if (!std::isfinite(f)) return false;
      out = floatAsWritten(f);
      return true;
    }
    case Value::Type::Double: {
      const double d = value.toDouble();
      if (!std::isfinite(d)) return false;
      out = d;
      return true;
    }
    case Value::Type::String: out = value.string(); return true;
    case Value::Type::Array: {
      out = nlohmann::ordered_json::array();
      for (const Value& item : *value.arrayPtr()) {
        nlohmann::ordered_json element;
        if (!toJsonTree(item, element, depth + 1)) return false;
        out.push_back(std::move(element));
      }
      return true;
    }
    case Value::Type::Dictionary: {
      out = nlohmann::ordered_json::object();
      for (const auto& [key, item] : *value.dictionaryPtr()) {
        // JSON keys are strings. Turning other keys into text could make two entries collide, for
        // example 1 and "1".
        if (!key.isString()) return false;
        nlohmann::ordered_json element;
        if (!toJsonTree(item, element, depth + 1)) return false;
        out[key.string()] = std::move(element);
      }
      return true;
    }
    case Value::Type::Bytes:
    case Value::Type::Date:
    case Value::Type::Set:
    case Value::Type::Object: return false;
  }
  return false;
}

void describe(const Value& value, std::string& out, bool nested);

void describeList(const std::vector<Value>& items, const char* open, const char* close, std::string& out) {
  out += open;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    describe(items[i], out, true);
  }
  out += close;
}

// Appends readable text to out. nested is false only for the outermost value: a string alone
// prints bare, while inside a container it is quoted, so ["a, b"] can't be taken for two items.
void describe(const Value& value, std::string& out, bool nested) {
  switch (value.type()) {
    case Value::Type::Null: out += "null"; return;
    case Value::Type::String:
      if (!nested) {
        out += value.string();
      } else {
        // Escaped as JSON would, but never failing on bytes that are not UTF-8.
        out += nlohmann::json(value.string()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      }
      return;
    case Value::Type::Bytes: {
      const Bytes& bytes = *value.bytesPtr();
      constexpr size_t kShown = 64;
      out += '<';
      // Long data is cut: 100 bytes print as the hex of the first 64 followed by "... 100 bytes".
      out += hexString(ByteView(bytes.data(), std::min(bytes.size(), kShown)));
      if (bytes.size() > kShown) out += "... " + std::to_string(bytes.size()) + " bytes";
      out += '>';
      return;
    }
    case Value::Type::Date: out += dateText(*value.date()); return;
    case Value::Type::Array: describeList(*value.arrayPtr(), "[", "]", out); return;
    case Value::Type::Set: describeList(value.setPtr()->members, "{(", ")}", out); return;
    case Value::Type::Dictionary: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : *value.dictionaryPtr()) {
        if (!first) out += ", ";
        first = false;
        describe(key, out, true);
        out += ": ";
        describe(item, out, true);
      }
      out += '}';
      return;
    }
    case Value::Type::Object: {
      const Value::Object& object = *value.objectPtr();
      char address[32];
      // The address tells two objects of the same type apart, as equality does.
      std::snprintf(address, sizeof address, "%p", object.pointer.get());
      out += '<' + typeName(object.type) + ' ' + address + '>';
      return;
    }
    default: break;
  }
  // Numbers: integers in decimal, bool as 1 or 0, floats in their shortest exact plain decimal.
  switch (value.type()) {
    case Value::Type::Bool: out += value.toBool() ? "1" : "0"; return;
    case Value::Type::Int32:
    case Value::Type::Int64: out += std::to_string(value.toInt64()); return;
    case Value::Type::UInt64: out += std::to_string(value.toUInt64()); return;
    case Value::Type::Float: out += shortestText(value.toFloat()); return;
    case Value::Type::Double: out += shortestText(value.toDouble()); return;
    default: return;
  }
}

}  // namespace

// ---- Dictionary ----

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
  entries_.reserve(entries.size());
  // Going through set() keeps keys unique: a repeated key keeps its first place and takes the last
  // value.
  for (const Entry& entry : entries) set(entry.first, entry.second);
}

namespace {

// The hash of a string key as Value::hash gives it, without making a Value.
size_t stringKeyHash(std::string_view key) {
  // Value::hash uses this same function for strings. If the two differed, lookups by text would
  // miss entries in an indexed dictionary.
  return combine(static_cast<uint64_t>(HashTag::String), std::hash<std::string_view>()(key));
}

// Keeps the high half of the hash and clears the low half, where the index stores the entry's
// position.
uint64_t slotTag(size_t hash) { return static_cast<uint64_t>(hash) >> 32 << 32; }

// Finds an entry by walking the vector when there is no index, else by probing slots from the hash
// on. A slot holds the hash's high 32 bits and the position plus one, so 0 can mean an empty slot.
// With an index, hash has to be the key's real hash.
template <class Key, class Equal>
const Dictionary::Entry* findIn(const std::vector<Dictionary::Entry>& entries, const std::vector<uint64_t>& index,
                                const Key& key, size_t hash, Equal equal) {
  if (index.empty()) {
    for (const auto& entry : entries) {
      if (equal(entry.first, key)) return &entry;
    }
    return nullptr;
  }
  // Works as a remainder because the number of slots is a power of two.
  const size_t mask = index.size() - 1;
  const uint64_t tag = slotTag(hash);
  // Has no end test of its own: the index is at most half full, so an empty slot is always
  // reached.
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint64_t content = index[slot];
    if (content == 0) return nullptr;
    // Most other keys in the probe run are passed over here without touching their entries; a
    // matching tag still needs the full comparison below.
    if ((content >> 32 << 32) != tag) continue;
    const auto& entry = entries[(content & 0xFFFFFFFFu) - 1];
    if (equal(entry.first, key)) return &entry;
  }
}

}  // namespace

const Dictionary::Entry* Dictionary::findEntry(const Value& key, size_t hash) const {
  return findIn(entries_, index_, key, hash, [](const Value& a, const Value& b) { return a == b; });
}

const Dictionary::Entry* Dictionary::findEntry(std::string_view key, size_t hash) const {
  // Compares with the stored string directly, so a lookup by text builds no Value. Keys that are
  // not strings never match.
  return findIn(entries_, index_, key, hash, [](const Value& a, std::string_view b) {
    const std::string* s = a.stringPtr();
    return s && *s == b;
  });
}

// Takes the first free slot from the hash on, the same path findIn follows. The index has to exist
// and have a free slot, and the key must not be in it already.
void Dictionary::indexEntry(size_t position, size_t hash) {
  const size_t mask = index_.size() - 1;
  size_t slot = hash & mask;
  while (index_[slot] != 0) slot = (slot + 1) & mask;
  index_[slot] = slotTag(hash) | (position + 1);
}

void Dictionary::rebuildIndex() {
  index_.clear();
  // Small dictionaries are left without an index; an empty index_ is what tells the other methods
  // to walk the entries.
  if (entries_.size() < kIndexedFrom) return;
  size_t slots = 16;
  while (slots < 2 * entries_.size()) slots *= 2;  // at most half full
  index_.assign(slots, 0);
  for (size_t i = 0; i < entries_.size(); ++i) indexEntry(i, entries_[i].first.hash());
}

// Adds an entry whose key is known to be absent. The returned reference lasts until the entries
// are next moved, as by another insertion or an erase.
Value& Dictionary::append(Value key, Value value, size_t hash) {
  entries_.emplace_back(std::move(key), std::move(value));
  if (entries_.size() >= kIndexedFrom) {
    // With 64 slots, the 33rd entry needs 66 and causes a rebuild with 128. A rebuild hashes the
    // keys itself, so the placeholder hash 0 from an unindexed dictionary never gets into the
    // index.
    if (index_.empty() || 2 * entries_.size() > index_.size()) {
      rebuildIndex();
    } else {
      indexEntry(entries_.size() - 1, hash);
    }
  }
  return entries_.back().second;
}

// Small dictionaries are walked without hashing the key: hash 0 then stands for "not needed".
const Value* Dictionary::find(const Value& key) const {
  const Entry* entry = findEntry(key, index_.empty() ? 0 : key.hash());
  return entry ? &entry->second : nullptr;
}

Value* Dictionary::find(const Value& key) {
  return const_cast<Value*>(static_cast<const Dictionary*>(this)->find(key));
}

const Value* Dictionary::find(std::string_view key) const {
  const Entry* entry = findEntry(key, index_.empty() ? 0 : stringKeyHash(key));
  return entry ? &entry->second : nullptr;
}

Value* Dictionary::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Dictionary*>(this)->find(key));
}

// Replaces the value of an equal key, leaving the stored key and its position as they were, so the
// index stays right. After set(1, a), set(1.0, b) keeps the key 1.
void Dictionary::set(Value key, Value value) {
  const size_t hash = index_.empty() ? 0 : key.hash();
  if (const Entry* existing = findEntry(key, hash)) {
    const_cast<Value&>(existing->second) = std::move(value);
    return;
  }
  append(std::move(key), std::move(value), hash);
}

// A missing key is inserted with a null value, so reading through this operator can grow the
// dictionary; find() doesn't.
Value& Dictionary::operator[](const Value& key) {
  const size_t hash = index_.empty() ? 0 : key.hash();
  if (const Entry* existing = findEntry(key, hash)) return const_cast<Value&>(existing->second);
  return append(key, Value(), hash);
}

Value& Dictionary::operator[](std::string_view key) {
  const size_t hash = index_.empty() ? 0 : stringKeyHash(key);
  if (const Entry* existing = findEntry(key, hash)) return const_cast<Value&>(existing->second);
  return append(Value(key), Value(), hash);
}

bool Dictionary::erase(const Value& key) {
  const Entry* entry = findEntry(key, index_.empty() ? 0 : key.hash());
  if (entry == nullptr) return false;
  // Closes the gap in the vector to keep insertion order. With the rebuild below, each erase costs
  // time in proportion to the size.
  entries_.erase(entries_.begin() + (entry - entries_.data()));
  rebuildIndex();  // positions after it moved
  return true;
}

bool Dictionary::erase(std::string_view key) { return erase(Value(key)); }

std::vector<Value> Dictionary::keys() const {
  std::vector<Value> result;
  result.reserve(entries_.size());
  for (const Entry& entry : entries_) result.push_back(entry.first);
  return result;
}

std::vector<Value> Dictionary::values() const {
  std::vector<Value> result;
  result.reserve(entries_.size());
  for (const Entry& entry : entries_) result.push_back(entry.second);
  return result;
}

// Order doesn't matter. Keys are unique and the sizes equal, so finding each entry in other is
// enough and no check the other way is needed.
bool Dictionary::operator==(const Dictionary& other) const {
  if (size() != other.size()) return false;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    // Most dictionaries compared hold their keys in the same order.
    const Entry& same = other.entries_[i];
    const Value* theirs = same.first == entry.first ? &same.second : other.find(entry.first);
    if (!theirs || !(*theirs == entry.second)) return false;
  }
  return true;
}

// ---- Set ----

bool Value::Set::insert(Value v) {
  // Keeps members unique under ==, so 1 and 1.0 can't both be in. Each insertion walks the whole
  // set.
  if (contains(v)) return false;
  members.push_back(std::move(v));
  return true;
}

bool Value::Set::contains(const Value& v) const {
  for (const Value& member : members) {
    if (member == v) return true;
  }
  return false;
}

// ---- Value ----

bool Value::isNumber() const { return isInteger() || isFloating(); }

bool Value::isInteger() const {
  // Bool counts as an integer, so isNumber() is true for it too.
  const Type t = type();
  return t == Type::Bool || t == Type::Int32 || t == Type::Int64 || t == Type::UInt64;
}

bool Value::isFloating() const { return type() == Type::Float || type() == Type::Double; }

bool Value::toBool() const {
  auto n = readNumber(storage_);
  if (!n) return false;
  switch (n->kind) {
    case Number::Kind::Signed: return n->s != 0;
    // The unsigned form holds only values from 2^63 up, so it can't be zero.
    case Number::Kind::Unsigned: return true;
    case Number::Kind::Floating: return !std::isnan(n->d);  // whole zero was reduced to Signed 0
  }
  return false;
}

int32_t Value::toInt32() const { return convert<int32_t>(storage_); }
int64_t Value::toInt64() const { return convert<int64_t>(storage_); }
uint32_t Value::toUInt32() const { return convert<uint32_t>(storage_); }
uint64_t Value::toUInt64() const { return convert<uint64_t>(storage_); }

// A stored float is returned as it is; other numbers go through double, and a value that is no
// number gives 0.
float Value::toFloat() const {
  if (const auto* f = std::get_if<float>(&storage_)) return *f;
  return static_cast<float>(toDouble());
}

double Value::toDouble() const {
  // Reads the stored type directly rather than through Number, so -0.0 keeps its sign.
  return std::visit(
      [](const auto& v) -> double {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          return v ? 1.0 : 0.0;
        } else if constexpr (std::is_arithmetic_v<T>) {
          return static_cast<double>(v);
        } else {
          return 0.0;
        }
      },
      storage_);
}

std::optional<Date> Value::date() const {
  if (const auto* d = std::get_if<Date>(&storage_)) return *d;
  return std::nullopt;
}

const std::string& Value::string() const {
  // One shared empty string lets this return a reference even when the value holds no text,
  // without dangling.
  static const std::string empty;
  const std::string* s = stringPtr();
  return s ? *s : empty;
}

const Value* Value::find(std::string_view key) const {
  const platform::Dictionary* d = dictionaryPtr();
  return d ? d->find(key) : nullptr;
}

const Value* Value::find(const Value& key) const {
  const platform::Dictionary* d = dictionaryPtr();
  return d ? d->find(key) : nullptr;
}

const Value* Value::at(size_t index) const {
  const Array* a = arrayPtr();
  // Gives null both for a value that is no array and for an index past the end.
  if (!a || index >= a->size()) return nullptr;
  return &(*a)[index];
}

// Counts a string in bytes, not characters. Null, numbers, dates and objects give 0.
size_t Value::size() const {
  switch (type()) {
    case Type::Array: return arrayPtr()->size();
    case Type::Set: return setPtr()->members.size();
    case Type::Dictionary: return dictionaryPtr()->size();
    case Type::String: return stringPtr()->size();
    case Type::Bytes: return bytesPtr()->size();
    default: return 0;
  }
}

bool Value::operator==(const Value& other) const {
  // Handled before the type test, since numbers of different types may be equal: int32 1, double
  // 1.0 and true all are. A number against anything else is unequal.
  if (isNumber() || other.isNumber()) {
    auto a = readNumber(storage_);
    auto b = readNumber(other.storage_);
    return a && b && equalNumbers(*a, *b);
  }
  if (type() != other.type()) return false;
  switch (type()) {
    case Type::Set: {
      const Set& mine = *setPtr();
      const Set& theirs = *other.setPtr();
      // Members are unique, so with equal sizes one direction of containment proves equality. The
      // time grows with the square of the size.
      if (mine.members.size() != theirs.members.size()) return false;
      for (const Value& member : mine.members) {
        if (!theirs.contains(member)) return false;
      }
      return true;
    }
    case Type::Object: {
      const Object& mine = *objectPtr();
      const Object& theirs = *other.objectPtr();
      // Objects are equal by identity, not content: same address and same recorded type.
      return mine.pointer == theirs.pointer && mine.type == theirs.type;
    }
    case Type::String: return *stringPtr() == *other.stringPtr();
    case Type::Bytes: return *bytesPtr() == *other.bytesPtr();
    case Type::Date: return *date() == *other.date();
    case Type::Array: return *arrayPtr() == *other.arrayPtr();
    case Type::Dictionary: return *dictionaryPtr() == *other.dictionaryPtr();
    default: return true;  // null
  }
}

// Equal values have to give equal hashes, or indexed dictionaries would lose keys. Numbers are
// therefore reduced first, as in operator==, and each other kind starts from its own tag.
size_t Value::hash() const {
  if (auto n = readNumber(storage_)) {
    uint64_t bits = 0;
    switch (n->kind) {
      case Number::Kind::Signed: bits = static_cast<uint64_t>(n->s); break;
      case Number::Kind::Unsigned: bits = n->u; break;
      case Number::Kind::Floating:
        if (std::isnan(n->d)) {
          // NaNs can differ in their bits but compare equal here, so they all hash from one
          // pattern.
          bits = 0x7ff8000000000000ULL;
        } else {
          std::memcpy(&bits, &n->d, sizeof bits);
        }
        break;
    }
    return combine(static_cast<uint64_t>(HashTag::Number), bits);
  }
  switch (type()) {
    case Type::String: return stringKeyHash(*stringPtr());
    case Type::Bytes: {
      const Bytes& b = *bytesPtr();
      return combine(static_cast<uint64_t>(HashTag::Bytes),
                     std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
    }
    case Type::Date:
      return combine(static_cast<uint64_t>(HashTag::Date), static_cast<uint64_t>(date()->time_since_epoch().count()));
    case Type::Array: {
      uint64_t h = static_cast<uint64_t>(HashTag::Array);
      // Each step feeds on the one before, so the order of items counts, as it does in array
      // equality.
      for (const Value& item : *arrayPtr()) h = combine(h, item.hash());
      return h;
    }
    case Type::Set: {
      // Order-free, as equality is.
      uint64_t sum = 0;
      for (const Value& member : setPtr()->members) sum += mix(member.hash());
      return combine(static_cast<uint64_t>(HashTag::Set), sum);
    }
    case Type::Dictionary: {
      uint64_t sum = 0;
      // Key and value are combined before summing, so {a: 1, b: 2} and {a: 2, b: 1} add up
      // different terms, while the order of entries has no effect.
      for (const auto& [key, item] : *dictionaryPtr()) sum += mix(combine(key.hash(), item.hash()));
      return combine(static_cast<uint64_t>(HashTag::Dictionary), sum);
    }
    case Type::Object:
      // The type is left out: equal objects share the pointer, so their hashes still agree.
      return combine(static_cast<uint64_t>(HashTag::Object), reinterpret_cast<uintptr_t>(objectPtr()->pointer.get()));
    default: return combine(static_cast<uint64_t>(HashTag::Null), 0);
  }
}

std::optional<Value> Value::fromJSON(std::string_view text) {
  JsonReader reader;
  try {
    // Text that is malformed, nested too deeply or followed by more text stops the parser with
    // false. On success the root has been delivered, so take() holds a value.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return reader.take();
}

std::optional<Value> Value::fromJSON(ByteView bytes) {
  return fromJSON(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> Value::toJSON(bool pretty) const {
  nlohmann::ordered_json tree;
  if (!toJsonTree(*this, tree, 0)) return std::nullopt;
  try {
    // An indent of 2 spreads the text over lines, and -1 writes it on one line.
    return tree.dump(pretty ? 2 : -1);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;  // a string that is not UTF-8
  }
}

// Meant for reading, not for parsing back: strings at the top level are bare, and long data is
// shortened.
std::string Value::description() const {
  std::string out;
  describe(*this, out, false);
  return out;
}

}  // namespace platform
