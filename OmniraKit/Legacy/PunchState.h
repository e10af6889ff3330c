#pragma once
// The view parameters of one older-renderer request: a single-view punch record or a motion-blur
// one (the facade sets exactly one). Handed from the requesting thread to the pass that renders
// it; not changed once handed over.

#include <memory>

#include "OmniraKit/Legacy/MotionBlurPunchUniformsContainer.h"
#include "OmniraKit/Legacy/PunchUniformContainer.h"

class PunchState {
 public:
  // Sets the two output flags of whichever record there is (the single view first); nothing
  // without one.
  void setERPOutput(bool erpOutput, bool eacOutput);

  const std::shared_ptr<PunchUniformContainer>& punchUniformContainer() const { return punchUniformContainer_; }
  void setPunchUniformContainer(std::shared_ptr<PunchUniformContainer> c) { punchUniformContainer_ = std::move(c); }
  const std::shared_ptr<MotionBlurPunchUniformsContainer>& motionBlurPunchUniformsContainer() const {
    return motionBlurPunchUniformsContainer_;
  }
  void setMotionBlurPunchUniformsContainer(std::shared_ptr<MotionBlurPunchUniformsContainer> c) {
    motionBlurPunchUniformsContainer_ = std::move(c);
  }

 private:
  std::shared_ptr<PunchUniformContainer> punchUniformContainer_;
  std::shared_ptr<MotionBlurPunchUniformsContainer> motionBlurPunchUniformsContainer_;
};
