#pragma once
// Appends pixel buffers to a video input, in the manner of AVAssetWriterInputPixelBufferAdaptor,
// and keeps a pool of buffers of the source attributes (32-bit BGRA) for the producer to draw
// into. The pool exists from the start of writing on. Thread-safe; append from one thread at a
// time.

#include <memory>

#include "platform/media/AssetWriterInput.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/PixelBufferPool.h"
#include "platform/media/Time.h"

namespace platform::media {

class AssetWriterInputPixelBufferAdaptor {
 public:
  // None for an input that is not video, or source attributes that are not BGRA of a valid size.
  static std::shared_ptr<AssetWriterInputPixelBufferAdaptor> create(std::shared_ptr<AssetWriterInput> input,
                                                                    const PixelBufferAttributes& sourcePixelBufferAttributes);

  const std::shared_ptr<AssetWriterInput>& assetWriterInput() const { return input_; }
  const PixelBufferAttributes& sourcePixelBufferAttributes() const { return attributes_; }
  // None before writing starts.
  std::shared_ptr<PixelBufferPool> pixelBufferPool() const { return input_->pixelBufferPool(); }
  // False when the input is not ready, the buffer is not of the source attributes or encoding
  // failed (the writer's error then says why).
  bool appendPixelBuffer(const PixelBufferPtr& pixelBuffer, Time presentationTime);

 private:
  AssetWriterInputPixelBufferAdaptor(std::shared_ptr<AssetWriterInput> input, const PixelBufferAttributes& attributes)
      : input_(std::move(input)), attributes_(attributes) {}

  std::shared_ptr<AssetWriterInput> input_;
  PixelBufferAttributes attributes_;
};

}  // namespace platform::media
