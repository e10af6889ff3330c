#pragma once
// What every camera protocol message offers beside its generated accessors: the safe parse of the
// camera's replies and notifications, the serialized bytes, the description text and dictionary
// form (secrets masked in both), equality and hash.
// Stateless: any thread may call it; the messages passed in are only read.
//
// Show or log a message only through description() or dictionary(): the runtime's own
// DebugString() knows nothing of secrets.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <google/protobuf/message.h>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class ZVProtoBuf {
 public:
  // Parses a payload as a message of type M; `error` is left alone on success. On failure it
  // gives null and, when `error` is given, SDK error 9: bytes that are no valid proto2 encoding
  // give the message "Exception parsing protobuf: <what is wrong>" and one Error line on
  // ZelvoSDK.BLE (when that level is on); a well-formed message that lacks a required field
  // (also inside a list element) gives "Invalid protobuf" and logs nothing. Nothing is printed
  // to the console and nothing is thrown.
  template <class M>
  static std::shared_ptr<const M> safeParseFromData(platform::ByteView data, platform::ErrorPtr* error = nullptr) {
    auto message = std::make_shared<M>();
    if (!safeParseFromData(*message, data, error)) return nullptr;
    return message;
  }
  // The same into a message of any type (reached, for instance, from a prototype); on failure
  // `into` holds what was read and must not be used.
  static bool safeParseFromData(google::protobuf::Message& into, platform::ByteView data, platform::ErrorPtr* error);

  // Replaces `into` with the message the bytes encode, without the required-field test. Input
  // in packed form is taken for a repeated scalar field; an end-group tag without its group,
  // a truncated value or length and an invalid wire type make it false.
  static bool parsePartial(google::protobuf::Message& into, platform::ByteView data);

  // The wire form: present fields in ascending field number (also those equal to their
  // default), one entry per list element, then the unrecognised fields as they were read.
  // Also for a message that lacks required fields.
  static platform::Bytes data(const google::protobuf::Message& message);

  // One line per present field in ascending number ("<indent><name>: <value>\n"), one per element
  // of a list of numbers, and per element of a list of messages "<indent><name> {\n", the element
  // one level (two blanks) deeper and "<indent>}\n"; then the unrecognised fields by number.
  // Enumerations show their value's name, bool 1 or 0, bytes hexadecimal in angle brackets.
  static std::string description(const google::protobuf::Message& message, std::string_view indent = {});
  // Each present field and each non-empty list under its field name: enumerations as numbers,
  // lists of messages as lists of dictionaries; unrecognised fields under their number as text,
  // each a list of its values in wire order.
  static platform::Value dictionary(const google::protobuf::Message& message);
  static void storeInDictionary(const google::protobuf::Message& message, platform::Dictionary& dictionary);

  // Same type, same presence and values field by field, same lists in the same order (an absent
  // list is an empty one), same unrecognised fields.
  static bool isEqual(const google::protobuf::Message& a, const google::protobuf::Message& b);
  // Starts at 7; h = h * 31 + the value's hash for each present field and each list element in
  // field order (a number hashes as itself, sign-extended), then h = h * 31 + the hash of the
  // unrecognised fields (0 when there are none). Wraps in 64 bits. Equal messages hash equal.
  static uint64_t hash(const google::protobuf::Message& message);

  // What stands in place of a secret's value (a password, an authorisation code, a stream's
  // address or token) in descriptions and dictionaries.
  static constexpr std::string_view kSecretMask = "********";
  static bool isSecretField(const google::protobuf::FieldDescriptor* field);
  // The full names of the secret fields ("RequestConnectNew.password"), for a check that each names a field.
  static std::span<const std::string_view> secretFieldNames();
};
