// The data side of one smoothing pass: picks the pass's reference orientation, fills the working
// samples (history, window, coarse history) as rotation vectors relative to it, fits the drift,
// runs the rest test, records the junction with the delivered output, and afterwards writes the
// smoothed orientations back into the context. Lives on the stack of one lullexProcess call.
#pragma once

#include <cstdint>

#include "OmniraKit/Stabilization/DataAttachmentTerm.h"
#include "OmniraKit/Stabilization/Lullex.h"
#include "OmniraKit/Stabilization/Rotation.h"

class Filter {
 public:
  int32_t levels;  // L
  LullexContext* context;
  qzvec* samples;  // the context's sampleBuffer
  qzquat referenceConjugate;
  qzvec trend;  // drift per operating sample; a component is 0 when its fit was rejected or not made
  qzvec endTarget;
  bool endTargetActive;
  DataAttachmentTerm junction;
  uint32_t inputBegin;
  uint32_t inputEnd;
  qzquat* inputRing;
  uint32_t operatingBegin;
  uint32_t operatingEnd;
  qzquat* operatingRing;
  uint32_t fineBegin;
  uint32_t fineEnd;
  qzquat* fineRing;

  Filter(LullexContext* context, qzvec* samples, unsigned windowLength);

  // out[i] = held frame i's orientation relative to the reference; returns the held count.
  uint32_t initReference(qzquat* out) const;
  // The first window sample of pyramid level 0, 1 or 2.
  qzvec* getOrigin(int level) const { return samples + 3 * (1 << (2 - level)) - 1; }
  // Publishes the operating-scale window.
  void flushOperatingScale(bool addTrend);
  // Publishes count frame-rate samples from frame fineBegin on.
  void flushFineScale(const qzvec* fine, unsigned count);
  // Adds the within-frame detail of one block of frames to path and fills its three target arrays.
  uint32_t initFineScaleSmoothing(unsigned blockLength, unsigned blockStart, const qzquat* reference, qzvec* path,
                                  qzvec* backward, qzvec* forward, qzvec* second, float* values) const;

  // An orientation as a working value, and back.
  qzvec relative(qzquat q) const { return rotationLog(q * referenceConjugate); }
  qzquat absolute(qzvec v) const { return rotationExp(v) * conjugate(referenceConjugate); }

 private:
  void fitTrendAndRest(uint32_t referenceStep);
  void restTest(uint32_t restCount);
};
