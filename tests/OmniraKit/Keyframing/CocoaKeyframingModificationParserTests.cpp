/*
 * Runs edits through the keyframing engine and checks how their outcome reaches a caller. An
 * engine result is wrapped in a CocoaKeyframingModificationResult, which holds either the changes
 * or an error, and the parser sorts those changes into added, updated and deleted keyframes and
 * moments, plus the end time and trim range. A group without changes reads as absent, so the tests
 * check for presence before looking inside. The last test builds its records by hand, to reach
 * values that the edits in the other tests do not produce.
 */
#include "OmniraKit/Keyframing/CocoaKeyframingModificationParser.h"

#include <gtest/gtest.h>

#include "lib-keyframingEngine/src/KeyframingEngine.h"

using platform::media::Time;

namespace {

// The engine counts in microseconds, so s(3) is 3000000. A fraction below one microsecond is cut
// off.
constexpr KeyframingTime s(double seconds) { return KeyframingTime(static_cast<int64_t>(seconds * 1e6)); }

// A 60 s clip.
class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override { engine.initWith(s(0), s(60)); }
  // Returns the key of the first change in the result, which the tests take to be the new
  // keyframe, or 0 when nothing changed.
  uint32_t addKeyframe(double at) {
    auto r = engine.addKeyframe(s(at), 90, Quat::Quaternion(), EaseInOutQuad, false, 180);
    EXPECT_FALSE(r->failed);
    return r->keyframeChanges.empty() ? 0 : r->keyframeChanges.front().key;
  }
  // Takes over the engine's result, which the wrapper then owns.
  static CocoaKeyframingModificationParser parse(KeyframingEngine::ResultPtr r) {
    return CocoaKeyframingModificationParser(CocoaKeyframingModificationResult::initWithModificationResult(std::move(r)));
  }

  KeyframingEngine engine;
};

}  // namespace

TEST_F(ParserTest, ARefusedMomentBecomesTheResultsErrorAndParsesToNothing) {
  // This moment covers 10 s to 12 s, so the one asked for at 11 s on the next line falls inside it
  // and is refused.
  ASSERT_FALSE(engine.addMoment(s(10), s(2))->failed);
  auto result = CocoaKeyframingModificationResult::initWithModificationResult(engine.addMoment(s(11), s(1)));
  ASSERT_TRUE(result->error());
  EXPECT_EQ(result->error()->domain(), "ModificationResultError");
  EXPECT_EQ(result->error()->code(), 101);
  EXPECT_EQ(result->error()->localizedDescription(), "Can't add a moment within a moment.");
  // A failed result is reduced to its error. With no changes behind it, the parser has nothing to
  // read and its accessors stay empty.
  EXPECT_EQ(result->internalModificationResult(), nullptr);

  const CocoaKeyframingModificationParser parser(result);
  EXPECT_FALSE(parser.addedMoments());
  EXPECT_FALSE(parser.updatedEndTime());
  EXPECT_FALSE(parser.trimTimeChange());
  EXPECT_FALSE(parser.trimTimeRange().isValid());
  // A caller's own error, and no result at all, parse to nothing too.
  const CocoaKeyframingModificationParser other(
      CocoaKeyframingModificationResult::initWithError(platform::Error::make("Timeline", 7)));
  EXPECT_FALSE(other.addedKeyframes());
  // A null result is allowed and behaves like one without changes.
  const CocoaKeyframingModificationParser none(nullptr);
  EXPECT_FALSE(none.updatedKeyframes());
}

// Keyframes form a linked order by key. Placing one at 3 s between those at 1 s and 5 s changes
// the next key of the first and the previous key of the last, so both come back as updated.
TEST_F(ParserTest, KeyframeAddedBetweenTwoOthersUpdatesBothNeighbours) {
  const uint32_t first = addKeyframe(1);
  const uint32_t last = addKeyframe(5);
  const auto parser = parse(engine.addKeyframe(s(3), 90, Quat::Quaternion(), EaseInOutQuad, true, 90));
  ASSERT_TRUE(parser.addedKeyframes());
  ASSERT_EQ(parser.addedKeyframes()->size(), 1u);
  const auto& added = *parser.addedKeyframes()->front();
  EXPECT_EQ(added.previousKey(), first);
  EXPECT_EQ(added.nextKey(), last);
  EXPECT_EQ(added.presentationTime(), Time::make(3000000, 1000000));
  // Checked apart from the time itself, because times with different scales can be equal: 10 s
  // compares equal to Time::make(10, 1) in the moment test.
  EXPECT_EQ(added.presentationTime().timescale(), 1000000);
  EXPECT_EQ(added.easing(), 4u);
  EXPECT_TRUE(added.motionBlurEnabled());
  EXPECT_EQ(added.motionBlurShutterAngle(), 90.0f);
  ASSERT_TRUE(parser.updatedKeyframes());
  ASSERT_EQ(parser.updatedKeyframes()->size(), 2u);
  std::vector<uint32_t> updated;
  for (const auto& k : *parser.updatedKeyframes()) updated.push_back(k->keyframeKey());
  // The comparison is ordered, so the earlier neighbour must come first.
  EXPECT_EQ(updated, (std::vector<uint32_t>{first, last}));
  EXPECT_FALSE(parser.deletedKeyframes());
  EXPECT_FALSE(parser.addedMoments());
  EXPECT_FALSE(parser.updatedEndTime());
  EXPECT_FALSE(parser.trimTimeChange());
  EXPECT_FALSE(parser.trimTimeRange().isValid());
}

// A moment of 2 s inserted at 10 s pushes back what follows: the keyframe from 15 s to 17 s, and
// the end of the clip from 60 s to 62 s.
TEST_F(ParserTest, MomentMovesTheLaterKeyframeAndTheEnd) {
  const uint32_t key = addKeyframe(15);
  const auto parser = parse(engine.addMoment(s(10), s(2)));
  ASSERT_TRUE(parser.addedMoments());
  ASSERT_EQ(parser.addedMoments()->size(), 1u);
  const auto& moment = *parser.addedMoments()->front();
  EXPECT_EQ(moment.presentationTime(), Time::make(10, 1));
  EXPECT_EQ(moment.duration(), Time::make(2, 1));
  EXPECT_EQ(moment.mediaTime(), Time::make(10, 1));
  EXPECT_FALSE(moment.timebase());
  ASSERT_TRUE(parser.updatedKeyframes());
  ASSERT_EQ(parser.updatedKeyframes()->size(), 1u);
  EXPECT_EQ(parser.updatedKeyframes()->front()->keyframeKey(), key);
  EXPECT_EQ(parser.updatedKeyframes()->front()->presentationTime(), Time::make(17, 1));
  ASSERT_TRUE(parser.updatedEndTime());
  // 62 s in microseconds. Value and scale are compared separately to pin the exact form handed
  // out.
  EXPECT_EQ(parser.updatedEndTime()->value(), 62000000);
  EXPECT_EQ(parser.updatedEndTime()->timescale(), 1000000);
}

// A deleted keyframe is known by its key alone. It stood at 2 s between two others, yet its time
// reads zero and its neighbours 0, so callers must look it up by key. The two remaining keyframes
// are updated because they are now next to each other.
TEST_F(ParserTest, DeletedKeyframeCarriesItsKeyAndDefaults) {
  addKeyframe(1);
  const uint32_t middle = addKeyframe(2);
  addKeyframe(3);
  const auto parser = parse(engine.deleteKeyframe(middle));
  ASSERT_TRUE(parser.deletedKeyframes());
  ASSERT_EQ(parser.deletedKeyframes()->size(), 1u);
  const auto& deleted = *parser.deletedKeyframes()->front();
  EXPECT_EQ(deleted.keyframeKey(), middle);
  EXPECT_EQ(deleted.presentationTime(), Time::zero());
  EXPECT_EQ(deleted.previousKey(), 0u);
  EXPECT_EQ(deleted.nextKey(), 0u);
  EXPECT_FALSE(deleted.motionBlurEnabled());
  EXPECT_EQ(deleted.motionBlurShutterAngle(), 180.0f);
  ASSERT_TRUE(parser.updatedKeyframes());
  EXPECT_EQ(parser.updatedKeyframes()->size(), 2u);
}

TEST(ParserRecordsTest, RecordsOfEveryKindAndTrimRanges) {
  auto r = std::make_unique<KeyframingModificationResult>();
  KeyframeChange odd;
  odd.key = 4;
  odd.changeType = KeyframingChangeType::Updated;
  // An easing value outside the known range must read as 0 and must not be passed on.
  odd.easing = static_cast<KeyframeEasing>(20);
  r->keyframeChanges.push_back(odd);
  KeyframeChange unknown;
  unknown.key = 5;
  // A change type the parser does not know must not land among the updated keyframes, which is why
  // that list is expected to hold one record and not two.
  unknown.changeType = static_cast<KeyframingChangeType>(9);
  r->keyframeChanges.push_back(unknown);
  MomentChange deleted;
  deleted.key = 2;
  deleted.changeType = KeyframingChangeType::Deleted;
  deleted.previousKey = 1;
  // Set to 5 s on purpose: the deleted moment must still read as zero, like a deleted keyframe.
  deleted.presentationTime = KeyframingTime(5000000);
  r->momentChanges.push_back(deleted);
  r->trimRangeChanged = true;
  auto result = CocoaKeyframingModificationResult::initWithModificationResult(std::move(r));
  // The flag on the engine's result says that the trim changed, and the times are supplied here
  // separately. The range is given by start and end, so 1 s to 50 s must come back with an end of
  // 50 s, not a duration of 50 s.
  result->setChangedTrimRangeWithStart(Time::make(1, 1), Time::make(50, 1));

  const CocoaKeyframingModificationParser parser(result);
  ASSERT_TRUE(parser.updatedKeyframes());
  ASSERT_EQ(parser.updatedKeyframes()->size(), 1u);
  EXPECT_EQ(parser.updatedKeyframes()->front()->easing(), 0u);
  ASSERT_TRUE(parser.deletedMoments());
  EXPECT_EQ(parser.deletedMoments()->front()->momentKey(), 2u);
  EXPECT_EQ(parser.deletedMoments()->front()->presentationTime(), Time::zero());
  EXPECT_TRUE(parser.trimTimeChange());
  ASSERT_TRUE(parser.trimTimeRange().isValid());
  EXPECT_EQ(parser.trimTimeRange().start, Time::make(1, 1));
  EXPECT_EQ(parser.trimTimeRange().end(), Time::make(50, 1));

  // A trim change whose times stayed invalid (the trim was removed) reads as an invalid range.
  auto cleared = std::make_unique<KeyframingModificationResult>();
  // The flag is set but no times follow, so callers must check the range for validity even when a
  // trim change is reported.
  cleared->trimRangeChanged = true;
  const CocoaKeyframingModificationParser removed(
      CocoaKeyframingModificationResult::initWithModificationResult(std::move(cleared)));
  EXPECT_TRUE(removed.trimTimeChange());
  EXPECT_FALSE(removed.trimTimeRange().isValid());
}
