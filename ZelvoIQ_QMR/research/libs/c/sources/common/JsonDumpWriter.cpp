/*
 * Streams nested JSON text to an output stream. The flag stack hasMember_ drives the layout: its
 * depth gives the number of tabs and its top flag tells whether a comma is due. Every opening call
 * needs its matching closing call, because closing pops the stack without checking it.
 */
#include "ZelvoIQ_QMR/research/libs/c/sources/common/JsonDumpWriter.h"

namespace qmrcc {

JsonDumpWriter::JsonDumpWriter(std::ostream& out) : out_(out) {}

void JsonDumpWriter::begin() {
  out_ << '{';
  hasMember_.push_back(false);
}

void JsonDumpWriter::end() {
  hasMember_.pop_back();
  out_ << "\n}";
}

void JsonDumpWriter::startLine() {
  if (!hasMember_.empty()) {
    if (hasMember_.back()) out_ << ',';
    hasMember_.back() = true;
  }
  out_ << '\n';
  for (size_t i = 0; i < hasMember_.size(); ++i) out_ << '\t';
}

void JsonDumpWriter::startMember(std::string_view key) {
  startLine();
  out_ << '"' << key << "\": ";
}

void JsonDumpWriter::open(char brace) {
  out_ << brace;
  hasMember_.push_back(false);
}

void JsonDumpWriter::close(char brace) {
  // Popped before indenting, so the closing brace lines up with the line that opened the level.
  hasMember_.pop_back();
  out_ << '\n';
  for (size_t i = 0; i < hasMember_.size(); ++i) out_ << '\t';
  out_ << brace;
}

void JsonDumpWriter::beginObject(std::string_view key) {
  startMember(key);
  open('{');
}

void JsonDumpWriter::endObject() { close('}'); }

void JsonDumpWriter::beginArray(std::string_view key) {
  startMember(key);
  open('[');
}

void JsonDumpWriter::beginElement() {
  startLine();
  open('{');
}

void JsonDumpWriter::endElement() { close('}'); }

void JsonDumpWriter::endArray() { close(']'); }

void JsonDumpWriter::member(std::string_view key, std::string_view text) {
  startMember(key);
  out_ << '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out_ << '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      static const char* hex = "0123456789abcdef";
      out_ << "\\u00" << hex[(c >> 4) & 0xF] << hex[c & 0xF];
      continue;
    }
    out_ << c;
  }
  out_ << '"';
}

}  // namespace qmrcc
