/*
 * Reads, writes and interprets a sound sample entry whose layout depends on its version: 28 bytes
 * common to all, then 16 more for version 1 or 36 more for version 2. Reader and writer must keep
 * the same field order, and both must agree with the size derived from the version member. The
 * accessors prefer the fields of the entry's own version over the common ones.
 */
#include "ZelvoMetadata/QuickTime/SoundSampleDescription.h"

#include <bit>
#include <cstring>

#include "ZelvoMetadata/QuickTime/UnparsedAtom.h"

namespace MovaraQuickTime64Atom {

uint32_t SoundSampleDescription::BytesPerSample() const {
  // A zero here falls through to the sample size rounded up to whole bytes: 20 bits give (20 + 7)
  // / 8 = 3.
  if (version == 1 && bytesPerSample) return bytesPerSample;
  return (BitsPerSample() + 7u) / 8u;
}

double SoundSampleDescription::SampleRate() const {
  if (version == 2) return v2SampleRate;
  // Dividing by 65536 undoes the 16.16 form: 0xBB800000 gives 48000.0.
  return static_cast<double>(static_cast<float>(sampleRate) / 65536.0f);
}

uint32_t SoundSampleDescription::SampleDuration() const {
  if (version == 1) return samplesPerPacket;
  if (version == 2) return constLPCMFramesPerAudioPacket;
  return 0;
}

uint32_t SoundSampleDescription::Endianness() const {
  constexpr uint32_t kBigEndianFlag = 2;
  // Version 2 carries the byte order in its own flags, so neither the children nor the format code
  // are consulted.
  if (version == 2) return (formatSpecificFlags & kBigEndianFlag) ? 2 : 1;
  // QuickTime's 'enda' child: 0 for big-endian samples.
  if (auto* enda = dynamic_cast<UnparsedAtom*>(FindChild(MakeFourCC("enda"))); enda && enda->Payload().size() >= 2)
    return (enda->Payload()[0] == 0 && enda->Payload()[1] == 0) ? 2 : 1;
  return DataFormat() == MakeFourCC("twos") ? 2 : 1;
}

void SoundSampleDescription::WriteFields(ByteWriter& out) const {
  WriteEntryFields(out);
  out.writeU16BE(version);
  out.writeU16BE(revisionLevel);
  out.writeU32BE(vendor);
  out.writeU16BE(numberOfChannels);
  out.writeU16BE(sampleSize);
  out.writeU16BE(static_cast<uint16_t>(compressionID));
  out.writeU16BE(packetSize);
  out.writeU32BE(sampleRate);
  if (version == 1) {
    out.writeU32BE(samplesPerPacket);
    out.writeU32BE(bytesPerPacket);
    out.writeU32BE(bytesPerFrame);
    out.writeU32BE(bytesPerSample);
  } else if (version == 2) {
    out.writeU32BE(sizeOfStructOnly);
    out.writeU64BE(std::bit_cast<uint64_t>(v2SampleRate));
    out.writeU32BE(v2Channels);
    out.writeU32BE(always7F000000);
    out.writeU32BE(v2BitsPerChannel);
    out.writeU32BE(formatSpecificFlags);
    out.writeU32BE(constBytesPerAudioPacket);
    out.writeU32BE(constLPCMFramesPerAudioPacket);
  }
}

uint32_t SoundSampleDescription::ReadFields(ByteReader& in, AtomParser&) {
  // The version is not known yet, so only the 28 common bytes can be asked for.
  if (!in.canRead(28)) return kAtomUnsupported;
  if (ReadEntryFields(in)) return kAtomUnsupported;
  version = *in.readU16BE();
  revisionLevel = *in.readU16BE();
  vendor = *in.readU32BE();
  numberOfChannels = *in.readU16BE();
  sampleSize = *in.readU16BE();
  compressionID = static_cast<int16_t>(*in.readU16BE());
  packetSize = *in.readU16BE();
  sampleRate = *in.readU32BE();
  // FieldsSize() now follows the version just read, so this asks for 0, 16 or 36 more bytes and
  // covers the dereferences below. The common fields are already overwritten when it fails.
  if (version > 2 || !in.canRead(FieldsSize() - 28)) return kAtomUnsupported;
  if (version == 1) {
    samplesPerPacket = *in.readU32BE();
    bytesPerPacket = *in.readU32BE();
    bytesPerFrame = *in.readU32BE();
    bytesPerSample = *in.readU32BE();
  } else if (version == 2) {
    sizeOfStructOnly = *in.readU32BE();
    // The double is stored as its 64-bit pattern, so the bits are reinterpreted and not converted
    // from an integer value.
    v2SampleRate = std::bit_cast<double>(*in.readU64BE());
    v2Channels = *in.readU32BE();
    always7F000000 = *in.readU32BE();
    v2BitsPerChannel = *in.readU32BE();
    formatSpecificFlags = *in.readU32BE();
    constBytesPerAudioPacket = *in.readU32BE();
    constLPCMFramesPerAudioPacket = *in.readU32BE();
  }
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
