#pragma once
// Helpers of the protocol message tests: byte vectors written as hexadecimal text ("08 01 1A 00"),
// and messages named by type and filled from the runtime's text format, so that a table row can
// say "this message encodes as these bytes" in one line.

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"
#include "platform/foundation/Bytes.h"

namespace prototest {

inline platform::Bytes bytes(std::string_view hex) {
  platform::Bytes out;
  int high = -1;
  for (char c : hex) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  return out;
}

inline std::string hex(const platform::Bytes& data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : data) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// A fresh generated message of the named type ("ResponseGeneric", "ResponseGetApEntries.ScanEntry").
inline std::unique_ptr<google::protobuf::Message> newMessage(std::string_view type) {
  const auto* descriptor = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(std::string(type));
  if (descriptor == nullptr) {
    ADD_FAILURE() << "no message type " << type;
    return nullptr;
  }
  return std::unique_ptr<google::protobuf::Message>(
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
}

class SilentErrors : public google::protobuf::io::ErrorCollector {
 public:
  void AddError(int line, int column, const std::string& message) override { text += message + "; "; }
  std::string text;
};

// The message of the named type whose fields the text format sets ("scan_id: 7 entries { ssid: \"a\" }").
inline std::unique_ptr<google::protobuf::Message> messageFromText(std::string_view type, std::string_view text) {
  auto message = newMessage(type);
  if (!message) return nullptr;
  google::protobuf::TextFormat::Parser parser;
  SilentErrors errors;
  parser.RecordErrorsTo(&errors);
  parser.AllowPartialMessage(true);
  if (!parser.ParseFromString(std::string(text), message.get())) {
    ADD_FAILURE() << type << " { " << text << " }: " << errors.text;
    return nullptr;
  }
  return message;
}

// The runtime's one-line text of a message, unknown fields included ("result: X 2: 7").
inline std::string shortText(const google::protobuf::Message& message) {
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  std::string text;
  printer.PrintToString(message, &text);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A row of an encoding table: the message of `type` with the fields of `text` is initialized or
// not, and writes `hex`.
struct EncodeCase {
  std::string_view type;
  std::string_view text;
  std::string_view hex;
  bool initialized = true;
};

inline void expectEncodes(const EncodeCase& c) {
  SCOPED_TRACE(std::string(c.type) + " { " + std::string(c.text) + " }");
  auto message = messageFromText(c.type, c.text);
  ASSERT_TRUE(message);
  EXPECT_EQ(hex(ZVProtoBuf::data(*message)), hex(bytes(c.hex)));
  EXPECT_EQ(message->IsInitialized(), c.initialized);
}

// A row of a parse table: `hex` parses (through the safe parse) as `type` or not; when it does,
// the message reads as `text` and writes `rewritten` (the input itself when empty).
struct ParseCase {
  std::string_view type;
  std::string_view hex;
  std::optional<std::string_view> text;  // none: the parse fails
  std::string_view rewritten = {};
};

inline void expectParses(const ParseCase& c) {
  SCOPED_TRACE(std::string(c.type) + " from " + std::string(c.hex));
  auto message = newMessage(c.type);
  ASSERT_TRUE(message);
  platform::ErrorPtr error;
  const bool parsed = ZVProtoBuf::safeParseFromData(*message, bytes(c.hex), &error);
  ASSERT_EQ(parsed, c.text.has_value()) << shortText(*message);
  if (!parsed) {
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), 9);
    return;
  }
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(shortText(*message), *c.text);
  EXPECT_EQ(hex(ZVProtoBuf::data(*message)), hex(bytes(c.rewritten.empty() ? c.hex : c.rewritten)));
}

// A row of the enumeration table: the named validity and name functions of one enumeration, and
// the numbers it defines as ranges ("0-13 128-141", "-1 4-5 12").
struct EnumCase {
  std::string_view name;
  bool (*isValid)(int32_t);
  std::optional<std::string> (*nameOf)(int32_t);
  std::string_view defined;
};

inline std::vector<std::pair<int64_t, int64_t>> ranges(std::string_view text) {
  std::vector<std::pair<int64_t, int64_t>> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    size_t used = 0;
    const int64_t low = std::stoll(std::string(text.substr(i)), &used);
    i += used;
    int64_t high = low;
    if (i < text.size() && text[i] == '-') {
      ++i;
      high = std::stoll(std::string(text.substr(i)), &used);
      i += used;
    }
    out.emplace_back(low, high);
  }
  return out;
}

// Every defined number and its neighbours, the ends of the 32-bit range, and the byte edges.
inline void expectEnum(const EnumCase& c) {
  SCOPED_TRACE(std::string(c.name));
  const auto defined = ranges(c.defined);
  auto isDefined = [&](int64_t v) {
    for (auto [low, high] : defined) {
      if (v >= low && v <= high) return true;
    }
    return false;
  };
  std::vector<int64_t> probes = {INT32_MIN, -2, -1, 0, 1, 127, 128, 255, 256, INT32_MAX};
  for (auto [low, high] : defined) {
    for (int64_t v : {low - 1, low, low + 1, high - 1, high, high + 1}) probes.push_back(v);
  }
  const auto* type = google::protobuf::DescriptorPool::generated_pool()->FindEnumTypeByName(std::string(c.name));
  ASSERT_NE(type, nullptr);
  for (int64_t probe : probes) {
    if (probe < INT32_MIN || probe > INT32_MAX) continue;
    const auto v = static_cast<int32_t>(probe);
    SCOPED_TRACE(v);
    EXPECT_EQ(c.isValid(v), isDefined(v));
    const std::optional<std::string> name = c.nameOf(v);
    ASSERT_EQ(name.has_value(), isDefined(v));
    if (name) {
      EXPECT_EQ(name->rfind(c.name, 0), 0u) << *name;
      EXPECT_EQ(*name, type->FindValueByNumber(v)->name());
    }
  }
  int count = 0;
  for (auto [low, high] : defined) count += static_cast<int>(high - low + 1);
  EXPECT_EQ(type->value_count(), count);
}

// A row of a name table: the name function of an enumeration gives `name` for `value`.
struct NameCase {
  std::optional<std::string> (*nameOf)(int32_t);
  int32_t value;
  std::optional<std::string> name;
};

inline void expectName(const NameCase& c) { EXPECT_EQ(c.nameOf(c.value), c.name) << c.value; }

}  // namespace prototest
