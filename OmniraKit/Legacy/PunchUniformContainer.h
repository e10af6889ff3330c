#pragma once
// Holder of one single-view punch record, in the layout the punch shaders read (shared with the
// newer renderer's final render). Zero at creation; read and written whole. One thread at a time.

#include "OmniraKit/Renderer/Steps/ZVRendererStepRender.h"

class PunchUniformContainer {
 public:
  const PunchUniforms& punchUniforms() const { return punchUniforms_; }
  void setPunchUniforms(const PunchUniforms& record) { punchUniforms_ = record; }

 private:
  PunchUniforms punchUniforms_{};
};
