#include "platform/media/FFmpegSupport.h"

extern "C" {
#include <libavutil/error.h>
}

#include "platform/media/URLAsset.h"

namespace platform::media {

std::string describeAVError(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

ErrorPtr makeAssetError(int64_t code, const std::string& message, ErrorPtr underlying) {
  Dictionary info;
  info.set(Value(kLocalizedDescriptionKey), Value(message));
  if (underlying) info.set(Value(std::string(kUnderlyingErrorKey)), Value::object(std::const_pointer_cast<Error>(underlying)));
  return Error::make(std::string(kAssetErrorDomain), code, Value(std::move(info)));
}

}  // namespace platform::media
