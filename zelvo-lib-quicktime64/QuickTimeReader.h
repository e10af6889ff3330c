#pragma once
// Reads a QuickTime or MP4 file: at open it finds the top-level movie atom, reads it whole and
// builds the atom tree; samples are read on demand, one range per call. Results follow the
// QuickTime utilities' rule: 0 success, the low 16 bits say what failed (AtomStatus), 0x10000 is
// added on this, the reading side. A reader belongs to one thread.

#include <cstdint>
#include <string>

#include "ZelvoMetadata/IO/FileIO.h"
#include "ZelvoMetadata/IO/GenericBuffer.h"
#include "ZelvoMetadata/IO/SyncFileReader.h"
#include "ZelvoMetadata/QuickTime/QuickTime64TimeCodeRecord.h"
#include "ZelvoMetadata/QuickTime/QuickTimeFile.h"

// The maker's name as its cameras write it into handler names and encoding tools.
inline constexpr std::string_view kZelvoString = "Zelvo";
// The names the cameras give their video tracks, by codec.
inline constexpr std::string_view kZelvoVideoCodecNameAVC = "Zelvo AVC encoder";
inline constexpr std::string_view kZelvoVideoHandlerReferenceComponentNameAVC = "Zelvo AVC";
inline constexpr std::string_view kZelvoVideoCodecNameHEVC = "Zelvo H.265 encoder";
inline constexpr std::string_view kZelvoVideoHandlerReferenceComponentNameHEVC = "Zelvo H.265";

template <class FileReader>
class QuickTimeReader : public QuickTimeFile {
 public:
  QuickTimeReader() = default;
  ~QuickTimeReader() override { fileReader_.Close(); }

  uint32_t Open(const std::string& path);
  // Keeps the movie atom's bytes in `buffer`.
  uint32_t Open(const std::string& path, GenericBuffer& buffer);
  // Reads through `file`, which stays the caller's.
  uint32_t Open(FileIO* file);
  uint32_t Close() { return fileReader_.Close(); }

  // Finds the movie atom (any failure: 1), reads it into `buffer` and builds the tree.
  uint32_t Parse(GenericBuffer& buffer);
  // Walks the top-level atoms from offset 0 to the 'moov' (QuickTimeFile::FindMoovAtom).
  uint32_t FindMoovAtom(uint64_t* offset, uint64_t* size);
  uint32_t ReadAtomSizeAndType(uint64_t offset, uint64_t* size, uint32_t* type, uint64_t* next);

  uint64_t MoovAtomOffset() const { return moovOffset_; }
  uint64_t MoovAtomSize() const { return moovSize_; }
  FileReader& GetFileReader() { return fileReader_; }

  // The time code of the first video track's time-code track, from its one sample (the frame
  // number, big-endian in the file when `bigEndian`).
  uint32_t GetVideoTimeCode(QuickTime64TimeCodeRecord* record, bool bigEndian);

  uint32_t ReadVideoSampleAtSampleIndex(uint64_t sampleIndex, GenericBuffer& buffer, uint32_t videoIndex);
  uint32_t ReadAudioSampleAtSampleIndex(uint32_t soundIndex, uint64_t sampleIndex, GenericBuffer& buffer);
  uint32_t ReadZelvoMetadataSampleAtSampleIndex(uint32_t telemetryIndex, uint64_t sampleIndex, GenericBuffer& buffer);
  uint32_t ReadVideoSampleAtSampleIndexAsync(uint64_t sampleIndex, GenericBuffer& buffer, uint32_t videoIndex);
  uint32_t ReadAudioSampleAtSampleIndexAsync(uint32_t soundIndex, uint64_t sampleIndex, GenericBuffer& buffer);
  uint32_t ReadZelvoMetadataSampleAtSampleIndexAsync(uint32_t telemetryIndex, uint64_t sampleIndex, GenericBuffer& buffer);

  // The video track's handler name without its Pascal length byte.
  uint32_t GetVideoHandlerReferenceComponentName(std::string* name, uint32_t videoIndex);
  // The sound track's data format, and whether its samples are big-endian.
  uint32_t GetAudioFormat(uint32_t soundIndex, uint32_t* format, bool* bigEndian);

  // Whether the file was recorded by the maker's cameras: the video handler name, a firmware atom
  // or the encoding tool of the item list says so.
  uint32_t IsSupportedZelvoSourceFile(bool* supported);
  // File offsets of the highlight tag atom's count and first slot.
  uint32_t GetOffsetToTagoraTags(uint64_t* countOffset, uint64_t* tagsOffset);

 private:
  uint32_t ReadRange(uint64_t offset, uint32_t size, GenericBuffer& buffer);

  FileReader fileReader_;
  uint64_t moovOffset_ = 0;
  uint64_t moovSize_ = 0;
};

extern template class QuickTimeReader<SyncFileReader>;
