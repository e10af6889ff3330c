#pragma once
// One view of a motion-blurred frame as the renderer's punch reads it: a 4 × 4 rotation, then
// the field of view.
#include "platform/gpu/GLKMath.h"

struct MotionBlurSample {
  platform::GLKMatrix4 cameraRotation;
  float fov;
};
