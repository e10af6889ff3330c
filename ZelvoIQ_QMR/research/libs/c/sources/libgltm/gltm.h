#pragma once
// The global tone-mapping block: owns the LI14 engine's live parameters, computes the engine's
// statistics on the CPU and applies its gain table to planar 16-bit RGB images (three planes of
// rows × cols values). Not thread-safe: one caller per params/context; the image passes split
// their rows over worker threads internally and return when done.

#include <cstdint>
#include <memory>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/blockutils/blockutils.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/QMRCC_AWB.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libgltm/QMRCC_LI14.h"

namespace gltm {

struct params {
  bool disable = false;  // carried, not read here
  bool enableBPestimation = false;
  uint16_t lut[LI14_LUT_SIZE] = {};               // the gain table, 128 = 1.0, entry k for luma k − 1
  uint16_t tonecurve[LI14_TONE_CURVE_SIZE] = {};  // display tone curve handed to LI14
  uint16_t bpR = 0, bpG = 0, bpB = 0;
  uint8_t subsampling = 0;  // histograms visit every 2^s-th row and column
  uint8_t callRate = 0;     // carried, not read here
  uint32_t gain = 0;        // 16 fractional bits
  uint32_t expotime = 0;
  uint32_t nbCurrentFrame = 0;
  // Made by initGLTM; copies of the record share it.
  std::shared_ptr<QMRCC_LI14_LiveParams> liveParams;
};

struct stats {
  uint16_t thumbY[LI14_THUMB_SIZE];  // 30 rows × 45 cells of mean 12-bit luma
  uint16_t histoY[LI14_HISTO_SIZE];
  uint16_t histoR[LI14_HISTO_SIZE];
  uint16_t histoG[LI14_HISTO_SIZE];
  uint16_t histoB[LI14_HISTO_SIZE];
};
static_assert(sizeof(stats) == 35468);

// The engine's statistics pointers into a record.
QMRCC_LI14_Stats statsPointers(const stats& s);

int32_t initGLTM(params* p, QMRCC_LI14_Context* context);
int32_t uninitGLTM(params* p, QMRCC_LI14_Context* context);
void updateInputParams(params* p, const vrqpost::inputParams& in, QMRCC_LI14_Context* context, uint8_t slider);

// Luma of a pixel minus its black points: 12 bits, rounded, negative sums give 0.
uint16_t luma12(int64_t r, int64_t g, int64_t b, const int16_t* coeffs);

void computeYThumb(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, const int16_t* coeffs,
                   const int16_t* blackPoints);
void computeYThumb_opt(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, const int16_t* coeffs,
                       const int16_t* blackPoints);
void computeRGBHisto(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, uint8_t subsampling);
void computeRGBHisto_opt(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, uint8_t subsampling);
void computeYHisto(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, uint8_t subsampling,
                   const int16_t* coeffs, const int16_t* blackPoints);
void computeYHisto_opt(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, uint8_t subsampling,
                       const int16_t* coeffs, const int16_t* blackPoints);

// Luma weights 77, 141, 38 (of 256) carried through a colour matrix (512 = 1.0).
void applyColorMatrix(const int16_t* matrix, int16_t* out);

uint64_t executeGTM(uint16_t* image, params& p, QMRCC_LI14_Context& context, uint16_t rows, uint16_t cols,
                    const int16_t* coeffs);
uint64_t executeGTM_opt(uint16_t* image, params& p, QMRCC_LI14_Context& context, uint16_t rows, uint16_t cols,
                        const int16_t* coeffs);
void applyGTM(uint16_t* image, uint16_t rows, uint16_t cols, const params& p, const int16_t* coeffs);
void applyGTM_opt(uint16_t* image, uint16_t rows, uint16_t cols, const params& p, const int16_t* coeffs);

// The sky-dependent strength correction (1.0 = full strength) written into the LI14 context.
float skynessCorrection(const AWB_tsGtmSkynessParams& sky, const blockutils::ExpoGainParams& e);
void updateSkynessCorrection(const QMRCC_AWB_Context* awbContext, blockutils::ExpoGainParams e,
                             QMRCC_LI14_Context* context);

}  // namespace gltm
