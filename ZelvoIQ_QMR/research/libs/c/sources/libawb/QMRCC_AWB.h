/*
 * Lays out the data that flows through the engine and declares its entry points. Init turns the
 * fixed tuning record into a context; Query combines its own tables with that context to refresh
 * part of the live parameters; Execute takes those, the frame's inputs and the context and writes
 * the results. Array sizes are compile-time constants, so the records hold their tables inline and
 * can be cleared or copied as plain bytes. The temporal record inside the context is the one part
 * meant to be saved and restored.
 */
#pragma once
// The white-balance engine: from 45 × 30 window statistics it estimates the red and blue scales,
// the colour temperature and a colour matrix. Run: Init once, then per frame Query and Execute.
// No locking: a context belongs to one caller at a time; the default tables are read-only.

#include <cstdint>
#include <type_traits>

// Sizes of the engine (the names are the ones the macros dump prints).
inline constexpr uint32_t D_CC_ENABLE_FLASH = 0;
inline constexpr uint32_t D_CC_AWB_NB_WINDOWS_X = 45;
inline constexpr uint32_t D_CC_AWB_NB_WINDOWS_Y = 30;
// 1350 windows stored row by row: window i lies in column i % 45 and row i / 45, so index 46 is
// column 1 of row 1.
inline constexpr uint32_t D_CC_AWB_NB_WINDOWS = D_CC_AWB_NB_WINDOWS_X * D_CC_AWB_NB_WINDOWS_Y;
inline constexpr uint32_t D_AWB_TEMP_NB_VALUES = 15;
// Preset numbers index the preset list, the illuminant types and the lux weights alike, so these
// tables have to grow together. Init also relies on preset 5 existing as its starting point.
inline constexpr uint32_t E_CC_NB_AWB_PRESET = 15;
inline constexpr uint32_t D_AWB_PRM_NB_BLENDING_COEFFS = 18;
// Init treats the first four entries as incandescent and the rest as daylight; a new count or
// order needs that split changed too.
inline constexpr uint32_t QMRCC_AWB_FDNEUTRALS = 6;
inline constexpr uint32_t D_AWB_PRM_NB_LUM_MAX = 128;
inline constexpr uint32_t E_AWB_NB_COLORS = 3;
inline constexpr uint32_t D_AWB_TEMP_LUX_NB = 30;
inline constexpr uint32_t D_AWB_NB_FORCED_TEMPS = 9;
inline constexpr uint32_t D_AWB_CM_NB_GR_POINTS = 7;
inline constexpr uint32_t D_AWB_CM_NB_ISO_POINTS = 4;
// 15 presets × 3 colours = 45 masks. In the defaults mask m takes shape m % 3, so the three masks
// of a preset lie side by side.
inline constexpr uint32_t D_AWB_NB_COLOR_MASKS = E_CC_NB_AWB_PRESET * E_AWB_NB_COLORS;

// ---- Tuning records -------------------------------------------------------------------------

struct AWB_tsGreyMask {
  uint8_t ucMaskWidth;
  uint8_t ucMaskHeight;
  // Half axes of the ellipse: in the default presets the width runs along the locus of the lights
  // and the height across it, for example 40 by 14 for preset 0.
  uint8_t ucEllipseHalfWidth;
  uint8_t ucEllipseHalfHeight;
  // Sine and cosine of the ellipse's rotation with 23 fractional bits, so 8388608 stands for 1.0.
  // Preset 0 has -7939649 and 2707530, about -0.946 and 0.323, whose squares add up to 1.
  int32_t iSinA_24bit_0s23;
  int32_t iCosA_24bit_0s23;
  uint8_t ucIsBinary;
};

struct AWB_tsPreset {
  uint8_t usEnable;
  // Red first, then blue, as in the other scale pairs here.
  uint16_t usGreyScales[2];
  // Three (red, blue) pairs, colour c at 2c and 2c + 1. The defaults divide the grey scale by the
  // colour's ratio: grey 435 at 135 percent gives (43500 + 67) / 135 = 322. A pair containing a 0
  // is left alone by the per-unit adjustment.
  uint16_t usColorScales[6];
  AWB_tsGreyMask stGreyMask;
};

struct AWB_tsCMInterpolation {
  // Red scales at which the temperature curve is given; entry i pairs with
  // usInterpValuesGrToCt[i], so 435 goes with 5020 K in the defaults. Init passes both arrays of
  // the context's copy through the per-unit adjustment.
  uint16_t usInterpControlGrToCT[D_AWB_CM_NB_GR_POINTS];
  uint16_t usInterpControlCtToCM[D_AWB_CM_NB_GR_POINTS];
  uint16_t usInterpControlIsoToCM[D_AWB_CM_NB_ISO_POINTS];
  uint16_t usInterpValuesGrToCt[D_AWB_CM_NB_GR_POINTS];
  // Indexed by temperature point, gain point and matrix element. 512 stands for 1.0: the default
  // rows each sum to 512, which keeps neutral grey neutral.
  int16_t sInterpValuesCtIsoToCM[D_AWB_CM_NB_GR_POINTS][D_AWB_CM_NB_ISO_POINTS][9];
};

struct QMRCC_AWB_UnitScales {
  uint16_t usScaleR;
  uint16_t usScaleB;
};

// Scales of this unit and of the gold unit under the same two lights; only the differences, unit
// minus gold, enter the tuning.
struct QMRCC_AWB_PerUnitInfo {
  QMRCC_AWB_UnitScales stUnitA;
  QMRCC_AWB_UnitScales stUnitD50;
  QMRCC_AWB_UnitScales stGoldA;
  QMRCC_AWB_UnitScales stGoldD50;
  // Zero switches the adjustment off, yet Init still keeps a copy of the record in the context.
  uint8_t enableWB;
};

struct AWB_tsScalesLimit {
  uint16_t usMinGr;
  uint16_t usMaxGr;
  uint16_t usMinGb;
  uint16_t usMaxGb;
};

struct QMRCC_AWB_InitParams {
  // This temperature and the matrix below go straight into the results at Init, so a caller has
  // usable output before the first frame.
  uint16_t defaultColorTemperature;
  int16_t defaultColorMatrix[9];
  uint8_t ucPresetToIlluminantType[E_CC_NB_AWB_PRESET];
  AWB_tsPreset stPresetsList[E_CC_NB_AWB_PRESET];
  uint16_t usForcedTempValues[D_AWB_NB_FORCED_TEMPS];
  uint16_t usForcedTempScaleGr[D_AWB_NB_FORCED_TEMPS];
  uint16_t usForcedTempScaleGb[D_AWB_NB_FORCED_TEMPS];
  AWB_tsCMInterpolation stCMInterpolation;
  uint16_t usGWYinterceptMin;
  uint16_t usGWYinterceptMax;
  // Fixed-point slope with usGWSlopeShift fractional bits: the default 601 with shift 8 is 601 /
  // 256, about 2.35.
  uint16_t usGWSlope;
  uint8_t usGWSlopeShift;
  uint16_t usGWBlueMin;
  float forcedSmoothingCoeff;
  uint32_t forcedSmoothingCoeffRemainingDuration;
  uint16_t usRedSaturationThreshold;
  uint16_t usBlueSaturationThreshold;
  AWB_tsScalesLimit stScalesLimit;
  uint32_t llsMap[D_CC_AWB_NB_WINDOWS];
  uint16_t usFdNeutralGrs[QMRCC_AWB_FDNEUTRALS];
  uint16_t usFdNeutralGbs[QMRCC_AWB_FDNEUTRALS];
  uint16_t uiNeutralGrForGreenD54;
  uint16_t uiNeutralGbForGreenD54;
  uint16_t uiNeutralGrForGreenD65;
  uint16_t uiNeutralGbForGreenD65;
};

struct AWB_tsColorMask {
  uint8_t ucMaskWidth;
  uint8_t ucMaskHeight;
  int8_t cCenterWeight;
  uint32_t uiTotalWeight;
};

struct AWB_tsHueMask {
  uint8_t ucMaskWidth;
  uint8_t ucMaskHeight;
  uint8_t ucEllipseHalfWidth;
  uint8_t ucEllipseHalfHeight;
  // Same 23-bit fractions as in the grey mask; the default pair is about 0.391 and 0.921, a
  // rotation of roughly 23 degrees.
  int32_t iSinA_24bit_0s23;
  int32_t iCosA_24bit_0s23;
};

// Lens-shading correction maps of the full image, one gain per window with `frac` fractional bits.
struct QMRCC_AWB_CLSMaps {
  uint16_t r[D_CC_AWB_NB_WINDOWS];
  uint16_t b[D_CC_AWB_NB_WINDOWS];
  // With 7 fractional bits, 128 means 1.0, so the default corner values 104 and 143 are gains of
  // about 0.81 and 1.12.
  uint8_t frac;
};

// The defaults fill this record by position, so inserting or reordering fields silently shifts the
// values behind them.
struct AWB_tsTemporalSmoothingParameters {
  uint32_t ui_framerate;
  uint16_t ui_k_prec;
  uint16_t ui_k_estim;
  uint32_t ui_dOscillationsThresh;
  uint32_t ui_dOscillationsDelay;
  uint32_t ui_dGlobalThreshLowGain;
  uint32_t ui_dGlobalThreshHighGain;
  uint32_t ui_dEstimSmoothedThreshLow;
  uint32_t ui_dEstimSmoothedDelay;
  uint32_t ui_dEstimSmoothedThreshHighLowGain;
  uint32_t ui_dEstimSmoothedThreshHighHighGain;
  // Query overwrites this and the maximum below on each call, by lux and by the chosen row; the
  // defaults of 253 hold only until then.
  uint32_t ui_k_cvg_min;
  uint32_t ui_k_cvg_max;
  uint32_t ui_GainThresh;
  uint32_t ui_AllowGWGainThresh;
};

struct AWB_tsImgSize {
  // Height comes before width, so the default {3034, 4024} is an image 4024 wide.
  uint32_t height;
  uint32_t width;
};

struct AWB_tsFaceDetectionParameters {
  // Filled by position in the defaults, one row pair after another: m00 = 187, m01 = 1733, m10 =
  // -71. Keep this order.
  int32_t m00, m01, m10, m11, m20, m21, m30, m31;
  uint8_t minNbOfStatForFD;
  uint8_t varianceRatioThresholdForSigmaFilter;
  uint8_t numberOfIterationForSigmaFilter;
  uint8_t varianceThresholdForSigmaFilter;
  uint8_t xminForStdVsFD;
  uint8_t xmaxForStdVsFD;
  uint8_t minDistForDistanceToLearned;
  uint8_t maxDistForDistanceToLearned;
  uint8_t minDistNbForPixNbFromFace;
  uint8_t maxDistNbForPixNbFromFace;
};

struct AWB_tsPRMLiveParameters {
  uint8_t usePRM;
  uint8_t useDistanceClipping;
  uint16_t maxDistSTDtoPRM;
  uint8_t useQuadrantProtection;
  uint8_t useCCTminClipping;
  int16_t minDeltaCCT;
  uint8_t useCCTmaxClipping;
  uint16_t maxDeltaCCT;
  uint8_t nbStatUsed;
  uint8_t useLLSmap;
  uint8_t useSatAfterLLS;
  uint32_t satAfterLLS;
  uint32_t satBayerPercentageMax;
  uint32_t lumaThresholdMin;
  uint32_t lumaThresholdMax;
  uint8_t useRGBluma;
  uint16_t lumaCoeffs[3];
  uint32_t uiMaxGWCheck;
  // Zero in the default live parameters; Query supplies the values from fBlendTable.
  float blendCoeffs[D_AWB_PRM_NB_BLENDING_COEFFS];
};

// Query writes just the convergence limits, stdCT, the blend coefficients and the tuning bias.
// Everything else has to be in place beforehand, for example from a copy of the default record.
struct QMRCC_AWB_LiveParams {
  uint8_t ucRawDataPrecision;
  uint8_t ucGlobalFixedPart;
  uint16_t usOffset;
  uint8_t ucStatistics_NbWinX;
  uint8_t ucStatistics_NbWinY;
  AWB_tsColorMask stColorMasksList[D_AWB_NB_COLOR_MASKS];
  AWB_tsHueMask stHueMask;
  QMRCC_AWB_CLSMaps clsMaps;
  uint16_t usStatisticsUnderExposureThreshold;
  uint16_t usStatisticsMaxSaturatedBayersThreshold;
  uint16_t usLocalScalesMinValidWndGWPercentage;
  uint8_t ucRelativeThresholdSkin_div_Grey;
  AWB_tsTemporalSmoothingParameters stTemporalSmoothingParameters;
  int8_t cRedAdditiveLSCompensationBias[E_CC_NB_AWB_PRESET];
  int8_t cBlueAdditiveLSCompensationBias[E_CC_NB_AWB_PRESET];
  uint16_t stdCT;
  int8_t cAdditiveTuningBias[2];
  uint8_t ucPowGrey;
  uint8_t ucPowColor;
  AWB_tsImgSize imgSize;
  AWB_tsFaceDetectionParameters stFaceDetectionParameters;
  AWB_tsPRMLiveParameters stPRMLiveParameters;
  // Lux points shared by all curves: weight k belongs to usLuxValues[k]. Preset 4's default grey
  // curve climbs from 24 at k = 0 to 64 at k = 15 (2000 lux), so at k = 3 (20 lux) it is 24 + (40
  // × 3 + 7) / 15 = 32.
  uint16_t usLuxValues[D_AWB_TEMP_LUX_NB];
  uint8_t ucLuxWeights[E_CC_NB_AWB_PRESET][4][D_AWB_TEMP_LUX_NB];  // per preset: grey, colours 0..2
};

struct QMRCC_AWB_QueryParams {
  uint32_t uiLuxControlForCvg[3];
  // Six rows for set × 3 + subset, three lux points each; set 1, subset 0 reads row 3. In the
  // defaults minimum and maximum are equal and the same at each lux point.
  uint32_t uiKCvgMinValues[6][3];
  uint32_t uiKCvgMaxValues[6][3];
  uint32_t uiLuxControlForBlend[4];
  uint32_t uiCtControlForBlend[4];
  float fBlendTable[4][4][D_AWB_PRM_NB_BLENDING_COEFFS];  // [colour temperature][lux][coefficient]
  uint32_t uiLuxControlForBias[10];
  uint32_t uiCtControlForBias[8];
  int8_t cTuningBiasTable[8][10][2];  // [colour temperature][lux][red, blue]
};

struct QMRCC_AWB_QueryInputs {
  uint32_t uiSetIndex;
  uint32_t uiSubsetIndex;
};

// ---- Per-frame records ----------------------------------------------------------------------

struct QMRCC_AWB_Stats {
  // Borrowed pointers: the record owns none of these arrays, so they must stay valid while Execute
  // runs.
  const uint16_t* r;
  const uint16_t* g;
  const uint16_t* b;
  const uint16_t* noSat;
};

struct QMRCC_AWB_Window {
  uint16_t xStart;
  uint16_t yStart;
  uint16_t width;
  uint16_t height;
};

struct QMRCC_AWB_Inputs {
  struct {
    uint32_t periodCallActual;
    uint32_t periodEncoding;
  } time;
  struct {
    QMRCC_AWB_Window window;
    uint8_t flip;
    uint8_t mirror;
  } geometry;
  QMRCC_AWB_Stats stats;
  uint32_t uiFrameExpoTime;
  uint32_t gain;
  uint32_t uiFrameAperture;
  uint8_t ucServo;
  uint32_t clsCorrection;
  // A pointer to maps held elsewhere, unlike the live parameters, which embed their own.
  const QMRCC_AWB_CLSMaps* clsMaps;
  uint8_t eMode;
  uint8_t isLocked;
  uint8_t eForcedPreset;
  uint16_t usForcedColorTemperature;
  uint16_t usForcedWBScales[2];
  uint8_t forceIdentityCM;
};

// eMode values.
inline constexpr uint8_t QMRCC_AWB_MODE_AUTO = 0;
inline constexpr uint8_t QMRCC_AWB_MODE_FORCED_SCALES = 1;
inline constexpr uint8_t QMRCC_AWB_MODE_FORCED_PRESET = 2;
inline constexpr uint8_t QMRCC_AWB_MODE_FORCED_TEMPERATURE = 3;

// Also stored inside the temporal record, so a change of its size alters the saved state as well.
struct QMRCC_AWB_Results {
  uint16_t usWBScales[2];
  uint8_t ePreset;
  uint16_t colorTemperature;
  int16_t colorMatrix[9];
  uint16_t usFdSkinScales[2];
  uint16_t usFdGrayScales[2];
};

// ---- Context --------------------------------------------------------------------------------

// A pair of local (red, blue) scales and whether it holds.
struct AWB_tsScales {
  uint16_t usLocalRBScales[2];
  uint8_t bIsValid;
};

struct AWB_tsStatistics {
  uint16_t usUnsaturatedRedAccum;
  uint16_t usUnsaturatedGreenAccum;
  uint16_t usUnsaturatedBlueAccum;
  uint16_t usSaturatedBayerPercentage;
};

struct AWB_tsVotesAndWeightedGrey {
  uint64_t uiVoteGrey;
  uint64_t uiVotes[E_AWB_NB_COLORS];
  uint16_t usWeightedGrey[2];
};

struct AWB_tsPrivateResults {
  uint16_t usGreyWorldScales[2];
  uint16_t usFinalScales[2];
  // Init starts this at 1, which in the default preset types is the daylight type.
  uint8_t eIlluminantType;
  uint8_t ucIsGreyworld;
  uint64_t uiIlluminantComposition[E_CC_NB_AWB_PRESET];
};

struct AWB_tsQFncParams {
  int32_t iMainAxisRadius_8u0;
  int32_t iSecondaryAxisRadius_8u0;
  uint64_t uiSqr_secondaryAxisRaduis_16u47;
  uint32_t uiSqr__secondary_div_main_0u31;
  int32_t iSinA_24bit_0s23;
  int32_t iCosA_24bit_0s23;
  int16_t ssMaskMinusWidthHalf;
  int16_t ssMaskMinusHeightHalf;
  int16_t ssMaskWidthMinusWidthHalf;
  int16_t ssMaskHeightMinusHeightHalf;
};

struct AWB_stSortedLuminances {
  uint32_t lumArray[D_AWB_PRM_NB_LUM_MAX];
  uint16_t lumIndices[D_AWB_PRM_NB_LUM_MAX];
  // Both counts are 8 bits wide, enough for the 128 slots above; raising D_AWB_PRM_NB_LUM_MAX past
  // 255 would need wider fields.
  uint8_t nbStatUsed;
  uint8_t nbSortedLum;
  uint32_t lumMin;
  uint32_t lumMax;
};

struct AWB_tsTemporalSmoothing {
  uint16_t usPreviousEstimatedScales[2];
  uint32_t usPreviousScalesApplied[2];
  uint32_t usPreviousScalesSmoothed[2];
  uint16_t usPreviousGreyWorldScales[2];
  uint32_t uiCount;
  uint32_t uiStabCount;
  // Starts at 1, and ePreset at 5; the other fields of this record start at zero.
  uint32_t ui_noSuddenChangeCount;
  uint32_t uiSmoothingCoefficient;
  uint8_t ePreset;
  float fSmoothingSpeedFactor;
};

// What carries over from frame to frame; saved and restored as the persistent state.
struct QMRCC_AWB_Temporal {
  // Seeded from the init parameters, together with the duration below; restoring a saved state
  // replaces both.
  float forcedSmoothingCoeff;
  uint32_t forcedSmoothingCoeffRemainingDuration;
  AWB_tsTemporalSmoothing stTemporalSmoothing;
  uint32_t luxLevel;
  // Query takes the red scale from here to find the colour temperature, so its tables are read
  // with values carried in the context, not with the frame's new statistics.
  AWB_tsScales stStdWBScales;
  QMRCC_AWB_Results results;  // the last unlocked results
};

inline constexpr uint32_t QMRCC_AWB_PERSISTENT_STATE_SIZE = 100;
// 8 bytes of forced smoothing + 48 of smoothing history + 4 of lux + 6 of scales + 34 of results =
// 100. The check stops the build when a changed field alters the size, since buffers saved with
// the old layout would no longer match.
static_assert(sizeof(QMRCC_AWB_Temporal) == QMRCC_AWB_PERSISTENT_STATE_SIZE);

struct AWB_tsFdData {
  // Four arrays of 1350 64-bit values add 43200 bytes to each context, which matters when choosing
  // where to place one.
  uint64_t GbRatio[D_CC_AWB_NB_WINDOWS];
  uint64_t GrRatio[D_CC_AWB_NB_WINDOWS];
  uint64_t GbRatioFiltered[D_CC_AWB_NB_WINDOWS];
  uint64_t GrRatioFiltered[D_CC_AWB_NB_WINDOWS];
};

// Read by the tone-mapping block for its sky-dependent correction.
struct AWB_tsGtmSkynessParams {
  float blueVotesFraction;
  uint16_t lux;
};

struct QMRCC_AWB_Context {
  QMRCC_AWB_Temporal temporal;
  AWB_tsStatistics pstStatistics[D_CC_AWB_NB_WINDOWS];
  AWB_tsScales pstLocalScales_ColoredLS_corr[D_CC_AWB_NB_WINDOWS];
  AWB_tsScales pstLocalScales[D_CC_AWB_NB_WINDOWS];
  AWB_tsVotesAndWeightedGrey stVotesAndWeightedGrey[E_CC_NB_AWB_PRESET];
  AWB_tsPrivateResults stPrivateResults;
  uint16_t puctInclusionTable[D_CC_AWB_NB_WINDOWS];
  AWB_tsQFncParams pstQFncParams[E_CC_NB_AWB_PRESET];
  // Init's own copy with the per-unit shift applied; the caller's tuning record stays untouched.
  AWB_tsPreset stPresetsList[E_CC_NB_AWB_PRESET];
  AWB_tsCMInterpolation stCMInterpolation;
  uint8_t ucPresetToIlluminantType[E_CC_NB_AWB_PRESET];
  uint8_t isFirstCall;
  uint16_t stdColorTemperature;
  uint16_t usForcedTempValues[D_AWB_NB_FORCED_TEMPS];
  uint16_t usForcedTempScaleGr[D_AWB_NB_FORCED_TEMPS];
  uint16_t usForcedTempScaleGb[D_AWB_NB_FORCED_TEMPS];
  struct {
    uint32_t llsMap[D_CC_AWB_NB_WINDOWS];
  } stPRMInitParameters;
  AWB_tsScales stMaxLumaScales;
  uint16_t usMaxLumaPos[2];  // column, row
  AWB_stSortedLuminances stSortedLuminances;
  AWB_tsScales stAverageLumaScales;
  AWB_tsScales stPRMfullScales;
  AWB_tsScales stPRMdistScales;
  AWB_tsScales stPRMblendScales;
  AWB_tsScales stPRMquadrantScales;
  AWB_tsScales stPRMcolorTempScales;
  uint16_t usColorTempMinGr;
  uint16_t usColorTempMaxGr;
  AWB_tsScales stPRMfinalScales;
  uint32_t GW_check;
  float blendCoeffs[D_AWB_PRM_NB_BLENDING_COEFFS];
  uint32_t statsLuma[D_CC_AWB_NB_WINDOWS];
  uint8_t statsSat[D_CC_AWB_NB_WINDOWS];
  uint16_t usFdNeutralGrs[QMRCC_AWB_FDNEUTRALS];
  uint16_t usFdNeutralGbs[QMRCC_AWB_FDNEUTRALS];
  uint16_t usGWYinterceptMin;
  uint16_t usGWYinterceptMax;
  uint16_t usGWSlope;
  uint8_t usGWSlopeShift;
  uint16_t usGWBlueMin;
  uint16_t usRedSaturationThreshold;
  uint16_t usBlueSaturationThreshold;
  AWB_tsScalesLimit stScalesLimit;
  // Null after Init, because the context is cleared and the log hook does nothing. A bytewise copy
  // of the context would share whatever it points to.
  void* logCtx;
  AWB_tsFdData stFdData;
  QMRCC_AWB_PerUnitInfo perUnitInfo;
  // Lies outside the temporal record, so saving and restoring leave it out; Init seeds it with
  // preset 5's grey scales.
  uint16_t previousFinalScales[2];
  uint16_t uiNeutralGrForGreenD54;
  uint16_t uiNeutralGbForGreenD54;
  uint16_t uiNeutralGrForGreenD65;
  uint16_t uiNeutralGbForGreenD65;
  AWB_tsGtmSkynessParams gtmSkynessParams;
};
// Init clears the whole context with memset, which is only valid while no member needs a
// constructor or owns a resource.
static_assert(std::is_trivially_copyable_v<QMRCC_AWB_Context>);

struct QMRCC_AWB_Version {
  uint8_t bytes[16];
};

// ---- Block-level desaturation-slope table ---------------------------------------------------

struct VRQAWB_QueryParams {
  // Gain points for the slopes below. All four default slopes are 512, the same as the default
  // live value.
  uint32_t uiGainControlPoints[4];
  uint16_t usDesatSlopeValues[4];
};

struct VRQAWB_LiveParams {
  uint16_t usDesatSlope;
};

// ---- Entry points (all return 0) ------------------------------------------------------------

const QMRCC_AWB_Version* QMRCC_AWB_GetVersion();
// perUnitInfo may be null. The context may hold anything before the call, but its previous
// contents are lost, including the temporal record.
int32_t QMRCC_AWB_Init(const QMRCC_AWB_InitParams* initParams, const QMRCC_AWB_PerUnitInfo* perUnitInfo,
                       QMRCC_AWB_Context* context, QMRCC_AWB_Results* results);
int32_t QMRCC_AWB_Uninit(QMRCC_AWB_Context* context);
int32_t QMRCC_AWB_Query(const QMRCC_AWB_QueryParams* queryParams, const QMRCC_AWB_QueryInputs* queryInputs,
                        const QMRCC_AWB_Context* context, QMRCC_AWB_LiveParams* liveParams);
// liveParams is not const, so pass a private copy, not the shared default record.
int32_t QMRCC_AWB_Execute(QMRCC_AWB_LiveParams* liveParams, const QMRCC_AWB_Inputs* inputs,
                          QMRCC_AWB_Context* context, QMRCC_AWB_Results* results);
// Both copy the temporal record from the first argument into the second.
int32_t QMRCC_AWB_SavePersistentState(const QMRCC_AWB_Context* context, void* buffer);
// Call it after Init, with a buffer of QMRCC_AWB_PERSISTENT_STATE_SIZE bytes filled by
// QMRCC_AWB_SavePersistentState.
int32_t QMRCC_AWB_RestorePersistentState(const void* buffer, QMRCC_AWB_Context* context);

// This and the other default getters return pointers to constants that last for the whole program;
// callers must not free them.
const QMRCC_AWB_InitParams* QMRCC_AWB_getDefaultInitParams();
// A constant: callers copy it before changing it.
const QMRCC_AWB_LiveParams* QMRCC_AWB_getDefaultLiveParams();
const QMRCC_AWB_QueryParams* QMRCC_AWB_getDefaultQueryParams();
const VRQAWB_QueryParams* VRQAWB_getDefaultQueryParams();
const VRQAWB_LiveParams* VRQAWB_getDefaultLiveParams();

// Log hooks: empty.
void QMRCC_AWB_LogInit(const QMRCC_AWB_Context* context);
void QMRCC_AWB_LogUninit(const QMRCC_AWB_Context* context);
void QMRCC_AWB_LogVersion(const QMRCC_AWB_Version* version);
void QMRCC_AWB_LogObj(const QMRCC_AWB_Context* context, int flag);
void QMRCC_AWB_LogSaveExecuteIn(const QMRCC_AWB_LiveParams* liveParams, const QMRCC_AWB_Inputs* inputs,
                                const QMRCC_AWB_Context* context);
void QMRCC_AWB_LogSaveExecuteOut(const QMRCC_AWB_Context* context, const QMRCC_AWB_Results* results);
