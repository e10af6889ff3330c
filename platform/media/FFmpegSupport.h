#pragma once
// What the media classes that sit on FFmpeg share: owning handles for its packets and frames, its
// error texts, and the asset error these classes report. Included by sources only: it brings
// FFmpeg's headers along.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"

namespace platform::media {

struct AVPacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using AVPacketPtr = std::unique_ptr<AVPacket, AVPacketFree>;

struct AVFrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using AVFramePtr = std::unique_ptr<AVFrame, AVFrameFree>;

// AVIO callbacks over a file descriptor held at `opaque` (an int*): the whole buffer written,
// EINTR retried; seeks, and the size for AVSEEK_SIZE.
int writeToFileDescriptor(void* opaque, uint8_t* data, int size);
int64_t seekInFileDescriptor(void* opaque, int64_t offset, int whence);

// A QuickTime muxer writing through the descriptor at `fd` (which must outlive it); none when the
// muxer or its buffer cannot be had.
AVFormatContext* openQuickTimeOutput(int* fd);
// Flushes and frees such a muxer (null after) and closes the descriptor (-1 after).
void closeQuickTimeOutput(AVFormatContext*& context, int& fd);

// FFmpeg's text for an error code.
std::string describeAVError(int error);

// An error in kAssetErrorDomain with `message` as its description and, when given, the error
// beneath it.
ErrorPtr makeAssetError(int64_t code, const std::string& message, ErrorPtr underlying = nullptr);

}  // namespace platform::media
