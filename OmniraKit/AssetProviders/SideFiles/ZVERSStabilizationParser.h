#pragma once
// The rolling-shutter (ERS) stabilization file: raw little-endian float32 values, one block of
// 1020 (255 cumulative quaternions of four floats, 4080 bytes) per video frame, no header. The
// renderer's input preparation asks for one frame's block by index. Read only; one thread at a
// time; copies are deep.
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"

class ZVERSStabilizationParser {
 public:
  static constexpr size_t kValuesPerFrame = 1020;

  // Null for a missing file or one shorter than one frame; a trailing partial frame is dropped.
  static std::shared_ptr<ZVERSStabilizationParser> initWithFilePath(const std::filesystem::path& path);
  static std::shared_ptr<ZVERSStabilizationParser> initWithData(platform::ByteView data);

  // Copies one frame's 1020 values, the index clamped to the frames held. False, copying
  // nothing, for a buffer of fewer than 1020 values.
  bool fillFloatArray(std::span<float> out, int frame) const;

  const std::string& stabilizationFilePath() const { return stabilizationFilePath_; }
  void setStabilizationFilePath(std::string path) { stabilizationFilePath_ = std::move(path); }
  size_t frameCount() const { return values_.size() / kValuesPerFrame; }
  std::shared_ptr<ZVERSStabilizationParser> copy() const {
    return std::make_shared<ZVERSStabilizationParser>(*this);
  }

 private:
  std::string stabilizationFilePath_;
  std::vector<float> values_;
};
