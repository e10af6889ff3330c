/*
 * Collects warp paths as single bytes and converts them to and from a file with a 12-byte header.
 * The bytes lie end to end in paths_ with no frame markers, so a frame is simply the 1024 bytes at
 * its index times 1024. Adding works on a writer and lookups on a reader, both decided by
 * readMode_; the two lookups share frameData for the clamping.
 */
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"

#include <algorithm>

#include "OmniraKit/AssetProviders/SideFiles/SideFileReading.h"
#include "platform/foundation/ByteReader.h"
#include "platform/foundation/ByteWriter.h"
#include "platform/foundation/FileManager.h"

ZVWarpSerializer::ZVWarpSerializer(platform::media::Time startingOffset) : startingOffset_(startingOffset) {}

std::shared_ptr<ZVWarpSerializer> ZVWarpSerializer::initWithFilePath(const std::filesystem::path& path) {
  return readSideFile<ZVWarpSerializer>(path);
}

std::shared_ptr<ZVWarpSerializer> ZVWarpSerializer::initWithData(platform::ByteView data) {
  platform::ByteReader reader(data);
  const auto value = reader.readI64LE();
  const auto timescale = reader.readI32LE();
  if (!value || !timescale) return nullptr;
  // After the header, 2500 bytes hold two paths of 1024, and the last 452 are left out.
  const size_t frames = wholeFrames(reader.remaining(), kPathLength);
  if (frames == 0) return nullptr;
  std::shared_ptr<ZVWarpSerializer> warp(new ZVWarpSerializer());
  warp->readMode_ = true;
  warp->startingOffset_ = platform::media::Time::make(*value, *timescale);
  const auto paths = reader.readBytes(frames * kPathLength);
  warp->paths_.assign(paths->begin(), paths->end());
  return warp;
}

void ZVWarpSerializer::addShortestPathArray(std::span<const int32_t> path) {
  if (readMode_ || path.size() < kPathLength) return;
  // Values outside a byte wrap: 300 is stored as 44 and -1 as 255.
  for (size_t i = 0; i < kPathLength; ++i) paths_.push_back(static_cast<uint8_t>(path[i] & 0xFF));
}

void ZVWarpSerializer::addShortestPath(std::span<const int64_t> values) {
  if (readMode_) return;
  // No length is enforced, so a frame may arrive in pieces, such as 1000 values and then 24.
  // Frames added later line up only if the total is a multiple of 1024 by then.
  for (int64_t value : values) paths_.push_back(static_cast<uint8_t>(value & 0xFF));
}

platform::Bytes ZVWarpSerializer::data() const {
  platform::ByteWriter writer;
  writer.reserve(kHeaderSize + paths_.size());
  writer.writeU64LE(static_cast<uint64_t>(startingOffset_.value()))
      .writeU32LE(static_cast<uint32_t>(startingOffset_.timescale()))
      .writeBytes(paths_);
  return writer.take();
}

bool ZVWarpSerializer::writeShortestPathDataToPath(const std::filesystem::path& path) const {
  return platform::FileManager::writeFileAtomically(path, data()) == nullptr;
}

// The pointer goes into paths_ itself and holds only until the store changes or the object goes
// away; both callers copy from it at once.
const uint8_t* ZVWarpSerializer::frameData(int frame) const {
  if (!readMode_) return nullptr;
  const auto index = clampedFrame(frame, frameCount());
  return index ? paths_.data() + *index * kPathLength : nullptr;
}

bool ZVWarpSerializer::fillIntArray(std::span<int32_t> out, int frame) const {
  const uint8_t* first = out.size() < kPathLength ? nullptr : frameData(frame);
  if (!first) return false;
  std::copy(first, first + kPathLength, out.begin());
  return true;
}

bool ZVWarpSerializer::fillMutableArray(std::vector<uint8_t>& out, int frame) const {
  const uint8_t* first = frameData(frame);
  if (!first) return false;
  // Existing contents of out stay in front, so repeated calls gather several frames in one vector.
  out.insert(out.end(), first, first + kPathLength);
  return true;
}
