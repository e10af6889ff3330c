#pragma once
// A video decompression session, in the manner of VTDecompressionSession, over libavcodec: made
// for one H.264 format description (samples with big-endian NAL length fields), it decodes one
// sample at a time, synchronously, and hands each decoded picture to the caller's output handler
// as a pixel buffer in the destination format ('2vuy'), taken from a pool it keeps, before
// decodeFrame returns. It decodes in low-delay mode with slice threads only, so a stream without
// reordering gives each sample's picture from the same call: one frame in, one frame out. A
// stream with B-frames gives each picture, with its own sample's times, as soon as the decoder
// may show it, and finishDelayedFrames gives the ones still held at its end. Packets, frames and
// the scaler are kept and reused from sample to sample.
// One thread at a time; the images it hands out may go to any thread.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/Time.h"
#include "platform/media/VideoFormatDescription.h"

namespace platform::media {

class DecompressionSession {
 public:
  // Per decoded picture: its status (0 or an error below), info flags, the image (none on error
  // or when the sample gave no picture), and the sample's presentation time and duration.
  using OutputHandler = std::function<void(int32_t status, uint32_t infoFlags, const PixelBufferPtr& imageBuffer,
                                           Time presentationTimeStamp, Time presentationDuration)>;

  enum DecodeInfoFlags : uint32_t {
    kDecodeInfoAsynchronous = 1u << 0,
    // The sample produced no picture (it completed none, or it was not decodable).
    kDecodeInfoFrameDropped = 1u << 1,
  };

  // The libswscale flags (SWS_* values) whose conversion into the destination format the
  // session's pictures match byte for byte, for a reference decode: the session converts with its
  // own pass where that gives the same bytes, with libswscale and these flags elsewhere.
  static int scalerFlags();
  // libavcodec's threads: slice threads only, as many as the machine offers.
  static int threadType();

  // None, with a status below, when the description is not H.264 with parameter sets, the
  // destination is not '2vuy', or the decoder cannot be opened.
  static std::shared_ptr<DecompressionSession> create(VideoFormatDescriptionPtr formatDescription,
                                                      const PixelBufferAttributes& destinationImageAttributes,
                                                      int32_t* status = nullptr);
  ~DecompressionSession();
  DecompressionSession(const DecompressionSession&) = delete;
  DecompressionSession& operator=(const DecompressionSession&) = delete;

  const VideoFormatDescriptionPtr& formatDescription() const;

  // A session decodes one sequence: it accepts an H.264 description with the same sequence
  // parameter set and length-field size (picture parameter sets may change); a new sequence
  // needs a new session.
  bool canAcceptFormatDescription(const VideoFormatDescription& formatDescription) const;

  // Decodes `sample` and calls `handler` once for each picture it completes, or once with
  // kDecodeInfoFrameDropped when it completed none; a sample the decoder rejects is reported to
  // the handler with kDecompressionBadDataErr. Returns 0, kDecompressionParameterErr for a sample
  // without data, or kDecompressionInvalidSessionErr once the session has been invalidated.
  int32_t decodeFrame(const SampleBuffer& sample, uint32_t decodeFlags, const OutputHandler& handler);

  // The end of a stream, or a flush: calls `handler` for every picture the decoder still holds
  // back for reordering, in display order, then forgets the stream so the next sample starts
  // afresh (it needs an IDR). Returns 0, or kDecompressionInvalidSessionErr.
  int32_t finishDelayedFrames(const OutputHandler& handler);

  // Ends the session: the decoder goes and every later decode answers
  // kDecompressionInvalidSessionErr.
  void invalidate();
  bool isValid() const;

 private:
  struct Codec;
  DecompressionSession(VideoFormatDescriptionPtr formatDescription, const PixelBufferAttributes& destination,
                       std::unique_ptr<Codec> codec);
  // Converts and hands over every picture the decoder has ready; false when there was none. A
  // picture whose sample is unknown gets the fallback times.
  bool deliverPictures(Time fallbackPTS, Time fallbackDuration, const OutputHandler& handler);

  VideoFormatDescriptionPtr formatDescription_;
  PixelBufferAttributes destination_;
  std::unique_ptr<Codec> codec_;
};

inline constexpr int32_t kDecompressionParameterErr = -12902;
inline constexpr int32_t kDecompressionInvalidSessionErr = -12903;
inline constexpr int32_t kDecompressionAllocationFailedErr = -12904;
inline constexpr int32_t kDecompressionPixelTransferNotSupportedErr = -12905;
inline constexpr int32_t kDecompressionCouldNotFindDecoderErr = -12906;
inline constexpr int32_t kDecompressionBadDataErr = -12909;
inline constexpr int32_t kDecompressionDecoderMalfunctionErr = -12911;

}  // namespace platform::media
