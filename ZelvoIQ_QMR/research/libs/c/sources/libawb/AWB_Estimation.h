#pragma once
// The steps of one white-balance estimation, in the order the engine's Execute runs them: lux
// level, window statistics, grey and colour votes, illuminant type and scales, grey world and the
// hue-mask refinement, then biases, limits and the colour temperature and matrix. They keep no
// state of their own; everything lives in the caller's context. One call per context at a time.

#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/QMRCC_AWB.h"

// The statistics grid the steps walk: the live parameters' size, at most 45 × 30.
struct AWB_tsGrid {
  uint32_t nbWinX;
  uint32_t nbWinY;
};
AWB_tsGrid AWB_GetGrid(const QMRCC_AWB_LiveParams* liveParams);

// Scene brightness from the exposure (zero inputs count as 1), at most the last lux point.
uint32_t AWB_ComputeLuxLevel(uint32_t exposureTime, uint32_t gain, uint32_t aperture, const uint16_t* luxValues);
// The lux level as the engine and the block seed it: exposure and gain shifted by the live
// table's fixed part (− 16 and − 8), aperture 2007.
uint32_t AWB_ComputeLuxLevelForFrame(uint32_t exposureTime, uint32_t gain, const QMRCC_AWB_LiveParams* liveParams);

void AWB_PrepareStats(const QMRCC_AWB_LiveParams* liveParams, const QMRCC_AWB_Inputs* inputs,
                      QMRCC_AWB_Context* context);
// Keeps the largest luminances in ascending order; returns the position of an inner insertion, else −1.
int32_t AWB_insertLumInSortedArray(AWB_stSortedLuminances* list, uint32_t luminance, uint16_t windowIndex);

uint8_t ComputeWeight(uint32_t lux, const uint16_t* luxAxis, const uint8_t* weights);
void AWB_ComputeGreyVotes(const QMRCC_AWB_LiveParams* liveParams, uint32_t lux, QMRCC_AWB_Context* context);
void AWB_ComputeColorsContributions(const QMRCC_AWB_LiveParams* liveParams, uint32_t lux,
                                    QMRCC_AWB_Context* context);
void AWB_PenalyzeCWPatch(const QMRCC_AWB_LiveParams* liveParams, QMRCC_AWB_Context* context);
uint8_t AWB_ComputeIlluminantType(const uint8_t* presetToIlluminantType, const AWB_tsVotesAndWeightedGrey* votes);
void AWB_ComputeIlluminantScales(const QMRCC_AWB_LiveParams* liveParams, QMRCC_AWB_Context* context);
void AWB_ComputeFinalAndGWScales(const QMRCC_AWB_LiveParams* liveParams, QMRCC_AWB_Context* context,
                                 QMRCC_AWB_Results* results);

uint8_t AWB_FindIndexOfMax(uint32_t n, const uint64_t* values);
void ApplyLSCompensationOnScalesToApply(const QMRCC_AWB_LiveParams* liveParams, const uint64_t* composition,
                                        QMRCC_AWB_Results* results);
void AWB_SatScales(QMRCC_AWB_Results* results, const QMRCC_AWB_Context* context);
// Colour temperature and matrix of a red scale at a gain index (gain >> 8); every row sums to 512.
void AWB_Interpolate(uint16_t redScale, uint16_t gainIndex, const AWB_tsCMInterpolation* interpolation,
                     uint16_t* colorTemperature, int16_t* colorMatrix);
// Colour temperature of a red scale, and the red scale of a colour temperature.
uint16_t AWB_ColorTemperatureOfRedScale(const AWB_tsCMInterpolation* interpolation, uint16_t redScale);
uint16_t AWB_RedScaleOfColorTemperature(const AWB_tsCMInterpolation* interpolation, uint16_t colorTemperature);

// Shifts the red-scale control points by the per-unit deltas, keeping 5 between the last
// incandescent point and the first daylight one.
void AWB_ApplyPerUnit_InterpGr(uint16_t* controlPoints, const uint16_t* temperatures, int8_t deltaA, int8_t deltaD50);

void AWB_ApplyTemporalSmoothing(uint32_t remainingForcedDuration, uint32_t gain, const uint16_t* greyWorldScales,
                                const uint16_t* estimatedScales, AWB_tsTemporalSmoothing* state, uint16_t* outScales,
                                AWB_tsTemporalSmoothingParameters params, float speedFactor, float forcedCoeff);
