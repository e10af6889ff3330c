/*
 * Lets tests drive a timeline strip without a real editor or engine behind it. Script collects
 * changes through chained calls and hands them over with build(); a test queues such results in
 * RecordingApplication, whose editing callbacks return them one at a time in call order.
 * RecordingScrub and RecordingApplication keep what the strip and its scrubber report in plain
 * vectors for the tests to compare. StripTest connects both recorders to a new strip and lays it
 * out before the test body runs.
 */
#pragma once
// Scripted keyframing results and recording delegates for the keyframe timeline's tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OmniraKit/Keyframing/CocoaKeyframe.h"
#include "OmniraKit/Keyframing/CocoaKeyframingModificationResult.h"
#include "OmniraKit/Keyframing/CocoaMoment.h"
#include "OmniraKit/Timeline/KeyframeScrubberDelegate.h"
#include "OmniraKit/Timeline/KeyframeScrubberKeyframingDelegate.h"
#include "OmniraKit/Timeline/KeyframeScrubberScrollView.h"
#include "OmniraKit/Timeline/ScrubberScrollViewDelegate.h"
#include "lib-keyframingEngine/src/KeyframingModificationResult.h"
#include "platform/dispatch/DispatchQueue.h"

namespace timeline_test {

using Time = platform::media::Time;
using TimeRange = platform::media::TimeRange;

// Gives whole microseconds, so 1.5 becomes 1500000. The cast drops any fraction instead of
// rounding, so a product just under an integer ends up one microsecond low.
inline KeyframingTime seconds(double s) { return KeyframingTime(static_cast<int64_t>(s * 1e6)); }

// One modification result, built change by change.
class Script {
 public:
  Script& keyframe(KeyframingChangeType type, uint32_t key, double at, uint32_t previous = 0, uint32_t next = 0) {
    KeyframeChange c;
    c.key = key;
    c.changeType = type;
    c.presentationTime = seconds(at);
    c.previousKey = previous;
    c.nextKey = next;
    result_->keyframeChanges.push_back(c);
    return *this;
  }
  // Media time is set equal to presentation time, which fits a moment with no other moment before
  // it. After an earlier 2 s moment, one shown at 20 s would really hold the media at 18 s.
  Script& moment(KeyframingChangeType type, uint32_t key, double at, double duration) {
    MomentChange c;
    c.key = key;
    c.changeType = type;
    c.presentationTime = seconds(at);
    c.mediaTime = seconds(at);
    c.duration = seconds(duration);
    result_->momentChanges.push_back(c);
    return *this;
  }
  Script& endTime(double s) {
    result_->endTimeChanged = true;
    result_->endTime = seconds(s);
    return *this;
  }
  // Only the flag goes into the engine result here. The two platform times wait in the script
  // until build() has made the wrapping object that takes them.
  Script& trim(Time start, Time end) {
    result_->trimRangeChanged = true;
    trimStart_ = start;
    trimEnd_ = end;
    return *this;
  }
  // Gives the collected changes away and starts a new empty result, because the old pointer is
  // moved from and the next chained call needs something to write to.
  std::shared_ptr<CocoaKeyframingModificationResult> build() {
    auto r = CocoaKeyframingModificationResult::initWithModificationResult(std::move(result_));
    // One valid end is enough to pass the range on. With two invalid times the setter is skipped,
    // so the flag set by trim() stands without a new range.
    if (trimStart_.isValid() || trimEnd_.isValid()) r->setChangedTrimRangeWithStart(trimStart_, trimEnd_);
    result_ = std::make_unique<KeyframingModificationResult>();
    return r;
  }

 private:
  std::unique_ptr<KeyframingModificationResult> result_ = std::make_unique<KeyframingModificationResult>();
  Time trimStart_, trimEnd_;
};

// Times are stored at 600 ticks per second, so 2.5 s becomes 1500/600.
inline std::shared_ptr<CocoaKeyframe> keyframeAt(uint32_t key, double at, uint32_t previous = 0, uint32_t next = 0,
                                                 uint64_t easing = 0, bool blur = false, float angle = 0) {
  return CocoaKeyframe::initWithKeyframeKey(key, previous, next, Time::makeWithSeconds(at, 600), easing, blur, angle);
}

inline std::shared_ptr<CocoaMoment> momentAt(uint32_t key, double at, double duration) {
  return CocoaMoment::initWithMomentKey(key, 0, 0, Time::makeWithSeconds(at, 600), Time::makeWithSeconds(at, 600),
                                        Time::makeWithSeconds(duration, 600));
}

// Everything the strip reports to its scrubber, in order.
struct RecordingScrub : ScrubberScrollViewDelegate {
  void startingDrag() override { log.push_back("startingDrag"); }
  void endingDrag() override { log.push_back("endingDrag"); }
  // Adds to both vectors, so the nth "scrubbed" entry in the log belongs to the nth value in
  // percents.
  void userScrubbedToPercent(double percent) override {
    log.push_back("scrubbed");
    percents.push_back(percent);
  }
  void updateCurrentPercentLabel() override { log.push_back("label"); }
  void enableEditMode(bool enabled) override { log.push_back(enabled ? "edit:YES" : "edit:NO"); }
  void trimReset() override { log.push_back("trimReset"); }
  void trimFinished() override { log.push_back("trimFinished"); }
  void momentInsert(bool inserting) override { log.push_back(inserting ? "momentInsert:YES" : "momentInsert:NO"); }
  // Boolean arguments are folded into the text, as in "edit:YES", so comparing this one vector
  // checks the calls, those arguments and their order.
  std::vector<std::string> log;
  std::vector<double> percents;
};

struct TrimCall {
  Time time;
  bool start;
  bool drag;
};

// The application: answers edits with scripted results and records what it is told.
struct RecordingApplication : KeyframeScrubberDelegate, KeyframeScrubberKeyframingDelegate, KeyframeBackendScrollViewDelegate {
  using Result = KeyframeBackendScrollViewDelegate::Result;
  // Scrubber delegate.
  void scrubberUpdateCurrentTimeString(const std::string& current, const std::string& duration) override {
    timeStrings.push_back(current + "/" + duration);
  }
  void startingDrag() override { log.push_back("startingDrag"); }
  void endingDrag() override { log.push_back("endingDrag"); }
  void userScrubbedToPercent(double) override { log.push_back("scrubbed"); }
  void trimStartedAtTime(Time time) override { trimStarts.push_back(time); }
  void trimTimeUpdated(Time time, bool start, bool drag) override { trims.push_back({time, start, drag}); }
  void trimHandleGrabbedforTrimPosition(bool start) override { log.push_back(start ? "grab:start" : "grab:end"); }
  void trimHandleReleasedforTrimPosition(bool start) override { log.push_back(start ? "release:start" : "release:end"); }
  // Keyframing delegate and strip back end.
  void modeChangeEnabled(bool enabled) override { log.push_back(enabled ? "modeChange:YES" : "modeChange:NO"); }
  void keyframeEditEnabled(bool enabled) override { log.push_back(enabled ? "keyframeEdit:YES" : "keyframeEdit:NO"); }
  void easingTransitionStateChange(EasingTransitionState state) override { easingStates.push_back(state); }
  void momentInsert(bool inserting) override { log.push_back(inserting ? "momentInsert:YES" : "momentInsert:NO"); }
  // The callbacks that return a Result write the log first, then store a time or range where they
  // keep one, then take the next scripted result. They share one queue, so results must be queued
  // in the order the edits will happen, not by kind of edit.
  Result addKeyframeAtTime(Time time) override {
    log.push_back("addKeyframe");
    times.push_back(time);
    return next();
  }
  Result addMomentForTimeRange(TimeRange range) override {
    log.push_back("addMoment");
    ranges.push_back(range);
    return next();
  }
  bool updateKeyframe(const std::shared_ptr<CocoaKeyframe>&) override {
    log.push_back("updateKeyframe");
    return true;
  }
  // The new duration goes into times, which also receives the times of added and tapped keyframes,
  // so an index into it counts calls of all three kinds.
  Result updateMoment(const std::shared_ptr<CocoaMoment>&, Time newDuration) override {
    log.push_back("updateMoment");
    times.push_back(newDuration);
    return next();
  }
  Result deleteKeyframe(const std::shared_ptr<CocoaKeyframe>&) override {
    log.push_back("deleteKeyframe");
    return next();
  }
  // A null moment gets its own entry, so a test can tell a delete request that carried no moment.
  Result deleteMoment(const std::shared_ptr<CocoaMoment>& moment) override {
    log.push_back(moment ? "deleteMoment" : "deleteMoment:nil");
    return next();
  }
  Result updateAllKeyframeTransitionsToMotionBlurEnabled(bool) override {
    log.push_back("motionBlurAll");
    return next();
  }
  void tappedKeyframeAtPercent(double) override { log.push_back("tappedPercent"); }
  void tappedKeyframeAtTime(Time time) override { times.push_back(time); }
  void clearAll() override { log.push_back("clearAll"); }
  // These four updates leave no log entry and return answer; set it to false to play a refused
  // change.
  bool updateEasingForKeyframe(const std::shared_ptr<CocoaKeyframe>&, uint64_t) override { return answer; }
  bool updateEasingForAllKeyframeTransitionsToEasing(uint64_t) override { return answer; }
  bool updateMotionBlurForKeyframe(const std::shared_ptr<CocoaKeyframe>&, bool, float) override { return answer; }
  bool updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(float) override { return answer; }

  // Takes results first in, first out. Once the queue is empty it returns a result without
  // changes, so a test scripts only the edits whose outcome matters to it.
  Result next() {
    if (results.empty()) return Script().build();
    Result r = results.front();
    results.erase(results.begin());
    return r;
  }

  std::vector<Result> results;
  bool answer = true;
  std::vector<std::string> log;
  std::vector<std::string> timeStrings;
  std::vector<Time> trimStarts;
  std::vector<TrimCall> trims;
  std::vector<Time> times;
  std::vector<TimeRange> ranges;
  std::vector<EasingTransitionState> easingStates;
};

// A strip for a 30-second clip: 1200 points at 40 points per second, in a 1280-point view.
class StripTest : public ::testing::Test {
 protected:
  // The delegates are attached before the duration and the layout, so whatever the strip reports
  // during those steps already lands in the logs. The duration is 18000 ticks at 600 per second,
  // which makes the 30 s.
  void SetUp() override {
    view = KeyframeScrubberScrollView::create(platform::Rect{0, 0, {1280, 108}});
    view->setScrubberScrollViewDelegate(scrub);
    view->setKeyframeBackendDelegate(app);
    view->setDuration(Time::make(30 * 600, 600));
    view->layoutSubtreeIfNeeded();
  }
  // Drains the main queue while the view and recorders still exist: the fixture's members are
  // destroyed only after TearDown, and leftover work could otherwise run during a later test.
  void TearDown() override { platform::DispatchQueue::drainMain(); }

  std::shared_ptr<KeyframeScrubberScrollView> view;
  std::shared_ptr<RecordingScrub> scrub = std::make_shared<RecordingScrub>();
  std::shared_ptr<RecordingApplication> app = std::make_shared<RecordingApplication>();
};

}  // namespace timeline_test
