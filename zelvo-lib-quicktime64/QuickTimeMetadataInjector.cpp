#include "zelvo-lib-quicktime64/QuickTimeMetadataInjector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/ByteReader.h"
#include "ZelvoMetadata/IO/FileIO.h"
#include "ZelvoMetadata/QuickTime/MovieAtom.h"
#include "zelvo-lib-quicktime64/QuickTimeReader.h"

using namespace MovaraQuickTime64Atom;
using platform::ByteReader;

namespace {

void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint32_t GetU32(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

// True when the file's top-level atoms follow one another to exactly its end. An atom of size 0
// (which runs to the end of the file) or one reaching past the end would take in an atom
// appended after it.
bool TopLevelAtomsEndWithFile(const std::string& path, uint64_t fileSize) {
  FileIO file;
  if (file.openRead(path)) return false;
  for (uint64_t at = 0; at < fileSize;) {
    uint8_t header[16];
    const uint64_t want = std::min<uint64_t>(sizeof header, fileSize - at);
    uint64_t got = 0;
    if (file.read(header, want, at, got) || got != want) return false;
    ByteReader in(std::span<const uint8_t>(header, want));
    const auto size32 = in.readU32BE();
    if (!size32 || !in.skip(4)) return false;
    uint64_t size = *size32, headerSize = 8;
    if (size == 1) {
      const auto large = in.readU64BE();
      if (!large) return false;
      size = *large;
      headerSize = 16;
    }
    if (size < headerSize || size > fileSize - at) return false;
    at += size;
  }
  return true;
}

}  // namespace

QuickTimeMetadataInjector::~QuickTimeMetadataInjector() {
  payload_.clear();
  modifiedMoov_.clear();
  moovLength_ = moovOffset_ = 0;
  moovBuffer_.Release();
}

int QuickTimeMetadataInjector::loadMoovAtomFromMedia(const std::string& moviePath) {
  QuickTimeReader<SyncFileReader> reader;
  uint32_t status = reader.Open(moviePath, moovBuffer_);
  if (status) {
    moovOffset_ = moovLength_ = 0;
    return static_cast<int>(status);
  }
  moovOffset_ = reader.MoovAtomOffset();
  moovLength_ = reader.MoovAtomSize();
  if (uint32_t closed = reader.Close()) {
    moovOffset_ = moovLength_ = 0;
    return static_cast<int>(closed | kReadSide);
  }
  return 0;
}

int QuickTimeMetadataInjector::loadUUIDGlobalMetadata(const std::string& payloadPath) {
  payload_.clear();
  FILE* file = std::fopen(payloadPath.c_str(), "rb");
  if (!file) return kAtomUnsupported;
  struct stat st {};
  if (::fstat(fileno(file), &st) != 0 || st.st_size <= 0) {
    std::fclose(file);
    return kAtomUnsupported;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    std::fclose(file);
    return kAtomOutOfMemory;
  }
  size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  if (got != bytes.size()) return kAtomUnsupported;
  payload_ = std::move(bytes);
  return 0;
}

int QuickTimeMetadataInjector::injectUUIDToMoovAtom(const std::string& payloadPath) {
  if (moovOffset_ == 0 && moovLength_ == 0) return kAtomUnsupported;
  if (moovLength_ == 0 || moovBuffer_.availableLength() != moovLength_) return kAtomUnsupported;
  if (int status = loadUUIDGlobalMetadata(payloadPath)) {
    moovLength_ = 0;
    return status;
  }
  const uint8_t* moov = moovBuffer_.bytes().data();
  // The 32-bit size form only: a 64-bit movie atom would need its size field moved.
  if (moovLength_ < 9 || GetU32(moov) != moovLength_ || GetU32(moov + 4) != MakeFourCC("moov")) return kAtomUnsupported;
  // The first track: its end is where the payload goes.
  ByteReader children(std::span<const uint8_t>(moov + 8, moovLength_ - 8));
  uint64_t trackAt = 0, trackSize = 0;
  while (children.remaining() >= 8) {
    uint64_t at = 8 + children.position();
    uint32_t size = *children.readU32BE();
    uint32_t type = *children.readU32BE();
    // A child smaller than its header, or one reaching past the movie atom, ends the walk: the
    // movie atom is not one to edit.
    if (size < 8 || !children.skip(size - 8)) return kAtomUnsupported;
    if (type == MakeFourCC("trak")) {
      trackAt = at;
      trackSize = size;
      break;
    }
  }
  if (trackSize == 0) return kAtomUnsupported;
  uint64_t newLength = moovLength_ + payload_.size();
  if (newLength > UINT32_MAX || trackSize + payload_.size() > UINT32_MAX) return kAtomUnsupported;
  try {
    modifiedMoov_.assign(moov, moov + moovLength_);
  } catch (const std::bad_alloc&) {
    moovLength_ = 0;
    return kAtomOutOfMemory;
  }
  uint64_t trackEnd = trackAt + trackSize;
  modifiedMoov_.insert(modifiedMoov_.begin() + static_cast<ptrdiff_t>(trackEnd), payload_.begin(), payload_.end());
  PutU32(modifiedMoov_.data(), static_cast<uint32_t>(newLength));
  PutU32(modifiedMoov_.data() + trackAt, static_cast<uint32_t>(trackSize + payload_.size()));
  // The grown atom must still be a movie atom (a malformed payload would break its track).
  MovieAtom check;
  if (check.Read(modifiedMoov_)) {
    modifiedMoov_.clear();
    return kAtomUnsupported;
  }
  moovLength_ = newLength;
  return 0;
}

int QuickTimeMetadataInjector::writeModifiedMoovToMedia(const std::string& moviePath) {
  if (moovOffset_ == 0 && moovLength_ == 0) return kAtomUnsupported;
  if (moovLength_ == 0 || modifiedMoov_.size() != moovLength_) return kAtomUnsupported;
  FileIO file;
  if (file.openWrite(moviePath, FileIO::kWriteExisting)) return kAtomUnsupported;
  uint64_t originalSize = 0;
  if (file.fileSize(originalSize)) return kAtomUnsupported;
  // The grown movie atom goes after the last atom: refused, the file untouched, unless that is
  // where the file ends.
  if (!TopLevelAtomsEndWithFile(moviePath, originalSize)) return kAtomUnsupported;
  auto undo = [&] {
    // Back to the file as it was: the appended atom goes again.
    if (::truncate(moviePath.c_str(), static_cast<off_t>(originalSize)) != 0) {
      // Nothing more can be done; the old movie atom is still the one in use.
    }
    return kAtomUnsupported;
  };
  if (file.write(modifiedMoov_.data(), modifiedMoov_.size(), originalSize) || file.flush()) return undo();
  // Read back what was appended before the old atom stops being the movie's.
  {
    FileIO check;
    std::vector<uint8_t> back(modifiedMoov_.size());
    uint64_t got = 0;
    if (check.openRead(moviePath) || check.read(back.data(), back.size(), originalSize, got) || got != back.size() ||
        back != modifiedMoov_)
      return undo();
  }
  const uint8_t skip[4] = {'s', 'k', 'i', 'p'};
  if (file.write(skip, sizeof skip, moovOffset_ + 4) || file.flush()) return undo();
  if (file.close()) return kAtomUnsupported;
  return 0;
}
