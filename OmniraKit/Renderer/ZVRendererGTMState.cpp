/*
 * Builds a tone curve for each analysed frame by interleaving GPU passes and CPU work in one
 * command buffer. computeGTMLutOnTexture() registers three CPU handlers, then encodes passes that
 * each end in a signal and a wait, so the results of one side are ready before the other reads
 * them. The handlers share postStitchParamsCPU_, imageSize_ and gtmStats_, which is why a second
 * analysis must not start before the first has finished. A LUT texture has to be in the parameters
 * beforehand; setupDefaultGTMLutTextureInPostStitchParams() supplies a neutral one.
 */
#include "OmniraKit/Renderer/ZVRendererGTMState.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gpu/BlitCommandEncoder.h"
#include "platform/gpu/Region.h"

namespace {

// Event values: the GPU signals the odd one when its statistics are ready and waits for the even
// one that the CPU stage sets when done.
constexpr uint64_t kLumaStage = 1, kBlackpointStage = 3, kLutStage = 5;

vrqpreInputParams front(const std::shared_ptr<ZVSphericalImageParams>& p) {
  return p ? p->inputParamsFront() : vrqpreInputParams{};
}
vrqpreInputParams back(const std::shared_ptr<ZVSphericalImageParams>& p) {
  return p ? p->inputParamsBack() : vrqpreInputParams{};
}

}  // namespace

// The initialisers follow the declaration order in the header: metalState_ comes before the
// kernels, and wbParamsKernel_ before the two that take their device and library from it. Moving
// those members would make them read unconstructed objects.
ZVRendererGTMState::ZVRendererGTMState(std::shared_ptr<ZVRendererMetalState> metalState, uint16_t slider)
    : gtmIntensitySliderValue_(slider),
      metalState_(std::move(metalState)),
      wbParamsKernel_(metalState_ ? metalState_->device() : nullptr, metalState_ ? metalState_->defaultLibrary() : nullptr,
                      true),
      compensateBpKernel_(wbParamsKernel_.device(), wbParamsKernel_.library(), true),
      histogram_(wbParamsKernel_.device(), wbParamsKernel_.library(), true) {}

// The constructor is private, so make_shared cannot reach it. The object must be owned by a
// shared_ptr because computeGTMLutOnTexture() relies on weak_from_this().
std::shared_ptr<ZVRendererGTMState> ZVRendererGTMState::initWithMetalState(
    std::shared_ptr<ZVRendererMetalState> metalState, uint16_t gtmIntensitySliderValue) {
  return std::shared_ptr<ZVRendererGTMState>(new ZVRendererGTMState(std::move(metalState), gtmIntensitySliderValue));
}

// Gives null for a zero length as well as for a missing device, so callers have to test the
// result.
platform::gpu::BufferPtr ZVRendererGTMState::newBuffer(size_t length) const {
  return metalState_ && metalState_->device() && length ? metalState_->device()->newBuffer(length) : nullptr;
}

void ZVRendererGTMState::setupDefaultGTMLutTextureInPostStitchParams(
    const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams, ZVTextureManager& textureManager) {
  if (!postStitchParams) return;
  const uint32_t n = ToneMappingWrapper::gtmLutSize();
  ZVTexturePtr texture = textureManager.getTextureWithUsage(ZVTextureUsageToneCurve, n, 1);
  if (texture && texture->texture()) {
    const std::vector<float> ones(n, 1.0f);
    // The curve is one row of 32-bit floats, hence a row pitch of n * 4 bytes: 16384 for 4096
    // entries.
    texture->texture()->replaceRegion(platform::gpu::Region::make1D(0, n), 0, ones.data(), n * sizeof(float));
  }
  // Stored even when no texture was obtained; computeGTMLutOnTexture() then finds no LUT texture
  // and returns false.
  postStitchParams->setGtmLutTexture(texture);
}

void ZVRendererGTMState::updateGTMParamsWithSphericalImageParams(
    const std::shared_ptr<ZVSphericalImageParams>& imageParams, int32_t downsampleWidth, int32_t downsampleHeight) {
  const vrqpreInputParams f = front(imageParams), b = back(imageParams);
  // The sum is formed in 64 bits so that two large 32-bit values cannot wrap before the halving.
  // The division drops the fraction: 100 and 201 give 150.
  gtmWrapper_.setGain(static_cast<uint32_t>((uint64_t{f.gain} + b.gain) / 2));
  gtmWrapper_.setExpoTime(static_cast<uint32_t>((uint64_t{f.exposureTime} + b.exposureTime) / 2));
  // One byte reaches the library; larger slider values are held at the top, not wrapped.
  gtmWrapper_.updateInputParamsGTMWithIntensitySliderValue(
      static_cast<uint8_t>(std::min<uint16_t>(gtmIntensitySliderValue_, 255)));
  gtmWrapper_.fillToneCurve();
  gtmWrapper_.reInitializeInputsWithWidth(downsampleWidth, downsampleHeight);
  gtmWrapper_.reInitializeResults();
}

void ZVRendererGTMState::updateSkynessCorrectionWithAWBWrapper(
    const AWBWrapper& awbWrapper, const std::shared_ptr<ZVSphericalImageParams>& imageParams) {
  gtmWrapper_.updateSkynessCorrectionWithAWBWrapper(awbWrapper, front(imageParams), back(imageParams));
}

bool ZVRendererGTMState::computeGTMLutOnTexture(const platform::gpu::TexturePtr& texture,
                                                const std::shared_ptr<ZVRendererAWBState>& awbState,
                                                const std::shared_ptr<ZVNewIQPostStitchParams>& params,
                                                const platform::gpu::CommandBufferPtr& commandBuffer,
                                                const platform::gpu::DevicePtr& device) {
  if (!texture || !params || !commandBuffer || !device) return false;
  const ZVTexturePtr cc = params->ccDownsampled(), bp = params->gtmBpCompensated(), lumaThumb = params->ccLumaThumb(),
                     awbThumb = params->awbThumb();
  // Everything is tested before the first pass is encoded, since a signal and wait already in the
  // command buffer could not be taken back.
  if (!cc || !cc->texture() || !bp || !bp->texture() || !lumaThumb || !lumaThumb->texture() || !awbThumb ||
      !awbThumb->texture() || !params->awbParamsBuffer() || !params->gtmLutTexture())
    return false;
  // Both histogram buffers are made on first use and then stay with the parameters. Their size
  // follows the pixel format of the texture that is counted.
  if (!params->histogramRGBBuffer())
    params->setHistogramRGBBuffer(newBuffer(ZVIQImageHistogram::histogramSizeForSourceFormat(cc->texture()->pixelFormat())));
  if (!params->histogramYBuffer())
    params->setHistogramYBuffer(newBuffer(ZVIQImageHistogram::histogramSizeForSourceFormat(bp->texture()->pixelFormat())));
  // Parts 1 and 2 find their parameters through this member, not through a capture. Part 2 empties
  // it, which ends the analysis.
  postStitchParamsCPU_ = params;
  if (!gtmDispatchQueue_) gtmDispatchQueue_ = platform::DispatchQueue::createSerial("com.zelvo.omnirakit.gtmDispatchQueue");
  // A new event for each analysis lets the values 1 to 6 be used again from the start; on a reused
  // event they would already have been passed.
  coordinationEvent_ = device->newSharedEvent();
  if (!coordinationEvent_) return false;
  sharedEventListener_ = platform::gpu::SharedEventListener::create(gtmDispatchQueue_);

  std::weak_ptr<ZVRendererGTMState> weak = weak_from_this();
  // The handler holds awbState and params strongly, so both live until it has run, while this
  // object is held weakly and may go away earlier. All three handlers are registered before any
  // signal is encoded.
  coordinationEvent_->notifyListener(sharedEventListener_, kLumaStage,
                                     [weak, awbState, params](platform::gpu::SharedEvent& e, uint64_t) {
                                       if (auto self = weak.lock())
                                         self->computeYConvCoeffsAndUpdateLumaCoeefsWithAWBState(awbState, params);
                                       e.setSignaledValue(kLumaStage + 1);
                                     });
  coordinationEvent_->notifyListener(sharedEventListener_, kBlackpointStage,
                                     [weak](platform::gpu::SharedEvent& e, uint64_t) {
                                       if (auto self = weak.lock()) self->computeGTMCPUPart1();
                                       e.setSignaledValue(kBlackpointStage + 1);
                                     });
  coordinationEvent_->notifyListener(sharedEventListener_, kLutStage, [weak](platform::gpu::SharedEvent& e, uint64_t) {
    if (auto self = weak.lock()) self->computeGTMCPUPart2();
    e.setSignaledValue(kLutStage + 1);
  });

  // 16 bytes are the four floats that the CPU stages copy in. Both buffers must exist before the
  // passes below are given them.
  if (!params->lumaCoeffsBuffer()) params->setLumaCoeffsBuffer(newBuffer(16));
  if (!params->blackpointParamsBuffer()) params->setBlackpointParamsBuffer(newBuffer(16));

  // A: colour-corrected statistics and their RGB histogram.
  wbParamsKernel_.encodeToCommandBuffer(commandBuffer, texture, cc->texture(), params->awbParamsBuffer(),
                                        params->lumaCoeffsBuffer(), true);
  histogram_.encodeToCommandBuffer(commandBuffer, cc->texture(), params->histogramRGBBuffer());
  // The signal follows the statistics passes, and the wait keeps pass B from running until the
  // luma coefficients have been written.
  commandBuffer->encodeSignalEvent(coordinationEvent_, kLumaStage);
  commandBuffer->encodeWaitForEvent(coordinationEvent_, kLumaStage + 1);

  // B: the luma thumbnail, copied where the CPU reads it.
  const platform::gpu::TexturePtr thumb = lumaThumb->texture();
  // Comes after the first wait, so this pass reads the coefficients of the current analysis.
  wbParamsKernel_.encodeToCommandBuffer(commandBuffer, awbThumb->texture(), thumb, params->awbParamsBuffer(),
                                        params->lumaCoeffsBuffer(), false);
  imageSize_ = {static_cast<double>(thumb->width()), static_cast<double>(thumb->height())};
  // Two bytes per pixel, as part 1 reads 16-bit values: a 45 × 30 thumbnail has a pitch of 90
  // bytes and needs 2700 in all.
  const size_t pitch = size_t{thumb->width()} * 2, bytes = pitch * thumb->height();
  // Replaced only when too small, so a larger buffer is kept. Part 1 therefore limits its reading
  // by imageSize_ and not by the buffer length alone.
  if (!params->ccLumaThumbBuffer() || params->ccLumaThumbBuffer()->length() < bytes)
    params->setCcLumaThumbBuffer(newBuffer(bytes));
  if (auto blit = commandBuffer->blitCommandEncoder()) {
    blit->setLabel("ccLumaThumbBuffer blit");
    blit->copyFromTextureToBuffer(thumb, 0, 0, {0, 0, 0}, {thumb->width(), thumb->height(), 1},
                                  params->ccLumaThumbBuffer(), 0, pitch, bytes);
    blit->endEncoding();
  }
  // Must stay behind the blit: the handler for this value reads the copied thumbnail as well as
  // the RGB histogram from pass A.
  commandBuffer->encodeSignalEvent(coordinationEvent_, kBlackpointStage);
  commandBuffer->encodeWaitForEvent(coordinationEvent_, kBlackpointStage + 1);

  // C: black point out, then the luma histogram.
  compensateBpKernel_.encodeToCommandBuffer(commandBuffer, cc->texture(), bp->texture(),
                                            params->blackpointParamsBuffer(), params->lumaCoeffsBuffer());
  histogram_.encodeToCommandBuffer(commandBuffer, bp->texture(), params->histogramYBuffer());
  commandBuffer->encodeSignalEvent(coordinationEvent_, kLutStage);
  // Holds back whatever is encoded later in this command buffer until part 2 has written the LUT
  // texture, so those passes see the curve of this analysis.
  commandBuffer->encodeWaitForEvent(coordinationEvent_, kLutStage + 1);
  return true;
}

// Turns the white balance's colour matrix into three luma weights for the GPU. Without an AWB
// state the library receives an all-zero matrix.
void ZVRendererGTMState::computeYConvCoeffsAndUpdateLumaCoeefsWithAWBState(
    const std::shared_ptr<ZVRendererAWBState>& awbState,
    const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams) {
  int16_t matrix[9] = {};
  if (awbState) {
    const ZVAWBAndColorCorrection record = awbState->awbAndColorCorrection();
    // The source keeps columns four floats apart and the result is row by row, so row 1, column 2
    // goes from colorMatrix[9] to matrix[5]. Values become fixed point with 512 as 1.0: 1.5 turns
    // into 768. An int16_t holds magnitudes up to just under 64 on this scale.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) matrix[3 * r + c] = static_cast<int16_t>(record.colorMatrix[4 * c + r] * 512.0f);
  }
  int16_t coefficients[3] = {};
  ToneMappingWrapper::applyColorMatrix(matrix, coefficients);
  if (!postStitchParams || !postStitchParams->lumaCoeffsBuffer()) return;
  // Integer weights become fractions of 255, so 51 becomes 0.2. The fourth float only fills the 16
  // bytes.
  float values[4] = {coefficients[0] / 255.0f, coefficients[1] / 255.0f, coefficients[2] / 255.0f, 0.0f};
  std::memcpy(postStitchParams->lumaCoeffsBuffer()->contents(), values, sizeof values);
}

// Gathers the thumbnail and RGB histogram into gtmStats_, then has the black points estimated from
// them. postStitchParamsCPU_ is left in place because part 2 still needs it.
void ZVRendererGTMState::computeGTMCPUPart1() {
  const auto& params = postStitchParamsCPU_;
  if (!params) return;
  gltm::stats& s = *gtmStats_;
  if (const auto thumb = params->ccLumaThumbBuffer()) {
    // The smallest of three limits: the pixels of the last thumbnail, the room in the statistics
    // and the samples in the buffer. No array is overrun if they disagree.
    const size_t n = std::min({static_cast<size_t>(imageSize_.width * imageSize_.height), std::size(s.thumbY),
                               thumb->length() / 2});
    const auto* values = static_cast<const uint16_t*>(thumb->contents());
    // Drops the low four bits, bringing 16-bit samples to the 12-bit range of the 4096 bins: 65535
    // becomes 4095.
    for (size_t i = 0; i < n; ++i) s.thumbY[i] = values[i] >> 4;
  }
  // Three runs of 4096 32-bit counts, red, then green, then blue, make 49152 bytes. With a smaller
  // or missing buffer the earlier histogram values stay in gtmStats_.
  if (const auto histogram = params->histogramRGBBuffer(); histogram && histogram->length() >= 3 * 4096 * 4) {
    const auto* bins = static_cast<const uint32_t*>(histogram->contents());
    for (size_t i = 0; i < 4096; ++i) {
      s.histoR[i] = saturatedBin(bins[i]);
      s.histoG[i] = saturatedBin(bins[4096 + i]);
      s.histoB[i] = saturatedBin(bins[2 * 4096 + i]);
    }
  }
  gtmWrapper_.estimateBlackpointWithStats(&s);
  // The factor of 16 goes the other way from the shift by 4 above: a level of 256 becomes 4096,
  // which updateBlackpointParams() stores as about 0.0625.
  updateBlackpointParams(static_cast<uint16_t>(gtmWrapper_.bpR() * 16), static_cast<uint16_t>(gtmWrapper_.bpG() * 16),
                         static_cast<uint16_t>(gtmWrapper_.bpB() * 16), params);
}

// Adds the luma histogram to the statistics part 1 filled, computes the curve and writes it to the
// texture. It has to run after part 1, whose thumbnail and RGB counts are still in gtmStats_.
void ZVRendererGTMState::computeGTMCPUPart2() {
  // Taking the pointer out of the member releases the object's hold on the parameters when this
  // function returns; the local copy keeps them alive until then.
  const auto params = std::move(postStitchParamsCPU_);
  postStitchParamsCPU_.reset();
  if (!params) return;
  gltm::stats& s = *gtmStats_;
  if (const auto histogram = params->histogramYBuffer(); histogram && histogram->length() >= 4096 * 4) {
    const auto* bins = static_cast<const uint32_t*>(histogram->contents());
    for (size_t i = 0; i < 4096; ++i) s.histoY[i] = saturatedBin(bins[i]);
  }
  gtmWrapper_.computeGTMLutWithStats(&s);
  updateGTMLutWithGTMLutTexture(params->gtmLutTexture());
}

void ZVRendererGTMState::updateBlackpointParams(uint16_t bpR, uint16_t bpG, uint16_t bpB,
                                                const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams) {
  if (!postStitchParams) return;
  // computeGTMLutOnTexture() has normally made this buffer already; this covers a direct call.
  if (!postStitchParams->blackpointParamsBuffer()) postStitchParams->setBlackpointParamsBuffer(newBuffer(16));
  const auto buffer = postStitchParams->blackpointParamsBuffer();
  if (!buffer) return;
  const float values[4] = {bpR / 65535.0f, bpG / 65535.0f, bpB / 65535.0f, 0.0f};
  std::memcpy(buffer->contents(), values, sizeof values);
}

void ZVRendererGTMState::updateGTMLutWithGTMLutTexture(const ZVTexturePtr& texture) {
  if (!texture || !texture->texture()) return;
  const std::vector<float> lut = gtmWrapper_.updateGTMLutWithGTMLutTexture();
  // Limited by both the curve and the texture width, so neither is overrun. If the curve is
  // shorter, the texels beyond it keep their old values.
  const auto n = static_cast<uint32_t>(std::min<size_t>(lut.size(), texture->texture()->width()));
  texture->texture()->replaceRegion(platform::gpu::Region::make1D(0, n), 0, lut.data(), n * sizeof(float));
}
