/*
 * Loads the file into memory, checks the start-of-image marker and walks the segments until the
 * scan or the end of the image. Each APP1 payload is tested for the projection, and a match sets
 * spherical_. That answer counts only once open has returned success.
 */
#include "ZelvoMetadata/MediaFileReaders/ZVMediaFileReaderJPEG.h"

#include <fstream>
#include <iterator>

#include "platform/foundation/ByteReader.h"
#include "ZelvoMetadata/QuickTime/AtomStatus.h"

using namespace MovaraQuickTime64Atom;
using platform::ByteReader;

bool ZVMediaFileReaderJPEG::XMPDeclaresEquirectangular(std::span<const uint8_t> payload) {
  std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  // The size must exceed the identifier's, so that the NUL behind it can be read in bounds.
  if (text.size() <= kXMPIdentifier.size() || text.substr(0, kXMPIdentifier.size()) != kXMPIdentifier ||
      text[kXMPIdentifier.size()] != '\0')
    return false;
  // The element form the camera software writes, and the attribute form of other writers.
  return text.find("<GPano:ProjectionType>equirectangular</GPano:ProjectionType>") != std::string_view::npos ||
         text.find("GPano:ProjectionType=\"equirectangular\"") != std::string_view::npos;
}

uint32_t ZVMediaFileReaderJPEG::open(const std::string& path) {
  spherical_ = false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return kAtomCannotOpen;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ByteReader reader(bytes);
  // A file too short for two bytes yields an empty optional, which also compares unequal and is
  // refused.
  if (reader.readU16BE() != 0xFFD8) return kAtomUnsupported;
  // Segments up to the start of scan; markers without a length (fill bytes, restart markers)
  // stand alone.
  for (;;) {
    auto mark = reader.readU8();
    if (!mark) return kAtomUnsupported;
    if (*mark != 0xFF) continue;
    auto marker = reader.readU8();
    if (!marker) return kAtomUnsupported;
    if (*marker == 0xFF || *marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD7)) continue;
    if (*marker == 0xD9) return kAtomOK;
    auto length = reader.readU16BE();
    // The length counts its own two bytes: 16 means 14 bytes of payload, and below 2 the
    // subtraction would wrap.
    if (!length || *length < 2) return kAtomUnsupported;
    auto payload = reader.readBytes(*length - 2u);
    if (!payload) return kAtomUnsupported;
    // Only ever set here, so a later packet without the declaration doesn't undo an earlier one.
    if (*marker == 0xE1 && XMPDeclaresEquirectangular(*payload)) spherical_ = true;
    if (*marker == 0xDA) return kAtomOK;
  }
}
