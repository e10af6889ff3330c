#pragma once
// The movie writer of trimming and merging: the movie atom comes before the media data, so every
// sample's place is registered first, then the movie atom is finalised and written with the rest
// of the file's prefix (ftyp, moov, free, mdat header) into the room planned for it, and the
// sample bytes follow in the registered order. The bytes go through a StdOutFileWriter, to the
// caller's file or to standard output. Results as QuickTimeFilePropertyWriter's. One thread at a
// time.

#include <cstdint>
#include <vector>

#include "ZelvoMetadata/IO/FileIO.h"
#include "zelvo-lib-quicktime64/QuickTimeFilePropertyWriter.h"
#include "zelvo-lib-quicktime64/StdOutFileWriter.h"

template <class Writer>
class CGIBinWriter : public QuickTimeFilePropertyWriter<Writer> {
 public:
  // Bytes of the prefix besides the movie atom at its smallest: ftyp, an 8-byte free atom and the
  // 8-byte mdat header.
  static constexpr uint64_t kPrefixOverhead = 48;

  // Writes to `file` (it stays the caller's), or to standard output without one.
  explicit CGIBinWriter(FileIO* file = nullptr) { this->writer_.SetExplicitFilePointer(file); }

  // Samples at places registered ahead: only the bytes are written.
  uint32_t WriteVideoSample(const QuickTimeMediaSampleBuffer& buffer, uint32_t duration) override;
  uint32_t WriteCompressedAudioFrames(const QuickTimeMediaSampleBuffer& buffer, uint32_t soundIndex, uint32_t duration) override;
  uint32_t WriteVideoTimeCode(const QuickTime64TimeCodeRecord* record) override;
  uint32_t WriteZelvoMetadataTelemetrySample(const QuickTimeMediaSampleBuffer& buffer, uint32_t duration) override;

  // One sample of video track `videoIndex` at `offset`.
  uint32_t SetVideoSampleRetrievalInformation(uint64_t offset, uint32_t size, uint32_t duration, uint32_t videoIndex);
  // One chunk of sound track `soundIndex`: one sample, or one per size.
  uint32_t SetCompressedAudioChunkRetrievalInformation(uint32_t soundIndex, uint64_t offset, uint32_t size, uint32_t duration);
  uint32_t SetCompressedAudioChunkRetrievalInformation(uint32_t soundIndex, uint64_t offset, uint32_t duration,
                                                       const std::vector<uint32_t>& sizes);
  // The 4-byte time-code sample at `offset`, with the record's reel name and drop-frame flag.
  uint32_t SetVideoTimeCode(uint64_t offset, const QuickTime64TimeCodeRecord* record);
  uint32_t SetZelvoMetadataTelemetrySampleRetrievalInformation(uint64_t offset, uint32_t size, uint32_t duration);

  // Edits and durations of every track (offsets and duration in seconds; 0 keeps everything). Once.
  uint32_t FinalizeMoovAtom(double videoOffset, double audioOffset, double telemetryOffset, double duration);
  // The smallest prefix of the finalised movie: the movie atom and kPrefixOverhead.
  uint32_t GetTotalAtomStructureSize(uint64_t* size) const;
  // Writes the prefix of exactly `prefixSize` bytes for `payloadSize` bytes of samples: ftyp with
  // `brand` ('qt  ' for 0), the movie atom, a free atom filling the room left, and the mdat header
  // (the 64-bit form when the size does not fit 32 bits). A prefix too small for the movie atom
  // is refused (kWriteSide | kAtomWrongState) and nothing is written.
  uint32_t WriteFtypToMdatPrefix(uint64_t payloadSize, uint64_t prefixSize, uint32_t brand);
  uint32_t Close();
};

extern template class CGIBinWriter<StdOutFileWriter>;
