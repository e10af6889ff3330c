// The keyframing state blob as clients hand it back: read for its duration, restored into a
// fresh engine and into one that holds a state, then edited and queried. Promises: no crash and
// no endless walk; a refused blob leaves the engine's state as it was; a restored engine has one
// ordered chain of keyframes and of moments, and a continuous, non-decreasing time map.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/FuzzCheck.h"
#include "lib-keyframingEngine/src/KeyframingEngine.h"
#include "lib-keyframingEngine/src/KeyframingStateDataExtractor.h"

namespace {

std::string bytesOf(KeyframingEngine& engine) {
  std::string out;
  engine.currentEngineState()->SerializeToString(&out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)KeyframingStateDataExtractor::getDurationFromStateData(std::span(data, size));

  KeyframingEngineStateDto state;
  if (!state.ParsePartialFromArray(data, static_cast<int>(size))) return 0;

  KeyframingEngine held;
  held.initWith(KeyframingTime(0), KeyframingTime(5000000));
  held.addKeyframe(KeyframingTime(1000000), 60.0f, Quat::Quaternion(), Linear, false, 180.0f);
  held.addMoment(KeyframingTime(2000000), KeyframingTime(500000));
  const std::string before = bytesOf(held);
  if (!held.initWith(&state)) {
    FUZZ_CHECK(!held.restoreError().empty());
    FUZZ_CHECK(bytesOf(held) == before);
    return 0;
  }

  KeyframingEngine engine;
  FUZZ_CHECK(engine.initWith(&state));
  const auto times = engine.getKeyframeTimes();
  FUZZ_CHECK(times.size() == engine.getNumberOfKeyframes());
  for (size_t i = 1; i < times.size(); ++i) FUZZ_CHECK(times[i - 1] < times[i]);

  const KeyframingTime start = engine.getStartTime();
  const KeyframingTime end = engine.getEndTime();
  const KeyframingTime step = (end - start) / 16 + KeyframingTime(1);
  KeyframingTime lastMedia = engine.mediaTimeForPresentationTime(start).first;
  for (KeyframingTime t = start; t <= end; t += step) {
    (void)engine.keyframeAnimationPositionForTime(t);
    const KeyframingTime media = engine.mediaTimeForPresentationTime(t).first;
    FUZZ_CHECK(media >= lastMedia);
    lastMedia = media;
    (void)engine.insideSection(t);
  }
  (void)engine.isMotionBlurActive(true);

  // Edits on the restored chains must keep them walkable.
  const KeyframingTime middle = start + (end - start) / 2;
  (void)engine.addKeyframe(middle, 80.0f, Quat::Quaternion(), EaseInQuad, true, 90.0f);
  (void)engine.addMoment(middle + KeyframingTime(7), KeyframingTime(1000));
  if (!times.empty()) {
    const uint32_t first = engine.findKeyframeKeyCorrespondingWithTransitionAtTime(times.front());
    (void)engine.deleteKeyframe(first);
  }
  for (const MomentDto& m : state.moments()) {
    (void)engine.updateMoment(m.key(), KeyframingTime(2000));
    (void)engine.deleteMoment(m.key());
  }
  FUZZ_CHECK(engine.getKeyframeTimes().size() == engine.getNumberOfKeyframes());
  return 0;
}
