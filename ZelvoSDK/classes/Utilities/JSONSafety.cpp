/*
 * Reads go through a lookup that turns a missing value, a JSON null or the wrong kind of receiver
 * into a null pointer, then a conversion chosen by the kind of value found, with the default used
 * when no conversion applies. The templates hold the numeric rules, and the public functions
 * choose the result type. The scalar reads test the receiver before the lookup, because afterwards
 * an absent receiver and a missing key look the same.
 */
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "ZelvoSDK/classes/Utilities/IntegerText.h"
#include "platform/foundation/SystemLog.h"

using platform::Value;

namespace {

// Folds JSON null into the null pointer, so the converters below need a single test for absence.
const Value* present(const Value* value) { return value != nullptr && !value->isNull() ? value : nullptr; }

// The text of a string or a number (integers in decimal, bool as 1 or 0, floats in their
// shortest form: the number rendering of Value itself); none for anything else.
std::optional<std::string> textOf(const Value* value) {
  if (value == nullptr || !(value->isString() || value->isNumber())) return std::nullopt;
  return value->description();
}

// The C library's conversions in base 0; the 32-bit forms keep the low 32 bits of the result.
template <class T>
T integerFromText(const std::string& text) {
  // Base 0 takes the radix from the prefix: "010" gives 8 and "0x1F" gives 31. Reading stops at
  // the first character that doesn't fit, so "12abc" gives 12, and a 64-bit overflow saturates.
  // The unsigned form accepts a minus sign and wraps: "-1" gives 18446744073709551615.
  if constexpr (std::is_same_v<T, uint64_t>) return std::strtoull(text.c_str(), nullptr, 0);
  if constexpr (std::is_same_v<T, int64_t>) return std::strtoll(text.c_str(), nullptr, 0);
  // The cast cuts instead of saturating: where long has 64 bits, "4294967297" gives 1.
  if constexpr (std::is_same_v<T, uint32_t>) return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
  if constexpr (std::is_same_v<T, int32_t>) return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 0));
  if constexpr (std::is_same_v<T, double>) return std::strtod(text.c_str(), nullptr);
  if constexpr (std::is_same_v<T, float>) return std::strtof(text.c_str(), nullptr);
}

template <class T>
T numberAs(const Value& value) {
  if constexpr (std::is_same_v<T, uint64_t>) return value.toUInt64();
  if constexpr (std::is_same_v<T, int64_t>) return value.toInt64();
  if constexpr (std::is_same_v<T, uint32_t>) return value.toUInt32();
  if constexpr (std::is_same_v<T, int32_t>) return value.toInt32();
  if constexpr (std::is_same_v<T, double>) return value.toDouble();
  if constexpr (std::is_same_v<T, float>) return value.toFloat();
}

// A string counts as found even when it holds no number, so "abc" gives 0 and not the default. The
// default is left for an absent value or one that is neither string nor number.
template <class T>
T numeric(const Value* value, T defaultValue) {
  if (value == nullptr) return defaultValue;
  if (value->isString()) return integerFromText<T>(value->string());
  if (value->isNumber()) return numberAs<T>(*value);
  return defaultValue;
}

// An absent receiver reads zero; otherwise the looked-up value converts, or the default stands.
template <class T>
T numberForKey(const Value* receiver, std::string_view key, T defaultValue) {
  return receiver != nullptr ? numeric(jsonObjectForKey(receiver, key), defaultValue) : T{};
}

template <class T>
T numberAt(const Value* receiver, uint64_t index, T defaultValue) {
  return receiver != nullptr ? numeric(jsonObjectAt(receiver, index), defaultValue) : T{};
}

// Goes through the text so that strings and numbers follow one rule: 2.5 reads as 2 and is true,
// 0.5 reads as 0 and is false. The digits are decimal here, so "0x1" stops after the 0 and is
// false, though the integer reads give 1 for it.
bool boolean(const Value* value, bool defaultValue) {
  const auto text = textOf(value);
  if (!text) return defaultValue;
  return integerValueOfText(*text) != 0;
}

// Returns a value and not a pointer, because an array converted from a dictionary exists nowhere
// in the receiver.
std::optional<Value> array(const Value* value) {
  if (value == nullptr) return std::nullopt;
  if (value->isArray()) return *value;
  if (const auto* dictionary = value->dictionaryPtr()) {
    if (auto converted = arrayFromDict(*dictionary)) return Value(std::move(*converted));
  }
  return std::nullopt;
}

const Value* dictionary(const Value* value) { return value != nullptr && value->isDictionary() ? value : nullptr; }

// Ranks keys by number, so "10" comes after "9"; as text it would come before.
int64_t keyOrder(const Value& key) {
  if (key.isString()) return integerValueOfText(key.string());
  if (key.isNumber()) return key.toInt64();
  return 0;
}

}  // namespace

const Value* jsonObjectForKey(const Value* receiver, std::string_view key) {
  if (receiver == nullptr || !receiver->isDictionary()) return nullptr;
  return present(receiver->find(key));
}

// The index is compared at its full 64 bits before it is narrowed to size_t, so a large index
// can't wrap round to a valid one.
const Value* jsonObjectAt(const Value* receiver, uint64_t index) {
  if (receiver == nullptr || !receiver->isArray() || index >= receiver->size()) return nullptr;
  return present(receiver->at(static_cast<size_t>(index)));
}

std::optional<std::string> jsonStringForKey(const Value* receiver, std::string_view key,
                                            std::optional<std::string> defaultValue) {
  // An absent receiver leaves here with none even when the caller gave a default; a missing key
  // gets past this line and takes the default.
  if (receiver == nullptr) return std::nullopt;
  auto text = textOf(jsonObjectForKey(receiver, key));
  return text ? text : defaultValue;
}

std::optional<std::string> jsonStringAt(const Value* receiver, uint64_t index, std::optional<std::string> defaultValue) {
  if (receiver == nullptr) return std::nullopt;
  auto text = textOf(jsonObjectAt(receiver, index));
  return text ? text : defaultValue;
}

std::optional<Value> jsonNumberForKey(const Value* receiver, std::string_view key, std::optional<Value> defaultValue) {
  if (receiver == nullptr) return std::nullopt;
  const Value* value = jsonObjectForKey(receiver, key);
  if (value != nullptr && value->isNumber()) return *value;
  return defaultValue;
}

bool jsonBoolForKey(const Value* receiver, std::string_view key, bool defaultValue) {
  return receiver != nullptr && boolean(jsonObjectForKey(receiver, key), defaultValue);
}

bool jsonBoolAt(const Value* receiver, uint64_t index, bool defaultValue) {
  return receiver != nullptr && boolean(jsonObjectAt(receiver, index), defaultValue);
}

// The type of defaultValue fixes T, and with it the conversion; the same holds for the numeric
// reads that follow.
uint64_t jsonUInt64ForKey(const Value* receiver, std::string_view key, uint64_t defaultValue) {
  return numberForKey(receiver, key, defaultValue);
}

uint64_t jsonUInt64At(const Value* receiver, uint64_t index, uint64_t defaultValue) {
  return numberAt(receiver, index, defaultValue);
}

int64_t jsonInt64ForKey(const Value* receiver, std::string_view key, int64_t defaultValue) {
  return numberForKey(receiver, key, defaultValue);
}

int64_t jsonInt64At(const Value* receiver, uint64_t index, int64_t defaultValue) {
  return numberAt(receiver, index, defaultValue);
}

uint32_t jsonUInt32ForKey(const Value* receiver, std::string_view key, uint32_t defaultValue) {
  return numberForKey(receiver, key, defaultValue);
}

uint32_t jsonUInt32At(const Value* receiver, uint64_t index, uint32_t defaultValue) {
  return numberAt(receiver, index, defaultValue);
}

int32_t jsonInt32ForKey(const Value* receiver, std::string_view key, int32_t defaultValue) {
  return numberForKey(receiver, key, defaultValue);
}

int32_t jsonInt32At(const Value* receiver, uint64_t index, int32_t defaultValue) {
  return numberAt(receiver, index, defaultValue);
}

double jsonDoubleForKey(const Value* receiver, std::string_view key, double defaultValue) {
  return numberForKey(receiver, key, defaultValue);
}

double jsonDoubleAt(const Value* receiver, uint64_t index, double defaultValue) {
  return numberAt(receiver, index, defaultValue);
}

float jsonFloatForKey(const Value* receiver, std::string_view key, float defaultValue) {
  return numberForKey(receiver, key, defaultValue);
}

float jsonFloatAt(const Value* receiver, uint64_t index, float defaultValue) {
  return numberAt(receiver, index, defaultValue);
}

std::optional<Value> jsonArrayForKey(const Value* receiver, std::string_view key) {
  return array(jsonObjectForKey(receiver, key));
}

std::optional<Value> jsonArrayAt(const Value* receiver, uint64_t index) { return array(jsonObjectAt(receiver, index)); }

const Value* jsonDictionaryForKey(const Value* receiver, std::string_view key) {
  return dictionary(jsonObjectForKey(receiver, key));
}

const Value* jsonDictionaryAt(const Value* receiver, uint64_t index) { return dictionary(jsonObjectAt(receiver, index)); }

// Gaps close up: {"1": a, "5": b} becomes [a, b], so positions in the result need not match the
// keys.
std::optional<Value::Array> arrayFromDict(const platform::Dictionary& dictionary) {
  if (dictionary.empty()) return Value::Array{};
  // Text and number keys are looked up separately, since either may be used. Testing 1 as well as
  // 0 admits lists that are numbered from one.
  const bool indexKeyed = dictionary.contains(std::string_view("0")) || dictionary.contains(std::string_view("1")) ||
                          dictionary.contains(Value(int32_t{0})) || dictionary.contains(Value(int32_t{1}));
  if (!indexKeyed) return std::nullopt;

  // Holds pointers into the dictionary, so sorting moves no values; they are copied once, in their
  // final order.
  std::vector<std::pair<int64_t, const Value*>> ordered;
  ordered.reserve(dictionary.size());
  for (const auto& [key, value] : dictionary) ordered.emplace_back(keyOrder(key), &value);
  // Stable, so keys of equal rank, such as "1" and "01", keep the dictionary's own order.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  Value::Array result;
  result.reserve(ordered.size());
  for (const auto& entry : ordered) result.push_back(*entry.second);
  return result;
}

std::optional<std::string> objectToJsonPretty(const Value& value, bool pretty) {
  auto text = value.toJSON(pretty);
  if (!text) platform::SystemLog::console("objectToJsonPretty: error: the value has no JSON form");
  return text;
}

std::optional<std::string> jsonString(const Value& value) { return objectToJsonPretty(value, false); }

std::optional<std::string> jsonStringPretty(const Value& value) { return objectToJsonPretty(value, true); }
