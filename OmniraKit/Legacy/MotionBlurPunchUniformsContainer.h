#pragma once
// Holder of one motion-blur punch record (33 view samples, their count, the range and the output
// flags), in the layout the motion-blur punch shaders read (shared with the newer renderer's final
// render). Zero at creation; read and written whole. One thread at a time.

#include "OmniraKit/Renderer/Steps/ZVRendererStepRender.h"

class MotionBlurPunchUniformsContainer {
 public:
  MotionBlurPunchUniformsContainer() { motionBlurPunchUniforms_.nonIdentityCameraRotation = false; }

  const MotionBlurPunchUniforms& motionBlurPunchUniforms() const { return motionBlurPunchUniforms_; }
  void setMotionBlurPunchUniforms(const MotionBlurPunchUniforms& record) { motionBlurPunchUniforms_ = record; }

 private:
  MotionBlurPunchUniforms motionBlurPunchUniforms_{};
};
