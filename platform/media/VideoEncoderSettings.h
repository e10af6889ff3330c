#pragma once
// How an asset writer's video input encodes, in the manner of the output-settings dictionary of
// AVAssetWriterInput: codec, encoded size, scaling, the compression properties and the colour
// tags. A plain value type.

#include <cstdint>
#include <string_view>

#include "platform/media/FourCharCode.h"

namespace platform::media {

// Codecs: H.264 (libx264), HEVC (libx265, stored as 'hvc1') and the ProRes family (FFmpeg's
// encoder).
inline constexpr FourCharCode kVideoCodecTypeHEVC = fourCharCode("hvc1");
inline constexpr FourCharCode kVideoCodecTypeAppleProRes422 = fourCharCode("apcn");
inline constexpr FourCharCode kVideoCodecTypeAppleProRes4444 = fourCharCode("ap4h");
inline constexpr FourCharCode kVideoCodecTypeAppleProRes422Proxy = fourCharCode("apco");
inline constexpr FourCharCode kVideoCodecTypeAppleProRes422LT = fourCharCode("apcs");
inline constexpr FourCharCode kVideoCodecTypeAppleProRes422HQ = fourCharCode("apch");

inline constexpr std::string_view kVideoProfileLevelH264HighAutoLevel = "H264_High_AutoLevel";
inline constexpr std::string_view kVideoScalingModeResizeAspectFill = "AVVideoScalingModeResizeAspectFill";

inline constexpr std::string_view kVideoColorPrimaries_ITU_R_709_2 = "ITU_R_709_2";
inline constexpr std::string_view kVideoColorPrimaries_P3_D65 = "P3_D65";
inline constexpr std::string_view kVideoTransferFunction_ITU_R_709_2 = "ITU_R_709_2";
inline constexpr std::string_view kVideoYCbCrMatrix_ITU_R_709_2 = "ITU_R_709_2";
inline constexpr std::string_view kVideoYCbCrMatrix_ITU_R_601_4 = "ITU_R_601_4";

struct VideoEncoderSettings {
  FourCharCode codec = kVideoCodecTypeH264;
  // The encoded picture; both are rounded down to even numbers when the encoder opens.
  double width = 0;
  double height = 0;
  std::string_view scalingMode = kVideoScalingModeResizeAspectFill;
  // Compression properties (H.264 and HEVC; ProRes takes none).
  bool hasCompressionProperties = false;
  uint64_t averageBitRate = 0;
  bool allowFrameReordering = true;
  std::string_view profileLevel;  // empty: the encoder's own
  // Colour properties.
  std::string_view colorPrimaries = kVideoColorPrimaries_ITU_R_709_2;
  std::string_view transferFunction = kVideoTransferFunction_ITU_R_709_2;
  std::string_view yCbCrMatrix = kVideoYCbCrMatrix_ITU_R_709_2;
};

}  // namespace platform::media
