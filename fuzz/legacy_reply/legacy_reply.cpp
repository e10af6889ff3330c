// The byte-coded replies of the legacy HTTP protocol, through every layout of the parser and
// the reply reader's own reads (a script in the first byte picks them). Promises: the reader
// never passes the end, and a read that does not fit leaves it where it was.

#include <cstddef>
#include <cstdint>

#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraResponseDataParser.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyProtocolParser.h"
#include "fuzz/support/FuzzCheck.h"

namespace {

void readScript(platform::ByteView reply, uint8_t script) {
  ZVCameraResponseDataParser reader(reply);
  for (int step = 0; step < 16; ++step) {
    const uint64_t before = reader.position();
    bool moved = true;
    switch (((script >> (step % 4 * 2)) & 0x03) ^ (step & 0x03)) {
      case 0: moved = reader.extractShort().has_value(); break;
      case 1: moved = reader.extractInteger().has_value(); break;
      case 2: {
        const bool whole = reader.hasString();
        moved = reader.extractString().has_value();
        // Text that is not UTF-8 is read all the same.
        if (whole) FUZZ_CHECK(reader.position() > before);
        moved = whole;
        break;
      }
      default: moved = reader.extractFixedLengthString(step % 7).has_value(); break;
    }
    if (!moved) FUZZ_CHECK(reader.position() == before);
    FUZZ_CHECK(reader.position() <= reader.dataLength());
    FUZZ_CHECK(reader.remaining() == reader.dataLength() - reader.position());
  }
  (void)reader.extractLastByte();
  (void)reader.extractResultCode();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::ByteView reply(data, size);
  (void)ZVLegacyProtocolParser::resultCode(reply);
  (void)ZVLegacyProtocolParser::parseValue(reply);
  (void)ZVLegacyProtocolParser::parseGetCameraNameResponse(reply);
  (void)ZVLegacyProtocolParser::parseMorvekPassword(reply);
  (void)ZVLegacyProtocolParser::parseMorvekWIFIMode(reply);
  (void)ZVLegacyProtocolParser::parseCameraSettings(reply);
  (void)ZVLegacyProtocolParser::parseCameraExtendedSettings(reply);
  (void)ZVLegacyProtocolParser::parseCameraInformation(reply);
  (void)ZVLegacyProtocolParser::parseCameraCapabilities(reply);
  (void)ZVLegacyProtocolParser::parseSecondaryCameraSettings(reply);
  (void)ZVLegacyProtocolParser::parseMorvekStatus(reply);
  (void)ZVLegacyProtocolParser::parseMorvekInformation(reply);
  if (size > 0) readScript(reply.subspan(1), data[0]);
  return 0;
}
