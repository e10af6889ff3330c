#pragma once
// What the side-file readers share: opening a file into a reader, whole frames in a data part,
// and the clamp of a requested frame index to the frames held.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/foundation/FileManager.h"

// The reader Reader::initWithData makes of the file's bytes; null for a missing or unreadable file.
template <class Reader>
std::shared_ptr<Reader> readSideFile(const std::filesystem::path& path) {
  const auto bytes = platform::FileManager::readFile(path);
  return bytes ? Reader::initWithData(*bytes) : nullptr;
}

// Whole frames of frameBytes in dataBytes (0 for a frame size of 0).
inline size_t wholeFrames(uint64_t dataBytes, uint64_t frameBytes) {
  return frameBytes == 0 ? 0 : static_cast<size_t>(dataBytes / frameBytes);
}

// The index clamped to 0 … frames − 1; none when no frame is held.
inline std::optional<size_t> clampedFrame(int64_t requested, size_t frames) {
  if (frames == 0) return std::nullopt;
  if (requested < 0) return size_t{0};
  return static_cast<uint64_t>(requested) >= frames ? frames - 1 : static_cast<size_t>(requested);
}
