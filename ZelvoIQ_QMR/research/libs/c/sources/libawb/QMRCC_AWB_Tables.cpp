// Default tuning of the white-balance engine.
//
// The fixed values below (forced temperatures, colour-temperature curve, grey-world line, limits,
// smoothing, brightest-window and face parameters, query tables) are the engine's reference tuning.
// The tables marked "plausible default" are not calibrated for any camera: they are shaped after
// the physics of a typical sensor so that the engine behaves sensibly, and a calibrated camera
// replaces them with its own measurements (illuminant presets and their ellipses, reference-colour
// scales, colour masks, lux-weight curves, colour matrices beyond the first row, shading maps,
// brightest-window shading gains and face neutrals).

#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/QMRCC_AWB.h"

namespace {

constexpr uint32_t kWin = D_CC_AWB_NB_WINDOWS;

// ---- Presets (plausible default) -------------------------------------------------------------
// Grey scales lie on the locus of the forced-temperature table and the colour-temperature curve;
// each ellipse is aligned with the locus around its preset (half width along it, half height
// across it). Presets 10 to 14 (LED, flash, sodium, mixed light) are carried but disabled.
struct PresetSeed {
  uint8_t enable;
  uint16_t gr, gb;
  uint8_t halfWidth, halfHeight;
  int32_t sin, cos;
};

constexpr PresetSeed kPresetSeeds[E_CC_NB_AWB_PRESET] = {
    {1, 226, 931, 40, 14, -7939649, 2707530},  // 0 horizon, 2300 K
    {1, 274, 783, 36, 12, -7864875, 2917615},  // 1 incandescent A, 2800 K
    {1, 311, 718, 32, 12, -7756762, 3193961},  // 2 warm fluorescent, 3200 K
    {1, 367, 589, 30, 12, -6959086, 4684000},  // 3 cool-white fluorescent, 4000 K
    {1, 435, 504, 24, 10, -5762267, 6096312},  // 4 D50
    {1, 447, 482, 24, 10, -7854498, 2945437},  // 5 D55
    {1, 460, 440, 26, 10, -7636708, 3471231},  // 6 D65
    {1, 501, 410, 28, 10, -4756196, 6909945},  // 7 D75
    {1, 557, 372, 32, 12, -4710215, 6941370},  // 8 shade
    {1, 480, 425, 28, 10, -4953557, 6769861},  // 9 overcast
    {0, 295, 745, 30, 12, -7290243, 4149831},  // 10 warm LED
    {0, 440, 520, 24, 10, -7364322, 4016903},  // 11 cool LED
    {0, 455, 480, 24, 10, -8013519, 2480375},  // 12 flash
    {0, 200, 1000, 40, 14, -7849813, 2957901}, // 13 sodium
    {0, 330, 660, 30, 12, -7694837, 3340394},  // 14 mixed
};

// Reference colours seen under a preset's light: the local scales are the grey scales divided by
// the colour's red/green and blue/green reflectance ratios (skin, foliage, blue sky), in percent.
constexpr uint16_t kColorRatioR[E_AWB_NB_COLORS] = {135, 70, 70};
constexpr uint16_t kColorRatioB[E_AWB_NB_COLORS] = {80, 55, 135};

constexpr uint16_t colorScale(uint16_t grey, uint16_t ratioPercent) {
  const uint32_t v = (grey * 100u + ratioPercent / 2) / ratioPercent;
  return static_cast<uint16_t>(v > 65535 ? 65535 : v);
}

constexpr AWB_tsPreset makePreset(const PresetSeed& s) {
  AWB_tsPreset p{};
  p.usEnable = s.enable;
  p.usGreyScales[0] = s.gr;
  p.usGreyScales[1] = s.gb;
  for (uint32_t c = 0; c < E_AWB_NB_COLORS; ++c) {
    p.usColorScales[2 * c] = colorScale(s.gr, kColorRatioR[c]);
    p.usColorScales[2 * c + 1] = colorScale(s.gb, kColorRatioB[c]);
  }
  p.stGreyMask = {48, 48, s.halfWidth, s.halfHeight, s.sin, s.cos, 1};
  return p;
}

// ---- Colour matrices -------------------------------------------------------------------------
// One matrix per red-scale point of the colour-temperature curve, the same at every gain point.
// The first row of the first matrix is the reference tuning; the rest is a plausible default
// whose saturation falls off towards daylight. Every row sums to 512.
constexpr int16_t kMatrices[D_AWB_CM_NB_GR_POINTS][9] = {
    {1007, -332, -163, -120, 760, -128, -40, -360, 912},  // 2289 K
    {960, -300, -148, -110, 740, -118, -36, -310, 858},   // 2824 K
    {880, -260, -108, -100, 720, -108, -30, -250, 792},   // 3953 K
    {840, -230, -98, -90, 700, -98, -24, -200, 736},      // 5020 K
    {800, -200, -88, -80, 680, -88, -20, -170, 702},      // 6525 K
    {780, -185, -83, -76, 672, -84, -18, -160, 690},      // 7500 K
    {760, -170, -78, -72, 664, -80, -16, -150, 678},      // 10000 K
};

// ---- Shading gains (plausible default) -------------------------------------------------------
// Radial profiles over the 45 × 30 grid: 0 in the centre, 1 in the corners (in 1/den).
constexpr uint64_t kRadialDen = 2ull * 44 * 44 * 29 * 29;
constexpr uint64_t radialNum(uint32_t i) {
  const int64_t x = static_cast<int64_t>(i % D_CC_AWB_NB_WINDOWS_X) * 2 - 44;
  const int64_t y = static_cast<int64_t>(i / D_CC_AWB_NB_WINDOWS_X) * 2 - 29;
  return static_cast<uint64_t>(x * x * 29 * 29 + y * y * 44 * 44);
}
constexpr uint16_t radialValue(uint32_t i, int32_t centre, int32_t corner) {
  const int64_t delta = corner - centre;
  const int64_t num = delta * static_cast<int64_t>(radialNum(i));
  const int64_t half = static_cast<int64_t>(kRadialDen / 2);
  return static_cast<uint16_t>(centre + (num >= 0 ? (num + half) : (num - half)) / static_cast<int64_t>(kRadialDen));
}

// ---- Lux-weight curves (plausible default) ---------------------------------------------------
// Each curve is flat at `from` up to lux point `i0`, ramps linearly to `to` at lux point `i1` and
// stays there. Indoor lights vote at low lux, daylight at high lux; foliage and sky only outdoors.
struct Ramp {
  uint8_t from;
  uint8_t i0;
  uint8_t to;
  uint8_t i1;
};

constexpr Ramp kIndoorGrey{64, 14, 4, 20};      // full up to 1000 lux, faint from 6000 lux
constexpr Ramp kDaylightGrey{24, 0, 64, 15};    // grows to full at 2000 lux
constexpr Ramp kShadeGrey{32, 0, 48, 15};
constexpr Ramp kSkin{8, 0, 8, 0};
constexpr Ramp kNone{0, 0, 0, 0};
constexpr Ramp kFoliage{0, 12, 16, 18};         // 800 to 4000 lux
constexpr Ramp kSky{0, 15, 24, 22};             // 2000 to 10000 lux

constexpr void fillRamp(uint8_t* curve, const Ramp& r) {
  for (uint32_t k = 0; k < D_AWB_TEMP_LUX_NB; ++k) {
    if (k <= r.i0 || r.i1 <= r.i0) {
      curve[k] = k <= r.i0 ? r.from : r.to;
    } else if (k >= r.i1) {
      curve[k] = r.to;
    } else {
      const int32_t span = r.i1 - r.i0;
      const int32_t t = static_cast<int32_t>(k) - r.i0;
      curve[k] = static_cast<uint8_t>(r.from + ((r.to - r.from) * t + (r.to >= r.from ? span / 2 : -span / 2)) / span);
    }
  }
}

// 0 for lights of the incandescent (A) type, 1 for the daylight type.
constexpr uint8_t kPresetTypes[E_CC_NB_AWB_PRESET] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0};

constexpr QMRCC_AWB_InitParams makeInitParams() {
  QMRCC_AWB_InitParams p{};
  p.defaultColorTemperature = 5400;
  for (int i = 0; i < 9; ++i) p.defaultColorMatrix[i] = (i % 4 == 0) ? 512 : 0;
  for (uint32_t i = 0; i < E_CC_NB_AWB_PRESET; ++i) {
    p.ucPresetToIlluminantType[i] = kPresetTypes[i];
    p.stPresetsList[i] = makePreset(kPresetSeeds[i]);
  }
  constexpr uint16_t temps[9] = {2300, 2800, 3200, 4000, 4500, 5000, 5500, 6000, 6500};
  constexpr uint16_t grs[9] = {226, 274, 311, 367, 409, 434, 458, 451, 527};
  constexpr uint16_t gbs[9] = {931, 783, 718, 589, 551, 504, 482, 422, 425};
  for (int i = 0; i < 9; ++i) {
    p.usForcedTempValues[i] = temps[i];
    p.usForcedTempScaleGr[i] = grs[i];
    p.usForcedTempScaleGb[i] = gbs[i];
  }
  constexpr uint16_t grPoints[7] = {225, 276, 381, 435, 460, 501, 557};
  constexpr uint16_t ctPoints[7] = {2289, 2824, 3953, 5020, 6525, 7500, 10000};
  constexpr uint16_t isoPoints[4] = {512, 1024, 2048, 4096};
  for (int i = 0; i < 7; ++i) {
    p.stCMInterpolation.usInterpControlGrToCT[i] = grPoints[i];
    p.stCMInterpolation.usInterpControlCtToCM[i] = ctPoints[i];
    p.stCMInterpolation.usInterpValuesGrToCt[i] = ctPoints[i];
    for (int g = 0; g < 4; ++g)
      for (int e = 0; e < 9; ++e) p.stCMInterpolation.sInterpValuesCtIsoToCM[i][g][e] = kMatrices[i][e];
  }
  for (int g = 0; g < 4; ++g) p.stCMInterpolation.usInterpControlIsoToCM[g] = isoPoints[g];
  p.usGWYinterceptMin = 1212;
  p.usGWYinterceptMax = 1788;
  p.usGWSlope = 601;
  p.usGWSlopeShift = 8;
  p.usGWBlueMin = 200;
  p.forcedSmoothingCoeff = 0.0f;
  p.forcedSmoothingCoeffRemainingDuration = 0;
  p.usRedSaturationThreshold = 1024;
  p.usBlueSaturationThreshold = 1536;
  p.stScalesLimit = {0, 1024, 0, 1536};
  // Brightest-window shading gains (plausible default): 256 in the centre, 557 in the corners.
  for (uint32_t i = 0; i < kWin; ++i) p.llsMap[i] = radialValue(i, 256, 557);
  // Face neutrals (plausible default): four incandescent-type, then two daylight-type lights.
  constexpr uint16_t fdGr[6] = {274, 311, 340, 367, 434, 460};
  constexpr uint16_t fdGb[6] = {783, 718, 650, 589, 504, 440};
  for (int i = 0; i < 6; ++i) {
    p.usFdNeutralGrs[i] = fdGr[i];
    p.usFdNeutralGbs[i] = fdGb[i];
  }
  p.uiNeutralGrForGreenD54 = 413;
  p.uiNeutralGbForGreenD54 = 544;
  p.uiNeutralGrForGreenD65 = 458;
  p.uiNeutralGbForGreenD65 = 388;
  return p;
}

constexpr QMRCC_AWB_LiveParams makeLiveParams() {
  QMRCC_AWB_LiveParams p{};
  p.ucRawDataPrecision = 10;
  p.ucGlobalFixedPart = 8;
  p.usOffset = 0;
  p.ucStatistics_NbWinX = D_CC_AWB_NB_WINDOWS_X;
  p.ucStatistics_NbWinY = D_CC_AWB_NB_WINDOWS_Y;
  // Colour masks: the first three are the reference tuning, the others repeat them per preset
  // (plausible default).
  constexpr uint8_t widths[3] = {57, 84, 50};
  constexpr uint8_t heights[3] = {55, 180, 50};
  for (uint32_t m = 0; m < D_AWB_NB_COLOR_MASKS; ++m) p.stColorMasksList[m] = {widths[m % 3], heights[m % 3], 10, 0};
  p.stHueMask = {3, 3, 3, 1, 3276321, 7722334};
  // Lens-shading maps of the full image (plausible default): red falls from 128 in the centre to
  // 104 in the corners, blue rises from 128 to 143; 7 fractional bits.
  for (uint32_t i = 0; i < kWin; ++i) {
    p.clsMaps.r[i] = radialValue(i, 128, 104);
    p.clsMaps.b[i] = radialValue(i, 128, 143);
  }
  p.clsMaps.frac = 7;
  p.usStatisticsUnderExposureThreshold = 10;
  p.usStatisticsMaxSaturatedBayersThreshold = 50;
  p.usLocalScalesMinValidWndGWPercentage = 1;
  p.ucRelativeThresholdSkin_div_Grey = 2;
  p.stTemporalSmoothingParameters = {10, 8, 240, 100, 1, 16, 32, 1, 2, 100, 160, 253, 253, 262144, 524288};
  p.stdCT = 0;
  p.ucPowGrey = 2;
  p.ucPowColor = 2;
  p.imgSize = {3034, 4024};
  p.stFaceDetectionParameters = {187, 1733, -71, 748, 30, -528, 324, -1830, 3, 3, 3, 15, 0, 85, 30, 90, 3, 11};
  AWB_tsPRMLiveParameters& prm = p.stPRMLiveParameters;
  prm.usePRM = 1;
  prm.useDistanceClipping = 0;
  prm.maxDistSTDtoPRM = 256;
  prm.useQuadrantProtection = 1;
  prm.useCCTminClipping = 1;
  prm.minDeltaCCT = 0;
  prm.useCCTmaxClipping = 0;
  prm.maxDeltaCCT = 1000;
  prm.nbStatUsed = 5;
  prm.useLLSmap = 1;
  prm.useSatAfterLLS = 0;
  prm.satAfterLLS = 65535;
  prm.satBayerPercentageMax = 0;
  prm.lumaThresholdMin = 0;
  prm.lumaThresholdMax = 150000;
  prm.useRGBluma = 0;
  prm.lumaCoeffs[0] = 0;
  prm.lumaCoeffs[1] = 256;
  prm.lumaCoeffs[2] = 0;
  prm.uiMaxGWCheck = 180;
  constexpr uint16_t lux[D_AWB_TEMP_LUX_NB] = {0,    2,    10,   20,    50,    100,   200,   300,   400,   500,
                                               600,  700,  800,  900,   1000,  2000,  3000,  4000,  5000,  6000,
                                               8000, 10000, 15000, 20000, 25000, 30000, 35000, 40000, 50000, 65535};
  for (uint32_t k = 0; k < D_AWB_TEMP_LUX_NB; ++k) p.usLuxValues[k] = lux[k];
  for (uint32_t preset = 0; preset < E_CC_NB_AWB_PRESET; ++preset) {
    const bool daylight = kPresetTypes[preset] == 1;
    const Ramp grey = preset == 8 ? kShadeGrey : (daylight ? kDaylightGrey : kIndoorGrey);
    fillRamp(p.ucLuxWeights[preset][0], grey);
    fillRamp(p.ucLuxWeights[preset][1], kSkin);
    fillRamp(p.ucLuxWeights[preset][2], daylight ? kFoliage : kNone);
    fillRamp(p.ucLuxWeights[preset][3], daylight ? kSky : kNone);
  }
  return p;
}

constexpr QMRCC_AWB_QueryParams makeQueryParams() {
  QMRCC_AWB_QueryParams p{};
  p.uiLuxControlForCvg[0] = 10;
  p.uiLuxControlForCvg[1] = 100;
  p.uiLuxControlForCvg[2] = 1000;
  constexpr uint32_t rows[6] = {253, 240, 192, 240, 240, 192};
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 3; ++c) {
      p.uiKCvgMinValues[r][c] = rows[r];
      p.uiKCvgMaxValues[r][c] = rows[r];
    }
  constexpr uint32_t luxBlend[4] = {0, 2500, 5000, 10000};
  constexpr uint32_t ctBlend[4] = {3500, 4500, 6500, 7500};
  for (int i = 0; i < 4; ++i) {
    p.uiLuxControlForBlend[i] = luxBlend[i];
    p.uiCtControlForBlend[i] = ctBlend[i];
  }
  // Most cells keep the standard scales; daylight at medium and high lux leans on the brightest
  // windows and on the D55 preset.
  for (int ct = 0; ct < 4; ++ct)
    for (int l = 0; l < 4; ++l) {
      float* c = p.fBlendTable[ct][l];
      c[2] = 1.0f;
      c[3] = 1.0f;
    }
  auto setCell = [](float* c, float a, float b, float d, float e, float c13) {
    c[0] = a;
    c[1] = b;
    c[2] = d;
    c[3] = e;
    c[13] = c13;
  };
  setCell(p.fBlendTable[1][2], 0.12f, 0.15f, 0.885f, 0.785f, 0.065f);
  setCell(p.fBlendTable[2][1], 0.12f, 0.15f, 0.885f, 0.785f, 0.065f);
  setCell(p.fBlendTable[1][3], 0.24f, 0.3f, 0.77f, 0.57f, 0.13f);
  setCell(p.fBlendTable[2][2], 0.24f, 0.3f, 0.77f, 0.57f, 0.13f);
  setCell(p.fBlendTable[2][3], 0.24f, 0.3f, 0.77f, 0.57f, 0.13f);
  for (int i = 0; i < 10; ++i) p.uiLuxControlForBias[i] = 1000u * i;
  constexpr uint32_t ctBias[8] = {2000, 3100, 3500, 4000, 5000, 6500, 7500, 8000};
  for (int i = 0; i < 8; ++i) p.uiCtControlForBias[i] = ctBias[i];
  return p;
}

constexpr QMRCC_AWB_InitParams QmrccAwbInitParams = makeInitParams();
constexpr QMRCC_AWB_LiveParams QmrccAwbLiveParams = makeLiveParams();
constexpr QMRCC_AWB_QueryParams QmrccAwbQueryParams = makeQueryParams();
constexpr VRQAWB_QueryParams VrqAwbQueryParams = {{65536, 65536, 65536, 65536}, {512, 512, 512, 512}};
constexpr VRQAWB_LiveParams VrqAwbLiveParams = {512};

}  // namespace

const QMRCC_AWB_InitParams* QMRCC_AWB_getDefaultInitParams() { return &QmrccAwbInitParams; }
const QMRCC_AWB_LiveParams* QMRCC_AWB_getDefaultLiveParams() { return &QmrccAwbLiveParams; }
const QMRCC_AWB_QueryParams* QMRCC_AWB_getDefaultQueryParams() { return &QmrccAwbQueryParams; }
const VRQAWB_QueryParams* VRQAWB_getDefaultQueryParams() { return &VrqAwbQueryParams; }
const VRQAWB_LiveParams* VRQAWB_getDefaultLiveParams() { return &VrqAwbLiveParams; }
