// The bounds-checked readers every binary parser stands on: platform::ByteReader and the SDK's
// ZVDataParser over it, driven by a script of reads. Input: [script length n][n script bytes]
// [the bytes to read]. Each script byte picks a read (low 4 bits) and a count (high 4 bits).
// Promises: a read that gives none consumes nothing, one that gives a value consumes exactly its
// width, and the position never passes the end.

#include <cstddef>
#include <cstdint>

#include "ZelvoSDK/classes/Utilities/ZVDataParser.h"
#include "fuzz/support/FuzzCheck.h"
#include "platform/foundation/ByteReader.h"

namespace {

using platform::ByteReader;

// A read of `width` bytes that answered `ok`: the position moved by exactly that or not at all.
void checkMove(const ByteReader& reader, size_t before, size_t width, bool ok) {
  FUZZ_CHECK(reader.position() == (ok ? before + width : before));
  FUZZ_CHECK(reader.position() <= reader.size());
  FUZZ_CHECK(reader.remaining() == reader.size() - reader.position());
}

void readerStep(ByteReader& reader, uint8_t op, int depth) {
  const size_t count = op >> 4;
  const size_t before = reader.position();
  switch (op & 0x0F) {
    case 0: checkMove(reader, before, 1, reader.readU8().has_value()); break;
    case 1: checkMove(reader, before, 2, reader.readU16BE().has_value()); break;
    case 2: checkMove(reader, before, 2, reader.readI16LE().has_value()); break;
    case 3: checkMove(reader, before, 4, reader.readU32LE().has_value()); break;
    case 4: checkMove(reader, before, 4, reader.readI32BE().has_value()); break;
    case 5: checkMove(reader, before, 8, reader.readU64BE().has_value()); break;
    case 6: checkMove(reader, before, 8, reader.readI64LE().has_value()); break;
    case 7: {
      const auto value = reader.readUIntBE(count);
      FUZZ_CHECK(!value || count >= 8 || *value < (uint64_t{1} << (8 * count)));
      checkMove(reader, before, count, value.has_value());
      break;
    }
    case 8: checkMove(reader, before, count, reader.readUIntLE(count).has_value()); break;
    case 9: {
      const auto bytes = reader.readBytes(count);
      FUZZ_CHECK(!bytes || bytes->size() == count);
      checkMove(reader, before, count, bytes.has_value());
      break;
    }
    case 10: {
      const auto text = reader.readString(count);
      FUZZ_CHECK(!text || text->size() == count);
      checkMove(reader, before, count, text.has_value());
      break;
    }
    case 11: {
      auto sub = reader.readSubReader(count);
      checkMove(reader, before, count, sub.has_value());
      if (sub && depth < 3) {
        FUZZ_CHECK(sub->size() == count);
        // The sub-reader never reaches past its own field.
        for (int i = 0; i < 4; ++i) readerStep(*sub, static_cast<uint8_t>(op * 31 + i), depth + 1);
      }
      break;
    }
    case 12: checkMove(reader, before, count, reader.skip(count)); break;
    case 13: {
      const auto peeked = reader.peekU8();
      FUZZ_CHECK(reader.position() == before);
      FUZZ_CHECK(peeked.has_value() == !reader.atEnd());
      break;
    }
    case 14: {
      const bool moved = reader.seek(count);
      FUZZ_CHECK(moved == (count <= reader.size()));
      FUZZ_CHECK(reader.position() == (moved ? count : before));
      break;
    }
    default: FUZZ_CHECK(reader.rest().size() == reader.remaining()); break;
  }
}

void parserStep(ZVDataParser& parser, uint8_t op) {
  const uint64_t count = op >> 4;
  const uint64_t before = parser.numberOfParsedBytes();
  bool ok = false;
  uint64_t width = count;
  switch (op & 0x07) {
    case 0: ok = parser.extractByte().has_value(); width = 1; break;
    case 1: ok = parser.extractShort().has_value(); width = 2; break;
    case 2: ok = parser.extractBytes(count).has_value(); break;
    case 3: {
      // Text that is not UTF-8 is consumed all the same.
      const bool fits = before < parser.length() && parser.length() - before >= count;
      (void)parser.extractString(count);
      ok = fits;
      break;
    }
    case 4: parser.setLength(count * 3); return;
    default: ok = parser.extractBytes(count + 9).has_value(); width = count + 9; break;
  }
  FUZZ_CHECK(parser.numberOfParsedBytes() == (ok ? before + width : before));
  FUZZ_CHECK(parser.numberOfParsedBytes() <= parser.length());
  FUZZ_CHECK(parser.length() <= parser.data().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader input(platform::ByteView(data, size));
  const size_t scriptLength = input.readU8().value_or(0);
  const platform::ByteView script = input.readBytes(std::min(scriptLength, input.remaining())).value_or(platform::ByteView());
  const platform::ByteView bytes = input.rest();

  ByteReader reader(bytes);
  for (uint8_t op : script) readerStep(reader, op, 0);

  ZVDataParser parser(platform::Bytes(bytes.begin(), bytes.end()));
  for (uint8_t op : script) parserStep(parser, op);
  return 0;
}
