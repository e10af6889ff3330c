/*
 * Admits only video inputs and BGRA attributes of a bounded size. Creation hands the accepted
 * attributes to the input before the adaptor exists, and each append forwards its picture to that
 * same input.
 */
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"

namespace platform::media {

std::shared_ptr<AssetWriterInputPixelBufferAdaptor> AssetWriterInputPixelBufferAdaptor::create(
    std::shared_ptr<AssetWriterInput> input, const PixelBufferAttributes& sourcePixelBufferAttributes) {
  if (!input || input->mediaType() != MediaType::Video) return nullptr;
  const PixelBufferAttributes& a = sourcePixelBufferAttributes;
  // Each side must lie in 1 to 16384: 16384 by 1 passes, 16385 by 1 gives none and leaves the
  // input's attributes unset.
  if (a.pixelFormatType != kPixelFormatType32BGRA || a.width <= 0 || a.height <= 0 || a.width > 16384 || a.height > 16384) {
    return nullptr;
  }
  input->setSourcePixelBufferAttributes(a);
  return std::shared_ptr<AssetWriterInputPixelBufferAdaptor>(new AssetWriterInputPixelBufferAdaptor(std::move(input), a));
}

bool AssetWriterInputPixelBufferAdaptor::appendPixelBuffer(const PixelBufferPtr& pixelBuffer, Time presentationTime) {
  if (!pixelBuffer || pixelBuffer->pixelFormatType() != kPixelFormatType32BGRA) return false;
  return input_->appendPixelBuffer(*pixelBuffer, presentationTime);
}

}  // namespace platform::media
