/*
 * Checks moments, stretches of presentation time during which the media stands still. Adding one
 * lengthens the timeline and pushes later keyframes and moments back; shrinking or deleting one
 * pulls them forward again. Media time is presentation time less the moment time already passed,
 * so it stays fixed for a later keyframe while its presentation time moves. Each edit returns a
 * result listing the changes, and the tests compare that list with the engine's own state.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib-keyframingEngine/src/KeyframingEngine.h"

using namespace std::chrono_literals;

namespace {

// Building a std::string from a null pointer is undefined, so a missing message becomes an empty
// string and the comparison fails normally.
std::string text(const char* message) { return message ? message : ""; }

KeyframingEngine clip(KeyframingTime length, std::initializer_list<KeyframingTime> keyframes) {
  KeyframingEngine engine;
  engine.initWith(0s, length);
  for (auto at : keyframes) engine.addKeyframe(at, 90.0f, Quat::Quaternion(), Linear, false, 180.0f);
  return engine;
}

TEST(KeyframingMomentsTest, AddingAMomentPushesLaterKeyframesAndHoldsTheMedia) {
  KeyframingEngine engine = clip(60s, {15s});
  // The moment covers 10 s to 12 s. The keyframe at 15 s therefore moves to 17 s and the end from
  // 60 s to 62 s, while the keyframe's media time stays 15 s.
  const auto result = engine.addMoment(10s, 2s);
  ASSERT_FALSE(result->failed);
  ASSERT_EQ(result->momentChanges.size(), 1u);
  EXPECT_EQ(result->momentChanges[0].changeType, KeyframingChangeType::Added);
  EXPECT_EQ(result->momentChanges[0].mediaTime, 10s);
  ASSERT_EQ(result->keyframeChanges.size(), 1u);
  EXPECT_EQ(result->keyframeChanges[0].presentationTime, 17s);
  EXPECT_TRUE(result->endTimeChanged);
  EXPECT_EQ(result->endTime, 62s);
  EXPECT_EQ(engine.getEndTime(), 62s);
  EXPECT_EQ(engine.getKeyframeForKey(1)->mediaTime, 15s);

  struct Row {
    KeyframingTime presentation, media;
    bool inside;
  };
  // Both ends of the moment count as inside and show media time 10 s. At 13 s the full 2 s have
  // passed, leaving 11 s. This is also why adding a moment at 12 s is refused below.
  for (const Row& row : {Row{5s, 5s, false}, Row{10s, 10s, true}, Row{12s, 10s, true}, Row{13s, 11s, false}}) {
    const auto [media, inside] = engine.mediaTimeForPresentationTime(row.presentation);
    EXPECT_EQ(media, row.media) << row.presentation.count();
    EXPECT_EQ(inside, row.inside) << row.presentation.count();
  }
  EXPECT_EQ(text(engine.addMoment(12s, 1s)->errorMessage), "Can't add a moment within a moment.");
  EXPECT_EQ(text(engine.addMoment(63s, 1s)->errorMessage), "Not in valid keyframe range.");
}

TEST(KeyframingMomentsTest, MomentsStayInTimeOrderWhateverTheOrderOfAdding) {
  KeyframingEngine engine = clip(60s, {});
  engine.addMoment(30s, 1s);  // key 1
  engine.addMoment(10s, 2s);  // key 2: before it, pushes it to 32 s
  engine.addMoment(20s, 1s);  // key 3: between, pushes key 1 to 33 s
  // Keys follow the order of adding while the links follow time, so the chain runs 2, 3, 1. Moment
  // 1 moved from 30 s by 2 s and then by 1 s.
  EXPECT_EQ(engine.getMomentForKey(1)->presentationTime, 33s);
  EXPECT_EQ(engine.getMomentForKey(2)->nextKey, 3u);
  EXPECT_EQ(engine.getMomentForKey(3)->previousKey, 2u);
  EXPECT_EQ(engine.getMomentForKey(3)->nextKey, 1u);
  EXPECT_EQ(engine.getMomentForKey(1)->previousKey, 3u);
  EXPECT_EQ(engine.getEndTime(), 64s);
  EXPECT_EQ(engine.totalTimeExtended(), 4s);
  // Media time stands still in each moment and runs on between them.
  EXPECT_EQ(engine.mediaTimeForPresentationTime(21s).first, 18s);
  // At 40 s all three moments have passed: 40 − 2 − 1 − 1 = 36. At 21 s only the first two have,
  // which gives 18.
  EXPECT_EQ(engine.mediaTimeForPresentationTime(40s).first, 36s);
}

TEST(KeyframingMomentsTest, DeletingAMomentRemovesItsKeyframesAndMovesTheRestBack) {
  KeyframingEngine engine = clip(60s, {});
  engine.addMoment(10s, 2s);
  engine.addMoment(20s, 1s);
  // These get keys 1 to 4. The first sits on the moment's start and the third on its end, so the
  // test shows how deletion treats both edges: the one at the start survives, and the one at the
  // end goes with the moment.
  for (KeyframingTime at : {KeyframingTime(10s), KeyframingTime(10500ms), KeyframingTime(12s), KeyframingTime(13s)}) engine.addKeyframe(at, 90.0f, Quat::Quaternion(), Linear, false, 180.0f);
  const auto result = engine.deleteMoment(1);
  ASSERT_FALSE(result->failed);
  // Deleted 10.5 s (key 2) and 12 s (key 3), moved 13 s (key 4), then the keyframe at 10 s.
  ASSERT_EQ(result->keyframeChanges.size(), 4u);
  EXPECT_EQ(result->keyframeChanges[0].changeType, KeyframingChangeType::Deleted);
  EXPECT_EQ(result->keyframeChanges[0].key, 2u);
  EXPECT_EQ(result->keyframeChanges[1].key, 3u);
  EXPECT_EQ(result->keyframeChanges[2].key, 4u);
  EXPECT_EQ(result->keyframeChanges[2].presentationTime, 11s);
  EXPECT_EQ(result->keyframeChanges[3].key, 1u);
  // Keyframe 1 keeps its time but is still reported, because its next link now skips the deleted
  // keys 2 and 3.
  EXPECT_EQ(result->keyframeChanges[3].nextKey, 4u);
  EXPECT_EQ(engine.getKeyframeTimes(), (std::vector<KeyframingTime>{10s, 11s}));
  // The later moment moved back; the deleted one is recorded last.
  ASSERT_EQ(result->momentChanges.size(), 2u);
  EXPECT_EQ(result->momentChanges[0].key, 2u);
  EXPECT_EQ(result->momentChanges[0].presentationTime, 18s);
  EXPECT_EQ(result->momentChanges[0].previousKey, 0u);
  EXPECT_EQ(result->momentChanges[1].changeType, KeyframingChangeType::Deleted);
  EXPECT_EQ(engine.getMomentForKey(2)->mediaTime, 18s);
  EXPECT_EQ(engine.getEndTime(), 61s);
  EXPECT_EQ(engine.mediaTimeForPresentationTime(18s), std::pair(KeyframingTime(18s), true));

  ASSERT_FALSE(engine.deleteMoment(2)->failed);
  EXPECT_EQ(engine.getEndTime(), engine.getOriginalEndTime());
  // An unknown key and key 0 are told apart: 0 means that no moment was named at all.
  EXPECT_EQ(text(engine.deleteMoment(2)->errorMessage), "No moment found to delete.");
  EXPECT_EQ(text(engine.deleteMoment(0)->errorMessage), "No moment to delete.");
}

TEST(KeyframingMomentsTest, ResizingRescalesTheKeyframesInside) {
  KeyframingEngine engine = clip(60s, {});
  engine.addMoment(10s, 4s);
  engine.addKeyframe(13s, 90.0f, Quat::Quaternion(), Linear, false, 180.0f);
  engine.addKeyframe(15s, 90.0f, Quat::Quaternion(), Linear, false, 180.0f);
  const auto shrink = engine.updateMoment(1, 2s);
  ASSERT_FALSE(shrink->failed);
  // The first keyframe was 3 s into a 4 s moment; at half the length it is 1.5 s in, at 11.5 s.
  // The second lies after the moment and simply moves back by the 2 s removed, from 15 s to 13 s.
  EXPECT_EQ(engine.getKeyframeTimes(), (std::vector<KeyframingTime>{11500ms, 13s}));
  EXPECT_EQ(engine.getEndTime(), 62s);
  ASSERT_EQ(shrink->momentChanges.size(), 1u);
  EXPECT_EQ(shrink->momentChanges[0].duration, 2s);

  // Reading the state clears the changed flag, so the check below sees only the next update.
  // Setting the same duration still reports the moment and marks the state as changed, but moves
  // no keyframes.
  engine.currentEngineState();
  const auto same = engine.updateMoment(1, 2s);
  EXPECT_EQ(same->momentChanges.size(), 1u);
  EXPECT_TRUE(same->keyframeChanges.empty());
  EXPECT_TRUE(engine.stateChanged());
  EXPECT_EQ(text(engine.updateMoment(0, 1s)->errorMessage), "No moment to update.");
  EXPECT_EQ(text(engine.updateMoment(5, 1s)->errorMessage), "No moment found to update.");
}

TEST(KeyframingMomentsTest, NegativeDurationsAreRefused) {
  KeyframingEngine engine = clip(60s, {});
  const auto added = engine.addMoment(10s, -1s);
  EXPECT_TRUE(added->failed);
  EXPECT_EQ(engine.getNumberOfMoments(), 0u);
  // A refused edit must not mark the state as changed. The refused update further down likewise
  // leaves both duration and end time alone.
  EXPECT_FALSE(engine.stateChanged());
  ASSERT_FALSE(engine.addMoment(10s, 2s)->failed);
  const auto updated = engine.updateMoment(1, -3s);
  EXPECT_TRUE(updated->failed);
  EXPECT_EQ(engine.getMomentForKey(1)->duration, 2s);
  EXPECT_EQ(engine.getEndTime(), 62s);
}

TEST(KeyframingMomentsTest, ShorteningTheTimelineClipsOrClearsTheTrim) {
  struct Row {
    KeyframingTime trimStart;
    std::pair<KeyframingTime, KeyframingTime> after;
  };
  // With the moment the clip ends at 62 s, so a trim to 61 s is accepted. Deleting the moment
  // brings the end to 60 s: the first trim is cut to 50 s to 60 s, but the second would keep only
  // half a second and is cleared. A pair of −1 µs means no trim.
  for (const Row& row : {Row{50s, {50s, 60s}}, Row{59500ms, {-1us, -1us}}}) {
    KeyframingEngine engine = clip(60s, {});
    engine.addMoment(10s, 2s);
    ASSERT_TRUE(engine.setTrimRange(row.trimStart, 61s));
    const auto grown = engine.updateMoment(1, 3s);
    EXPECT_FALSE(grown->trimRangeChanged) << "growing never touches the trim";
    engine.updateMoment(1, 2s);
    // Going from 3 s back to 2 s leaves the end at 62 s, still beyond the trim, so it is this
    // deletion that forces the change.
    const auto result = engine.deleteMoment(1);
    EXPECT_TRUE(result->trimRangeChanged);
    EXPECT_EQ(engine.getEndTime(), 60s);
    EXPECT_EQ(engine.getTrimRange(), row.after) << row.trimStart.count();
  }
}

}  // namespace
