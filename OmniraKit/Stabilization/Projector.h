// Tests of a rotation against the crop-constraint model, and the projector that every minimizer
// sweep calls to pull a window point back inside the constraint. The functions may be called from
// any thread; a Projector belongs to the one smoothing pass that built it.
#pragma once

#include <cstdint>

#include "OmniraKit/Stabilization/LullexConstraintModel.h"
#include "OmniraKit/Stabilization/Rotation.h"

extern "C" {

// How far candidate strays from reference beyond the admissible set: the constraint value of
// their relative rotation (> 0 is a violation), or centerOffset in the centre zone. With out,
// also the candidate moved back onto the boundary (the candidate itself when admissible).
float qzHitConstraint(const LullexConstraintModel* model, qzquat* out, qzquat reference, qzquat candidate);

// The plane of direction's cell: writes its unfolded normal and returns its offset; in the centre
// zone the normal is zero and the result centerOffset.
float qzGetBoundaryNormal(const LullexConstraintModel* model, qzvec* normal, qzvec direction);

}  // extern "C"

// Checks one window point per call against one of the input samples it stands for, in turn over
// successive sweeps, and replaces it by the corrected orientation when it violates the constraint.
struct Projector {
  const LullexConstraintModel* model;
  qzvec* window;  // trend removed; window[-1] must exist
  qzquat corrected;
  const qzquat* inputs;  // aligned with window point 0
  const qzvec* ramp;     // point k's orientation is rotationExp(window[k] + ramp[k << rampShift])
  uint32_t inputCount;
  uint32_t inputShift;  // point k stands for inputs k << inputShift … ((k + 1) << inputShift) − 1
  uint32_t rampShift;
  uint8_t phaseMask;
  uint8_t phase[30];

  void operator()(unsigned k);
};
