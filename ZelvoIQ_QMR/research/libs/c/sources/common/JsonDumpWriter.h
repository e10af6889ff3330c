#pragma once
// Writes the debug dumps of the image-quality blocks as JSON objects in their fixed layout: one
// member a line, a tab per nesting level, arrays of numbers on one line, no final newline.
// Not thread-safe; one writer per file.

#include <cstdint>
#include <ostream>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qmrcc {

class JsonDumpWriter {
 public:
  explicit JsonDumpWriter(std::ostream& out);

  void begin();  // the opening brace of the file
  void end();    // the closing brace, no newline

  void beginObject(std::string_view key);
  void endObject();
  void beginArray(std::string_view key);  // an array of records
  void beginElement();                    // one record of the current array
  void endElement();
  void endArray();

  // A number as its own type: signed and unsigned integers in decimal, bools as 0 or 1, floats
  // in the stream's default format.
  template <typename T>
    requires std::is_arithmetic_v<T>
  void member(std::string_view key, T value) {
    startMember(key);
    if constexpr (std::is_same_v<T, bool>) {
      out_ << (value ? 1 : 0);
    } else if constexpr (std::is_floating_point_v<T>) {
      out_ << static_cast<double>(value);
    } else if constexpr (std::is_signed_v<T>) {
      out_ << static_cast<int64_t>(value);
    } else {
      out_ << static_cast<uint64_t>(value);
    }
  }
  void member(std::string_view key, std::string_view text);

  template <typename T>
  void numbers(std::string_view key, const T* values, size_t count) {
    array(key, count, [&](size_t i) { writeNumber(values[i]); });
  }

  // Integers as signed 32-bit values (their low 32 bits), the convention of most dumped fields.
  template <typename T>
  void numbersI32(std::string_view key, const T* values, size_t count) {
    array(key, count, [&](size_t i) { out_ << i32(static_cast<uint64_t>(values[i])); });
  }
  template <typename T>
  void memberI32(std::string_view key, T value) {
    member(key, i32(static_cast<uint64_t>(value)));
  }

  // The convention of most dumped fields: integers as signed 32-bit values (low 32 bits).
  static int64_t i32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

 private:
  template <typename T>
  void writeNumber(T v) {
    if constexpr (std::is_floating_point_v<T>) {
      out_ << static_cast<double>(v);
    } else {
      out_ << static_cast<int64_t>(v);
    }
  }
  template <typename WriteElement>
  void array(std::string_view key, size_t count, WriteElement writeElement) {
    startMember(key);
    out_ << '[';
    for (size_t i = 0; i < count; ++i) {
      if (i) out_ << ", ";
      writeElement(i);
    }
    out_ << ']';
  }
  void startMember(std::string_view key);
  void startLine();
  void open(char brace);
  void close(char brace);

  std::ostream& out_;
  std::vector<bool> hasMember_;  // per open level: a member was written, so the next needs a comma
};

}  // namespace qmrcc
