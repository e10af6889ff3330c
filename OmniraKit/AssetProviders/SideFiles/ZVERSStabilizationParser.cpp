/*
 * Decodes little-endian floats into one flat array of fixed-size frames and copies out one frame
 * on request.
 */
#include "OmniraKit/AssetProviders/SideFiles/ZVERSStabilizationParser.h"

#include <algorithm>
#include <bit>

#include "OmniraKit/AssetProviders/SideFiles/SideFileReading.h"
#include "platform/foundation/ByteReader.h"

std::shared_ptr<ZVERSStabilizationParser> ZVERSStabilizationParser::initWithFilePath(
    const std::filesystem::path& path) {
  auto parser = readSideFile<ZVERSStabilizationParser>(path);
  if (parser) parser->stabilizationFilePath_ = path.string();
  return parser;
}

// A trailing partial frame is dropped, and data shorter than one frame gives null.
std::shared_ptr<ZVERSStabilizationParser> ZVERSStabilizationParser::initWithData(platform::ByteView data) {
  const size_t frames = wholeFrames(data.size(), kValuesPerFrame * 4);
  if (frames == 0) return nullptr;
  auto parser = std::make_shared<ZVERSStabilizationParser>();
  platform::ByteReader reader(data);
  parser->values_.resize(frames * kValuesPerFrame);
  // The dereference relies on the array holding no more values than the data has four-byte groups.
  for (float& value : parser->values_) value = std::bit_cast<float>(*reader.readU32LE());
  return parser;
}

bool ZVERSStabilizationParser::fillFloatArray(std::span<float> out, int frame) const {
  if (out.size() < kValuesPerFrame) return false;
  // Indexes outside the range yield the first or last frame rather than a failure.
  const auto index = clampedFrame(frame, frameCount());
  if (!index) return false;
  const auto first = values_.begin() + static_cast<std::ptrdiff_t>(*index * kValuesPerFrame);
  std::copy(first, first + kValuesPerFrame, out.begin());
  return true;
}
