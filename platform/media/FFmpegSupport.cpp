#include "platform/media/FFmpegSupport.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/media/URLAsset.h"

namespace platform::media {

int writeToFileDescriptor(void* opaque, uint8_t* data, int size) {
  const int fd = *static_cast<int*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t wrote = ::write(fd, data + done, static_cast<size_t>(size - done));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    done += static_cast<int>(wrote);
  }
  return size;
}

int64_t seekInFileDescriptor(void* opaque, int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence == AVSEEK_SIZE) {
    struct stat facts {};
    return ::fstat(fd, &facts) == 0 ? static_cast<int64_t>(facts.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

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
