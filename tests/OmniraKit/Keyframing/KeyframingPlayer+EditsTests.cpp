/*
 * Exercises the player's editing side together with playback: keyframes, moments, trim times,
 * saved state and motion blur samples. Adding a keyframe or changing a moment gives back a result
 * object, which carries either an error or the changes that a parser reads out. The player must
 * also bring its armed timers in line, those of the moments and the one for the end, so many tests
 * edit first and then play a stretch, comparing the messages sent to a recording delegate. Those
 * messages are in media time, which lags presentation time by the length of the moments already
 * passed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KeyframingTestSupport.h"
#include "OmniraKit/Keyframing/CocoaKeyframingModificationParser.h"
#include "OmniraKit/Keyframing/KeyframingConversions.h"
#include "OmniraKit/Keyframing/KeyframingPlayer.h"

using namespace std::chrono_literals;
using keyframing_test::seconds;
using platform::GLKMatrix4;
using platform::GLKMatrix4Identity;
using platform::GLKMatrix4MakeRotation;
using platform::media::Time;
using platform::media::TimeRange;
using Log = std::vector<std::string>;

namespace {

constexpr float kPi = 3.14159265358979f;

class KeyframingPlayerEditsTest : public keyframing_test::ManualClockTest {
 protected:
  void make(double start = 0, double end = 60, KeyframingAspectRatio aspect = {3, false}) {
    player = KeyframingPlayer::initWithStartTime(seconds(start), seconds(end), seconds(start), 0, aspect);
    ASSERT_TRUE(player);
    player->setPlayerSourceDelegate(delegate);
  }
  // Returns the keyframe that the parser lists as added, since it carries the key needed to find
  // the stored one in the engine. The check is an EXPECT because a fatal ASSERT can only stand in
  // a function that returns void.
  std::shared_ptr<CocoaKeyframe> keyframeAt(double at, float fov = 90, const GLKMatrix4& rotation = GLKMatrix4Identity) {
    const auto result = player->addKeyframeAtPresentationTime(seconds(at), fov, rotation);
    EXPECT_TRUE(result && !result->error());
    const CocoaKeyframingModificationParser parser(result);
    return parser.addedKeyframes() ? parser.addedKeyframes()->front() : nullptr;
  }
  std::shared_ptr<CocoaKeyframingModificationResult> moment(double at, double length) {
    return player->addMomentForTimeRange(TimeRange::make(seconds(at), seconds(length)));
  }
  // The armed moment of `key`.
  std::shared_ptr<CocoaMoment> armed(uint32_t key) {
    for (const auto& m : player->moments().value_or(KeyframingPlayer::Moments{}))
      if (m->momentKey() == key) return m;
    return nullptr;
  }
  // Runs the clock from `from` for `length` and answers what the media player was told.
  Log playFrom(double from, std::chrono::nanoseconds length) {
    // The closing pause() is logged too, so the expected logs end in "pause", "rate 0" from this
    // helper and not from the clock.
    player->playAtCMTime(seconds(from), 1);
    advance(length);
    player->pause();
    return delegate->take();
  }

  std::shared_ptr<keyframing_test::RecordingPlayerDelegate> delegate =
      std::make_shared<keyframing_test::RecordingPlayerDelegate>();
  std::shared_ptr<KeyframingPlayer> player;
};

void expectNear(const GLKMatrix4& a, const GLKMatrix4& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

}  // namespace

TEST_F(KeyframingPlayerEditsTest, KeyframeAddsStartWithDefaultsAndRefusalsAreResultErrors) {
  make();
  const auto k = keyframeAt(10, 70, GLKMatrix4MakeRotation(kPi / 2, 0, 0, 1));
  ASSERT_TRUE(k);
  EXPECT_EQ(k->easing(), 4u);
  EXPECT_FALSE(k->motionBlurEnabled());
  EXPECT_EQ(k->motionBlurShutterAngle(), 180.0f);
  const Keyframe* stored = player->engine()->getKeyframeForKey(k->keyframeKey());
  ASSERT_TRUE(stored);
  EXPECT_NEAR(std::abs(stored->rotationQuaternion.z()), 0.7071068f, 1e-6);
  EXPECT_NEAR(std::abs(stored->rotationQuaternion.w()), 0.7071068f, 1e-6);

  ASSERT_FALSE(moment(20, 2)->error());
  // 10.004 s is only 4 ms from the keyframe at 10 s. The moment was added first so that the checks
  // below can show a refused edit leaving moments, end time and keyframe count as they were.
  const auto refused = player->addKeyframeAtPresentationTime(Time::make(10004, 1000), 90, GLKMatrix4Identity);
  ASSERT_TRUE(refused->error());
  EXPECT_EQ(refused->error()->domain(), "ModificationResultError");
  EXPECT_EQ(refused->error()->code(), 101);
  EXPECT_EQ(refused->error()->localizedDescription(), "Already have a keyframe at this time.");
  EXPECT_EQ(player->moments()->size(), 1u);
  EXPECT_EQ(player->endTime(), seconds(62));
  EXPECT_EQ(player->numberOfKeyframes(), 1u);
}

TEST_F(KeyframingPlayerEditsTest, YesNoEditsAnswerRefusalsAsPlayerErrors) {
  make();
  const auto k = keyframeAt(5);
  platform::ErrorPtr error;
  // Easing 4 is already the default of a new keyframe, so setting it again is refused. Edits that
  // answer yes or no report under the domain "KeyframingPlayer", those that return a result under
  // "ModificationResultError"; code 101 appears in both, so it does not tell refusals apart.
  EXPECT_FALSE(player->updateKeyframe(k, uint64_t{4}, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), "KeyframingPlayer");
  EXPECT_EQ(error->code(), 101);
  EXPECT_EQ(error->localizedDescription(), "Keyframe was already set to that easing");
  EXPECT_FALSE(player->updateKeyframe(k, uint64_t{4}, nullptr));

  // Easing numbers beyond 13 are the jump cut.
  EXPECT_TRUE(player->updateKeyframe(k, uint64_t{14}, nullptr));
  EXPECT_EQ(player->engine()->getKeyframeForKey(k->keyframeKey())->easing, JumpCut);
  EXPECT_EQ(player->easingForPresentationTime(seconds(5)), 0u);

  // A missing keyframe: no, and the caller's error is left alone.
  const auto sentinel = platform::Error::make("Untouched", 1);
  error = sentinel;
  EXPECT_FALSE(player->updateKeyframe(nullptr, 80, GLKMatrix4Identity, &error));
  EXPECT_FALSE(player->updateKeyframe(nullptr, uint64_t{2}, &error));
  EXPECT_FALSE(player->updateKeyframeMotionBlur(nullptr, true, 90, &error));
  EXPECT_EQ(error, sentinel);
  EXPECT_FALSE(player->deleteKeyframe(nullptr));
  // For a null moment the result pointer itself is null, with no error object to ask, so callers
  // have to test the pointer before they call error().
  EXPECT_FALSE(player->deleteMoment(nullptr));
  EXPECT_FALSE(player->updateMoment(nullptr, seconds(1)));

  EXPECT_TRUE(player->updateKeyframe(k, 55, GLKMatrix4MakeRotation(0.3f, 1, 0, 0), &error));
  EXPECT_EQ(player->engine()->getKeyframeForKey(k->keyframeKey())->fov, 55.0f);
  EXPECT_TRUE(player->updateKeyframeMotionBlur(k, true, 90, nullptr));
  EXPECT_FALSE(player->isMotionBlurActiveHonoringTrimRange(false));  // no transition yet
  // The second keyframe creates the transition from 5 s to 8 s, and only then does the motion blur
  // set on the first one count as active.
  keyframeAt(8);
  EXPECT_TRUE(player->isMotionBlurActiveHonoringTrimRange(false));
}

TEST_F(KeyframingPlayerEditsTest, MomentEditsKeepArmedMomentsAndTheEndTriggerInStep) {
  make();
  const auto added = moment(10, 2);
  ASSERT_FALSE(added->error());
  ASSERT_TRUE(player->moments());
  ASSERT_EQ(player->moments()->size(), 1u);
  const auto m = player->moments()->front();
  EXPECT_EQ(m->timebase(), player->timebase());
  EXPECT_EQ(m->delegate(), player);
  EXPECT_EQ(CocoaKeyframingModificationParser(added).updatedEndTime(), seconds(62));
  EXPECT_EQ(player->endTime(), seconds(62));
  // The 2 s moment puts 61 s at media 59 and the end, 62 s, at media 60. Reaching the end pauses
  // the source, seeks it to the last position and reports "end"; a trigger left at the old 60 s
  // would not match this run.
  EXPECT_EQ(playFrom(61, 2s), (Log{"play 59", "rate 1", "pause", "seek 60", "end", "pause", "rate 0"}));

  // Longer: the armed moment follows and the end moves again.
  ASSERT_FALSE(player->updateMoment(m, seconds(3))->error());
  EXPECT_EQ(m->duration(), seconds(3));
  EXPECT_EQ(player->endTime(), seconds(63));
  // Playback starts inside the moment, now [10, 13): the source is held at media 10 while the
  // clock already runs at rate 1, and it is told to play once the clock reaches 13 s.
  EXPECT_EQ(playFrom(11.5, 2s), (Log{"pause", "seek 10", "rate 1", "play 10", "pause", "rate 0"}));

  ASSERT_FALSE(player->deleteMoment(m)->error());
  // Deleting the last moment leaves an empty list, whereas clearAll() leaves no list at all.
  EXPECT_TRUE(player->moments()->empty());
  EXPECT_EQ(player->endTime(), seconds(60));
  EXPECT_EQ(playFrom(9.5, 1s), (Log{"play 9.5", "rate 1", "pause", "rate 0"}));
}

TEST_F(KeyframingPlayerEditsTest, AMomentLeavesASetTrimEndAlone) {
  make();
  player->trimTimeUpdated(seconds(5), true);
  player->trimTimeUpdated(seconds(40), false);
  const auto added = moment(10, 2);
  EXPECT_EQ(player->trimTimeEnd(), seconds(40));
  EXPECT_EQ(player->endTime(), seconds(62));
  // The trim end stays at 40 s of presentation time, but with a 2 s moment before it that is now
  // media 38. Trimmed playback therefore stops two media seconds earlier than it would without the
  // moment.
  EXPECT_EQ(playFrom(39.5, 1s), (Log{"play 37.5", "rate 1", "pause", "seek 38", "end", "pause", "rate 0"}));
}

TEST_F(KeyframingPlayerEditsTest, DeletingAMomentPullsTheTrimEndInOrClearsIt) {
  make();
  ASSERT_FALSE(moment(10, 5)->error());
  player->trimTimeUpdated(seconds(20), true);
  // The moment has stretched the timeline to 65 s, so a trim end at 64 s fits now but lies beyond
  // the 60 s that remain after the deletion.
  player->trimTimeUpdated(seconds(64), false);
  ASSERT_TRUE(player->validTrimRange());
  auto deleted = player->deleteMoment(player->moments()->front());
  ASSERT_FALSE(deleted->error());
  EXPECT_EQ(player->endTime(), seconds(60));
  EXPECT_EQ(deleted->changedTrimEndTime(), player->trimTimeEnd());
  const CocoaKeyframingModificationParser parser(deleted);
  EXPECT_TRUE(parser.trimTimeChange());
  ASSERT_TRUE(parser.trimTimeRange().isValid());
  EXPECT_EQ(parser.trimTimeRange().start, player->trimTimeStart());
  EXPECT_EQ(parser.trimTimeRange().end(), player->trimTimeEnd());
  EXPECT_LE(player->trimTimeEnd(), seconds(60));

  // Less than a second of trim left: the player's trim goes, and the parser reads a trim change
  // with an invalid range.
  player->trimTimesCleared();
  ASSERT_FALSE(moment(50, 5)->error());
  // The trim is 5.5 s long at first. Deleting the moment brings the end back to 60 s, which would
  // leave only 59.5 s to 60 s, half a second.
  player->trimTimeUpdated(seconds(59.5), true);
  player->trimTimeUpdated(seconds(65), false);
  deleted = player->deleteMoment(player->moments()->front());
  ASSERT_FALSE(deleted->error());
  EXPECT_FALSE(player->trimTimeStart().isValid());
  EXPECT_FALSE(player->trimTimeEnd().isValid());
  EXPECT_FALSE(deleted->changedTrimStartTime().isValid());
  const CocoaKeyframingModificationParser cleared(deleted);
  EXPECT_TRUE(cleared.trimTimeChange());
  EXPECT_FALSE(cleared.trimTimeRange().isValid());
  EXPECT_EQ(playFrom(59.5, 1s), (Log{"play 59.5", "rate 1", "pause", "seek 60", "end", "pause", "rate 0"}));
}

TEST_F(KeyframingPlayerEditsTest, ClearAllLeavesNothingArmed) {
  make();
  keyframeAt(3);
  ASSERT_FALSE(moment(10, 2)->error());
  ASSERT_FALSE(moment(20, 2)->error());
  player->trimTimeUpdated(seconds(1), true);
  player->trimTimeUpdated(seconds(50), false);
  player->clearAll();
  EXPECT_FALSE(player->moments());
  EXPECT_EQ(player->timebase()->timerCount(), 1u);  // the end trigger
  EXPECT_FALSE(player->trimTimeStart().isValid());
  EXPECT_FALSE(player->engine()->validTrimRange());
  EXPECT_EQ(player->endTime(), player->originalEndTime());
  EXPECT_EQ(player->numberOfKeyframes(), 0u);
  EXPECT_FALSE(player->getKeyframeTimes());
  EXPECT_EQ(playFrom(9.5, 1s), (Log{"play 9.5", "rate 1", "pause", "rate 0"}));
}

TEST_F(KeyframingPlayerEditsTest, OnlyTakingTheStateBlobClearsTheUnsavedFlag) {
  make();
  ASSERT_FALSE(moment(10, 2)->error());
  EXPECT_TRUE(player->hasChangesSinceLastStatePull());
  EXPECT_TRUE(player->allMomentsInOrder());
  EXPECT_TRUE(player->hasChangesSinceLastStatePull());  // a listing is no save
  // Taking the blob counts as the save, so calling this for another purpose would drop the mark
  // for unsaved edits; the next edit sets it again.
  ASSERT_TRUE(player->getCurrentStateData());
  EXPECT_FALSE(player->hasChangesSinceLastStatePull());
  EXPECT_TRUE(player->allMomentsInOrder());
  EXPECT_FALSE(player->hasChangesSinceLastStatePull());
  keyframeAt(3);
  EXPECT_TRUE(player->hasChangesSinceLastStatePull());
  EXPECT_FALSE(player->isCurrentStateInitial());
}

TEST_F(KeyframingPlayerEditsTest, MomentsListInChainOrderWhateverTheMessageOrder) {
  // Keys 2 → 1 → 3 in time order, stored in the message as 1, 3, 2.
  make();
  auto state = player->engine()->currentEngineState();
  const struct {
    uint32_t key, previous, next;
    int64_t at;
  } moments[] = {{1, 2, 3, 20000000}, {3, 1, 0, 30000000}, {2, 0, 1, 10000000}};
  // A link of 0 means no neighbour: key 2 has no previous and key 3 no next, so following the
  // links gives 2, 1, 3 at 10, 20 and 30 s. The message order 1, 3, 2 matches neither that nor the
  // numeric order.
  for (const auto& m : moments) {
    MomentDto* dto = state->add_moments();
    dto->set_key(m.key);
    dto->set_previouskey(m.previous);
    dto->set_nextkey(m.next);
    dto->set_presentationtime(m.at);
    dto->set_mediatime(m.at);
    dto->set_duration(1000000);
  }
  state->set_endtime(63000000);
  platform::Bytes bytes(state->ByteSizeLong());
  state->SerializeToArray(bytes.data(), static_cast<int>(bytes.size()));
  const auto restored = KeyframingPlayer::initWithStateData(bytes);
  ASSERT_TRUE(restored);
  const auto listed = restored->allMomentsInOrder();
  ASSERT_TRUE(listed);
  std::vector<uint32_t> keys;
  for (const auto& m : *listed) {
    keys.push_back(m->momentKey());
    // Listed moments have no timebase and so are not armed, unlike those from moments().
    EXPECT_FALSE(m->timebase());
  }
  EXPECT_EQ(keys, (std::vector<uint32_t>{2, 1, 3}));
  EXPECT_FALSE(KeyframingPlayer::initWithStartTime(seconds(0), seconds(9), seconds(0), 0)->allMomentsInOrder());
}

TEST_F(KeyframingPlayerEditsTest, KeyframeTimesAndViews) {
  make();
  EXPECT_FALSE(player->getKeyframeTimes());
  const auto fresh = player->keyframeAnimationPositionForTime(seconds(2));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->fov(), 100.0f);
  keyframeAt(3);
  keyframeAt(1);
  const auto times = player->getKeyframeTimes();
  ASSERT_TRUE(times);
  // The keyframe at 3 s went in first, so this also shows that times come out in timeline order,
  // in microseconds.
  ASSERT_EQ(times->size(), 2u);
  EXPECT_EQ((*times)[0].value(), 1000000);
  EXPECT_EQ((*times)[0].timescale(), 1000000);
  EXPECT_EQ((*times)[1].value(), 3000000);
  EXPECT_FALSE(player->keyframeAnimationPositionForTime(seconds(61)));
  EXPECT_FLOAT_EQ(KeyframingPlayer::fractionalPositionOfTime(seconds(15), TimeRange::make(seconds(10), seconds(20))),
                  0.25f);
}

TEST(KeyframingPlayerConversionsTest, EngineTimesUseTheQuickTimeRounding) {
  struct Case {
    Time time;
    int64_t microseconds;
  };
  // Rounding depends on the direction of the timescale change. From 30000 up to 1000000 it goes
  // away from zero: 2002/30000 is 66733.33 µs and becomes 66734. From 3000000 down it goes towards
  // zero, so a third of a microsecond becomes 0, except that a negative time does not vanish and
  // becomes −1. An invalid time maps to 0.
  const Case cases[] = {{Time::make(1001, 30000), 33367},     {Time::make(-1001, 30000), -33367},
                        {Time::make(2002, 30000), 66734},     {Time::make(30030, 30000), 1001000},
                        {Time::make(1, 3000000), 0},          {Time::make(-1, 3000000), -1},
                        {Time::make(1500, 1000), 1500000},    {Time::invalid(), 0}};
  for (const Case& c : cases)
    EXPECT_EQ(KeyframingPlayer::engineTimeFromCMTime(c.time).count(), c.microseconds)
        << c.time.value() << "/" << c.time.timescale();
  EXPECT_EQ(KeyframingPlayer::CMTimeFromEngineTime(KeyframingTime(1500000)), Time::make(3, 2));
  EXPECT_EQ(KeyframingPlayer::engineEasingFromCocoaEasing(13), EaseInOutQuint);
  EXPECT_EQ(KeyframingPlayer::engineEasingFromCocoaEasing(14), JumpCut);
  EXPECT_EQ(KeyframingPlayer::cocoaEasingFromEngineEasing(-1), 0u);
  EXPECT_EQ(KeyframingPlayer::engineStabilizationFromCocoaStabilization(5), 0);
  EXPECT_EQ(KeyframingPlayer::cocoaStabilizationFromEngineStabilization(3), 3u);
}

TEST(KeyframingPlayerConversionsTest, RotationLogLine) {
  // A 30° turn about z comes out as pitch −30, and the text is compared whole, including the sign
  // printed before a zero.
  EXPECT_EQ(KeyframingConversions::rotationDescription(GLKMatrix4MakeRotation(kPi / 6, 0, 0, 1)),
            "Rotation yaw = -0.000000, pitch = -30.000000, roll = -0.000000");
  // With m00 = 1 the yaw comes from m02 and m22: a pure roll about x reads as no yaw.
  EXPECT_EQ(KeyframingConversions::rotationDescription(GLKMatrix4MakeRotation(kPi / 4, 1, 0, 0)),
            "Rotation yaw = 0.000000, pitch = 0.000000, roll = 0.000000");
  GLKMatrix4 flipped = GLKMatrix4Identity;
  flipped.at(0, 0) = -1;
  flipped.at(2, 2) = -1;
  EXPECT_EQ(KeyframingConversions::rotationDescription(flipped), "Rotation yaw = 180.000000, pitch = 0.000000, roll = 0.000000");
}

// ---- Motion blur ------------------------------------------------------------------------------

TEST(KeyframingPlayerMotionBlurTest, OffsetBetweenSamples) {
  const Time offset = KeyframingPlayer::motionBlurTimeOffsetGivenMotionBlurShutterAngle(180, 33, 30);
  EXPECT_EQ(offset.timescale(), 1000000000);
  // 33 samples have 32 gaps, and 32/960 is 1/30 s, one whole frame at 30 frames per second. A
  // frame rate of 0 gives half that spread, 32/1920 = 1/60 s.
  EXPECT_NEAR(offset.seconds(), 1.0 / 960, 1e-9);
  EXPECT_NEAR(KeyframingPlayer::motionBlurTimeOffsetGivenMotionBlurShutterAngle(180, 33, 0).seconds(), 1.0 / 1920, 1e-9);
  struct Case {
    float angle;
    int count;
  };
  // A zero offset marks the cases without blur: an angle of 0 or below, or fewer than three
  // samples, too few to have one on each side of the frame time.
  for (const Case c : {Case{0, 33}, Case{-90, 33}, Case{180, 2}, Case{180, 1}, Case{180, 0}, Case{180, -5}})
    EXPECT_EQ(KeyframingPlayer::motionBlurTimeOffsetGivenMotionBlurShutterAngle(c.angle, c.count, 30), Time::zero())
        << c.angle << " " << c.count;
}

namespace {

// A clip with a turn about z from 0 to 90° between its first and second second, motion blur on
// at 180°.
class MotionBlurTest : public KeyframingPlayerEditsTest {
 protected:
  void turning(double start = 0, KeyframingAspectRatio aspect = {3, false}) {
    make(start, 60, aspect);
    keyframeAt(start + 0, 90, GLKMatrix4Identity);
    keyframeAt(start + 1, 60, GLKMatrix4MakeRotation(kPi / 2, 0, 0, 1));
    ASSERT_TRUE(player->updateAllKeyframeTransitionsToMotionBlurEnabled(true));
  }
  // With `reorient` true the samples are the keyframed views as they are, so the camera arguments
  // can stay at their defaults; false moves the samples onto the given camera. `delivered`
  // receives the number of samples returned.
  std::vector<MotionBlurSample> samples(double at, int count, int* delivered, bool reorient = true,
                                        float cameraFov = 0, const GLKMatrix4& cameraRotation = GLKMatrix4Identity) {
    const auto main = player->keyframeAnimationPositionForTime(seconds(at));
    EXPECT_TRUE(main);
    return player->motionBlurKeyframeRenderAtTime(seconds(at), 30, *main, count, delivered, reorient, cameraFov,
                                                  cameraRotation);
  }
};

}  // namespace

TEST_F(MotionBlurTest, SamplesSpanOneFrameAroundTheFrameTime) {
  turning();
  int delivered = -1;
  const auto all = samples(0.5, 33, &delivered);
  ASSERT_EQ(all.size(), 33u);
  EXPECT_EQ(delivered, 33);
  const Time offset = KeyframingPlayer::motionBlurTimeOffsetGivenMotionBlurShutterAngle(180, 33, 30);
  for (int i = 0; i < 33; ++i) {
    // Sample 16 is the frame time itself, and the others lie up to 16 offsets, 1/60 s, on either
    // side: from about 0.483 s to 0.517 s.
    const auto view = player->keyframeAnimationPositionForTime(seconds(0.5) + offset * (i - 16));
    expectNear(all[i].cameraRotation, view->cameraRotation());
    EXPECT_FLOAT_EQ(all[i].fov, view->fov());
  }
  EXPECT_NE(all.front().fov, all.back().fov);
}

TEST_F(MotionBlurTest, SamplesBeforeTheStartRepeatTheViewAtTheStart) {
  for (const double start : {0.0, 5.0}) {
    SCOPED_TRACE(start);
    turning(start);
    int delivered = -1;
    const auto all = samples(start + 0.005, 33, &delivered);
    ASSERT_EQ(all.size(), 33u);
    EXPECT_EQ(delivered, 33);
    const auto atStart = player->keyframeAnimationPositionForTime(seconds(start));
    // 0.005 s is 4.8 offsets in: the first 11 samples clamp to the start.
    for (int i = 0; i <= 11; ++i) EXPECT_FLOAT_EQ(all[i].fov, atStart->fov()) << i;
    // Sample 11 lies 5 offsets ahead of the frame time and so falls before the start; sample 12
    // lies 4 ahead, about 0.8 ms after the start, and its fov has moved on. Running this from 5 s
    // as well shows that the limit is the timeline's start, not zero.
    EXPECT_NE(all[12].fov, atStart->fov());
  }
}

TEST_F(MotionBlurTest, NoSpreadOrTooFewSamplesGiveTheMainViewAlone) {
  turning();
  int delivered = -1;
  const auto main = player->keyframeAnimationPositionForTime(seconds(0.5));
  main->setMotionBlurShutterAngle(0);
  auto one = player->motionBlurKeyframeRenderAtTime(seconds(0.5), 30, *main, 33, &delivered, true, 0, GLKMatrix4Identity);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(delivered, 1);
  expectNear(one[0].cameraRotation, main->cameraRotation());
  for (const int count : {1, 2}) {
    one = samples(0.5, count, &delivered);
    ASSERT_EQ(one.size(), 1u) << count;
    EXPECT_EQ(delivered, 1);
    EXPECT_FLOAT_EQ(one[0].fov, main->fov());
  }
}

TEST_F(MotionBlurTest, ASampleWithoutAViewGivesNone) {
  turning();
  player->setEndTime(seconds(70));  // past the engine's end, where it has no view
  int delivered = -1;
  const auto main = player->keyframeAnimationPositionForTime(seconds(60));
  ASSERT_TRUE(main);
  // The frame at 60 s itself has a view, but the samples after it do not. One missing sample voids
  // the whole result, with 0 delivered, instead of returning the part that exists.
  EXPECT_TRUE(player->motionBlurKeyframeRenderAtTime(seconds(60), 30, *main, 33, &delivered, true, 0, GLKMatrix4Identity)
                  .empty());
  EXPECT_EQ(delivered, 0);
}

TEST_F(MotionBlurTest, ReorientingOntoTheCamera) {
  turning();
  int delivered = 0;
  const auto main = player->keyframeAnimationPositionForTime(seconds(0.5));
  const auto keyframed = samples(0.5, 21, &delivered, true);
  // The camera where the keyframe is: the samples are the keyframed views.
  const auto same = samples(0.5, 21, &delivered, false, main->fov(), main->cameraRotation());
  ASSERT_EQ(same.size(), 21u);
  for (size_t i = 0; i < same.size(); ++i) {
    expectNear(same[i].cameraRotation, keyframed[i].cameraRotation);
    EXPECT_NEAR(same[i].fov, keyframed[i].fov, 1e-4);
  }
  // The camera turned elsewhere: each sample keeps its offset from the main view.
  const GLKMatrix4 camera = GLKMatrix4MakeRotation(0.4f, 1, 0, 0);
  const auto moved = samples(0.5, 21, &delivered, false, main->fov() + 10, camera);
  bool invertible = false;
  // The adjustment takes the main view to the camera: camera × inverse(main). Multiplied from the
  // left onto each keyframed sample, it keeps the turn between samples, while the fov shifts by
  // the same 10 throughout. The middle of 21 samples, index 10, is the main view, so it lands
  // exactly on the camera's rotation.
  const GLKMatrix4 adjust = platform::GLKMatrix4Multiply(camera, platform::GLKMatrix4Invert(main->cameraRotation(), &invertible));
  ASSERT_TRUE(invertible);
  for (size_t i = 0; i < moved.size(); ++i) {
    expectNear(moved[i].cameraRotation, platform::GLKMatrix4Multiply(adjust, keyframed[i].cameraRotation));
    EXPECT_NEAR(moved[i].fov, keyframed[i].fov + 10, 1e-4);
  }
  expectNear(moved[10].cameraRotation, camera);
}

TEST_F(MotionBlurTest, VerticalOutputTurnsEverySampleAboutTheViewAxis) {
  turning(0, {3, false});
  int delivered = 0;
  const auto flat = samples(0.5, 21, &delivered);
  turning(0, {3, true});
  const auto upright = samples(0.5, 21, &delivered);
  ASSERT_EQ(upright.size(), flat.size());
  const GLKMatrix4 turn = GLKMatrix4MakeRotation(-kPi / 2, 0, 0, 1);
  for (size_t i = 0; i < flat.size(); ++i) {
    expectNear(upright[i].cameraRotation, platform::GLKMatrix4Multiply(flat[i].cameraRotation, turn));
    for (int row = 0; row < 4; ++row) {
      // Turning by −90° about z from the right makes column 0 the negated column 1, and column 1
      // the old column 0. This comparison is exact while the one above has a tolerance, since a
      // float cosine of 90° is not quite zero; a general matrix product in the player could
      // therefore fail here where moving and negating columns passes.
      EXPECT_EQ(upright[i].cameraRotation.at(0, row), -flat[i].cameraRotation.at(1, row));
      EXPECT_EQ(upright[i].cameraRotation.at(1, row), flat[i].cameraRotation.at(0, row));
    }
  }
}
