#pragma once
// The base of QuickTime file readers and writers: the movie atom tree of the file, and the walk
// over a file's top-level atoms that finds the movie atom. Results are AtomStatus codes with
// kReadSide added. One thread at a time.

#include <string_view>
#include <vector>

#include "ZelvoMetadata/IO/GenericBuffer.h"
#include "ZelvoMetadata/IO/SyncFileReader.h"
#include "ZelvoMetadata/QuickTime/MovieAtom.h"
#include "ZelvoMetadata/QuickTime/ZelvoMetaDataHandlerName.h"

class QuickTimeFile {
 public:
  // The handler name (or the text in it) of the camera's telemetry tracks.
  static constexpr std::string_view ZelvoMetadataTelemetryComponentName = MovaraQuickTime64Atom::ZelvoMetaDataHandlerName;

  // First atoms a movie file may start with: 'free', 'ftyp', 'mdat', 'moov', 'wide'.
  static bool IsLegalFirstAtom(uint32_t type);
  // The atom header at `offset`: 16 bytes are read (fewer: kAtomWrongState); a 32-bit size of 1
  // means the 64-bit size in bytes 8-15; next = offset + size.
  static uint32_t ReadAtomSizeAndType(SyncFileReader& file, uint64_t offset, uint64_t* size, uint32_t* type, uint64_t* next);
  // Walks the top-level atoms from offset 0 to the 'moov': a first atom that is not legal gives
  // kAtomMissing, an atom that does not advance (smaller than its header, size 0 included)
  // kAtomNotFound.
  static uint32_t FindMoovAtom(SyncFileReader& file, uint64_t* offset, uint64_t* size);

  // `output` becomes `input` with one entry of count 1 per sample; kAtomBadArgument when `output`
  // is missing or is `input`.
  static uint32_t ExpandCompositionOffsetsTable(const std::vector<MovaraQuickTime64Atom::CompositionOffsetEntry>& input,
                                                std::vector<MovaraQuickTime64Atom::CompositionOffsetEntry>* output);

  virtual ~QuickTimeFile() = default;

  MovaraQuickTime64Atom::MovieAtom& GetMovieAtom() { return movieAtom_; }
  const MovaraQuickTime64Atom::MovieAtom& GetMovieAtom() const { return movieAtom_; }

 protected:
  // Reads the movie atom at [offset, offset + size) into `buffer` and builds the tree from it; a
  // movie atom reaching past the end of the file is incomplete (kAtomUnsupported).
  uint32_t ReadMovieAtom(SyncFileReader& file, GenericBuffer& buffer, uint64_t offset, uint64_t size);

  MovaraQuickTime64Atom::MovieAtom movieAtom_;
};
