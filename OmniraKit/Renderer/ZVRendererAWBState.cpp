/*
 * Runs one white balance per statistics buffer and keeps the result as a float block, copied into
 * the buffer of the post-stitch parameters. An update goes in a fixed order: make sure that buffer
 * exists, split the statistics into planes, reset if asked, feed the engine its inputs, execute
 * it, publish the colour temperature, convert the results. The wrapper, the planes and the block
 * persist between updates, so a frame without usable statistics reuses the previous ones. Setup
 * fills the block with neutral values, which a buffer made before the first result receives.
 */
#include "OmniraKit/Renderer/ZVRendererAWBState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/dispatch/ForkJoinPool.h"

namespace {

// A size in points as the engine's unsigned 16-bit pixel count: truncated, kept within range.
uint16_t truncatedSide(double side) {
  // Written as a negated comparison so that NaN also gives 0. The clamp comes before the cast
  // because converting an out-of-range double to uint16_t is undefined. A width of 3840 over 45
  // windows is 85.33 and becomes 85.
  if (!(side > 0)) return 0;
  return static_cast<uint16_t>(std::min(side, 65535.0));
}

ZVAWBAndColorCorrection identityBlock() {
  ZVAWBAndColorCorrection block{};
  block.rgbScales[0] = block.rgbScales[1] = block.rgbScales[2] = 1.0f;
  // Columns are four floats apart, so the diagonal of the 3 × 3 matrix sits at 0, 5 and 10.
  block.colorMatrix[0] = block.colorMatrix[5] = block.colorMatrix[10] = 1.0f;
  block.thresh = ZVRendererAWBState::kFullThreshold;
  return block;
}

template <typename... Args>
void append(std::string& out, const char* format, Args... args) {
  char line[128];
  // snprintf returns the length the full text would have had, which may exceed the buffer; the
  // minimum limits the copy to the 127 characters that fit. A negative return means an encoding
  // error, and the line is left out.
  const int n = std::snprintf(line, sizeof(line), format, args...);
  if (n > 0) out.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof(line) - 1));
}

}  // namespace

std::shared_ptr<ZVRendererAWBState> ZVRendererAWBState::initWithMetalState(
    std::shared_ptr<ZVRendererMetalState> metalState, platform::Size eacTextureSize, uint16_t colorTempSliderValue,
    uint16_t tintSliderValue) {
  std::shared_ptr<ZVRendererAWBState> state(new ZVRendererAWBState(std::move(metalState), eacTextureSize));
  state->nPixPerWinX_ = truncatedSide(eacTextureSize.width / kWindowsAcross);
  state->nPixPerWinY_ = truncatedSide(eacTextureSize.height / kWindowsDown);
  state->isFirstRender_ = true;
  state->colorTempSliderValue_ = colorTempSliderValue;
  state->tintSliderValue_ = tintSliderValue;
  // Must follow the window sizes, which it copies into the thumbnail buffer.
  state->setupAWBParams();
  return state;
}

void ZVRendererAWBState::setAwbWrapper(std::shared_ptr<AWBWrapper> w) {
  awbWrapper_ = std::move(w);
  // Keeps the atomic copy in step with the new wrapper, so colorTemperature() never has to touch
  // the wrapper itself; no wrapper reads as 0.
  colorTemperature_.store(awbWrapper_ ? awbWrapper_->colorTemperature() : 0, std::memory_order_release);
}

void ZVRendererAWBState::setupAWBParams() {
  setAwbWrapper(std::make_shared<AWBWrapper>());
  // Until the first white balance the passes see a neutral image, not a black one.
  awbAndColorCorrection_ = identityBlock();
  // One factor is widened to 32 bits first: two uint16_t values would be multiplied as int, which
  // large windows could overflow.
  const ZVAWBThumbData thumb{nPixPerWinX_, nPixPerWinY_, uint32_t{nPixPerWinX_} * nPixPerWinY_, kThumbNormalisation};
  awbThumbDataBuffer_ = newBuffer(&thumb, sizeof(thumb));
}

platform::gpu::BufferPtr ZVRendererAWBState::newBuffer(const void* bytes, size_t length) const {
  if (!metalState_ || !metalState_->device()) return nullptr;
  return metalState_->device()->newBuffer(bytes, length, platform::gpu::kResourceStorageModeShared);
}

platform::gpu::BufferPtr ZVRendererAWBState::awbParamsBufferOf(ZVNewIQPostStitchParams& postStitchParams) const {
  return postStitchParams.ensureAwbParamsBuffer(
      [&] { return newBuffer(&awbAndColorCorrection_, sizeof(awbAndColorCorrection_)); });
}

void ZVRendererAWBState::createAWBParamsBufferForPostStitchParams(
    const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams) {
  if (postStitchParams) awbParamsBufferOf(*postStitchParams);
}

void ZVRendererAWBState::deinterleaveStatsRow(const uint16_t* s, uint32_t y, awb::stats& stats) {
  const uint32_t w = kWindowsAcross;
  for (uint32_t x = 0; x < w; ++x) {
    // Four channels per window, rows packed without gaps: row 1, window 2 is window 47 and starts
    // at value 188. The caller must supply all 30 rows, since the offset counts from the start of
    // the buffer, not of the row.
    const uint16_t* texel = s + 4 * (w * y + x);
    stats.r[w * y + x] = texel[0];
    stats.g[w * y + x] = texel[1];
    stats.b[w * y + x] = texel[2];
    stats.noSat[w * y + x] = texel[3];
  }
}

void ZVRendererAWBState::updateAWBWithStatsBuffer(const platform::gpu::BufferPtr& statsBuffer,
                                                  const vrqpreInputParams& frontParams,
                                                  const vrqpreInputParams& backParams,
                                                  const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams,
                                                  bool needsReset) {
  createAWBParamsBufferForPostStitchParams(postStitchParams);

  // A buffer shorter than the thumbnail would be read past its end: it counts as no contents.
  if (statsBuffer && statsBuffer->contents() && statsBuffer->length() >= kStatsBufferLength) {
    const auto* s = static_cast<const uint16_t*>(statsBuffer->contents());
    awb::stats& stats = *awbStats_;
    // The rows write disjoint windows; the split returns once every row is done.
    platform::ForkJoinPool::shared().parallelRows(
        kWindowsDown,
        [s, &stats](uint32_t first, uint32_t end) {
          for (uint32_t y = first; y < end; ++y) deinterleaveStatsRow(s, y, stats);
        },
        1);
  }

  // The reset precedes the parameter update so that the engine receives the first-render flag
  // together with this frame's inputs. The flag is cleared straight afterwards and stays false
  // until the next reset or an explicit set.
  if (needsReset) {
    awbWrapper_->reset();
    isFirstRender_ = true;
  }
  awbWrapper_->updateAWBParamsWithFrontParams(frontParams, backParams, colorTempSliderValue_, tintSliderValue_,
                                              isFirstRender_);
  isFirstRender_ = false;
  // Height goes before width here, unlike in most size pairs of this class.
  awbWrapper_->executeAWBWithStats(awbStats_.get(), truncatedSide(eacTextureSize_.height),
                                   truncatedSide(eacTextureSize_.width));
  colorTemperature_.store(awbWrapper_->colorTemperature(), std::memory_order_release);
  updateAWBScalesAndColorCorrectionMatrixWithPostStitchParams(postStitchParams);
}

// Computes 65535 · 256 / (512 − m) in integers and reads it as a fraction of 65536. A gain of 128
// gives 16776960 / 384 = 43690, about 0.667; 256 gives exactly 65535, the full threshold. Gains
// from 257 to 511 exceed that and are capped, while gains above 512 make the divisor negative and
// return 0.
float ZVRendererAWBState::thresholdForSmallerGain(uint16_t m) {
  const int32_t divisor = 512 - int32_t{m};
  // At 512 the division has no divisor; the limit from below is the full threshold.
  if (divisor == 0) return kFullThreshold;
  const int32_t q = 16776960 / divisor;
  if (q < 0) return 0;
  if (q > 65535) return kFullThreshold;
  return static_cast<float>(q / 65536.0);
}

void ZVRendererAWBState::updateAWBScalesAndColorCorrectionMatrixWithPostStitchParams(
    const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams) {
  // The engine has already run by now, so without parameters its state moves on while the block
  // keeps its earlier values.
  if (!postStitchParams) return;
  const platform::gpu::BufferPtr buffer = awbParamsBufferOf(*postStitchParams);

  const uint16_t scaleR = awbWrapper_->scaleR(), scaleB = awbWrapper_->scaleB();
  ZVAWBAndColorCorrection& block = awbAndColorCorrection_;
  // Takes the raw 8.8 gains, where 256 is 1.0, not the floats stored below.
  block.thresh = thresholdForSmallerGain(std::min(scaleR, scaleB));
  block.rgbScales[0] = static_cast<float>(scaleR) / 256.0f;
  block.rgbScales[1] = 1.0f;
  block.rgbScales[2] = static_cast<float>(scaleB) / 256.0f;
  block.rgbScales[3] = 0.0f;
  const int16_t* c = awbWrapper_->colorMatrix();
  for (int column = 0; column < 3; ++column) {
    // Transposes as it scales: the engine's matrix is row by row, the block's column by column
    // with a stride of four. Entry c[1], row 0 and column 1, lands in colorMatrix[4], and a value
    // of 511 becomes 1.0.
    for (int row = 0; row < 3; ++row) block.colorMatrix[4 * column + row] = static_cast<float>(c[3 * row + column]) / 511.0f;
    block.colorMatrix[4 * column + 3] = 0.0f;
  }
  // The block is updated even when there is no buffer to copy it into, so a buffer made later
  // starts from these results.
  if (buffer && buffer->length() >= sizeof(block)) std::memcpy(buffer->contents(), &block, sizeof(block));
}

// Reads the wrapper directly rather than the atomic copy, so it must not overlap an update.
std::string ZVRendererAWBState::awbStatsString() const {
  const AWBWrapper& w = *awbWrapper_;
  std::string out = "Ref Results of dump \n";
  out += "=================== \n \n";
  append(out, "image width and height %d %d \n \n", static_cast<int>(eacTextureSize_.width),
         static_cast<int>(eacTextureSize_.height));
  append(out, "io_params->awb.scaleR\t\t %hu \n", w.scaleR());
  append(out, "io_params->awb.scaleB\t\t %hu \n", w.scaleB());
  append(out, "io_params->awb.scaleR_D50tuning\t %hu \n", w.scaleR_D50tuning());
  append(out, "io_params->awb.scaleB_D50tuning\t %hu \n", w.scaleB_D50tuning());
  append(out, "io_params->awb.scaleR_resultsAWB %hu \n", w.scaleR_resultsAWB());
  append(out, "io_params->awb.scaleB_resultsAWB %hu \n", w.scaleB_resultsAWB());
  append(out, "io_params->awb.colorTemperature\t %hu \n", w.colorTemperature());
  std::string matrix = "io_params->awb.colorMatrix[9]: \n    ";
  for (int i = 0; i < 9; ++i) append(matrix, "%hd ", w.colorMatrix()[i]);
  out += matrix + "\n\n";
  append(out, "io_params->awb.exposureTime\t %u \n", w.exposureTime());
  append(out, "io_params->awb.gain\t\t %u \n", w.gain());
  append(out, "io_params->awb.callRate\t\t %hhu \n", w.callRate());
  append(out, "io_params->awb.disable\t\t %d \n", static_cast<int>(w.disable()));
  append(out, "io_params->awb.nbCurrentFrame\t %u \n", w.nbCurrentFrame());
  append(out, "io_params->awb.usePRM\t\t %d \n", static_cast<int>(w.usePRM()));
  append(out, "io_params->awb.deltaColorTemp\t %hu \n", w.deltaColorTemp());
  append(out, "io_params->awb.tint\t\t %hu \n", w.tint());
  return out;
}
