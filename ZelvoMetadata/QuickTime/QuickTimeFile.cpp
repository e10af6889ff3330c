/*
 * Finds the movie atom by hopping from one top-level atom header to the next, then loads it whole
 * and parses it. FindMoovAtom relies on ReadAtomSizeAndType for each hop, and the offset and size
 * it reports are what ReadMovieAtom takes. Separately, composition offset runs can be expanded to
 * one entry per sample.
 */
#include "ZelvoMetadata/QuickTime/QuickTimeFile.h"

#include "platform/foundation/ByteReader.h"
#include "ZelvoMetadata/IO/FileBuffer.h"

using namespace MovaraQuickTime64Atom;
using platform::ByteReader;

bool QuickTimeFile::IsLegalFirstAtom(uint32_t type) {
  return type == MakeFourCC("free") || type == MakeFourCC("ftyp") || type == MakeFourCC("mdat") ||
         type == MakeFourCC("moov") || type == MakeFourCC("wide");
}

uint32_t QuickTimeFile::ReadAtomSizeAndType(SyncFileReader& file, uint64_t offset, uint64_t* size, uint32_t* type,
                                            uint64_t* next) {
  FileBuffer header;
  if (uint32_t status = file.Read(header, offset, 16)) return ReadSide(status);
  if (uint32_t status = file.Wait(header)) return ReadSide(status);
  ByteReader in(header.bytes());
  auto size32 = in.readU32BE();
  auto fourcc = in.readU32BE();
  // The 64-bit size sits in bytes 8-15, so 16 bytes are needed whatever the form.
  if (header.availableLength() < 16 || !size32 || !fourcc) return kAtomWrongState | kReadSide;
  uint64_t atomSize = *size32;
  // The length check above guarantees the eight bytes read here.
  if (atomSize == 1) atomSize = *in.readU64BE();
  if (size) *size = atomSize;
  if (type) *type = *fourcc;
  // A sum that wraps past 64 bits gives back the offset itself, which FindMoovAtom takes as an
  // atom that does not advance.
  if (next) *next = offset + atomSize < offset ? offset : offset + atomSize;
  return kAtomOK;
}

// With 'ftyp' of 32 bytes and 'mdat' of 1000, the walk visits 0, 32 and 1032. It has no
// end-of-file test of its own: without a 'moov', a failing header read ends it.
uint32_t QuickTimeFile::FindMoovAtom(SyncFileReader& file, uint64_t* offset, uint64_t* size) {
  uint64_t at = 0;
  for (bool first = true;; first = false) {
    uint64_t atomSize = 0, next = 0;
    uint32_t type = 0;
    if (uint32_t status = ReadAtomSizeAndType(file, at, &atomSize, &type, &next)) return status;
    if (first && !IsLegalFirstAtom(type)) return kAtomMissing | kReadSide;
    // Each step must move forward, or the loop would never end.
    if (next <= at || atomSize < 8) return kAtomNotFound | kReadSide;
    if (type == MakeFourCC("moov")) {
      if (offset) *offset = at;
      if (size) *size = atomSize;
      return kAtomOK;
    }
    at = next;
  }
}

uint32_t QuickTimeFile::ReadMovieAtom(SyncFileReader& file, GenericBuffer& buffer, uint64_t offset, uint64_t size) {
  if (uint32_t status = file.Read(buffer, offset, size)) return ReadSide(status);
  if (uint32_t status = file.Wait(buffer)) return ReadSide(status);
  // A short read can still succeed, so the length is compared before parsing.
  if (buffer.availableLength() != size) return kAtomUnsupported | kReadSide;
  return ReadSide(movieAtom_.Read(buffer));
}

uint32_t QuickTimeFile::ExpandCompositionOffsetsTable(const std::vector<MovaraQuickTime64Atom::CompositionOffsetEntry>& input,
                                                      std::vector<MovaraQuickTime64Atom::CompositionOffsetEntry>* output) {
  // Clearing the output would empty the input if both were the same vector.
  if (output == nullptr || output == &input) return MovaraQuickTime64Atom::kAtomBadArgument;
  output->clear();
  // A run {3, 10} becomes three entries {1, 10}; a run of count 0 adds nothing.
  for (const auto& entry : input) output->insert(output->end(), entry.count, {1, entry.offset});
  return MovaraQuickTime64Atom::kAtomOK;
}
