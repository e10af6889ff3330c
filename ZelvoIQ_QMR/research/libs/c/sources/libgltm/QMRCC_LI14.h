/*
 * Defines the plain structures and free functions through which a caller runs the engine. Default
 * parameters go into Init, Query writes the live parameters for the current exposure, and Execute
 * combines those with the frame's statistics to fill the results. The context is handed from call
 * to call, and its temporal part is what the save and restore functions exchange with a buffer.
 * Most structure sizes are checked at build time, so a layout change that alters one of them stops
 * the build.
 */
#pragma once
// The LI14 global tone-mapping engine: from one frame's luma and colour histograms and luma
// thumbnail it computes a 4098-entry gain table, black points and unsharp-mask hints, smoothed
// from frame to frame through its context. No locking: a context and its results belong to one
// caller at a time; the default tables are read-only and shareable.

#include <cstdint>
#include <type_traits>

// Lumas 0 to 4095 land on entries 1 to 4096, so a reader adds one to a 12-bit luma before
// indexing. With the guards, both neighbours of every luma entry exist.
inline constexpr uint32_t LI14_LUT_SIZE = 4098;  // entry k for luma k − 1; 0 and 4097 are guards
inline constexpr uint32_t LI14_HISTO_SIZE = 4096;
inline constexpr uint32_t LI14_THUMB_WIDTH = 45;
inline constexpr uint32_t LI14_THUMB_HEIGHT = 30;
// 1350 cells stored row by row: cell (row, column) sits at row × 45 + column.
inline constexpr uint32_t LI14_THUMB_SIZE = LI14_THUMB_WIDTH * LI14_THUMB_HEIGHT;
inline constexpr uint32_t LI14_TONE_CURVE_SIZE = 1024;
inline constexpr uint32_t LI14_CURVE_KNOTS = 10;
inline constexpr uint32_t LI14_QUERY_KNOTS = 20;

struct QMRCC_LI14_InitParams {
  float fForcedSmoothingCoeff;
  uint32_t uiForcedSmoothingDuration;
};
static_assert(sizeof(QMRCC_LI14_InitParams) == 8);

struct LI14_tsUniformity {
  uint16_t usLowThreshold;
  uint16_t usHighThreshold;
};

struct QMRCC_LI14_LiveParams {
  uint8_t ucInvTargetMix;
  uint8_t ucIntensity;
  uint8_t ucTemporalStrength;
  uint8_t pad0;
  LI14_tsUniformity uniformity;
  uint8_t ucIntensityFloor;
  uint8_t pad1[3];
  float fGainCorrectionSmoothing;
  uint16_t usThHighScale;
  uint16_t usThLowScale;
  uint16_t usBpMax;
  uint16_t usBpCountThreshold;
  uint16_t usBpChromaWeight;
  uint16_t reserved0;
  uint32_t reserved1[2];
  uint32_t reserved2;
  float fIntensityCurve[LI14_CURVE_KNOTS];
  float fThLowCurve[LI14_CURVE_KNOTS];
  float fThHighCurve[LI14_CURVE_KNOTS];
  float fAverageLumaAxis[LI14_CURVE_KNOTS];
};
// The explicit pads and reserved words put the four curves at byte 40, and 40 + 4 × 40 gives the
// 200.
static_assert(sizeof(QMRCC_LI14_LiveParams) == 200);

struct QMRCC_LI14_QueryParams {
  uint8_t ucTemporalStrengthTable[3][2];
  uint8_t ucIntensityTable[LI14_QUERY_KNOTS];
  uint16_t usThLowScaleTable[LI14_QUERY_KNOTS];
  uint16_t usThHighScaleTable[LI14_QUERY_KNOTS];
  // The tables above end at byte 106, so two unnamed padding bytes precede this axis; 108 + 80
  // gives the asserted 188.
  float fExposureIndexAxis[LI14_QUERY_KNOTS];
};
static_assert(sizeof(QMRCC_LI14_QueryParams) == 188);

struct QMRCC_LI14_QueryInputs {
  uint32_t uiRow;
  uint32_t uiColumn;
  uint16_t usIsoGain;
  uint32_t uiExposureTime;
};
static_assert(sizeof(QMRCC_LI14_QueryInputs) == 16);

struct QMRCC_LI14_Stats {
  // The pointers are borrowed, so the arrays must stay alive while Execute runs. Each histogram
  // holds LI14_HISTO_SIZE counts of 16 bits, which gltm.cpp saturates at 65535 instead of letting
  // them wrap.
  const uint16_t* histoY;
  const uint16_t* histoR;
  const uint16_t* histoG;
  const uint16_t* histoB;
  const uint16_t* thumbY;  // 30 rows of 45 cells
};

struct QMRCC_LI14_Inputs {
  QMRCC_LI14_Stats stats;
  uint8_t bpStatSlicing;
  // Read as a factor, 32 is one half and 128 is two.
  uint16_t usEVBias;  // 6 fractional bits: 64 no bias
  uint32_t nBayerImage;
  uint16_t gain;
  struct {
    uint32_t periodCallActual;
    uint32_t periodEncoding;
  } time;
  int eMode;
  uint8_t ucStatsExpEnable;
  uint16_t usToneCurve[LI14_TONE_CURVE_SIZE];
};
// The total includes five pointers of 8 bytes, so the assertion holds only on 64-bit targets.
static_assert(sizeof(QMRCC_LI14_Inputs) == 2120);

// eMode values (its low byte).
inline constexpr int LI14_MODE_BLACK_POINTS = 0;
inline constexpr int LI14_MODE_TABLE = 1;
// gltm.cpp picks this mode when a single Execute call serves the frame. Otherwise it runs mode 0
// first, then mode 1 on statistics gathered again with the black points found.
inline constexpr int LI14_MODE_TABLE_AND_BLACK_POINTS = 2;
inline constexpr int LI14_MODE_RESET = 3;
inline constexpr int LI14_MODE_TEST_PATTERN = 4;

struct LI14_tsBlackPointRGB {
  uint16_t uiR;
  uint16_t uiG;
  uint16_t uiB;
};
using ts_CC_LI14_BlackPointRGB = LI14_tsBlackPointRGB;

struct ts_CC_LI14_USMWeights {
  uint16_t uiInvMaxAmplification;
  uint16_t uiInvMaxCompression;
};

// The persistent state.
struct QMRCC_LI14_Temporal {
  float forcedSmoothingCoeff;
  uint32_t forcedSmoothingCoeffRemainingDurationBP;
  uint32_t forcedSmoothingCoeffRemainingDurationLUT;
  uint16_t usPrevEvBias;
  uint32_t prevGainCorrection;
  // Gain 1.0 is 1024 here but 128 in the results table, so the two differ by three bits. The finer
  // scale can hold steps smaller than one output unit; the price is range, as an int16_t then ends
  // just below gain 32.
  int16_t pPreviousLUTCoeffs[LI14_LUT_SIZE];  // 10 fractional bits
  LI14_tsBlackPointRGB stBlackPointRGB;       // 4 fractional bits
};
inline constexpr uint32_t QMRCC_LI14_PERSISTENT_STATE_SIZE = 8224;
// The fields end at byte 8222 and alignment rounds that up to 8224. A new or resized field has to
// be matched by the constant, and states saved with the old layout no longer fit.
static_assert(sizeof(QMRCC_LI14_Temporal) == QMRCC_LI14_PERSISTENT_STATE_SIZE);

struct QMRCC_LI14_Context {
  QMRCC_LI14_Temporal temporal;
  uint32_t gainCorrection;
  uint32_t smoothedGainCorrection;
  uint16_t patternCount;
  uint16_t patternStart;
  struct {
    float smoothingSpeedFactor;
    void* logCtx;
  } debug;
  uint8_t uiIntensity;
  uint16_t uiThLow;
  uint16_t uiThHigh;
  float averageLuma;
  float skynessCorrection;  // set by the tone-mapping block
};
static_assert(sizeof(QMRCC_LI14_Context) == 8272);
// Allows a context to be copied as raw bytes; such a copy shares the pointer in debug.logCtx, not
// what it points to.
static_assert(std::is_trivially_copyable_v<QMRCC_LI14_Context>);

struct QMRCC_LI14_Results {
  int16_t pLUTCoeffs[LI14_LUT_SIZE];  // 7 fractional bits: 128 = gain 1.0
  uint8_t bpStatSlicing;
  int8_t histoSampling;  // −1 counts saturate, +1 counts are small, 0 fine
  ts_CC_LI14_BlackPointRGB stBlackPointRGB;
  ts_CC_LI14_USMWeights stUSMWeights;
};
static_assert(sizeof(QMRCC_LI14_Results) == 8208);

struct QMRCC_LI14_Version {
  uint8_t bytes[12];
};

// ---- Entry points (all return 0) ------------------------------------------------------------

const QMRCC_LI14_InitParams* QMRCC_LI14_getDefaultInitParams();
const QMRCC_LI14_LiveParams* QMRCC_LI14_getDefaultLiveParams();
const QMRCC_LI14_QueryParams* QMRCC_LI14_getDefaultQueryParams();
const QMRCC_LI14_Version* QMRCC_LI14_GetVersion();

uint64_t QMRCC_LI14_Init(const QMRCC_LI14_InitParams* initParams, const void* reserved, QMRCC_LI14_Context* context,
                         QMRCC_LI14_Results* results);
uint64_t QMRCC_LI14_Uninit(QMRCC_LI14_Context* context);
uint64_t QMRCC_LI14_Query(const QMRCC_LI14_QueryParams* queryParams, const QMRCC_LI14_QueryInputs* queryInputs,
                          const void* reserved, QMRCC_LI14_LiveParams* liveParams);
// A luma histogram without any count (or missing statistics) gives the reset results and leaves
// the context untouched.
uint64_t QMRCC_LI14_Execute(const QMRCC_LI14_LiveParams* liveParams, const QMRCC_LI14_Inputs* inputs,
                            QMRCC_LI14_Context* context, QMRCC_LI14_Results* results);
uint64_t QMRCC_LI14_SavePersistentState(const QMRCC_LI14_Context* context, void* buffer);
uint64_t QMRCC_LI14_RestorePersistentState(const void* buffer, QMRCC_LI14_Context* context);

void QMRCC_LI14_ResetResults(QMRCC_LI14_Results* results);

// Log hooks: empty.
void QMRCC_LI14_LogVersion(const QMRCC_LI14_Version* version);
void QMRCC_LI14_LogObj(const QMRCC_LI14_Context* context, int flag);
void QMRCC_LI14_LogInit(const QMRCC_LI14_Context* context);
void QMRCC_LI14_LogUninit(const QMRCC_LI14_Context* context);
void QMRCC_LI14_LogSaveExecuteIn(const QMRCC_LI14_LiveParams* liveParams, const QMRCC_LI14_Inputs* inputs,
                                 const QMRCC_LI14_Context* context);
void QMRCC_LI14_LogSaveExecuteOut(const QMRCC_LI14_Context* context, const QMRCC_LI14_Results* results);

// ---- Steps of Execute -----------------------------------------------------------------------

void LI14_EstimateBlackPoints(const QMRCC_LI14_Inputs* inputs, uint16_t countThreshold, uint16_t bpMax,
                              uint16_t chromaWeight, uint8_t statsFlag, uint8_t slicing, uint8_t* outSlicing,
                              uint16_t* outBlackPoints);
void LI14_ComputeGainCorrection(const LI14_tsUniformity* uniformity, const uint16_t* thumbY, uint32_t* out);
void LI14_ApplyTemporalFilterOnBP(uint8_t strength, float exponent, uint16_t gainCorrection, float forcedCoeff,
                                  uint32_t remaining, const uint16_t* estimate, LI14_tsBlackPointRGB* state,
                                  ts_CC_LI14_BlackPointRGB* out);
// The remaining duration comes in by value, so counting it down is left to the caller, while
// previous and table are both writable.
void LI14_ApplyTemporalFilterOnLut(uint8_t strength, float exponent, uint16_t gainCorrection, float forcedCoeff,
                                   uint32_t remaining, int16_t* previous, int16_t* table);
void LI14_EstimateParamsUSM(const int16_t* table, uint16_t evBias, ts_CC_LI14_USMWeights* weights);
void LI14_DynamicRangeExpansion(int16_t* values, uint32_t amount);
