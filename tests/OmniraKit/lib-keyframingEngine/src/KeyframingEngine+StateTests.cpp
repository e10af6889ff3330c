/*
 * Checks saving an engine to a protobuf message and restoring it. currentEngineState() produces
 * the message and clears the changed flag; initWith() with a message reads it back, and
 * restoreError() holds the reason when it refuses. Most tests take a state from a working engine,
 * edit its fields and restore the result. A refused restore has to leave the target engine exactly
 * as it was, including the key it hands out next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "lib-keyframingEngine/src/KeyframingEngine.h"
#include "lib-keyframingEngine/src/protogen/KeyframingEngineState.pb.h"

using namespace std::chrono_literals;

namespace {

std::vector<uint8_t> bytesOf(const KeyframingEngineStateDto& state) {
  std::string out;
  state.SerializeToString(&out);
  return {out.begin(), out.end()};
}

// A state with three keyframes (keys 1 to 3), two moments and a trim.
KeyframingEngine editedEngine() {
  // The moments move what was added before them: the keyframes end up at 1 s, 7 s and 13 s, the
  // moments cover 4 s to 5 s and 20 s to 22 s, and the timeline ends at 33 s. The edits further
  // down rely on these times.
  KeyframingEngine engine;
  engine.initWith(0s, 30s, {4, 3}, 2);
  engine.addKeyframe(1s, 70.0f, Quat::normalize({0, 0.3f, 0, 0.95f}), EaseInCubic, true, 90.0f);
  engine.addKeyframe(6s, 90.0f, Quat::normalize({0.2f, -0.3f, 0, 0.93f}), Linear, false, 180.0f);
  engine.addKeyframe(12s, 110.0f, Quat::normalize({0, 0, 0.4f, 0.9f}), EaseOutQuint, false, 180.0f);
  engine.addMoment(4s, 1s);
  engine.addMoment(20s, 2s);
  engine.setTrimRange(2s, 25s);
  return engine;
}

// The pointer leads into the message, so callers change the state in place. The result is null for
// an unknown key and callers don't check it, so a key must exist when it is looked up.
KeyframeDto* keyframeWithKey(KeyframingEngineStateDto& state, uint32_t key) {
  for (KeyframeDto& k : *state.mutable_keyframes())
    if (k.key() == key) return &k;
  return nullptr;
}

MomentDto* momentWithKey(KeyframingEngineStateDto& state, uint32_t key) {
  for (MomentDto& m : *state.mutable_moments())
    if (m.key() == key) return &m;
  return nullptr;
}

TEST(KeyframingStateTest, AFreshEngineSerializesToTheKnownBytes) {
  KeyframingEngine engine;
  engine.initWith(0s, 10s);
  const std::vector<uint8_t> expected = {0x18, 0x00, 0x20, 0x80, 0xAD, 0xE2, 0x04, 0x28, 0x80,
                                         0xAD, 0xE2, 0x04, 0x30, 0x10, 0x38, 0x09, 0x40, 0x04};
  // Comparing the whole buffer pins the stored format. A renumbered field could still survive a
  // round trip within one build, but would fail here.
  EXPECT_EQ(bytesOf(*engine.currentEngineState()), expected);
}

TEST(KeyframingStateTest, ARoundTripGivesTheSameStateAndViews) {
  KeyframingEngine original = editedEngine();
  ASSERT_TRUE(original.stateChanged());
  const std::vector<uint8_t> blob = bytesOf(*original.currentEngineState());
  // Taking the state counts as saving it, so the flag drops here. The restored engine below starts
  // with it down too, since it holds nothing unsaved.
  EXPECT_FALSE(original.stateChanged());

  KeyframingEngineStateDto parsed;
  ASSERT_TRUE(parsed.ParseFromArray(blob.data(), static_cast<int>(blob.size())));
  KeyframingEngine restored;
  ASSERT_TRUE(restored.initWith(&parsed)) << restored.restoreError();
  EXPECT_FALSE(restored.stateChanged());
  EXPECT_EQ(restored.getKeyframeTimes(), original.getKeyframeTimes());
  EXPECT_EQ(restored.getTrimRange(), original.getTrimRange());
  EXPECT_EQ(restored.getEndTime(), original.getEndTime());
  EXPECT_EQ(restored.getAspectRatio(), std::pair(4u, 3u));
  EXPECT_EQ(restored.getStabilizationState(), 2);
  // Sampling every quarter second covers keyframes, moments and the gaps between them. Values are
  // compared for equality, not closeness, so nothing may be lost or recomputed differently on the
  // way.
  for (KeyframingTime t = 0s; t <= original.getEndTime(); t += 250ms) {
    const auto a = original.keyframeAnimationPositionForTime(t);
    const auto b = restored.keyframeAnimationPositionForTime(t);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->rotationQuaternion, b->rotationQuaternion) << t.count();
    EXPECT_EQ(a->fov, b->fov);
    EXPECT_EQ(a->mediaTime, b->mediaTime);
    EXPECT_EQ(a->motionBlurShutterAngle, b->motionBlurShutterAngle);
    EXPECT_EQ(original.mediaTimeForPresentationTime(t), restored.mediaTimeForPresentationTime(t));
  }
  // New keys continue after the restored ones.
  const auto added = restored.addKeyframe(28s, 90.0f, Quat::Quaternion(), Linear, false, 180.0f);
  EXPECT_EQ(added->keyframeChanges.front().key, 4u);
}

TEST(KeyframingStateTest, TrimIsRestoredOnlyWithBothEnds) {
  KeyframingEngine engine;
  engine.initWith(0s, 10s);
  auto state = engine.currentEngineState();
  EXPECT_FALSE(state->has_trimstarttime());
  EXPECT_FALSE(state->has_trimendtime());
  // Only the start is set here; a trim with one end missing is restored as no trim, the −1 pair.
  state->set_trimstarttime(1000000);
  KeyframingEngine restored;
  ASSERT_TRUE(restored.initWith(state.get()));
  EXPECT_EQ(restored.getTrimRange(), std::pair(KeyframingTime(-1), KeyframingTime(-1)));
}

TEST(KeyframingStateTest, NextKeyFollowsTheLargestRestoredKey) {
  KeyframingEngine source;
  source.initWith(0s, 10s);
  source.addKeyframe(1s, 90.0f, Quat::Quaternion(), Linear, false, 180.0f);
  source.addKeyframe(2s, 90.0f, Quat::Quaternion(), Linear, false, 180.0f);
  auto state = source.currentEngineState();
  // Renames key 1 to 3 and key 2 to 7 while keeping the links matched. Each lookup uses the key as
  // it stands at that point, so the last line finds the former key 1 under 3. The next key is then
  // 7 + 1 = 8, not one more than the number of keyframes.
  keyframeWithKey(*state, 1)->set_key(3);
  keyframeWithKey(*state, 2)->set_previouskey(3);
  keyframeWithKey(*state, 2)->set_key(7);
  keyframeWithKey(*state, 3)->set_nextkey(7);
  KeyframingEngine restored;
  ASSERT_TRUE(restored.initWith(state.get())) << restored.restoreError();
  EXPECT_EQ(restored.addKeyframe(5s, 90.0f, Quat::Quaternion(), Linear, false, 180.0f)->keyframeChanges.front().key, 8u);
}

TEST(KeyframingStateTest, IncompleteKeyframesAreSkippedAndBlurDefaults) {
  KeyframingEngine source;
  source.initWith(0s, 10s);
  source.addKeyframe(1s, 90.0f, Quat::Quaternion(), Linear, true, 90.0f);
  auto state = source.currentEngineState();
  // The source had blur on at 90 degrees, so the false and 180 checked below can only come from
  // the defaults for absent fields.
  keyframeWithKey(*state, 1)->clear_motionblurenabled();
  keyframeWithKey(*state, 1)->clear_motionblurshutterangle();
  // An unlinked element without its negate flag is skipped; the rest loads.
  KeyframeDto* extra = state->add_keyframes();
  *extra = *keyframeWithKey(*state, 1);
  // The copy comes from the only keyframe and so has no links. Leaving it out breaks no chain,
  // unlike the skipped element in the refused states of the next test.
  extra->set_key(2);
  extra->set_presentationtime(5000000);
  extra->clear_negate();
  KeyframingEngine restored;
  ASSERT_TRUE(restored.initWith(state.get())) << restored.restoreError();
  EXPECT_EQ(restored.getNumberOfKeyframes(), 1u);
  EXPECT_FALSE(restored.getKeyframeForKey(1)->motionBlurEnabled);
  EXPECT_EQ(restored.getKeyframeForKey(1)->motionBlurShutterAngle, 180.0f);
}

TEST(KeyframingStateTest, InconsistentStatesAreRefusedAndThePreviousStateKept) {
  struct Row {
    const char* name;
    std::function<void(KeyframingEngineStateDto&)> spoil;
  };
  // A valid chain has one head, links that answer each other, rising times and no element left
  // over. In "out of order" keyframe 2 moves to 20 s, past keyframe 3 at 13 s. In "overlapping
  // moments" the second moment starts at 5 s, the last instant of the first, which still counts as
  // inside it. In "end before start" the start of 40 s lies past the end at 33 s.
  const Row rows[] = {
      {"cycle", [](auto& s) { keyframeWithKey(s, 3)->set_nextkey(1); keyframeWithKey(s, 1)->set_previouskey(3); }},
      {"no head", [](auto& s) { keyframeWithKey(s, 1)->set_previouskey(3); }},
      {"two heads", [](auto& s) { keyframeWithKey(s, 2)->set_previouskey(0); }},
      {"dangling link", [](auto& s) { keyframeWithKey(s, 2)->set_nextkey(9); }},
      {"unanswered link", [](auto& s) { keyframeWithKey(s, 3)->set_previouskey(1); }},
      {"out of order", [](auto& s) { keyframeWithKey(s, 2)->set_presentationtime(20000000); }},
      {"left out", [](auto& s) { keyframeWithKey(s, 2)->set_nextkey(0); keyframeWithKey(s, 3)->set_previouskey(0); }},
      {"key 0", [](auto& s) { keyframeWithKey(s, 1)->set_key(0); }},
      {"last key", [](auto& s) {
         // The links stay consistent, so only the key itself is at issue: the next key after the
         // largest 32-bit value would wrap to 0, which stands for no link.
         keyframeWithKey(s, 3)->set_key(0xFFFFFFFF);
         keyframeWithKey(s, 2)->set_nextkey(0xFFFFFFFF);
       }},
      // The chain runs through an element that is skipped as incomplete.
      {"link through a skipped element", [](auto& s) { keyframeWithKey(s, 2)->clear_negate(); }},
      {"end before start", [](auto& s) { s.set_starttime(40000000); }},
      {"no start", [](auto& s) { s.clear_starttime(); }},
      {"no stabilization", [](auto& s) { s.clear_zvmfstabilizationstate(); }},
      {"time out of range", [](auto& s) { keyframeWithKey(s, 1)->set_presentationtime(INT64_MIN); }},
      {"negative moment", [](auto& s) { momentWithKey(s, 1)->set_duration(-1); }},
      {"overlapping moments", [](auto& s) { momentWithKey(s, 2)->set_presentationtime(5000000); }},
      {"moment key 0", [](auto& s) { momentWithKey(s, 2)->set_key(0); }},
      {"moment cycle", [](auto& s) { momentWithKey(s, 2)->set_nextkey(1); }},
  };
  KeyframingEngine source = editedEngine();
  const auto good = source.currentEngineState();
  for (const Row& row : rows) {
    KeyframingEngine engine;
    // The target gets a keyframe of its own, so a partly applied restore would show up as a
    // difference from before.
    engine.initWith(0s, 5s);
    engine.addKeyframe(1s, 50.0f, Quat::Quaternion(), Linear, false, 180.0f);
    const std::vector<uint8_t> before = bytesOf(*engine.currentEngineState());
    // Spoils a copy, so every row starts from the same good state.
    KeyframingEngineStateDto spoiled(*good);
    row.spoil(spoiled);
    EXPECT_FALSE(engine.initWith(&spoiled)) << row.name;
    EXPECT_FALSE(engine.restoreError().empty()) << row.name;
    EXPECT_EQ(bytesOf(*engine.currentEngineState()), before) << row.name;
    // The key counter isn't visible in the bytes compared above. Getting key 2 shows that it
    // didn't move on to follow the refused state's keys.
    EXPECT_EQ(engine.addKeyframe(2s, 50.0f, Quat::Quaternion(), Linear, false, 180.0f)->keyframeChanges.front().key, 2u)
        << row.name;
  }
  EXPECT_FALSE(KeyframingEngine().initWith(nullptr));
}

}  // namespace
