#pragma once
// Loose data in the manner of Foundation's property lists: the form of JSON documents, status and
// settings dictionaries, option dictionaries and XPC values.
// - Numbers keep their origin (bool, int32, int64, uint64, float, double) and compare by value,
//   as number objects do: Value(1) == Value(1.0) == Value(true).
// - Dictionaries keep insertion order and take any Value as key; a string key never equals a
//   number key.
// - Copying is deep. An object slot carries a shared pointer to a domain object with its type;
//   copies share the object.
// Not thread-safe: a Value is used by one thread at a time, like any container.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace platform {

class Value;

// Text keys: string literals and std::string would otherwise be ambiguous between the
// std::string_view and the Value overloads.
template <class S>
concept StringKey = std::is_convertible_v<const S&, std::string_view>;

using Date = std::chrono::system_clock::time_point;

// Insertion-ordered map of Value to Value.
class Dictionary {
 public:
  using Entry = std::pair<Value, Value>;
  using const_iterator = std::vector<Entry>::const_iterator;
  using iterator = std::vector<Entry>::iterator;

  Dictionary() = default;
  Dictionary(std::initializer_list<Entry> entries);

  // Defined below Value: they need it complete.
  size_t size() const;
  bool empty() const;
  const_iterator begin() const;
  const_iterator end() const;
  iterator begin();
  iterator end();

  const Value* find(const Value& key) const;
  Value* find(const Value& key);
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(const Value& key) const { return find(key) != nullptr; }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  template <StringKey S>
  const Value* find(const S& key) const { return find(std::string_view(key)); }
  template <StringKey S>
  Value* find(const S& key) { return find(std::string_view(key)); }
  template <StringKey S>
  bool contains(const S& key) const { return find(std::string_view(key)) != nullptr; }

  // Replaces the value of an existing key in place, or appends a new entry.
  void set(Value key, Value value);
  // The value under `key`, inserting null first when absent.
  Value& operator[](const Value& key);
  Value& operator[](std::string_view key);
  bool erase(const Value& key);
  bool erase(std::string_view key);
  template <StringKey S>
  Value& operator[](const S& key) { return (*this)[std::string_view(key)]; }
  template <StringKey S>
  bool erase(const S& key) { return erase(std::string_view(key)); }
  void clear();

  std::vector<Value> keys() const;
  std::vector<Value> values() const;

  bool operator==(const Dictionary& other) const;  // same entries, order ignored

 private:
  // From this many entries on, keys are found through index_, not by a walk over the entries.
  static constexpr size_t kIndexedFrom = 16;

  const Entry* findEntry(const Value& key, size_t hash) const;
  const Entry* findEntry(std::string_view key, size_t hash) const;
  Value& append(Value key, Value value, size_t hash);
  void indexEntry(size_t position, size_t hash);
  void rebuildIndex();

  std::vector<Entry> entries_;
  // Open addressing over the entries' positions: a slot holds the key hash's high 32 bits and the
  // position + 1 (0: empty). Empty while the dictionary is small. Keys must not be changed
  // through the iterators, which would leave it stale.
  std::vector<uint64_t> index_;
};

class Value {
 public:
  enum class Type { Null, Bool, Int32, Int64, UInt64, Float, Double, String, Bytes, Date, Array, Set, Dictionary, Object };
  using Array = std::vector<Value>;

  // An opaque domain object (a message, an error, a camera…) with its type.
  struct Object {
    std::shared_ptr<const void> pointer;
    std::type_index type = typeid(void);
  };
  // A set: unique members (by ==) in insertion order.
  struct Set {
    std::vector<Value> members;
    bool insert(Value v);
    bool contains(const Value& v) const;
  };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool v) : storage_(v) {}
  Value(int32_t v) : storage_(v) {}
  Value(int64_t v) : storage_(v) {}
  Value(uint64_t v) : storage_(v) {}
  Value(uint32_t v) : storage_(static_cast<uint64_t>(v)) {}
  Value(long long v) : storage_(static_cast<int64_t>(v)) {}
  Value(unsigned long long v) : storage_(static_cast<uint64_t>(v)) {}
  Value(float v) : storage_(v) {}
  Value(double v) : storage_(v) {}
  Value(const char* v) : storage_(std::string(v)) {}
  Value(std::string v) : storage_(std::move(v)) {}
  Value(std::string_view v) : storage_(std::string(v)) {}
  Value(platform::Bytes v) : storage_(std::move(v)) {}
  Value(Date v) : storage_(v) {}
  Value(Array v) : storage_(std::move(v)) {}
  Value(Set v) : storage_(std::move(v)) {}
  Value(platform::Dictionary v) : storage_(std::move(v)) {}
  Value(Object v) : storage_(std::move(v)) {}

  template <class T>
  static Value object(std::shared_ptr<T> pointer) {
    if (!pointer) return Value();
    return Value(Object{std::static_pointer_cast<const void>(std::const_pointer_cast<const T>(pointer)), typeid(std::remove_const_t<T>)});
  }
  static Value array(std::initializer_list<Value> items) { return Value(Array(items)); }
  static Value dictionary(std::initializer_list<Dictionary::Entry> entries) { return Value(platform::Dictionary(entries)); }

  Type type() const { return static_cast<Type>(storage_.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  // Bool and every integer and floating type.
  bool isNumber() const;
  bool isInteger() const;  // bool, int32, int64, uint64
  bool isFloating() const;  // float, double
  bool isString() const { return type() == Type::String; }
  bool isBytes() const { return type() == Type::Bytes; }
  bool isDate() const { return type() == Type::Date; }
  bool isArray() const { return type() == Type::Array; }
  bool isSet() const { return type() == Type::Set; }
  bool isDictionary() const { return type() == Type::Dictionary; }
  bool isObject() const { return type() == Type::Object; }

  // Number conversions as number objects make them: floats lose their fraction toward zero,
  // out-of-range values saturate, bool is 1 or 0. A value that is not a number gives 0.
  bool toBool() const;
  int32_t toInt32() const;
  int64_t toInt64() const;
  uint32_t toUInt32() const;
  uint64_t toUInt64() const;
  float toFloat() const;
  double toDouble() const;

  // Typed access; the pointer forms give null for another type.
  const std::string* stringPtr() const { return std::get_if<std::string>(&storage_); }
  const platform::Bytes* bytesPtr() const { return std::get_if<platform::Bytes>(&storage_); }
  const Array* arrayPtr() const { return std::get_if<Array>(&storage_); }
  Array* arrayPtr() { return std::get_if<Array>(&storage_); }
  const Set* setPtr() const { return std::get_if<Set>(&storage_); }
  const platform::Dictionary* dictionaryPtr() const { return std::get_if<platform::Dictionary>(&storage_); }
  platform::Dictionary* dictionaryPtr() { return std::get_if<platform::Dictionary>(&storage_); }
  std::optional<Date> date() const;
  // The string, or "" for another type.
  const std::string& string() const;

  template <class T>
  std::shared_ptr<const T> objectAs() const {
    const auto* o = std::get_if<Object>(&storage_);
    if (!o || o->type != std::type_index(typeid(T))) return nullptr;
    return std::static_pointer_cast<const T>(o->pointer);
  }
  const Object* objectPtr() const { return std::get_if<Object>(&storage_); }

  // Dictionary and array conveniences; a missing key, an index out of range or a receiver of
  // another type give null.
  const Value* find(std::string_view key) const;
  const Value* find(const Value& key) const;
  template <StringKey S>
  const Value* find(const S& key) const { return find(std::string_view(key)); }
  const Value* at(size_t index) const;
  size_t size() const;  // elements of an array, set, dictionary, string or bytes; 0 otherwise

  bool operator==(const Value& other) const;
  bool operator!=(const Value& other) const { return !(*this == other); }
  size_t hash() const;

  // JSON text through nlohmann-json. Reading gives dictionaries with string keys, arrays,
  // strings, bool, int64 (uint64 above its range), double and null; malformed text gives nothing.
  // Writing fails (nothing) for values JSON can't hold: bytes, dates, sets, objects, non-string
  // dictionary keys, NaN and infinities.
  static std::optional<Value> fromJSON(std::string_view text);
  static std::optional<Value> fromJSON(ByteView bytes);
  std::optional<std::string> toJSON(bool pretty = false) const;

  // A readable rendering for logs and descriptions (never fails).
  std::string description() const;

 private:
  std::variant<std::monostate, bool, int32_t, int64_t, uint64_t, float, double, std::string, platform::Bytes, Date, Array,
               Set, platform::Dictionary, Object>
      storage_;
};

inline size_t Dictionary::size() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }
inline Dictionary::const_iterator Dictionary::begin() const { return entries_.begin(); }
inline Dictionary::const_iterator Dictionary::end() const { return entries_.end(); }
inline Dictionary::iterator Dictionary::begin() { return entries_.begin(); }
inline Dictionary::iterator Dictionary::end() { return entries_.end(); }
inline void Dictionary::clear() {
  entries_.clear();
  index_.clear();
}

}  // namespace platform

template <>
struct std::hash<platform::Value> {
  size_t operator()(const platform::Value& v) const { return v.hash(); }
};
