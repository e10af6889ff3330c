// The trajectory smoother's C interface: a client configures a context, streams a camera
// orientation path into it frame by frame, and gets the path back smoothed under a crop constraint
// a window later. A context takes one call at a time, on any thread; different contexts are
// independent. Nothing here allocates: the context lives in the caller's storage.
#pragma once

#include <cstdint>

#include "OmniraKit/Stabilization/LullexConstraintModel.h"
#include "OmniraKit/Stabilization/Rotation.h"

extern "C" {

enum {
  LULLEX_SUCCESS = 0,
  LULLEX_OVERFLOW = -1,           // the frame buffer is full
  LULLEX_UNDERRUN = -2,           // nothing held, or fewer samples than asked for
  LULLEX_INVALID_PARAMETER = -3,  // an argument or configuration value out of range, or a misaligned count
  LULLEX_INTERNAL = -4,           // the context was never configured
};

// One frame of the orientation path.
typedef struct LullexFrame {
  qzquat startOrientation;  // at the start of the frame
  qzquat endOrientation;    // at the end of the frame
  qzquat orientation;       // the sample that is smoothed
  qzquat reserved[2];       // carried, never read
} LullexFrame;

typedef struct LullexConfig {
  uint32_t iterations;          // sweeps per pass are derived from it
  float strength;               // 0 … 1, five levels between smooth velocity and smooth acceleration
  float globalBlend;            // 0 … 1, weight of the coarsest level's unconstrained optimum
  float fineTargetWeight;       // 0 … 1, weight of the within-frame orientation targets
  uint32_t restMode;            // 1: anchor the window's end while the camera is at rest
  float restHoldSeconds;        // rest before the end is held at the last delivered output
  float trendToleranceDegrees;  // largest deviation from a fitted drift that still counts as drift
  float trendWindowSeconds;     // span of the drift fit
  float recenterGain;           // 0 … 1, undeferred stream: ceiling of the follow gain
  float recenterRamp;           // 0 … 1, undeferred stream: growth of the gain per steady frame
  uint32_t outputStep;          // frames lullexStream releases per full window
  uint32_t windowLength;        // frames lullexStream holds before it smooths; 0: no checks
} LullexConfig;

typedef struct LullexFrameSlot {
  qzquat orientation;
  qzquat startOrientation;
  qzquat endOrientation;
  float frameValue;
  void* tag;  // the client's pointer, never dereferenced
} LullexFrameSlot;

// 41 entries of margin and window, then the coarse history of the drift fit: up to 255 samples,
// the longest trend window that lullexConfigure accepts.
#define LULLEX_SAMPLE_BUFFER_LENGTH 296

// One smoother's whole state. Clear it before first use (the undeferred state is set by
// lullexConfigure, the stream state by lullexBegin).
typedef struct LullexContext {
  int32_t strengthLevel;
  float globalBlend;
  float fineTargetWeight;
  uint32_t restMode;
  float trendTolerance;  // radians
  int32_t trendWindow;   // coarse samples
  int32_t restHold;      // operating samples
  int32_t refinementSweeps[4];
  int32_t coarseSweeps[2];
  uint32_t outputStep;
  uint32_t windowLength;
  float recenterGain;
  float recenterRamp;
  const LullexConstraintModel* model;  // not owned
  qzquat inputPool[768];
  qzquat* inputRings[2];  // [0] operating-scale input, entries 0 … 511; [1] coarse input, 512 … 767
  uint32_t submitted;
  qzvec pyramidSums[4];
  LullexFrameSlot frames[256];
  int32_t levelOffset;  // 3 − L
  uint32_t dropped;
  qzquat operatingOutput[64];
  uint32_t operatingEnd;
  qzquat fineOutput[256];
  uint32_t fineEnd;
  uint32_t restStart;
  qzvec sampleBuffer[LULLEX_SAMPLE_BUFFER_LENGTH];
  qzvec undeferredOutput;
  qzvec undeferredInput;
  qzvec undeferredPriorInput;
  float undeferredGain;
} LullexContext;

// Validates and stores a configuration for 2^levels frames per operating sample (levels 0 … 3).
int32_t lullexConfigure(LullexContext* context, uint32_t levels, const LullexConstraintModel* model, float fps,
                        LullexConfig config);
// Starts a new stream.
int32_t lullexBegin(LullexContext* context);
// Appends one frame; LULLEX_OVERFLOW when 30·2^L frames are held.
int32_t lullexSubmitFrame(LullexContext* context, void* tag, LullexFrame frame);
// One smoothing pass that gives at least the count oldest held frames (0: all) their results.
int32_t lullexProcess(LullexContext* context, uint32_t count);
// Copies smoothed samples first … first + count − 1, counted from the oldest held frame.
// Format 0: the smoothed orientation s; 1: its conjugate; 2: s ⊗ q⁻¹; 3: q ⊗ s⁻¹ (q the frame's own).
int32_t lullexFetch(LullexContext* context, uint32_t format, qzquat* out, void** tags, uint32_t first, uint32_t count,
                    uint32_t* delivered);
// Releases the count oldest smoothed frames (a multiple of 2^L).
int32_t lullexDrop(LullexContext* context, uint32_t count, uint32_t* released);
int32_t lullexQuery(LullexContext* context, uint32_t* submitted, uint32_t* smoothed, uint32_t* dropped,
                    uint32_t* free);
// One submit-process-fetch-drop cycle: the number of quaternions written to out, or an error.
int32_t lullexStream(LullexContext* context, const LullexFrame* frame, void** tags, qzquat* out, uint32_t format,
                     int32_t last);
// Smooths one orientation at once, without look-ahead, and writes it in the given format.
void lullexUndeferredStream(LullexContext* context, qzquat* out, uint32_t format, qzquat orientation);

}  // extern "C"

// The output formats shared by the deferred and undeferred streams.
bool lullexFormatOutput(uint32_t format, qzquat smoothed, qzquat orientation, qzquat* out);
