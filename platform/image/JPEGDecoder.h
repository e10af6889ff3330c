#pragma once
// JPEG stills through libjpeg-turbo: the whole image decoded to RGBA, or only the pixel size read
// from the header. Bytes come from outside (a camera, a file): anything that is no JPEG, is cut
// short or claims an absurd size gives an error or none, never a crash. Stateless: any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"
#include "platform/image/BitmapImage.h"

namespace platform::image {

inline constexpr std::string_view kJPEGDecoderErrorDomain = "JPEGDecoder";
inline constexpr int64_t kJPEGDecoderErrorNotAJPEG = 1;
inline constexpr int64_t kJPEGDecoderErrorCorrupt = 2;
inline constexpr int64_t kJPEGDecoderErrorTooLarge = 3;
inline constexpr int64_t kJPEGDecoderErrorUnsupported = 4;

struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

class JPEGDecoder {
 public:
  // The image as 4 samples per pixel (RGBA, alpha 255); grey and YCbCr files are converted. A
  // file whose data stops early keeps the rows decoded so far and the rest grey, as viewers do;
  // a broken header fails. `error`, when given, says why there is no image.
  static std::shared_ptr<BitmapImage> decode(ByteView jpeg, ErrorPtr* error = nullptr);
  // The width and height of the header's frame, without decoding; none for no JPEG.
  static std::optional<PixelSize> readSize(ByteView jpeg);
};

}  // namespace platform::image
