/*
 * Checks that a moment reports its start and its end to a delegate through two timers on a media
 * timebase, and that value equality rests on the key. The fixture runs a manual clock: the
 * timebase starts at 9 s with rate 1, a moment gets its delegate before it is armed on that
 * timebase, and advancing the clock fires whatever has come due. The recording delegate notes each
 * event with the timebase's time, so "end 10 @12" tells both which moment spoke and when.
 */
#include "OmniraKit/Keyframing/CocoaMoment.h"

#include <gtest/gtest.h>

#include "KeyframingTestSupport.h"
#include "OmniraKit/Keyframing/CocoaKeyframe.h"
#include "platform/media/Timebase.h"

using namespace std::chrono_literals;
using keyframing_test::seconds;
using platform::media::Time;
using platform::media::Timebase;

namespace {

class CocoaMomentTest : public keyframing_test::ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    timebase = Timebase::create();
    timebase->setTime(seconds(9));
    timebase->setRate(1);
    delegate = std::make_shared<keyframing_test::RecordingMomentDelegate>();
    delegate->now = [this] { return timebase->time(); };
  }
  std::shared_ptr<CocoaMoment> armed(double start, double length) {
    auto moment = CocoaMoment::initWithMomentKey(1, 0, 0, seconds(start), seconds(start), seconds(length));
    moment->setDelegate(delegate);
    moment->triggerEventWithTimebase(timebase);
    return moment;
  }

  std::shared_ptr<Timebase> timebase;
  std::shared_ptr<keyframing_test::RecordingMomentDelegate> delegate;
};

}  // namespace

TEST_F(CocoaMomentTest, ArmedMomentReportsItsStartAndEndOnTheMainQueue) {
  auto moment = armed(10, 2);
  // Stops the clock at 9.999 s, a millisecond short of the start, so a timer that fires early
  // would show up in the log.
  advance(999ms);
  EXPECT_TRUE(delegate->log.empty());
  advance(4s);
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"start 10 @10", "end 10 @12"}));
}

TEST_F(CocoaMomentTest, UpdatesReArmOnlyWhatMoved) {
  auto moment = armed(10, 2);
  const auto start = moment->startTimer();
  const auto end = moment->endTimer();

  // Same start (in another timescale), same length: only the media time changes.
  moment->updatePresentationTime(Time::make(20000000, 2000000), seconds(4), Time::make(2000, 1000));
  EXPECT_EQ(moment->startTimer(), start);
  EXPECT_EQ(moment->endTimer(), end);
  EXPECT_EQ(moment->mediaTime(), seconds(4));
  EXPECT_EQ(moment->presentationTime().timescale(), 1000000);  // the unchanged start is kept as it was

  // Same start, longer: the end trigger alone is re-armed, at 13 s.
  moment->updatePresentationTime(seconds(10), seconds(4), seconds(3));
  EXPECT_EQ(moment->startTimer(), start);
  EXPECT_NE(moment->endTimer(), end);
  EXPECT_TRUE(end->isCancelled());
  // Runs from 9 s to 13.5 s, past the old end at 12 s: a trigger left over from the 2 s length
  // would add a second "end" entry.
  advance(4500ms);
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"start 10 @10", "end 10 @13"}));

  // A new start re-arms both.
  const auto end2 = moment->endTimer();
  moment->updatePresentationTime(seconds(14), seconds(4), seconds(3));
  EXPECT_NE(moment->startTimer(), start);
  EXPECT_NE(moment->endTimer(), end2);
  advance(4s);
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"start 10 @10", "end 10 @13", "start 14 @14", "end 14 @17"}));
}

TEST_F(CocoaMomentTest, WithoutAClockNothingIsArmed) {
  auto moment = CocoaMoment::initWithMomentKey(1, 0, 0, seconds(10), seconds(10), seconds(2));
  moment->setDelegate(delegate);
  // Updating a moment that has no timebase must not create timers, and handing it a null timebase
  // must not arm it either.
  moment->updatePresentationTime(seconds(9.5), seconds(10), seconds(1));
  moment->triggerEventWithTimebase(nullptr);
  EXPECT_FALSE(moment->startTimer());
  EXPECT_FALSE(moment->endTimer());
  EXPECT_EQ(timebase->timerCount(), 0u);
  advance(5s);
  EXPECT_TRUE(delegate->log.empty());
}

TEST_F(CocoaMomentTest, ReleasedMomentOrGoneDelegateIsSilent) {
  auto released = armed(10, 2);
  auto orphan = armed(10.5, 1);
  EXPECT_EQ(timebase->timerCount(), 4u);
  released.reset();
  EXPECT_EQ(timebase->timerCount(), 2u);
  auto otherDelegate = std::make_shared<keyframing_test::RecordingMomentDelegate>();
  // The moment's delegate is now one that is destroyed before the clock moves, so the events at
  // 10.5 s and 11.5 s have no receiver and must not fall back to the delegate set earlier.
  orphan->setDelegate(otherDelegate);
  otherDelegate.reset();
  advance(5s);
  EXPECT_TRUE(delegate->log.empty());
}

TEST(CocoaValueTest, MomentsAndKeyframesCompareByKeyOnly) {
  auto a = CocoaMoment::initWithMomentKey(7, 1, 2, seconds(1), seconds(1), seconds(1));
  // Differs from the first moment in everything but key 7, while the next one differs in the key
  // alone, so equality here says nothing about equal times.
  auto b = CocoaMoment::initWithMomentKey(7, 0, 0, seconds(5), seconds(2), seconds(3));
  auto c = CocoaMoment::initWithMomentKey(8, 1, 2, seconds(1), seconds(1), seconds(1));
  EXPECT_TRUE(a->isEqualToMoment(*b));
  EXPECT_FALSE(a->isEqualToMoment(*c));
  const CocoaKeyframe k(3, 0, 0, seconds(1), 4, false, 180);
  const CocoaKeyframe sameKey(3, 9, 9, seconds(7), 1, true, 90);
  const CocoaKeyframe otherKey(4, 0, 0, seconds(1), 4, false, 180);
  EXPECT_TRUE(k.isEqualToKeyframe(sameKey));
  EXPECT_FALSE(k.isEqualToKeyframe(otherKey));
}
