#pragma once
// Typed reads of JSON documents that never fail, and the JSON text of a value.
// The receiver is whatever a JSON reader or an earlier accessor gave: a dictionary for the key
// forms, an array for the index forms. A receiver of another kind has no values, so every read
// gives the default; an absent receiver (null pointer) gives the zero value of the result type,
// never the default, so that chained reads through a missing sub-dictionary read as zero. A JSON
// null counts as absent. Strings and numbers convert into each other where a camera may send
// either. Pointers returned point into the receiver and live as long as it does.
// Stateless; any thread, as long as the receiver is not changed at the same time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// The value under the key or at the index; none for a missing key, an index past the end, a
// JSON null or a receiver without that kind of lookup.
const platform::Value* jsonObjectForKey(const platform::Value* receiver, std::string_view key);
const platform::Value* jsonObjectAt(const platform::Value* receiver, uint64_t index);

// A string as it is; a number as its text (integers in decimal, booleans as 1 and 0, floating
// point in shortest decimal form); anything else gives the default.
std::optional<std::string> jsonStringForKey(const platform::Value* receiver, std::string_view key,
                                            std::optional<std::string> defaultValue = std::nullopt);
std::optional<std::string> jsonStringAt(const platform::Value* receiver, uint64_t index,
                                        std::optional<std::string> defaultValue = std::nullopt);

// A number as it is; anything else, strings included, gives the default.
std::optional<platform::Value> jsonNumberForKey(const platform::Value* receiver, std::string_view key,
                                                std::optional<platform::Value> defaultValue = std::nullopt);

// True when the value's text starts with a non-zero decimal integer ("1", 2.5, true); "true",
// "yes", 0.5 and false read as false. No text gives the default.
bool jsonBoolForKey(const platform::Value* receiver, std::string_view key, bool defaultValue = false);
bool jsonBoolAt(const platform::Value* receiver, uint64_t index, bool defaultValue = false);

// Strings are read with strtoull/strtoll/strtoul/strtol in base 0 ("0x1F", "010", " -3"; text
// without digits reads 0), cut to the low 32 bits for the 32-bit forms. Numbers convert as
// numbers do (fractions cut off, booleans 1 and 0). Anything else gives the default.
uint64_t jsonUInt64ForKey(const platform::Value* receiver, std::string_view key, uint64_t defaultValue = 0);
uint64_t jsonUInt64At(const platform::Value* receiver, uint64_t index, uint64_t defaultValue = 0);
int64_t jsonInt64ForKey(const platform::Value* receiver, std::string_view key, int64_t defaultValue = 0);
int64_t jsonInt64At(const platform::Value* receiver, uint64_t index, int64_t defaultValue = 0);
uint32_t jsonUInt32ForKey(const platform::Value* receiver, std::string_view key, uint32_t defaultValue = 0);
uint32_t jsonUInt32At(const platform::Value* receiver, uint64_t index, uint32_t defaultValue = 0);
int32_t jsonInt32ForKey(const platform::Value* receiver, std::string_view key, int32_t defaultValue = 0);
int32_t jsonInt32At(const platform::Value* receiver, uint64_t index, int32_t defaultValue = 0);

// Strings are read with strtod/strtof (decimal, hexadecimal, inf, nan; no number reads 0.0).
double jsonDoubleForKey(const platform::Value* receiver, std::string_view key, double defaultValue = 0.0);
double jsonDoubleAt(const platform::Value* receiver, uint64_t index, double defaultValue = 0.0);
float jsonFloatForKey(const platform::Value* receiver, std::string_view key, float defaultValue = 0.0f);
float jsonFloatAt(const platform::Value* receiver, uint64_t index, float defaultValue = 0.0f);

// An array as it is, or an index-keyed dictionary as an array (arrayFromDict); else none.
std::optional<platform::Value> jsonArrayForKey(const platform::Value* receiver, std::string_view key);
std::optional<platform::Value> jsonArrayAt(const platform::Value* receiver, uint64_t index);
// A dictionary, else none.
const platform::Value* jsonDictionaryForKey(const platform::Value* receiver, std::string_view key);
const platform::Value* jsonDictionaryAt(const platform::Value* receiver, uint64_t index);

// For chaining a result that is held by value: the receiver form of an optional value.
inline const platform::Value* jsonReceiver(const std::optional<platform::Value>& value) {
  return value ? &*value : nullptr;
}

// A list that a camera sent as a dictionary keyed by index ("0", "1", … or numbers). Counts as
// one when it has the key "0", "1", 0 or 1; every key then takes part, ordered by its leading
// integer (a key without digits counts as 0). An empty dictionary gives an empty array.
std::optional<platform::Value::Array> arrayFromDict(const platform::Dictionary& dictionary);

// JSON text of the value, indented or compact; none, with a console line, for a value JSON can't
// hold.
std::optional<std::string> objectToJsonPretty(const platform::Value& value, bool pretty);
std::optional<std::string> jsonString(const platform::Value& value);
std::optional<std::string> jsonStringPretty(const platform::Value& value);
