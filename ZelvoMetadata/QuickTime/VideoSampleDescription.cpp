/*
 * Reads and writes the fixed image description fields in one shared big-endian order, and answers
 * questions about pixel aspect and colour from raw child atoms. Both field methods let the base
 * class handle its entry fields first. A change to the order or width of a field has to be made in
 * both of them and in FieldsSize().
 */
#include "ZelvoMetadata/QuickTime/VideoSampleDescription.h"

#include "ZelvoMetadata/QuickTime/UnparsedAtom.h"

namespace MovaraQuickTime64Atom {

void VideoSampleDescription::PixelSpacing(uint32_t& horizontal, uint32_t& vertical) const {
  horizontal = vertical = 1;
  if (auto* pasp = dynamic_cast<UnparsedAtom*>(FindChild(MakeFourCC("pasp")))) {
    ByteReader in(pasp->Payload());
    auto h = in.readU32BE();
    auto v = in.readU32BE();
    // Both words must be there: a payload under 8 bytes keeps 1 and 1.
    if (h && v) {
      horizontal = *h;
      vertical = *v;
    }
  }
}

FourCC VideoSampleDescription::ColorParameterType() const {
  if (auto* colr = dynamic_cast<UnparsedAtom*>(FindChild(MakeFourCC("colr")))) {
    ByteReader in(colr->Payload());
    if (auto type = in.readU32BE()) return *type;
  }
  return 0;
}

void VideoSampleDescription::SetColorParameterType(FourCC type) {
  auto* colr = dynamic_cast<UnparsedAtom*>(FindChild(MakeFourCC("colr")));
  if (!colr) {
    // BT.709 primaries, transfer and matrix; nclx adds the range byte.
    std::vector<uint8_t> payload{0, 0, 0, 0, 0, 1, 0, 1, 0, 1};
    if (type == MakeFourCC("nclx")) payload.push_back(0);
    colr = static_cast<UnparsedAtom*>(AppendChild(std::make_unique<UnparsedAtom>(MakeFourCC("colr"), payload)));
  }
  auto& payload = colr->MutablePayload();
  // A shorter payload is zero-filled to hold the type; bytes after the first four stay as they
  // were.
  if (payload.size() < 4) payload.resize(4);
  // Big-endian: type 0x6E636C78 is stored as 6E 63 6C 78.
  for (int i = 0; i < 4; ++i) payload[i] = static_cast<uint8_t>(type >> (24 - 8 * i));
}

std::string VideoSampleDescription::CompressorName() const {
  // Byte 0 is the length; a stored 200 is cut to 31 so the text stays within the 32-byte field.
  size_t length = std::min<size_t>(compressorName[0], 31);
  return std::string(compressorName.begin() + 1, compressorName.begin() + 1 + static_cast<ptrdiff_t>(length));
}

void VideoSampleDescription::WriteFields(ByteWriter& out) const {
  WriteEntryFields(out);
  out.writeU16BE(version);
  out.writeU16BE(revisionLevel);
  out.writeU32BE(vendor);
  out.writeU32BE(temporalQuality);
  out.writeU32BE(spatialQuality);
  out.writeU16BE(width);
  out.writeU16BE(height);
  out.writeU32BE(horizontalResolution);
  out.writeU32BE(verticalResolution);
  out.writeU32BE(dataSize);
  out.writeU16BE(frameCount);
  out.writeBytes(compressorName);
  out.writeU16BE(depth);
  out.writeU16BE(static_cast<uint16_t>(colorTableID));
}

uint32_t VideoSampleDescription::ReadFields(ByteReader& in, AtomParser&) {
  // All 78 bytes must be there, 70 of them for the fields below, so the optionals can be
  // dereferenced unchecked.
  if (!in.canRead(FieldsSize())) return kAtomUnsupported;
  if (ReadEntryFields(in)) return kAtomUnsupported;
  version = *in.readU16BE();
  revisionLevel = *in.readU16BE();
  vendor = *in.readU32BE();
  temporalQuality = *in.readU32BE();
  spatialQuality = *in.readU32BE();
  width = *in.readU16BE();
  height = *in.readU16BE();
  horizontalResolution = *in.readU32BE();
  verticalResolution = *in.readU32BE();
  dataSize = *in.readU32BE();
  frameCount = *in.readU16BE();
  auto name = *in.readBytes(32);
  std::copy(name.begin(), name.end(), compressorName.begin());
  depth = *in.readU16BE();
  colorTableID = static_cast<int16_t>(*in.readU16BE());
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
