/*
 * Changes the two output flags by copying the record out, editing the copy and storing it back,
 * because the containers hand their record out read-only and take it whole.
 */
#include "OmniraKit/Legacy/PunchState.h"

void PunchState::setERPOutput(bool erpOutput, bool eacOutput) {
  if (punchUniformContainer_) {
    PunchUniforms record = punchUniformContainer_->punchUniforms();
    record.erpOutput = erpOutput;
    record.eacOutput = eacOutput;
    punchUniformContainer_->setPunchUniforms(record);
  } else if (motionBlurPunchUniformsContainer_) {
    MotionBlurPunchUniforms record = motionBlurPunchUniformsContainer_->motionBlurPunchUniforms();
    record.erpOutput = erpOutput;
    record.eacOutput = eacOutput;
    motionBlurPunchUniformsContainer_->setMotionBlurPunchUniforms(record);
  }
}
