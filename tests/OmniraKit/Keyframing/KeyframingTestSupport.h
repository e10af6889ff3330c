#pragma once
// Helpers of the keyframing bridge tests: a manual clock installed per test, media times in
// seconds, and a moment delegate that logs what reached it, when and on which queue.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OmniraKit/Keyframing/MomentCallbackDelegate.h"
#include "OmniraKit/Keyframing/PlayerSourceDelegate.h"
#include "OmniraKit/Keyframing/TimedMoment.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/media/Time.h"

namespace keyframing_test {

inline platform::media::Time seconds(double s) { return platform::media::Time::makeWithSeconds(s, 1000000); }

// "3.5" for 3.5 s, "-0.25" for −0.25 s; shortest form, for readable logs.
inline std::string text(const platform::media::Time& t) {
  if (!t.isValid()) return "invalid";
  std::string s = std::to_string(t.seconds());
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

class ManualClockTest : public ::testing::Test {
 protected:
  void SetUp() override { clock = platform::ManualClock::install(); }
  void TearDown() override {
    platform::DispatchQueue::drainMain();
    platform::Clock::setCurrent(nullptr);
  }
  // Moves the clock by `delta`, stopping at every deadline on the way to run what the main queue
  // got, so that handlers see the time they fired at.
  void advance(std::chrono::nanoseconds delta) {
    const auto target = clock->now() + delta;
    for (;;) {
      const auto next = clock->nextDeadline();
      if (next <= clock->now() || next >= target) break;
      clock->advanceTo(next);
      platform::DispatchQueue::drainMain();
    }
    clock->advanceTo(target);
    platform::DispatchQueue::drainMain();
  }

  std::shared_ptr<platform::ManualClock> clock;
};

// Logs "start <presentation time>" or "end <presentation time>", with "!main" when not on the
// main queue, and the clock time read through `now` when given.
class RecordingMomentDelegate : public MomentCallbackDelegate {
 public:
  void timebaseEventOccuredWithMoment(const std::shared_ptr<TimedMoment>& moment, bool start) override {
    std::string entry = start ? "start " : "end ";
    entry += moment ? text(moment->presentationTime()) : "none";
    if (now) entry += " @" + text(now());
    if (!platform::DispatchQueue::main()->isCurrent()) entry += " !main";
    log.push_back(entry);
  }
  std::function<platform::media::Time()> now;
  std::vector<std::string> log;
};

// Logs every call a presentation clock makes on its media player: "play 5", "pause", "seek 10",
// "rate 1", "end"; "!main" is added to a call off the main queue.
class RecordingPlayerDelegate : public PlayerSourceDelegate {
 public:
  void playAtCMTime(const platform::media::Time& mediaTime, float rate) override {
    add("play " + text(mediaTime) + (rate == 1.0f ? "" : " at " + std::to_string(rate)));
  }
  void delegatePause() override { add("pause"); }
  void seekToTimeInternal(const platform::media::Time& mediaTime) override { add("seek " + text(mediaTime)); }
  void delegateRateChange(float rate) override { add("rate " + text(platform::media::Time::makeWithSeconds(rate, 1000))); }
  void delegatePlayerItemDidReachEnd() override { add("end"); }

  // The calls so far, and a fresh log.
  std::vector<std::string> take() { return std::exchange(log, {}); }
  std::vector<std::string> log;

 private:
  void add(std::string entry) {
    if (!platform::DispatchQueue::main()->isCurrent() && !platform::DispatchQueue::isMainThread()) entry += " !main";
    log.push_back(std::move(entry));
  }
};

}  // namespace keyframing_test
