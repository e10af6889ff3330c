#pragma once
// The nadir side file: per frame, the offsets the renderer's nadir step finds along the bottom of
// the image, each frame after the first smoothed over time. One object is either a writer (made
// with a starting offset, fed one frame per rendered frame, written at the end) or a reader
// (opened from a file, answering per-frame lookups); adding to a reader or looking up on a
// writer does nothing. Little-endian file: a 25-byte header (format byte 1, sample count,
// search range, source height, starting offset value and timescale), then float32 offsets.
// One thread at a time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/media/Time.h"

class ZVNadirSerializer {
 public:
  static constexpr uint32_t kWriterSampleCount = 40;
  static constexpr uint32_t kWriterSearchRange = 80;
  static constexpr size_t kHeaderSize = 25;

  // A writer ("Offest" is the name the callers know).
  explicit ZVNadirSerializer(platform::media::Time startingOffset);
  static std::shared_ptr<ZVNadirSerializer> initWithStartingOffest(platform::media::Time startingOffset) {
    return std::make_shared<ZVNadirSerializer>(startingOffset);
  }
  // A reader, or null for a missing or unreadable file, a sample count of 0, or less than one
  // whole frame of data. A trailing partial frame is dropped.
  static std::shared_ptr<ZVNadirSerializer> initWithFilePath(const std::filesystem::path& path);
  // The same over the file's bytes.
  static std::shared_ptr<ZVNadirSerializer> initWithData(platform::ByteView data);

  // Appends one frame of sampleCount values, smoothed against the last stored frame.
  void addNadirOffsetsArray(std::span<const uint32_t> offsets);
  // False, writing nothing, without a source height; false when the file cannot be written
  // (the store is kept, so a later write can be tried).
  bool writeNadirOffsetsDataToPath(const std::filesystem::path& path) const;
  // The file's bytes, as writeNadirOffsetsDataToPath stores them.
  platform::Bytes data() const;
  // Copies one frame, the index clamped to the stored frames. False, copying nothing, on a
  // writer, an empty store, or a buffer shorter than sampleCount.
  bool fillFloatArray(std::span<float> out, int frame) const;

  bool readMode() const { return readMode_; }
  void setReadMode(bool readMode) { readMode_ = readMode; }
  platform::media::Time startingOffset() const { return startingOffset_; }
  void setStartingOffset(platform::media::Time offset) { startingOffset_ = offset; }
  uint32_t sampleCount() const { return sampleCount_; }
  void setSampleCount(uint32_t count) { sampleCount_ = count; }
  uint32_t searchRange() const { return searchRange_; }
  void setSearchRange(uint32_t range) { searchRange_ = range; }
  uint32_t sourceHeight() const { return sourceHeight_; }
  void setSourceHeight(uint32_t height) { sourceHeight_ = height; }
  size_t frameCount() const { return sampleCount_ == 0 ? 0 : offsets_.size() / sampleCount_; }

 private:
  ZVNadirSerializer() = default;

  bool readMode_ = false;
  platform::media::Time startingOffset_;
  uint32_t sampleCount_ = kWriterSampleCount;
  uint32_t searchRange_ = kWriterSearchRange;
  uint32_t sourceHeight_ = 0;
  std::vector<float> offsets_;
};
