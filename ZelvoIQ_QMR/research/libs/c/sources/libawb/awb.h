#pragma once
// The white-balance block: turns a block of 45 × 30 window statistics into engine inputs, runs the
// engine, converts its scales back to the image the statistics came from, and offers a CPU path
// to compute statistics and apply the scales. Not thread-safe: one caller per params/context.

#include <cstdint>
#include <string>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/blockutils/blockutils.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/QMRCC_AWB.h"

namespace awb {

struct params {
  uint16_t scaleR = 0;  // scales to apply to the image (8 fractional bits)
  uint16_t scaleB = 0;
  uint16_t scaleR_D50tuning = 0;  // scales already present in the image the statistics came from
  uint16_t scaleB_D50tuning = 0;
  uint16_t scaleR_resultsAWB = 0;  // the engine's scales as it returned them
  uint16_t scaleB_resultsAWB = 0;
  uint16_t colorTemperature = 0;
  int16_t colorMatrix[9] = {};
  uint32_t exposureTime = 0;
  uint32_t gain = 0;
  uint8_t callRate = 0;  // how often the client should run the estimation; not read here
  bool disable = false;
  std::string jsonPath;  // prefix of the debug dump files
  bool useDebug = false;
  uint32_t nbCurrentFrame = 0;
  bool usePRM = false;
  uint16_t deltaColorTemp = 0;  // slider values, 128 = neutral
  uint16_t tint = 0;
  uint16_t desat_slope = 0;  // highlight desaturation slope of applyScales
};

// Window statistics, index row × 45 + column.
struct stats {
  uint16_t r[D_CC_AWB_NB_WINDOWS];      // average red
  uint16_t g[D_CC_AWB_NB_WINDOWS];      // average green
  uint16_t b[D_CC_AWB_NB_WINDOWS];      // average blue
  uint16_t noSat[D_CC_AWB_NB_WINDOWS];  // fraction of unsaturated pixels, 65535 = all
};

// A pixel counts as unsaturated when its largest channel is below this.
inline constexpr uint16_t kUnsaturatedLimit = 58752;

// The functions that run the engine return its failure code (0 on success) after printing the
// line that names it; the parameters then keep the values of the last successful run.
int32_t initAWB(params* p, QMRCC_AWB_Context* context);
int32_t uninitAWB(params* p, QMRCC_AWB_Context* context);
void updateInputParams(params* p, const vrqpost::inputParams& in, QMRCC_AWB_Context* context, uint8_t deltaColorTemp,
                       uint8_t tint, uint8_t enable);
void ensureSanity(params* p);
void query(const VRQAWB_QueryParams* queryParams, const uint32_t gain, VRQAWB_LiveParams* liveParams);
// Planar red, green and blue planes of height × width; images below 45 × 30 give zero statistics.
void computeThumbnails(const uint16_t* image, uint16_t height, uint16_t width, stats* out);
int32_t executeAWB(const stats* s, params* p, QMRCC_AWB_Context* context, uint16_t height, uint16_t width);
void applyScales(uint16_t* image, uint16_t width, uint16_t height, const params& p);
void applyScales_opt(uint16_t* image, uint16_t width, uint16_t height, const params& p);

// Start of the highlight roll-off of applyScales for a desaturation slope and the smaller adjusted
// scale (both 8 fractional bits); 65535 means no roll-off.
uint32_t highlightKnee(uint32_t desatSlope, uint32_t smallerScale);

// The lux level a run starts from, seeded from the exposure before any run.
uint32_t seedLuxLevel(uint32_t exposureTime, uint32_t gain);

}  // namespace awb
