#pragma once
// Construction of the LI14 gain table from a luma histogram: histogram equalisation towards a
// target distribution in the display domain of a tone curve, with slope limits, turned back into
// gains on linear luma. Plain functions on caller arrays; safe from any thread.

#include <cstdint>

inline constexpr uint32_t LI14_COMPENSATION_SIZE = 257;  // knot i for 12-bit luma 16 × i
inline constexpr uint32_t LI14_INV_TARGET_SIZE = 258;
inline constexpr uint32_t LI14_SLOPES_SIZE = 65;  // 64 slopes, one more entry for the mapping
inline constexpr uint32_t LI14_INV_TONE_CURVE_SIZE = 257;
inline constexpr uint32_t LI14_GAIN_CURVE_SIZE = 257;

// Biases at or below 64 give the identity (the shoulder is defined for brightening only).
void LI14_ComputeAutoExposureCompensation(uint16_t evBias, uint16_t* out);
// Mixes outside 1..8 are taken as the nearest of them.
void LI14_ComputeInvTarget(uint8_t mix, uint16_t* out);
void LI14_GetTransferFunctionDerivative(const uint16_t* toneCurve, const uint16_t* compensation,
                                        const uint16_t* invTarget, const uint16_t* histoY, uint32_t total,
                                        uint16_t* out);
void LI14_IntegrateTransferFunction(uint16_t thLow, uint16_t thHigh, uint16_t* slopes);
void LI14_inverseToneCurve(const uint16_t* toneCurve, uint16_t* out);
void LI14_SwitchSpaceAndComputeGain(const uint16_t* toneCurve, const uint16_t* inverse, const uint16_t* mapping,
                                    uint16_t* out);
void LI14_ScaleGainAndFitSpline(const uint16_t* gain, const uint16_t* compensation, uint8_t intensity,
                                uint8_t intensityFloor, uint16_t gainCorrection, float skyness, int16_t* table);
