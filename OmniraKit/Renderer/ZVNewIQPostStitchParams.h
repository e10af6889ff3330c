#pragma once
// What the image-quality chain hands from its analysis to its GPU passes: the white-balance block,
// the tone-mapping and sharpening parameters, the two 3-D LUTs to blend with their weights, and
// the thumbnails and histograms of the analysis. Every field starts absent. The white-balance
// update fills its block on the shared event's listener queue while the render thread fills the
// rest, so every field is read and written under one mutex, and a buffer that two threads may
// each make when absent is made through ensureAwbParamsBuffer(), once.

#include <functional>
#include <memory>
#include <mutex>

#include "OmniraKit/Renderer/ZVTexture.h"
#include "platform/gpu/Buffer.h"

class ZVNewIQPostStitchParams {
 public:
  using BufferPtr = platform::gpu::BufferPtr;

  // The white-balance block (80 bytes), rewritten in place after each white balance.
  BufferPtr awbParamsBuffer() const { return get(awbParamsBuffer_); }
  void setAwbParamsBuffer(BufferPtr b) { set(awbParamsBuffer_, std::move(b)); }
  // The held block, or the one `make` gives when none is held (kept unless it is none).
  BufferPtr ensureAwbParamsBuffer(const std::function<BufferPtr()>& make);

  BufferPtr histogramRGBBuffer() const { return get(histogramRGBBuffer_); }
  void setHistogramRGBBuffer(BufferPtr b) { set(histogramRGBBuffer_, std::move(b)); }
  BufferPtr histogramYBuffer() const { return get(histogramYBuffer_); }
  void setHistogramYBuffer(BufferPtr b) { set(histogramYBuffer_, std::move(b)); }
  BufferPtr lumaCoeffsBuffer() const { return get(lumaCoeffsBuffer_); }
  void setLumaCoeffsBuffer(BufferPtr b) { set(lumaCoeffsBuffer_, std::move(b)); }
  BufferPtr blackpointParamsBuffer() const { return get(blackpointParamsBuffer_); }
  void setBlackpointParamsBuffer(BufferPtr b) { set(blackpointParamsBuffer_, std::move(b)); }
  // Two float32: the weight of the right LUT, then of the left.
  BufferPtr interpolationWeightsBuffer() const { return get(interpolationWeightsBuffer_); }
  void setInterpolationWeightsBuffer(BufferPtr b) { set(interpolationWeightsBuffer_, std::move(b)); }
  ZVTexturePtr gtmLutTexture() const { return get(gtmLutTexture_); }
  void setGtmLutTexture(ZVTexturePtr t) { set(gtmLutTexture_, std::move(t)); }
  ZVTexturePtr left3DLutTexture() const { return get(left3DLutTexture_); }
  void setLeft3DLutTexture(ZVTexturePtr t) { set(left3DLutTexture_, std::move(t)); }
  ZVTexturePtr right3DLutTexture() const { return get(right3DLutTexture_); }
  void setRight3DLutTexture(ZVTexturePtr t) { set(right3DLutTexture_, std::move(t)); }
  BufferPtr sharpeningParamsBuffer() const { return get(sharpeningParamsBuffer_); }
  void setSharpeningParamsBuffer(BufferPtr b) { set(sharpeningParamsBuffer_, std::move(b)); }
  BufferPtr rgb2LumaParamsBuffer() const { return get(rgb2LumaParamsBuffer_); }
  void setRgb2LumaParamsBuffer(BufferPtr b) { set(rgb2LumaParamsBuffer_, std::move(b)); }
  BufferPtr testNewSharpeningParamsBuffer() const { return get(testNewSharpeningParamsBuffer_); }
  void setTestNewSharpeningParamsBuffer(BufferPtr b) { set(testNewSharpeningParamsBuffer_, std::move(b)); }
  ZVTexturePtr awbThumb() const { return get(awbThumb_); }
  void setAwbThumb(ZVTexturePtr t) { set(awbThumb_, std::move(t)); }
  ZVTexturePtr ccLumaThumb() const { return get(ccLumaThumb_); }
  void setCcLumaThumb(ZVTexturePtr t) { set(ccLumaThumb_, std::move(t)); }
  BufferPtr ccLumaThumbBuffer() const { return get(ccLumaThumbBuffer_); }
  void setCcLumaThumbBuffer(BufferPtr b) { set(ccLumaThumbBuffer_, std::move(b)); }
  ZVTexturePtr ccDownsampled() const { return get(ccDownsampled_); }
  void setCcDownsampled(ZVTexturePtr t) { set(ccDownsampled_, std::move(t)); }
  ZVTexturePtr gtmBpCompensated() const { return get(gtmBpCompensated_); }
  void setGtmBpCompensated(ZVTexturePtr t) { set(gtmBpCompensated_, std::move(t)); }

 private:
  template <typename T>
  T get(const T& field) const {
    std::lock_guard lock(mutex_);
    return field;
  }
  template <typename T>
  void set(T& field, T value) {
    std::lock_guard lock(mutex_);
    field = std::move(value);
  }

  mutable std::mutex mutex_;
  BufferPtr awbParamsBuffer_;
  BufferPtr histogramRGBBuffer_;
  BufferPtr histogramYBuffer_;
  BufferPtr lumaCoeffsBuffer_;
  BufferPtr blackpointParamsBuffer_;
  BufferPtr interpolationWeightsBuffer_;
  ZVTexturePtr gtmLutTexture_;
  ZVTexturePtr left3DLutTexture_;
  ZVTexturePtr right3DLutTexture_;
  BufferPtr sharpeningParamsBuffer_;
  BufferPtr rgb2LumaParamsBuffer_;
  BufferPtr testNewSharpeningParamsBuffer_;
  ZVTexturePtr awbThumb_;
  ZVTexturePtr ccLumaThumb_;
  BufferPtr ccLumaThumbBuffer_;
  ZVTexturePtr ccDownsampled_;
  ZVTexturePtr gtmBpCompensated_;
};
