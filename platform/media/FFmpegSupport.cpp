/*
 * Lets libavformat write a QuickTime movie to an open file descriptor, and wraps failures as asset
 * errors. openQuickTimeOutput ties the write and seek callbacks to a 64 KiB buffer, and
 * closeQuickTimeOutput flushes that buffer and closes the descriptor. The callbacks read the
 * descriptor through the pointer given at opening, so that int must stay in place until then.
 */
#include "platform/media/FFmpegSupport.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/mem.h>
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
  // write() may take only part of the data, so the loop continues from where it stopped.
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
  // libavformat asks for the file size this way; the position must not move.
  if (whence == AVSEEK_SIZE) {
    struct stat facts {};
    return ::fstat(fd, &facts) == 0 ? static_cast<int64_t>(facts.st_size) : AVERROR(errno);
  }
  // AVSEEK_FORCE is a libavformat flag that lseek does not know, so it is masked off.
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

AVFormatContext* openQuickTimeOutput(int* fd) {
  const AVOutputFormat* mov = av_guess_format("mov", nullptr, nullptr);
  AVFormatContext* context = nullptr;
  if (!mov || avformat_alloc_output_context2(&context, mov, nullptr, nullptr) < 0) return nullptr;
  constexpr int kBufferSize = 1 << 16;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
  context->pb = buffer ? avio_alloc_context(buffer, kBufferSize, 1, fd, nullptr, writeToFileDescriptor, seekInFileDescriptor)
                       : nullptr;
  if (!context->pb) {
    // Without an AVIOContext nobody else owns the buffer; av_free accepts null. The descriptor
    // stays open for the caller.
    av_free(buffer);
    avformat_free_context(context);
    return nullptr;
  }
  return context;
}

void closeQuickTimeOutput(AVFormatContext*& context, int& fd) {
  if (context) {
    if (context->pb) {
      // Buffered bytes must go out while the descriptor is open. The buffer is freed through pb
      // because libavformat may have replaced the one first given, and avformat_free_context does
      // not free a caller's pb.
      avio_flush(context->pb);
      av_freep(&context->pb->buffer);
      avio_context_free(&context->pb);
    }
    avformat_free_context(context);
    context = nullptr;
  }
  if (fd >= 0) ::close(fd);
  fd = -1;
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
