#pragma once
// Local exposure compensation: a radial gain per lens that brings the edge of its image circle
// halfway, in exposure, to the other lens. Computes the 20-byte record the renderer applies on the
// GPU, and applies it to planar 16-bit RGB on the CPU. Not thread-safe: one caller per record;
// the CPU pass splits its rows over worker threads and returns when done.

#include <cstdint>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/blockutils/blockutils.h"

namespace lec {

struct shootingParams {
  uint32_t gain;
  uint32_t exposureTime;
};

struct imageCircle {
  uint16_t centerX;
  uint16_t centerY;
};

struct params {
  uint16_t thLow[2];       // inner radius (1024 = circle radius) at the two keys
  uint16_t thHigh[2];      // outer radius at the two keys
  uint16_t idxDeltaEv[2];  // keys: gain (1024 = 1.0)
  shootingParams shootingCurrentImage;
  shootingParams shootingOtherImage;
  struct imageCircle imageCircle;
  uint16_t max_deltaEV;  // largest gain applied, 1024 = 1.0
  uint8_t mid_weight;    // weighting exponent, 128 neutral
  uint8_t strategy;      // 1, 2 or 3: how a gain above max_deltaEV is handled
  bool disable;          // carried, not read here
};
static_assert(sizeof(params) == 40);

struct results {
  struct imageCircle imageCircle;
  uint16_t thresholdLow;
  uint16_t thresholdHigh;
  int32_t slope;  // gain step per normalised radius unit, 10 fractional bits
  uint16_t r;     // radius in pixels
  uint16_t pad;
  uint32_t correctionMin;  // gain inside the inner radius, 1024 = 1.0
};
static_assert(sizeof(results) == 20);

int initLEC(params* p, const struct imageCircle* circle);
int uninitLEC(params* p);
void updateInputParams(params* p, const vrqpre::inputParams& current, const vrqpre::inputParams& other);
void ensureSanity(params& p, uint16_t rows, uint16_t cols);
void computeLEC(uint16_t rows, uint16_t cols, const params& p, results& r);
void executeLEC(uint16_t* image, uint16_t rows, uint16_t cols, const params& p);
// p_slope has 2 fractional bits; slopes below 1.0 (4) are taken as 1.0.
uint32_t desaturationManagement(uint32_t value, uint16_t correction, uint16_t p_slope);
uint16_t query(uint16_t key, const uint16_t* keys, const uint16_t* values, uint16_t n);

}  // namespace lec
