/*
 * Drives KeyframingEngine through its edits and queries on a timeline running from 0 s to 10 s.
 * Edits come back in two shapes: add, delete and one bulk motion blur call return a result holding
 * a failure flag, messages and a list of keyframe changes, while the other updates return a
 * success flag paired with a message. Keyframes form a chain in time order through previousKey and
 * nextKey, with 0 meaning no neighbour, and a transition belongs to the keyframe it starts from.
 * Keys are numbered from 1 in the order of adding, so the literal keys in the tests depend on the
 * order of the add() calls before them.
 */
#include "lib-keyframingEngine/src/KeyframingEngine.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::chrono_literals;

namespace {

const Quat::Quaternion kIdentity;

// Turns a null message into an empty string, because building a std::string from null is undefined
// and comparing raw pointers would not compare the text. A null and an empty message therefore
// count as equal here.
std::string text(const char* message) { return message ? message : ""; }

// Passes motion blur off with an angle of 180, and the blur tests build on those two values:
// setting (false, 180) on a keyframe added here has to be reported as no change.
KeyframingEngine::ResultPtr add(KeyframingEngine& engine, KeyframingTime at, KeyframeEasing easing = EaseInOutQuad,
                                const Quat::Quaternion& rotation = kIdentity) {
  return engine.addKeyframe(at, 90.0f, rotation, easing, false, 180.0f);
}

// Both ends of the range are valid keyframe times, so 0 s and 10 s are accepted and one
// microsecond beyond either is not.
KeyframingEngine tenSeconds() {
  KeyframingEngine engine;
  engine.initWith(0s, 10s);
  return engine;
}

TEST(KeyframingEngineTest, AddRefusesTimesOutsideTheTimelineAndTooCloseToAKeyframe) {
  struct Row {
    std::vector<KeyframingTime> existing;
    KeyframingTime at;
    const char* error;  // null: accepted
  };
  // The rows pin down the minimum spacing to the microsecond. With a keyframe at 2 s, a new one
  // 5000 us away on either side is refused and one 5001 us away is accepted, so the blocked window
  // includes both of its ends.
  const Row rows[] = {
      {{}, 0s, nullptr},
      {{}, 10s, nullptr},
      {{}, -1us, "Not in valid keyframe range."},
      {{}, 10s + 1us, "Not in valid keyframe range."},
      {{2s}, 2s + 5000us, "Already have a keyframe at this time."},
      {{2s}, 2s - 5000us, "Already have a keyframe at this time."},
      {{2s}, 2s + 5001us, nullptr},
      {{2s}, 2s - 5001us, nullptr},
      // Near 0 the window's lower end is 0, not negative.
      {{0s}, 5001us, nullptr},
      {{0s}, 5000us, "Already have a keyframe at this time."},
  };
  for (const Row& row : rows) {
    KeyframingEngine engine = tenSeconds();
    // Setup uses ASSERT, since a keyframe that failed to go in would make the spacing checks below
    // pass or fail for the wrong reason.
    for (KeyframingTime t : row.existing) ASSERT_FALSE(add(engine, t)->failed);
    // Taken after the setup adds, as those may already have set the flag. A refused add must leave
    // it as it was, whichever value that is.
    const bool before = engine.stateChanged();
    const auto result = add(engine, row.at);
    EXPECT_EQ(result->failed, row.error != nullptr) << row.at.count();
    EXPECT_EQ(text(result->errorMessage), text(row.error)) << row.at.count();
    // A refused add has no side effects: it reports no changes, does not touch the flag and leaves
    // the keyframe count alone.
    if (row.error) {
      EXPECT_TRUE(result->keyframeChanges.empty());
      EXPECT_EQ(engine.stateChanged(), before);
      EXPECT_EQ(engine.getNumberOfKeyframes(), row.existing.size());
    }
  }
}

// Deleting key 2 and adding at the same 2 s gives key 4, not 2 again, so a key held from before
// the deletion can't come to mean another keyframe. The times still come back as 1, 2, 3 s, which
// shows that their order follows time and not key.
TEST(KeyframingEngineTest, KeysAreNeverReused) {
  KeyframingEngine engine = tenSeconds();
  for (auto t : {1s, 2s, 3s}) add(engine, t);
  EXPECT_EQ(engine.keyframeKeyFor(1s), 1u);
  EXPECT_EQ(engine.keyframeKeyFor(2s), 2u);
  EXPECT_EQ(engine.keyframeKeyFor(3s), 3u);
  EXPECT_FALSE(engine.deleteKeyframe(2)->failed);
  const auto result = add(engine, 2s);
  ASSERT_FALSE(result->failed);
  EXPECT_EQ(result->keyframeChanges.front().key, 4u);
  EXPECT_EQ(engine.getKeyframeTimes(), (std::vector<KeyframingTime>{1s, 2s, 3s}));
}

// The order of the change list is part of the contract: the added keyframe comes first, then its
// previous neighbour if there is one, then its next neighbour if there is one. Indexing into the
// list relies on this.
TEST(KeyframingEngineTest, AddRecordsTheNewKeyframeThenItsNeighbours) {
  KeyframingEngine engine = tenSeconds();
  add(engine, 4s);  // key 1
  add(engine, 8s);  // key 2

  // Nothing comes before 2 s, so previousKey is 0 and the list has two entries instead of three.
  const auto before = add(engine, 2s);  // key 3, before the first
  ASSERT_EQ(before->keyframeChanges.size(), 2u);
  EXPECT_EQ(before->keyframeChanges[0].key, 3u);
  EXPECT_EQ(before->keyframeChanges[0].changeType, KeyframingChangeType::Added);
  EXPECT_EQ(before->keyframeChanges[0].previousKey, 0u);
  EXPECT_EQ(before->keyframeChanges[0].nextKey, 1u);
  EXPECT_EQ(before->keyframeChanges[1].key, 1u);
  EXPECT_EQ(before->keyframeChanges[1].changeType, KeyframingChangeType::Updated);
  EXPECT_EQ(before->keyframeChanges[1].previousKey, 3u);

  // Adding at 6 s splits the link between key 1 at 4 s and key 2 at 8 s. Both ends must be
  // reported, since key 1 now points forward to 4 and key 2 points back to 4.
  const auto between = add(engine, 6s);  // key 4, between 1 and 2
  ASSERT_EQ(between->keyframeChanges.size(), 3u);
  EXPECT_EQ(between->keyframeChanges[0].key, 4u);
  EXPECT_EQ(between->keyframeChanges[0].previousKey, 1u);
  EXPECT_EQ(between->keyframeChanges[0].nextKey, 2u);
  EXPECT_EQ(between->keyframeChanges[1].key, 1u);
  EXPECT_EQ(between->keyframeChanges[1].nextKey, 4u);
  EXPECT_EQ(between->keyframeChanges[2].key, 2u);
  EXPECT_EQ(between->keyframeChanges[2].previousKey, 4u);
  EXPECT_EQ(engine.getKeyframeTimes(), (std::vector<KeyframingTime>{2s, 4s, 6s, 8s}));
}

// A quaternion and its negation describe the same rotation, but interpolating between the two
// would not stand still. The engine marks the later keyframe with its negate flag instead, judged
// against the one before it, so the first in the chain stays unflagged.
TEST(KeyframingEngineTest, OppositeQuaternionsAreAlignedAlongTheChain) {
  KeyframingEngine engine = tenSeconds();
  const Quat::Quaternion q = Quat::normalize({0.2f, 0.4f, 0.1f, 0.9f});
  add(engine, 1s, EaseInOutQuad, q);
  add(engine, 2s, EaseInOutQuad, Quat::negate(q));
  EXPECT_FALSE(engine.getKeyframeForKey(1)->negate);
  EXPECT_TRUE(engine.getKeyframeForKey(2)->negate);
  // A new rotation clears the flag, and alignment sets it again for the same opposite value.
  EXPECT_TRUE(engine.updateKeyframe(2, Quat::negate(q)).first);
  EXPECT_TRUE(engine.getKeyframeForKey(2)->negate);
  // The value now has the same sign as keyframe 1, so the flag has to go away again. A flag left
  // over from the previous rotation would flip a value that is already aligned.
  EXPECT_TRUE(engine.updateKeyframe(2, q).first);
  EXPECT_FALSE(engine.getKeyframeForKey(2)->negate);
}

// Deletion records in the opposite order to adding: the relinked neighbours come first, previous
// before next, and the Deleted entry is last. Key 0, which stands for no keyframe, gets a
// different message from a key that is simply unknown.
TEST(KeyframingEngineTest, DeleteRelinksAndRecords) {
  KeyframingEngine engine = tenSeconds();
  EXPECT_EQ(text(engine.deleteKeyframe(0)->errorMessage), "No keyframe to delete.");
  EXPECT_EQ(text(engine.deleteKeyframe(9)->errorMessage), "No keyframe found to delete.");
  add(engine, 1s);
  add(engine, 2s);
  add(engine, 3s);
  // With the chain 1, 2, 3, taking out 2 joins its neighbours directly: key 1 gets nextKey 3 and
  // key 3 gets previousKey 1.
  const auto middle = engine.deleteKeyframe(2);
  ASSERT_FALSE(middle->failed);
  ASSERT_EQ(middle->keyframeChanges.size(), 3u);
  EXPECT_EQ(middle->keyframeChanges[0].key, 1u);
  EXPECT_EQ(middle->keyframeChanges[0].nextKey, 3u);
  EXPECT_EQ(middle->keyframeChanges[1].key, 3u);
  EXPECT_EQ(middle->keyframeChanges[1].previousKey, 1u);
  EXPECT_EQ(middle->keyframeChanges[2].key, 2u);
  EXPECT_EQ(middle->keyframeChanges[2].changeType, KeyframingChangeType::Deleted);

  // Key 1 is the head of what is now the chain 1, 3. Only its successor needs relinking, and
  // previousKey 0 makes that successor the new head.
  const auto first = engine.deleteKeyframe(1);
  ASSERT_EQ(first->keyframeChanges.size(), 2u);
  EXPECT_EQ(first->keyframeChanges[0].key, 3u);
  EXPECT_EQ(first->keyframeChanges[0].previousKey, 0u);
  // The sole remaining keyframe has no neighbours to report, so the Deleted entry stands alone.
  const auto last = engine.deleteKeyframe(3);
  ASSERT_EQ(last->keyframeChanges.size(), 1u);
  EXPECT_EQ(last->keyframeChanges[0].changeType, KeyframingChangeType::Deleted);
  EXPECT_TRUE(engine.getKeyframeTimes().empty());
  EXPECT_EQ(engine.findKeyframeKeyCorrespondingWithTransitionAtTime(5s), 0u);
}

// An update that would change nothing answers false with a message and must not set stateChanged.
// Only an update that alters a value sets it.
TEST(KeyframingEngineTest, SingleUpdatesAnswerAndMarkState) {
  KeyframingEngine engine = tenSeconds();
  add(engine, 1s, Linear);
  add(engine, 2s, Linear);
  engine.currentEngineState();  // clears stateChanged
  ASSERT_FALSE(engine.stateChanged());

  EXPECT_EQ(text(engine.updateKeyframe(7, 50.0f).second), "Does not contain keyframe to update.");
  const auto same = engine.updateKeyframe(1, Linear);
  EXPECT_FALSE(same.first);
  EXPECT_EQ(text(same.second), "Keyframe was already set to that easing");
  EXPECT_FALSE(engine.stateChanged());
  // These are the values that add() gave the keyframe, so both the enabled flag and the angle
  // match and the call counts as no change.
  const auto sameBlur = engine.updateKeyframeMotionBlur(1, false, 180.0f);
  EXPECT_EQ(text(sameBlur.second), "Keyframe was already set to that motion blur setting");
  EXPECT_FALSE(engine.stateChanged());

  EXPECT_TRUE(engine.updateKeyframe(1, EaseInCubic).first);
  EXPECT_TRUE(engine.stateChanged());
  // 1.5 s lies between key 1 at 1 s and key 2 at 2 s, so the easing of key 1 applies there.
  EXPECT_EQ(engine.easingForPresentationTime(1500ms), EaseInCubic);
}

// Bulk updates work on transitions, so with n keyframes they touch the first n - 1. No keyframes
// and a single keyframe both leave nothing to update, and that case has a different message from
// the one where every transition already has the value.
TEST(KeyframingEngineTest, BulkUpdatesOverTransitions) {
  KeyframingEngine engine = tenSeconds();
  EXPECT_EQ(text(engine.updateAllKeyframeTransitionsToEasing(Linear).second), "No keyframe transitions to update to that easing");
  add(engine, 1s, Linear);
  EXPECT_EQ(text(engine.updateAllKeyframeTransitionsToEasing(EaseInQuad).second),
            "No keyframe transitions to update to that easing");
  EXPECT_EQ(text(engine.updateAllKeyframeTransitionsToMotionBlurEnabled(true)->errorMessage),
            "No keyframe transitions found to set to that motion blur enabled state.");
  add(engine, 2s, Linear);
  add(engine, 3s, Linear);
  EXPECT_EQ(text(engine.updateAllKeyframeTransitionsToEasing(Linear).second), "All keyframe transitions already set to that easing");
  EXPECT_TRUE(engine.updateAllKeyframeTransitionsToEasing(EaseOutQuad).first);
  EXPECT_EQ(engine.getKeyframeForKey(3)->easing, Linear);  // the last has no transition

  // Gives key 1 an angle of 90 while its blur stays off. Enabling blur for all transitions below
  // has to put that angle back to 180, whereas disabling keeps whatever angle is set.
  engine.updateKeyframeMotionBlur(1, false, 90.0f);
  const auto enabled = engine.updateAllKeyframeTransitionsToMotionBlurEnabled(true);
  ASSERT_FALSE(enabled->failed);
  // Keys 1 and 2 start the two transitions. Key 3 starts none, so it is neither listed nor
  // enabled.
  EXPECT_EQ(enabled->keyframeChanges.size(), 2u);
  EXPECT_EQ(engine.getKeyframeForKey(1)->motionBlurShutterAngle, 180.0f);
  EXPECT_FALSE(engine.getKeyframeForKey(3)->motionBlurEnabled);
  EXPECT_EQ(text(engine.updateAllKeyframeTransitionsToMotionBlurEnabled(true)->errorMessage),
            "All keyframe transitions already set to that motion blur enabled state.");
  EXPECT_TRUE(engine.updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(90.0f).first);
  EXPECT_FALSE(engine.updateAllKeyframeTransitionsToMotionBlurEnabled(false)->failed);
  EXPECT_EQ(engine.getKeyframeForKey(1)->motionBlurShutterAngle, 90.0f);  // disabling keeps the angle
  // The call before switched blur off everywhere, and the shutter angle update considers enabled
  // keyframes only, so 45 finds no target.
  EXPECT_EQ(text(engine.updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(45.0f).second),
            "No motion blur enabled keyframes to update to that motion blur shutter angle.");
}

// A time maps to the latest keyframe at or before it. Before the first keyframe that is key 0, and
// the queries answer with defaults: EaseInOutQuad, blur off, angle 180.
TEST(KeyframingEngineTest, TransitionQueries) {
  KeyframingEngine engine = tenSeconds();
  EXPECT_FALSE(engine.insideSection(1s));
  add(engine, 2s, EaseInCubic);
  add(engine, 4s, EaseOutCubic);
  engine.updateKeyframeMotionBlur(2, true, 90.0f);
  struct Row {
    KeyframingTime at;
    uint32_t key;
    KeyframeEasing easing;
    std::pair<bool, float> blur;
    bool inside;
  };
  // Being inside a section includes its start and excludes its end: with keyframes at 2 s and 4 s,
  // 2 s is inside and 4 s is not. From 4 s on, key 2 still supplies easing and blur although no
  // transition follows it.
  const Row rows[] = {
      {1s, 0, EaseInOutQuad, {false, 180.0f}, false},
      {2s, 1, EaseInCubic, {false, 180.0f}, true},
      {3s, 1, EaseInCubic, {false, 180.0f}, true},
      {4s, 2, EaseOutCubic, {true, 90.0f}, false},
      {9s, 2, EaseOutCubic, {true, 90.0f}, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(engine.findKeyframeKeyCorrespondingWithTransitionAtTime(row.at), row.key) << row.at.count();
    EXPECT_EQ(engine.easingForPresentationTime(row.at), row.easing) << row.at.count();
    EXPECT_EQ(engine.motionBlurForPresentationTime(row.at), row.blur) << row.at.count();
    EXPECT_EQ(engine.insideSection(row.at), row.inside) << row.at.count();
  }
  // 1 s maps to key 0, so there is nothing to edit, while 3 s maps to key 1 and changes the easing
  // of that keyframe.
  EXPECT_EQ(text(engine.updateEasingForPresentationTime(Linear, 1s).second),
            "Presentation time does not correspond with a keyframe transition to update.");
  EXPECT_TRUE(engine.updateEasingForPresentationTime(Linear, 3s).first);
  EXPECT_EQ(engine.getKeyframeForKey(1)->easing, Linear);
}

// The flag passed to isMotionBlurActive says whether the trim range counts. With false, blur
// anywhere in the chain is enough, so that answer stays true for every row.
TEST(KeyframingEngineTest, MotionBlurActiveHonoursTheTrimRange) {
  KeyframingEngine engine = tenSeconds();
  EXPECT_FALSE(engine.isMotionBlurActive(false));
  add(engine, 2s);
  add(engine, 4s);
  add(engine, 8s);
  engine.updateKeyframeMotionBlur(2, true, 180.0f);  // the 4 s → 8 s transition
  EXPECT_TRUE(engine.isMotionBlurActive(false));
  EXPECT_TRUE(engine.isMotionBlurActive(true));  // no trim: nothing to honour
  struct Row {
    KeyframingTime start, end;
    bool active;
  };
  // The trim range must overlap the blurred transition from 4 s to 8 s by more than a point. The
  // ranges 0 to 5 s and 5 to 9 s overlap it, while 3 to 4 s and 8 to 10 s only touch an end and
  // count as inactive.
  const Row rows[] = {{0s, 3s, false}, {0s, 5s, true}, {5s, 9s, true}, {8s, 10s, false}, {3s, 4s, false}};
  for (const Row& row : rows) {
    ASSERT_TRUE(engine.setTrimRange(row.start, row.end));
    EXPECT_EQ(engine.isMotionBlurActive(true), row.active) << row.start.count() << " " << row.end.count();
    EXPECT_TRUE(engine.isMotionBlurActive(false));
  }
}

TEST(KeyframingEngineTest, TrimAspectAndInitialState) {
  KeyframingEngine engine = tenSeconds();
  EXPECT_TRUE(engine.isCurrentStateInitial());
  // A refused range leaves the stored one in place: after the attempts with an end past 10 s and
  // with start and end reversed, 1 s to 5 s is still returned. A range of zero length such as 3 s
  // to 3 s is accepted.
  EXPECT_TRUE(engine.setTrimRange(1s, 5s));
  EXPECT_FALSE(engine.setTrimRange(1s, 11s));
  EXPECT_FALSE(engine.setTrimRange(5s, 1s));
  EXPECT_EQ(engine.getTrimRange(), std::pair(KeyframingTime(1s), KeyframingTime(5s)));
  EXPECT_TRUE(engine.setTrimRange(3s, 3s));
  // A trim range alone makes the state differ from the initial one, and clearing it is enough to
  // return there.
  EXPECT_FALSE(engine.isCurrentStateInitial());
  engine.clearTrimRange();
  EXPECT_TRUE(engine.isCurrentStateInitial());
  // A zero side is refused and the default of 16:9 stays in force.
  EXPECT_FALSE(engine.setAspectRatio(0, 9));
  EXPECT_EQ(engine.getAspectRatio(), std::pair(16u, 9u));
  EXPECT_TRUE(engine.setAspectRatio(9, 16));
  EXPECT_EQ(engine.getAspectRatio(), std::pair(9u, 16u));
}

}  // namespace

// Reaches into the engine to break a chain link, which no edit or accepted blob can do.
class KeyframingEngineTestAccess {
 public:
  // The key must exist, as at() throws otherwise, while next is stored unchecked, which is what
  // lets a test plant a dangling link. The class sits outside the anonymous namespaces because a
  // type inside one could not be named by a friend declaration in a header.
  static void setNextKey(KeyframingEngine& engine, uint32_t key, uint32_t next) {
    engine.keyframes_.at(key).nextKey = next;
    engine.chainsChanged();
  }
};

namespace {

// Key 1 is made to point at key 9, which does not exist. Deleting 1 removes the keyframe holding
// the bad link, and deleting 2 removes the one that the link skips. Both must go through with a
// warning instead of a failure, and the Deleted record must still come last.
TEST(KeyframingEngineTest, ABrokenLinkStillDeletesAndWarns) {
  for (uint32_t deleted : {1u, 2u}) {
    KeyframingEngine engine = tenSeconds();
    add(engine, 1s);
    add(engine, 2s);
    add(engine, 3s);
    KeyframingEngineTestAccess::setNextKey(engine, 1, 9);
    const auto result = engine.deleteKeyframe(deleted);
    EXPECT_FALSE(result->failed) << deleted;
    EXPECT_EQ(text(result->warningMessage), "Map failed to find keyframe that should have been there.");
    ASSERT_FALSE(result->keyframeChanges.empty());
    EXPECT_EQ(result->keyframeChanges.back().key, deleted);
    EXPECT_EQ(result->keyframeChanges.back().changeType, KeyframingChangeType::Deleted);
    EXPECT_FALSE(engine.getKeyframeForKey(deleted));
    EXPECT_TRUE(engine.stateChanged());
  }
}

}  // namespace
