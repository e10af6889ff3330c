#pragma once
// Adds a spherical-video payload (a whole 'uuid' box) as the last child of a movie's first track.
// The old movie atom stays where it is, so chunk offsets keep pointing at the unmoved media data:
// the grown movie atom is appended to the file, and only once it is written, flushed and read
// back intact is the old one retyped 'skip'. Calls go load → inject → write on one object, which
// belongs to one thread. Results: 0 success, else AtomStatus codes (6 for a movie this can't
// change, which stays untouched).

#include <cstdint>
#include <string>
#include <vector>

#include "ZelvoMetadata/IO/FileBuffer.h"

class QuickTimeMetadataInjector {
 public:
  QuickTimeMetadataInjector() = default;
  ~QuickTimeMetadataInjector();
  QuickTimeMetadataInjector(const QuickTimeMetadataInjector&) = delete;
  QuickTimeMetadataInjector& operator=(const QuickTimeMetadataInjector&) = delete;

  // Locates the top-level movie atom and reads it whole.
  int loadMoovAtomFromMedia(const std::string& moviePath);
  // Loads the payload and builds the grown movie atom; 6 when the movie atom has no track, uses
  // the 64-bit size form or does not parse.
  int injectUUIDToMoovAtom(const std::string& payloadPath);
  // Appends the grown movie atom and retypes the old one; 6, the file untouched, when the file's
  // top-level atoms do not end exactly with it (one of size 0, one running past the end).
  int writeModifiedMoovToMedia(const std::string& moviePath);
  int loadUUIDGlobalMetadata(const std::string& payloadPath);

  uint64_t moovAtomLength() const { return moovLength_; }
  uint64_t moovAtomOffset() const { return moovOffset_; }
  const std::vector<uint8_t>& modifiedMoovAtom() const { return modifiedMoov_; }

 private:
  std::vector<uint8_t> payload_;
  std::vector<uint8_t> modifiedMoov_;
  uint64_t moovLength_ = 0;
  uint64_t moovOffset_ = 0;
  FileBuffer moovBuffer_;
};
