/*
 * Keeps rows of nadir offsets in memory and converts them to and from a little-endian file. A
 * writer blends each new row with the row before it as it is added, so the store and the file hold
 * smoothed values and frames must be added in order. A reader is filled in one go from the file's
 * bytes and then copies rows out on request. Both keep the rows end to end in offsets_, and
 * sampleCount_ decides where one row stops and the next begins.
 */
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"

#include <bit>

#include "OmniraKit/AssetProviders/SideFiles/SideFileReading.h"
#include "platform/foundation/ByteReader.h"
#include "platform/foundation/ByteWriter.h"
#include "platform/foundation/FileManager.h"

namespace {
constexpr uint8_t kFormat = 1;
constexpr float kKeep = 0.85f;
constexpr float kTake = 1.0f - 0.85f;  // 0.14999998 in single precision
}  // namespace

ZVNadirSerializer::ZVNadirSerializer(platform::media::Time startingOffset) : startingOffset_(startingOffset) {}

std::shared_ptr<ZVNadirSerializer> ZVNadirSerializer::initWithFilePath(const std::filesystem::path& path) {
  return readSideFile<ZVNadirSerializer>(path);
}

std::shared_ptr<ZVNadirSerializer> ZVNadirSerializer::initWithData(platform::ByteView data) {
  platform::ByteReader reader(data);
  const auto format = reader.readU8();  // not checked: every writer stores 1
  const auto sampleCount = reader.readU32LE();
  const auto searchRange = reader.readU32LE();
  const auto sourceHeight = reader.readU32LE();
  const auto value = reader.readI64LE();
  const auto timescale = reader.readI32LE();
  if (!format || !timescale || *sampleCount == 0) return nullptr;
  // The row size is computed in 64 bits, since a count such as 0x40000000 times 4 would wrap to 0
  // in 32.
  const size_t frames = wholeFrames(reader.remaining(), uint64_t{*sampleCount} * 4);
  if (frames == 0) return nullptr;

  std::shared_ptr<ZVNadirSerializer> nadir(new ZVNadirSerializer());
  nadir->readMode_ = true;
  nadir->sampleCount_ = *sampleCount;
  nadir->searchRange_ = *searchRange;
  nadir->sourceHeight_ = *sourceHeight;
  nadir->startingOffset_ = platform::media::Time::make(*value, *timescale);
  nadir->offsets_.resize(frames * *sampleCount);
  for (float& offset : nadir->offsets_) offset = std::bit_cast<float>(*reader.readU32LE());
  return nadir;
}

void ZVNadirSerializer::addNadirOffsetsArray(std::span<const uint32_t> offsets) {
  if (readMode_ || sampleCount_ == 0 || offsets.size() < sampleCount_) return;
  const size_t frames = frameCount();
  offsets_.resize(frames * sampleCount_);  // a partial frame left by a hand-set count goes
  // The start of the last stored row, kept as an index because push_back may move the storage.
  // With 40 samples and 3 stored frames it is 80.
  const size_t previous = frames == 0 ? 0 : (frames - 1) * sampleCount_;
  for (uint32_t i = 0; i < sampleCount_; ++i) {
    const float v = static_cast<float>(offsets[i]);
    // A stored 100 and a new 200 give about 30 + 85 = 115. The first frame has nothing to blend
    // with and goes in as it is.
    offsets_.push_back(frames == 0 ? v : v * kTake + offsets_[previous + i] * kKeep);
  }
}

platform::Bytes ZVNadirSerializer::data() const {
  platform::ByteWriter writer;
  writer.reserve(kHeaderSize + offsets_.size() * 4);
  // Order and widths must match the reads in initWithData: 1 + 4 + 4 + 4 + 8 + 4 = 25 bytes. The
  // signed time fields are cast to unsigned here and come back unchanged through the signed reads.
  writer.writeU8(kFormat)
      .writeU32LE(sampleCount_)
      .writeU32LE(searchRange_)
      .writeU32LE(sourceHeight_)
      .writeU64LE(static_cast<uint64_t>(startingOffset_.value()))
      .writeU32LE(static_cast<uint32_t>(startingOffset_.timescale()));
  for (float offset : offsets_) writer.writeU32LE(std::bit_cast<uint32_t>(offset));
  return writer.take();
}

bool ZVNadirSerializer::writeNadirOffsetsDataToPath(const std::filesystem::path& path) const {
  if (sourceHeight_ == 0) return false;
  return platform::FileManager::writeFileAtomically(path, data()) == nullptr;
}

bool ZVNadirSerializer::fillFloatArray(std::span<float> out, int frame) const {
  if (!readMode_ || out.size() < sampleCount_) return false;
  const auto index = clampedFrame(frame, frameCount());
  if (!index) return false;
  const auto first = offsets_.begin() + static_cast<std::ptrdiff_t>(*index * sampleCount_);
  std::copy(first, first + sampleCount_, out.begin());
  return true;
}
