/*
 * Checks run from certain success to failure; the held frame is asked for before the tolerance
 * applies, or it would be dropped.
 */
#include "OmniraKit/Export/ZVExportEndOfSource.h"

ZVExportEndOfSource::Outcome ZVExportEndOfSource::decide(int32_t totalFrames, int32_t framesWritten,
                                                         int32_t shiftedFrames, const std::function<bool()>& holdFrame) {
  if (totalFrames != 0 && framesWritten >= totalFrames) return Outcome::Finish;
  if (shiftedFrames <= 0) return Outcome::FailShortWithoutMoments;
  if (holdFrame && holdFrame()) return Outcome::WaitForHeldFrame;
  // Of 100 frames, 95 written finish and 94 fail.
  if (totalFrames != 0 && framesWritten >= totalFrames - kFramesMomentsMayFallShort) return Outcome::Finish;
  return Outcome::FailShortOfMoments;
}
