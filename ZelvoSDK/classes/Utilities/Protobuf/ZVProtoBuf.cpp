/*
 * Parses, serialises, prints, compares and hashes protocol messages through protobuf reflection,
 * so one set of functions serves different message types. withValue turns a field into a typed C++
 * value; the text, dictionary, equality and hash code are visitors over it, and nested messages
 * are handled by recursion. These walks take the known fields in number order and the unrecognised
 * ones last. The text and dictionary forms put a mask in place of secret fields, while comparing,
 * hashing and serialising use the real values.
 */
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <functional>
#include <type_traits>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>

#include "ZelvoSDK/classes/Utilities/HexString.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

namespace {

// Fields whose values are never shown: the Wi-Fi passwords, the authorisation code, and the live
// stream's destination and tokens (a stream's address carries its stream key).
constexpr std::string_view kSecretFields[] = {
    "RequestConnectNew.password",
    "RequestConnectMFi.test_password",
    "VORP_RequestSetAuthCode.auth_code",
    "VORP_RequestSetLiveStreamMode.url",
    "VORP_RequestSetLiveStreamMode.token1",
    "VORP_RequestSetLiveStreamMode.token2",
};

// The descriptor lists fields as they were declared. Sorting by number makes the text and the hash
// independent of that order, and the hash depends on the order in which values are mixed in.
std::vector<const FieldDescriptor*> fieldsByNumber(const Descriptor* type) {
  std::vector<const FieldDescriptor*> fields;
  fields.reserve(static_cast<size_t>(type->field_count()));
  for (int i = 0; i < type->field_count(); ++i) fields.push_back(type->field(i));
  std::sort(fields.begin(), fields.end(),
            [](const FieldDescriptor* a, const FieldDescriptor* b) { return a->number() < b->number(); });
  return fields;
}

std::string bytesText(std::string_view bytes) {
  const auto* begin = reinterpret_cast<const uint8_t*>(bytes.data());
  return "<" + hexadecimalString(platform::ByteView(begin, bytes.size())) + ">";
}

platform::Bytes toBytes(const std::string& bytes) { return platform::Bytes(bytes.begin(), bytes.end()); }

// %g keeps six significant digits, so a float 0.1 that was widened to double still prints as 0.1.
// The longest results, such as -1.79769e+308, fit the buffer easily.
std::string floatingText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// An enumeration's number, apart from the plain int32 fields.
struct EnumNumber {
  // As a type of its own, an enumeration value gets its own branch in the visitors; a bare int
  // would fall into the integer branch and lose its name in the text.
  int value;
  bool operator==(const EnumNumber&) const = default;
};

// Calls `visit` with one value of a field, typed as the field is (EnumNumber, bool, the integer
// and floating types, const std::string& for text and bytes, const Message& for a message):
// element `index` of a list, or the singular value for -1.
template <class Visit>
auto withValue(const Message& message, const FieldDescriptor* field, int index, Visit&& visit) {
  // The return type is deduced, so a visitor must return the same type for all the value types;
  // that is why the lambdas below with mixed results spell theirs out. The caller has to pass an
  // index within the list, or -1 for a field that isn't repeated, since reflection must be called
  // with the accessor that matches the field.
  const Reflection* r = message.GetReflection();
  const bool list = index >= 0;
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_ENUM:
      return visit(EnumNumber{list ? r->GetRepeatedEnumValue(message, field, index) : r->GetEnumValue(message, field)});
    case FieldDescriptor::CPPTYPE_BOOL:
      return visit(list ? r->GetRepeatedBool(message, field, index) : r->GetBool(message, field));
    case FieldDescriptor::CPPTYPE_INT32:
      return visit(list ? r->GetRepeatedInt32(message, field, index) : r->GetInt32(message, field));
    case FieldDescriptor::CPPTYPE_UINT32:
      return visit(list ? r->GetRepeatedUInt32(message, field, index) : r->GetUInt32(message, field));
    case FieldDescriptor::CPPTYPE_INT64:
      return visit(list ? r->GetRepeatedInt64(message, field, index) : r->GetInt64(message, field));
    case FieldDescriptor::CPPTYPE_UINT64:
      return visit(list ? r->GetRepeatedUInt64(message, field, index) : r->GetUInt64(message, field));
    case FieldDescriptor::CPPTYPE_FLOAT:
      return visit(list ? r->GetRepeatedFloat(message, field, index) : r->GetFloat(message, field));
    case FieldDescriptor::CPPTYPE_DOUBLE:
      return visit(list ? r->GetRepeatedDouble(message, field, index) : r->GetDouble(message, field));
    case FieldDescriptor::CPPTYPE_STRING: {
      // The reference handed to the visitor may point into this buffer, so it is good for the
      // length of the visit only and a visitor must copy what it wants to keep.
      std::string scratch;
      return visit(list ? r->GetRepeatedStringReference(message, field, index, &scratch)
                        : r->GetStringReference(message, field, &scratch));
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      // Messages are read after the switch, so that the function ends in a return on all paths.
      break;
  }
  return visit(list ? r->GetRepeatedMessage(message, field, index) : r->GetMessage(message, field));
}

std::string valueText(const Message& message, const FieldDescriptor* field, int index) {
  // Tested before the value is read, so the mask shows nothing of it, not even its length or
  // whether it is empty.
  if (ZVProtoBuf::isSecretField(field)) return std::string(ZVProtoBuf::kSecretMask);
  return withValue(message, field, index, [field](const auto& value) -> std::string {
    using T = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<T, EnumNumber>) {
      // A message can hold a number that its enumeration doesn't define, as the generated setters
      // store it unchecked. Such a number has no descriptor and is printed in decimal.
      const auto* named = field->enum_type()->FindValueByNumber(value.value);
      return named != nullptr ? named->name() : std::to_string(value.value);
    } else if constexpr (std::is_same_v<T, bool>) {
      return value ? "1" : "0";
    } else if constexpr (std::is_floating_point_v<T>) {
      return floatingText(value);
    } else if constexpr (std::is_integral_v<T>) {
      return std::to_string(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
      // Text and bytes both arrive as std::string; only the declared field type tells them apart.
      return field->type() == FieldDescriptor::TYPE_BYTES ? bytesText(value) : value;
    } else {
      return {};  // messages are written as blocks
    }
  });
}

// The names and declared types of these fields are unknown, so the number stands as the name and
// the wire type decides the form. Field 5 holding the varint 300 gives the line "5: 300".
void writeUnknownFields(std::string& text, const UnknownFieldSet& fields, const std::string& indent) {
  for (int i = 0; i < fields.field_count(); ++i) {
    const UnknownField& field = fields.field(i);
    const std::string number = std::to_string(field.number());
    char hex[24];
    switch (field.type()) {
      case UnknownField::TYPE_VARINT:
        // The wire doesn't tell whether a varint was signed, so it is shown unsigned: an int32 of
        // -1 appears as 18446744073709551615.
        text += indent + number + ": " + std::to_string(field.varint()) + "\n";
        break;
      case UnknownField::TYPE_FIXED32:
        // Shown as raw bits, because these four bytes may be an integer or a float: the float 1.0
        // gives 0x3f800000.
        std::snprintf(hex, sizeof hex, "0x%08x", field.fixed32());
        text += indent + number + ": " + hex + "\n";
        break;
      case UnknownField::TYPE_FIXED64:
        std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(field.fixed64()));
        text += indent + number + ": " + hex + "\n";
        break;
      case UnknownField::TYPE_LENGTH_DELIMITED:
        text += indent + number + ": " + bytesText(field.length_delimited()) + "\n";
        break;
      case UnknownField::TYPE_GROUP:
        text += indent + number + " {\n";
        // Groups nest, so the function calls itself with two more spaces of indent, which lines
        // the closing brace up with the group's number.
        writeUnknownFields(text, field.group(), indent + "  ");
        text += indent + "}\n";
        break;
    }
  }
}

// Appends one line per value and a braced block per nested message. A list repeats its name for
// each element, so an empty list leaves no trace.
void writeDescription(std::string& text, const Message& message, const std::string& indent) {
  const Reflection* r = message.GetReflection();
  for (const FieldDescriptor* field : fieldsByNumber(message.GetDescriptor())) {
    const std::string& name = field->camelcase_name();
    const bool isMessage = field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE;
    if (field->is_repeated()) {
      const int count = r->FieldSize(message, field);
      for (int i = 0; i < count; ++i) {
        if (isMessage) {
          text += indent + name + " {\n";
          writeDescription(text, r->GetRepeatedMessage(message, field, i), indent + "  ");
          text += indent + "}\n";
        } else {
          text += indent + name + ": " + valueText(message, field, i) + "\n";
        }
      }
    } else if (r->HasField(message, field)) {
      // Messages must be written here as blocks, since valueText gives an empty text for them.
      if (isMessage) {
        text += indent + name + " {\n";
        writeDescription(text, r->GetMessage(message, field), indent + "  ");
        text += indent + "}\n";
      } else {
        text += indent + name + ": " + valueText(message, field, -1) + "\n";
      }
    }
  }
  writeUnknownFields(text, r->GetUnknownFields(message), indent);
}

// The dictionary counterpart of valueText, with the same mask for secret fields. Values keep their
// type here: an enumeration stays a number instead of its name, bytes stay bytes, and a nested
// message becomes a nested dictionary.
platform::Value dictionaryValue(const Message& message, const FieldDescriptor* field, int index) {
  if (ZVProtoBuf::isSecretField(field)) return platform::Value(ZVProtoBuf::kSecretMask);
  return withValue(message, field, index, [field](const auto& value) -> platform::Value {
    using T = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<T, EnumNumber>) {
      return platform::Value(static_cast<int32_t>(value.value));
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (field->type() == FieldDescriptor::TYPE_BYTES) return platform::Value(toBytes(value));
      return platform::Value(value);
    } else if constexpr (std::is_base_of_v<Message, T>) {
      return ZVProtoBuf::dictionary(value);
    } else {
      return platform::Value(value);
    }
  });
}

// Declared ahead because a group's value is itself a dictionary of unrecognised fields, so the two
// functions call each other.
platform::Dictionary unknownFieldsDictionary(const UnknownFieldSet& fields);

platform::Value unknownFieldValue(const UnknownField& field) {
  switch (field.type()) {
    case UnknownField::TYPE_VARINT:
      // Widened to the unsigned 64-bit kind, as the wire type gives neither sign nor width.
      return platform::Value(static_cast<uint64_t>(field.varint()));
    case UnknownField::TYPE_FIXED32:
      return platform::Value(field.fixed32());
    case UnknownField::TYPE_FIXED64:
      return platform::Value(static_cast<uint64_t>(field.fixed64()));
    case UnknownField::TYPE_LENGTH_DELIMITED:
      return platform::Value(toBytes(field.length_delimited()));
    case UnknownField::TYPE_GROUP:
      return platform::Value(unknownFieldsDictionary(field.group()));
  }
  return {};
}

// Each field number (as text) with the list of its values in wire order.
void storeUnknownFields(const UnknownFieldSet& fields, platform::Dictionary& dictionary) {
  for (int i = 0; i < fields.field_count(); ++i) {
    const UnknownField& field = fields.field(i);
    // The lookup makes an empty entry for a new number, which the next line turns into a list.
    // Number 7 arriving with the varints 1 and 2 ends as "7": [1, 2]. The reference stays usable
    // across the append, because a nested group fills a dictionary of its own.
    platform::Value& values = dictionary[std::to_string(field.number())];
    if (!values.isArray()) values = platform::Value(platform::Value::Array{});
    values.arrayPtr()->push_back(unknownFieldValue(field));
  }
}

platform::Dictionary unknownFieldsDictionary(const UnknownFieldSet& fields) {
  platform::Dictionary dictionary;
  storeUnknownFields(fields, dictionary);
  return dictionary;
}

// Gives the unrecognised fields as wire bytes, a form that can be compared and hashed in one go.
// The order of the fields counts: the same fields received in another order give other bytes.
std::string unknownFieldBytes(const UnknownFieldSet& fields) {
  std::string bytes;
  if (!fields.empty()) fields.SerializeToString(&bytes);
  return bytes;
}

// Both messages must have the same descriptor, which isEqual checks first, so the two nested
// visits yield the same type for the field.
bool valuesEqual(const Message& a, const Message& b, const FieldDescriptor* field, int index) {
  return withValue(a, field, index, [&](const auto& left) {
    return withValue(b, field, index, [&](const auto& right) {
      using L = std::decay_t<decltype(left)>;
      using R = std::decay_t<decltype(right)>;
      // The nested visitors are compiled for all pairings of value types, also those that can't
      // occur at run time; this branch lets pairs without a common == compile.
      if constexpr (!std::is_same_v<L, R>) {
        return false;
      } else if constexpr (std::is_base_of_v<Message, L>) {
        return ZVProtoBuf::isEqual(left, right);
      } else {
        // Floating values compare by ==, so a NaN differs from another NaN while 0.0 and -0.0 are
        // equal.
        return left == right;
      }
    });
  });
}

uint64_t valueHash(const Message& message, const FieldDescriptor* field, int index) {
  return withValue(message, field, index, [](const auto& value) -> uint64_t {
    using T = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<T, EnumNumber>) {
      return static_cast<uint64_t>(static_cast<int64_t>(value.value));  // widened with its sign
    } else if constexpr (std::is_integral_v<T>) {
      // Signed types widen with their sign, so an int32 of -1 contributes the same 64 bits as an
      // int64 of -1; unsigned types and bool are extended with zeros.
      return static_cast<uint64_t>(static_cast<std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
      return std::hash<T>{}(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
      return std::hash<std::string>{}(value);
    } else {
      return ZVProtoBuf::hash(value);
    }
  });
}


// Fills the first "%@" of a format text taken from a string table.
std::string filled(std::string format, std::string_view argument) {
  // Replaces one placeholder only, so a "%@" inside the argument is left alone. A format without
  // the placeholder comes back unchanged and the argument is dropped.
  const size_t at = format.find("%@");
  if (at != std::string::npos) format.replace(at, 2, argument);
  return format;
}

}  // namespace

bool ZVProtoBuf::parsePartial(Message& into, platform::ByteView data) {
  // The protobuf call takes its length as an int, and a larger size would be cut by the cast.
  // Clearing the message keeps the old contents from passing for a result, as a normal parse also
  // clears it first.
  if (data.size() > static_cast<size_t>(INT_MAX)) {
    into.Clear();
    return false;
  }
  // An empty view may carry a null pointer, so a valid address stands in for it. No bytes are a
  // valid encoding of a message without fields, so this parse succeeds.
  static const uint8_t kNoBytes = 0;
  return into.ParsePartialFromArray(data.empty() ? &kNoBytes : data.data(), static_cast<int>(data.size()));
}

// True needs both a valid encoding and all required fields. After false, the message may still
// hold the fields that were read before the failure, so callers should go by the result and not by
// its contents.
bool ZVProtoBuf::safeParseFromData(Message& into, platform::ByteView data, platform::ErrorPtr* error) {
  // Two failures: bytes that are no proto2 encoding at all (a value, length or group cut short or
  // unmatched: the runtime's exception in the original design), and a well-formed message that
  // lacks a required field. Only the first is logged.
  std::string malformedReason;
  try {
    if (!parsePartial(into, data)) {
      malformedReason = "malformed " + into.GetTypeName() + " (" + std::to_string(data.size()) +
                        " bytes): a truncated or unmatched varint, length or group";
    } else if (into.IsInitialized()) {
      // The one way to succeed; `error` is not touched. A message that lacks a required field
      // falls through with malformedReason still empty, which selects the plain text below.
      return true;
    }
  } catch (const std::exception& exception) {
    malformedReason = exception.what();
  } catch (...) {
    malformedReason = "unknown exception";
  }
  std::string message;
  if (!malformedReason.empty()) {
    message = filled(ZVSDKError::mainBundleLocalizedString("Exception parsing protobuf: %@"), malformedReason);
    // The message goes in as an argument and not as the format, so a percent sign in it is printed
    // as it is.
    ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelError, "%s", message.c_str());
  } else {
    message = ZVSDKError::mainBundleLocalizedString("Invalid protobuf");
  }
  if (error != nullptr) *error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, message);
  return false;
}

// Serialises without the required-field test, so an incomplete message gives bytes too. A message
// with nothing set has size 0 and gives an empty buffer without calling the serialiser.
platform::Bytes ZVProtoBuf::data(const Message& message) {
  platform::Bytes bytes(message.ByteSizeLong());
  if (!bytes.empty()) message.SerializePartialToArray(bytes.data(), static_cast<int>(bytes.size()));
  return bytes;
}

std::string ZVProtoBuf::description(const Message& message, std::string_view indent) {
  std::string text;
  writeDescription(text, message, std::string(indent));
  return text;
}

platform::Value ZVProtoBuf::dictionary(const Message& message) {
  platform::Dictionary dictionary;
  storeInDictionary(message, dictionary);
  return platform::Value(std::move(dictionary));
}

// Adds to what the dictionary already holds, so a caller can collect into one it has begun. Known
// fields are stored under their camel-case names, unrecognised ones under their numbers.
void ZVProtoBuf::storeInDictionary(const Message& message, platform::Dictionary& dictionary) {
  const Reflection* r = message.GetReflection();
  for (const FieldDescriptor* field : fieldsByNumber(message.GetDescriptor())) {
    if (field->is_repeated()) {
      const int count = r->FieldSize(message, field);
      // An empty list gets no key, so a reader can't tell it from an absent field, which gets none
      // either.
      if (count == 0) continue;
      platform::Value::Array values;
      values.reserve(static_cast<size_t>(count));
      for (int i = 0; i < count; ++i) values.push_back(dictionaryValue(message, field, i));
      dictionary.set(platform::Value(field->camelcase_name()), platform::Value(std::move(values)));
    } else if (r->HasField(message, field)) {
      dictionary.set(platform::Value(field->camelcase_name()), dictionaryValue(message, field, -1));
    }
  }
  storeUnknownFields(r->GetUnknownFields(message), dictionary);
}

// Presence counts as well as value: a field set to its default is not equal to an absent one.
// Lists must agree in length and order.
bool ZVProtoBuf::isEqual(const Message& a, const Message& b) {
  // Besides saving the walk, this makes a message equal to itself even when it holds a NaN, which
  // the comparison by value would deny.
  if (&a == &b) return true;
  if (a.GetDescriptor() != b.GetDescriptor()) return false;
  const Reflection* ra = a.GetReflection();
  const Reflection* rb = b.GetReflection();
  for (const FieldDescriptor* field : fieldsByNumber(a.GetDescriptor())) {
    if (field->is_repeated()) {
      const int count = ra->FieldSize(a, field);
      if (count != rb->FieldSize(b, field)) return false;
      for (int i = 0; i < count; ++i) {
        if (!valuesEqual(a, b, field, i)) return false;
      }
    } else {
      const bool present = ra->HasField(a, field);
      if (present != rb->HasField(b, field)) return false;
      if (present && !valuesEqual(a, b, field, -1)) return false;
    }
  }
  // Fields this build doesn't recognise count too, so messages that differ only in them are not
  // equal.
  return unknownFieldBytes(ra->GetUnknownFields(a)) == unknownFieldBytes(rb->GetUnknownFields(b));
}

// Follows the same fields, presence rule and order as isEqual, so that messages with equal
// contents hash alike; change both together. A single int32 field of 5 gives 7 * 31 + 5 = 222, and
// the last step, without unrecognised fields, gives 222 * 31 = 6882. Overflow wraps, as the
// arithmetic is unsigned.
uint64_t ZVProtoBuf::hash(const Message& message) {
  const Reflection* r = message.GetReflection();
  uint64_t h = 7;
  for (const FieldDescriptor* field : fieldsByNumber(message.GetDescriptor())) {
    if (field->is_repeated()) {
      const int count = r->FieldSize(message, field);
      // Field numbers aren't mixed in, so the same value in another field can give the same hash;
      // equal hashes still need isEqual to decide.
      for (int i = 0; i < count; ++i) h = h * 31 + valueHash(message, field, i);
    } else if (r->HasField(message, field)) {
      h = h * 31 + valueHash(message, field, -1);
    }
  }
  const std::string unknown = unknownFieldBytes(r->GetUnknownFields(message));
  return h * 31 + (unknown.empty() ? 0 : std::hash<std::string>{}(unknown));
}

// Matches the full name exactly, message type included, so a field of the same short name in
// another message is not masked. A null field is not secret.
bool ZVProtoBuf::isSecretField(const FieldDescriptor* field) {
  if (field == nullptr) return false;
  const std::string& name = field->full_name();
  return std::find(std::begin(kSecretFields), std::end(kSecretFields), name) != std::end(kSecretFields);
}

// The span views a constant table with static lifetime, so callers may keep it.
std::span<const std::string_view> ZVProtoBuf::secretFieldNames() { return kSecretFields; }
