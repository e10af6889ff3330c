// The keyframing state blob as the player views, exporters and extractors hand it to a keyframing
// player: made into a player (for a clip and for a photo), its initial state taken, its moments
// listed, and views and motion-blur samples asked for across its timeline. Promises: no crash and
// no endless walk; the moments come back in time order; the initial state is handed out once.

#include <cstddef>
#include <cstdint>
#include <span>

#include "OmniraKit/Keyframing/KeyframingPlayer.h"
#include "fuzz/support/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  (void)KeyframingPlayer::initForPhotoWithStateData(bytes);
  const auto player = KeyframingPlayer::initWithStateData(bytes);
  if (!player) return 0;

  const auto state = player->getAndClearInitialState();
  FUZZ_CHECK(state != nullptr);
  FUZZ_CHECK(player->getAndClearInitialState() == nullptr);

  if (const auto moments = player->allMomentsInOrder()) {
    for (size_t i = 1; i < moments->size(); ++i)
      FUZZ_CHECK((*moments)[i - 1]->presentationTime() < (*moments)[i]->presentationTime());
  }

  const auto start = player->startTime();
  const auto length = player->endTime() - start;
  for (int i = 0; i <= 8; ++i) {
    const auto t = start + length.multiplyByFloat64(i / 8.0);
    (void)player->mediaTimeForTime(t);
    const auto view = player->keyframeAnimationPositionForTime(t);
    if (!view) continue;
    int count = -1;
    const auto samples = player->motionBlurKeyframeRenderAtTime(t, 30, *view, 33, &count, i % 2 == 0, 90,
                                                                 platform::GLKMatrix4Identity);
    FUZZ_CHECK(count == static_cast<int>(samples.size()));
  }
  return 0;
}
