/*
 * Exercises the keyframe manager on a manually advanced clock: a doubly linked chain of keyframes
 * on a timeline, moments that hold one media time while presentation time runs on, and the
 * messages a player receives. Presentation time counts the length of the moments and media time
 * does not, so adding, resizing or deleting a moment shifts what lies behind it, including the end
 * of the timeline. Views between keyframes are computed from neighbours in the chain, which is why
 * links and quaternion signs are checked as well as results. Playback is followed through a
 * recording delegate that logs media times.
 */
#include "OmniraKit/Keyframing/KeyframesManager/KeyframesManager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../KeyframingTestSupport.h"
#include "lib-keyframingEngine/src/QuatMath.h"

using keyframing_test::seconds;
using platform::GLKMatrix4;
using platform::GLKMatrix4Identity;
using platform::GLKMatrix4MakeRotation;
using platform::media::Time;

namespace {

constexpr float kPi = 3.14159265358979f;

Time ms(int64_t milliseconds) { return Time::make(milliseconds, 1000); }

class KeyframesManagerTest : public keyframing_test::ManualClockTest {
 protected:
  void make(double start = 0, double end = 60) {
    manager = KeyframesManager::initWithStartTime(seconds(start), seconds(end), seconds(start), 0);
  }
  KeyframesManager::KeyframePtr add(const Time& at, float fov = 90, const GLKMatrix4& rotation = GLKMatrix4Identity,
                                    platform::ErrorPtr* error = nullptr) {
    return manager->addKeyframeAtPresentationTime(at, at, fov, rotation, error);
  }

  std::shared_ptr<KeyframesManager> manager;
};

void expectNear(const GLKMatrix4& a, const GLKMatrix4& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

}  // namespace

TEST_F(KeyframesManagerTest, ExistingKeyframeWindowIsHalfOpenAroundTheTime) {
  struct Case {
    Time existing, added;
    bool accepted;
  };
  // A new keyframe at t is refused when an existing one lies from t − 5 ms up to, but not
  // including, t + 5 ms. Adding 10.005 s puts 10 s on the included lower edge and fails; adding
  // 9.995 s puts it on the excluded upper edge and passes. At t = 0 the window keeps its 10 ms
  // length but begins at zero, so an existing keyframe at 8 ms blocks it and one at 10 ms does
  // not.
  const Case cases[] = {
      {seconds(10), seconds(10) + ms(5), false}, {seconds(10), seconds(10) + ms(6), true},
      {seconds(10), seconds(10) - ms(4), false}, {seconds(10), seconds(10) - ms(5), true},
      {ms(8), Time::zero(), false},              {ms(10), Time::zero(), true},
      {Time::zero(), ms(5), false},              {Time::zero(), ms(6), true},
  };
  for (const Case& c : cases) {
    make();
    ASSERT_TRUE(add(c.existing));
    platform::ErrorPtr error;
    const auto added = add(c.added, 90, GLKMatrix4Identity, &error);
    EXPECT_EQ(static_cast<bool>(added), c.accepted) << keyframing_test::text(c.existing) << " then "
                                                    << keyframing_test::text(c.added);
    if (!c.accepted) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->domain(), "KeyframesManager");
      EXPECT_EQ(error->code(), 750);
      EXPECT_EQ(error->localizedDescription(), "Already have a keyframe at this time.");
    }
  }
}

TEST_F(KeyframesManagerTest, KeyframesOutsideTheTimelineAreRefusedAndTheEndHasNoView) {
  make(1, 60);
  platform::ErrorPtr error;
  EXPECT_FALSE(add(seconds(61), 90, GLKMatrix4Identity, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 751);
  EXPECT_EQ(error->localizedDescription(), "Not in valid keyframe range");
  EXPECT_FALSE(add(seconds(0.5)));
  // The two ranges differ at the end: a keyframe may sit exactly at 60 s, but a view is given only
  // for times from 1 s up to, not including, 60 s.
  const auto atEnd = add(seconds(60));
  ASSERT_TRUE(atEnd);
  EXPECT_FALSE(manager->keyframeAnimationPositionForTime(seconds(60)));
  EXPECT_FALSE(manager->keyframeAnimationPositionForTime(seconds(0.5)));
  // One keyframe answers itself everywhere in range.
  EXPECT_EQ(manager->keyframeAnimationPositionForTime(seconds(1)), atEnd);
  EXPECT_EQ(manager->keyframeAnimationPositionForTime(seconds(59.9)), atEnd);
}

TEST_F(KeyframesManagerTest, FovAndMediaTimeBetweenTwoKeyframes) {
  struct Case {
    uint64_t easing;
    double at;
    float fov;
  };
  // The first keyframe's easing shapes the section from 0 s to 4 s, where the fov goes from 60 to
  // 100. Easing 1 at 1 s is a quarter of the way and gives 60 + 40 × 0.25² = 62.5; easing 13 at
  // the same spot gives the linear 60 + 40 × 0.25 = 70. Easings 0 and 3 are sampled halfway and
  // both give 80.
  for (const Case c : {Case{0, 2, 80}, Case{1, 1, 62.5f}, Case{13, 1, 70}, Case{3, 2, 80}}) {
    make();
    const auto first = manager->addKeyframeAtPresentationTime(seconds(0), seconds(20), 60, GLKMatrix4Identity, nullptr);
    manager->addKeyframeAtPresentationTime(seconds(4), seconds(28), 100, GLKMatrix4Identity, nullptr);
    first->setEasing(c.easing);
    const auto view = manager->keyframeAnimationPositionForTime(seconds(c.at));
    ASSERT_TRUE(view);
    EXPECT_NEAR(view->fov(), c.fov, 1e-4) << "easing " << c.easing;
    EXPECT_EQ(view->presentationTime(), seconds(c.at));
    EXPECT_NEAR(view->mediaTime().seconds(), 20 + 2 * c.at, 1e-6);  // linear whatever the easing
    EXPECT_EQ(view->easing(), 0u);
  }
}

TEST_F(KeyframesManagerTest, TheSplineBendsTowardsTheIdentityAtTheEndsOfTheChain) {
  make(0, 10);
  const GLKMatrix4 turned = GLKMatrix4MakeRotation(kPi / 2, 0, 0, 1);
  const auto a = add(seconds(2), 90, GLKMatrix4MakeRotation(kPi / 4, 0, 0, 1));
  const auto b = add(seconds(4), 90, turned);
  const auto simd = [](const KeyframesManager::KeyframePtr& k) { return QuatMath::GLKQuatToSimdQuat(k->effectiveQuaternion()); };
  // With only two keyframes there is no neighbour before the first or after the second, so the
  // identity quaternion serves as both outer control points. The view at 3 s is halfway between 2
  // s and 4 s, hence the parameter 0.5.
  const platform::simd_float4 identity{0, 0, 0, 1};
  const auto expected = QuatMath::qCatmullRom(identity, simd(a), simd(b), identity, 0.5f);
  const auto view = manager->keyframeAnimationPositionForTime(seconds(3));
  ASSERT_TRUE(view);
  const auto q = view->rotationQuaternion();
  // A quaternion and its negative describe the same rotation, so the expectation takes the sign of
  // the view before the components are compared.
  const float sign = q.w * expected.w < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(q.x, sign * expected.x, 1e-5);
  EXPECT_NEAR(q.y, sign * expected.y, 1e-5);
  EXPECT_NEAR(q.z, sign * expected.z, 1e-5);
  EXPECT_NEAR(q.w, sign * expected.w, 1e-5);
  // Not the plain slerp of the two: the outer control rotations pull it.
  const auto slerp = QuatMath::slerp(simd(a), simd(b), 0.5f);
  EXPECT_GT(std::abs(std::abs(q.z) - std::abs(slerp.z)), 1e-4);
  // At the keyframes themselves, their own rotation.
  expectNear(manager->keyframeAnimationPositionForTime(seconds(4) - Time::make(1, 1000000))->cameraRotation(), turned, 1e-4f);
  expectNear(manager->keyframeAnimationPositionForTime(seconds(5))->cameraRotation(), turned);
}

TEST_F(KeyframesManagerTest, QuaternionSignsFollowTheChain) {
  make();
  // 200° about x: the quaternion of that matrix has w < 0, pointing away from the identity.
  const auto first = add(seconds(1), 90, GLKMatrix4MakeRotation(200 * kPi / 180, 1, 0, 0));
  // w is cos(100°), about −0.17, so the negate flag is set: the stored quaternion stays as it is
  // and only the effective one changes sign.
  ASSERT_LT(first->rotationQuaternion().w, 0);
  EXPECT_TRUE(first->negate());
  EXPECT_GT(first->effectiveQuaternion().w, 0);
  // The next one is aligned with the first's effective sign.
  const auto second = add(seconds(2), 90, GLKMatrix4MakeRotation(210 * kPi / 180, 1, 0, 0));
  // Both rotations are about x, so y and z are zero and this sum is the full dot product. The half
  // angles are 100° and 105°, so aligned signs give cos(5°), about 0.996, and opposed ones the
  // negative of that.
  EXPECT_GT(first->effectiveQuaternion().x * second->effectiveQuaternion().x +
                first->effectiveQuaternion().w * second->effectiveQuaternion().w,
            0);
  // Updating clears the flag and aligns again.
  EXPECT_TRUE(manager->updateKeyframe(first, 80, GLKMatrix4MakeRotation(kPi / 3, 1, 0, 0)));
  EXPECT_FALSE(first->negate());
  EXPECT_FALSE(manager->updateKeyframe(KeyframesManager::defaultKeyframeAtTime(seconds(1)), 80, GLKMatrix4Identity));
}

TEST_F(KeyframesManagerTest, EasingByTime) {
  make();
  for (double t : {1.0, 2.0, 3.0, 4.0}) add(seconds(t));
  EXPECT_EQ(manager->easingForPresentationTime(seconds(1.5)), 0u);
  // One call at 1.5 s gives easing 5 to the keyframes at 1, 2 and 3 s, not just to the one whose
  // section contains that time. The last keyframe starts no section and keeps 0.
  manager->updateEasing(5, seconds(1.5));
  std::vector<uint64_t> easings;
  for (auto k = manager->startingKeyframe(); k; k = k->pair()) easings.push_back(k->easing());
  EXPECT_EQ(easings, (std::vector<uint64_t>{5, 5, 5, 0}));
  EXPECT_EQ(manager->easingForPresentationTime(seconds(1.5)), 5u);
  EXPECT_EQ(manager->easingForPresentationTime(seconds(0.5)), 0u);
  EXPECT_EQ(manager->easingForPresentationTime(seconds(4)), 0u);
  manager->updateEasing(7, seconds(0.5));  // before the first: nothing
  EXPECT_EQ(manager->easingForPresentationTime(seconds(1)), 5u);
}

TEST_F(KeyframesManagerTest, DeletingRelinksTheChain) {
  make();
  const auto a = add(seconds(1)), b = add(seconds(2)), c = add(seconds(3));
  EXPECT_TRUE(manager->deleteKeyframe(b));
  EXPECT_EQ(a->pair(), c);
  EXPECT_EQ(c->previous(), a);
  EXPECT_FALSE(manager->containsKeyframe(b));
  // Removing the head has to move the manager's starting pointer and clear the back link of the
  // new head, or the deleted keyframe would still be reachable.
  EXPECT_TRUE(manager->deleteKeyframe(a));
  EXPECT_EQ(manager->startingKeyframe(), c);
  EXPECT_FALSE(c->previous());
  EXPECT_FALSE(manager->deleteKeyframe(nullptr));
  EXPECT_EQ(manager->getKeyframeTimes(), (std::vector<Time>{seconds(3)}));
  EXPECT_EQ(manager->keyframes().size(), 1u);
  manager->clearAll();
  EXPECT_FALSE(manager->startingKeyframe());
  const auto view = manager->keyframeAnimationPositionForTime(seconds(5));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->fov(), 100.0f);
  EXPECT_EQ(view->cameraRotation(), GLKMatrix4Identity);
}

TEST_F(KeyframesManagerTest, DirectorTrackHasLeadInAndTailSegments) {
  make(0, 10);
  auto segments = manager->motionSegmentsForKeyframes();
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0]->time(), seconds(0));
  EXPECT_EQ(segments[1]->time(), seconds(10));
  EXPECT_EQ(segments[1]->fieldOfView(), 100.0f);
  const GLKMatrix4 rotation = GLKMatrix4MakeRotation(0.5f, 0, 1, 0);
  add(seconds(2), 70, rotation)->setEasing(3);
  add(seconds(8), 50);
  segments = manager->motionSegmentsForKeyframes();
  std::vector<Time> times;
  for (const auto& s : segments) times.push_back(s->time());
  // Two keyframes give four segments: the first and last times are each doubled, so the track
  // begins at 2 s and ends at 8 s instead of reaching out to 0 s and 10 s.
  EXPECT_EQ(times, (std::vector<Time>{seconds(2), seconds(2), seconds(8), seconds(8)}));
  ASSERT_EQ(segments[0]->motionArray().size(), 17u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(segments[0]->motionArray()[i], rotation.m[i]);
  EXPECT_EQ(segments[0]->fieldOfView(), 70.0f);
  EXPECT_EQ(segments[0]->easing(), 3u);
  const auto map = manager->keyframeMotionMapWithStabilizationFilePath("/clips/a.gyro", 2, true, "track");
  ASSERT_TRUE(map);
  ASSERT_TRUE(map->motionSegmentsArray());
  EXPECT_EQ(map->motionSegmentsArray()->size(), 4u);
  EXPECT_TRUE(map->isPortrait());
}

// ---- Moments and clock ------------------------------------------------------------------------

TEST_F(KeyframesManagerTest, MomentsLengthenTheTimelineAndAreHalfOpen) {
  make();
  const auto later = add(seconds(15));
  const auto m = manager->addMomentForTimeRange(platform::media::TimeRange::make(seconds(10), seconds(2)), seconds(10),
                                                nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(manager->endTime(), seconds(62));
  EXPECT_EQ(later->presentationTime(), seconds(17));
  EXPECT_EQ(later->mediaTime(), seconds(15));
  EXPECT_EQ(m->timebase(), manager->timebase());
  struct Case {
    double at;
    double media;
    bool inside;
  };
  // With a moment of 2 s at 10 s, media time stands at 10 during the moment and lags by 2 s after
  // it. At 12 s the moment is over, yet 12 − 2 is again 10, so only the insideMoment flag tells
  // the held time from the running one.
  for (const Case c : {Case{9, 9, false}, Case{10, 10, true}, Case{11, 10, true}, Case{12, 10, false}, Case{13, 11, false}}) {
    const auto media = manager->mediaTimeForPresentationTime(seconds(c.at));
    EXPECT_EQ(media.mediaTime, seconds(c.media)) << c.at;
    EXPECT_EQ(media.insideMoment, c.inside) << c.at;
  }
  platform::ErrorPtr error;
  EXPECT_FALSE(manager->addMomentForTimeRange(platform::media::TimeRange::make(seconds(11), seconds(1)), seconds(10), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 850);
  EXPECT_EQ(error->localizedDescription(), "Can't add a moment within a moment");
  EXPECT_FALSE(manager->addMomentForTimeRange(platform::media::TimeRange::make(seconds(63), seconds(1)), seconds(10), &error));
  EXPECT_EQ(error->code(), 751);
  // Another may start where the first ends; the one after it moves when the first grows.
  const auto next = manager->addMomentForTimeRange(platform::media::TimeRange::make(seconds(12), seconds(1)), seconds(10), nullptr);
  ASSERT_TRUE(next);
  EXPECT_EQ(manager->totalTimeExtended(), seconds(3));
  // Growing the first moment from 2 s to 3 s pushes the second from 12 s to 13 s and the end to 60
  // + 3 + 1 = 64 s. After that, 12.5 s lies in the first moment, [10, 13), where it used to lie in
  // the second.
  EXPECT_TRUE(manager->updateMoment(m, seconds(3)));
  EXPECT_EQ(next->presentationTime(), seconds(13));
  EXPECT_EQ(manager->endTime(), seconds(64));
  EXPECT_EQ(manager->mediaTimeIfTimeIsWithinAMoment(seconds(12.5)), seconds(10));
  EXPECT_FALSE(manager->mediaTimeIfTimeIsWithinAMoment(seconds(20)).isValid());
}

TEST_F(KeyframesManagerTest, DeletingAMomentDropsTheKeyframesInsideAndShrinkingRescalesThem) {
  make();
  const auto atStart = add(seconds(10)), inside = add(seconds(10.5)), atEnd = add(seconds(12)), after = add(seconds(13));
  // Keyframes were placed on the lengthened timeline; the moment is added without moving them.
  auto m = KeyframesManager::Moment::initWithPresentationTime(seconds(10), seconds(10), seconds(2));
  manager->addMomentInternal(m);
  manager->setEndTime(seconds(62));
  EXPECT_TRUE(manager->deleteMoment(m));
  // Four keyframes become two: the one at 13 s moves to 11 s, and a single one is left at 10 s,
  // where the moment's start and its end (12 − 2) would otherwise both land.
  EXPECT_EQ(manager->getKeyframeTimes(), (std::vector<Time>{seconds(10), seconds(11)}));
  EXPECT_EQ(after->presentationTime(), seconds(11));
  EXPECT_EQ(manager->endTime(), seconds(60));
  EXPECT_EQ(manager->keyframes().size(), 2u);

  make();
  const auto three = add(seconds(23)), five = add(seconds(25));
  m = KeyframesManager::Moment::initWithPresentationTime(seconds(20), seconds(20), seconds(4));
  manager->addMomentInternal(m);
  EXPECT_TRUE(manager->updateMoment(m, seconds(2)));
  // A keyframe within the shrunken moment keeps its relative place: 23 s was three quarters into
  // [20, 24), so it moves to 20 + 0.75 × 2 = 21.5 s. The one behind the moment shifts by the 2 s
  // removed, from 25 to 23.
  EXPECT_EQ(three->presentationTime(), seconds(21.5));
  EXPECT_EQ(five->presentationTime(), seconds(23));
  EXPECT_EQ(m->duration(), seconds(2));
  EXPECT_FALSE(manager->updateMoment(nullptr, seconds(1)));
  EXPECT_FALSE(manager->deleteMoment(nullptr));
}

TEST_F(KeyframesManagerTest, PlaybackThroughAMomentAndToTheEnd) {
  make(0, 20);
  auto delegate = std::make_shared<keyframing_test::RecordingPlayerDelegate>();
  manager->setPlayerSourceDelegate(delegate);
  const auto m = manager->addMomentForTimeRange(platform::media::TimeRange::make(seconds(10), seconds(2)), seconds(10),
                                                nullptr);
  std::vector<std::string> ticks;
  ASSERT_TRUE(manager->addPeriodicTimeObserverForInterval(Time::make(1, 1), nullptr,
                                                          [&](const Time& t) { ticks.push_back(keyframing_test::text(t)); }));
  advance(std::chrono::seconds(1));
  EXPECT_EQ(ticks, (std::vector<std::string>{"0"}));  // it ticks while the clock stands
  manager->seekToTime(seconds(9));
  manager->play();
  // play() during a pending seek sends nothing yet; the play message follows once endOfSeek()
  // reports the seek as done.
  EXPECT_EQ(delegate->take(), (std::vector<std::string>{"seek 9"}));
  manager->endOfSeek();
  EXPECT_EQ(delegate->take(), (std::vector<std::string>{"play 9", "rate 1"}));
  // Runs from 9 s to 13 s. At 10 s the moment pauses the player and seeks it to the held frame; at
  // 12 s playback starts again from media 10.
  advance(std::chrono::seconds(4));
  EXPECT_EQ(delegate->take(), (std::vector<std::string>{"pause", "seek 10", "play 10"}));
  advance(std::chrono::seconds(10));
  EXPECT_EQ(delegate->take(), (std::vector<std::string>{"end"}));  // only reported
  EXPECT_EQ(manager->currentTime(), seconds(22));
  // Seeking twice past the end reports it once; a seek while playing stops the clock.
  manager->seekToTime(seconds(30));
  manager->seekToTime(seconds(30));
  // The seek messages carry 30 − 2 = 28 s of media time, not capped to the end, while the later
  // play message is capped: the end at 22 s minus 2 gives 20.
  EXPECT_EQ(delegate->take(), (std::vector<std::string>{"seek 28", "end", "seek 28"}));
  EXPECT_EQ(manager->rate(), 0);
  manager->endOfSeek();
  EXPECT_EQ(delegate->take(), (std::vector<std::string>{"play 20", "rate 1"}));
  // A deleted moment is silent even while its caller still holds it.
  manager->pause();
  ASSERT_TRUE(manager->deleteMoment(m));
  manager->seekToTime(seconds(9));
  manager->endOfSeek();
  manager->play();
  delegate->take();
  advance(std::chrono::seconds(4));
  EXPECT_TRUE(delegate->take().empty());
}

TEST_F(KeyframesManagerTest, InsideSectionIsBetweenKeyframes) {
  make();
  EXPECT_FALSE(manager->insideSection());
  add(seconds(2));
  add(seconds(4));
  // A section includes its first keyframe and excludes its last: 2 s is inside, 4 s is not.
  // Seeking alone moves the time read here, without endOfSeek().
  for (const auto& [at, inside] : std::vector<std::pair<double, bool>>{{1, false}, {2, true}, {3.9, true}, {4, false}}) {
    manager->seekToTime(seconds(at));
    EXPECT_EQ(manager->insideSection(), inside) << at;
  }
}
