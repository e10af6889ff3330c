#pragma once
// What a movie export does when its source has no more frames: finish when every frame is
// written; without moments, any frame short is a failure (323); with moments, a held frame still
// due is rendered first, then up to 5 frames short still finish and more fail (322).

#include <cstdint>
#include <functional>

class ZVExportEndOfSource {
 public:
  enum class Outcome { Finish, WaitForHeldFrame, FailShortWithoutMoments, FailShortOfMoments };
  static constexpr int64_t kShortWithoutMomentsCode = 323;
  static constexpr int64_t kShortOfMomentsCode = 322;
  static constexpr int32_t kFramesMomentsMayFallShort = 5;

  // `holdFrame` is asked only when it matters; it sends the held frame on its way and says so.
  static Outcome decide(int32_t totalFrames, int32_t framesWritten, int32_t shiftedFrames,
                        const std::function<bool()>& holdFrame);
};
