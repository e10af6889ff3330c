#pragma once
// Sharpening: an unsharp mask on luma, weighted by an edge mask, by an enhancement mask that
// depends on the position in the projected frame and by an intensity from the exposure and a
// slider. Computes the renderer's parameters and masks and sharpens planar 16-bit RGB on the CPU.
// Not thread-safe: one caller per params/context; the CPU passes split their rows over worker
// threads and return when done.

#include <cstdint>
#include <string>
#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/blockutils/blockutils.h"
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/DXRWriter.h"

struct SHARPEN_QueryParams {
  uint32_t keys1[4];  // gain, 65536 = 1.0
  uint32_t keys2[3];  // exposure factor, 1024 = 1.0
  uint16_t values[4][3];
};
static_assert(sizeof(SHARPEN_QueryParams) == 52);

struct SHARPEN_LiveParams {
  uint16_t intensity;
};

const SHARPEN_QueryParams* SHARPEN_getDefaultQueryParams();
const SHARPEN_LiveParams* SHARPEN_getDefaultLiveParams();

// The table sharpen_distortion_map: the enhancement weights of the EAC layout, 85 rows of 127
// cells, row-major; value v stands for 0.839507 + v × 0.998363 / 255.
inline constexpr int kSharpenMapRows = 85;
inline constexpr int kSharpenMapCols = 127;
const uint8_t* sharpenDistortionMap();

namespace sh {

// Projection layouts of proj_mode.
inline constexpr int kProjectionEquirectangular = 0;
inline constexpr int kProjectionEAC = 2;
inline constexpr int kProjectionCubeRows = 4;

struct params {
  bool disable = false;  // carried, not read here
  bool maskDisable = false;
  uint16_t radius = 0;
  float edgeThSc1 = 0;
  uint16_t intensity = 0;  // 8 fractional bits
  bool debug = false;
  std::string path;
  int proj_mode = 0;
  bool increaseEdges = false;
  bool enableDistDependency = false;
  uint16_t verInnerBound = 0, verOutterBound = 0, horInnerBound = 0, horOutterBound = 0;
  uint16_t maxVal = 0;         // 8 fractional bits
  uint16_t sliderMaxCoef = 0;  // intensity factor at slider 255, 8 fractional bits
};

struct context {
  std::vector<uint16_t> enhancementMask;
  int width = 0;
  int height = 0;
  std::vector<uint16_t> luma;  // applySharpen's working plane, kept for the next frame
};

using qmrcc::write;

void initSharpen(params* p, context* c);
void uninitSharpen(params* p, context* c);
// True when the mask already has this size; false when it was (re)sized and needs a fill.
bool checkEnhancementMask(context* c, int width, int height);
void query(const SHARPEN_QueryParams* queryParams, const uint32_t& gain, const uint32_t& deltaEV,
           SHARPEN_LiveParams* liveParams);
void updateInputParams(params* p, const vrqpost::inputParams& lens0, const vrqpost::inputParams& lens1, context* c,
                       uint8_t slider);
// Zero values become 100; a lens more than 8 times darker takes the brighter one's values.
uint64_t ensureSanity(blockutils::ExpoGainParams* e);

// The normalised Gaussian weights w[0..radius] (σ = 1 pixel), applied symmetrically.
std::vector<float> gaussianKernel(uint16_t radius);

// An image whose context mask does not have rows × cols cells is left unchanged.
void applySharpen(uint16_t* image, uint16_t rows, uint16_t cols, const params& p, context* c);
void rgb2luma(const uint16_t* image, float* luma, uint16_t rows, uint16_t cols);
void applySharpenOnBlock(uint16_t* image, const float* luma, const uint16_t* mask, uint16_t rows, uint16_t cols,
                         const params& p, uint16_t intensity, uint16_t r0, uint16_t r1, uint16_t c0, uint16_t c1);
// `edge` holds (r1 − r0) × (c1 − c0) cells of the block.
void computeEdgeMask(const float* luma, float* edge, uint16_t rows, uint16_t cols, const params& p, uint16_t r0,
                     uint16_t r1, uint16_t c0, uint16_t c1);
void applySharpenWithMaskOnBlock(uint16_t* image, const float* luma, const float* edge, const float* kernel,
                                 const uint16_t* mask, uint16_t rows, uint16_t cols, uint16_t radius,
                                 uint16_t intensity, uint16_t r0, uint16_t r1, uint16_t c0, uint16_t c1);

void fillEnhancementMask(float* mask, uint16_t height, uint16_t width, const params& p, uint16_t frac);
void fillEnhancementMask(uint16_t* mask, uint16_t height, uint16_t width, const params& p, uint16_t frac);
void fillEnhancementMask_EAC(float* mask, uint16_t height, uint16_t width, const params& p, uint16_t frac);
void fillEnhancementMask_EAC(uint16_t* mask, uint16_t height, uint16_t width, const params& p, uint16_t frac);

}  // namespace sh
