#pragma once
// The warp side file: per frame, the 1024-entry shortest path the renderer's warp step finds
// through its seam cost map, one byte per entry. Writer or reader as ZVNadirSerializer is.
// Little-endian file: the starting offset's value (int64) and timescale (int32), then the paths.
// One thread at a time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/media/Time.h"

class ZVWarpSerializer {
 public:
  static constexpr size_t kPathLength = 1024;
  static constexpr size_t kHeaderSize = 12;

  explicit ZVWarpSerializer(platform::media::Time startingOffset);
  static std::shared_ptr<ZVWarpSerializer> initWithStartingOffest(platform::media::Time startingOffset) {
    return std::make_shared<ZVWarpSerializer>(startingOffset);
  }
  // A reader, or null for a missing file or less than one whole path of data. A trailing
  // partial path is dropped.
  static std::shared_ptr<ZVWarpSerializer> initWithFilePath(const std::filesystem::path& path);
  static std::shared_ptr<ZVWarpSerializer> initWithData(platform::ByteView data);

  // One frame: the low 8 bits of each of 1024 values. Nothing on a reader or a shorter array.
  void addShortestPathArray(std::span<const int32_t> path);
  // The low 8 bits of every value, however many there are.
  void addShortestPath(std::span<const int64_t> values);
  bool writeShortestPathDataToPath(const std::filesystem::path& path) const;
  platform::Bytes data() const;
  // One frame, the index clamped; each byte widened to 0 … 255. False, copying nothing, on a
  // writer, an empty store or a buffer of fewer than 1024 entries.
  bool fillIntArray(std::span<int32_t> out, int frame) const;
  // Appends the 1024 entries of one frame.
  bool fillMutableArray(std::vector<uint8_t>& out, int frame) const;

  bool readMode() const { return readMode_; }
  void setReadMode(bool readMode) { readMode_ = readMode; }
  platform::media::Time startingOffset() const { return startingOffset_; }
  void setStartingOffset(platform::media::Time offset) { startingOffset_ = offset; }
  size_t frameCount() const { return paths_.size() / kPathLength; }

 private:
  ZVWarpSerializer() = default;
  // The first byte of the clamped frame, or null.
  const uint8_t* frameData(int frame) const;

  bool readMode_ = false;
  platform::media::Time startingOffset_;
  std::vector<uint8_t> paths_;
};
