#pragma once
// Animation groups. The changes of a group are applied at once (the model holds end values; a
// backend may tween what it draws), and the completion handler is submitted to the main queue,
// so it always runs after the caller has returned, as a real animation's would. Main thread only.

#include <functional>
#include <string>

namespace platform {

enum class TimingFunction { Linear, EaseIn, EaseOut, EaseInEaseOut };

class AnimationContext {
 public:
  using Changes = std::function<void(AnimationContext& context)>;
  using Completion = std::function<void()>;

  double duration() const { return duration_; }
  void setDuration(double seconds) { duration_ = seconds; }
  TimingFunction timingFunction() const { return timing_; }
  void setTimingFunction(TimingFunction timing) { timing_ = timing; }
  bool allowsImplicitAnimation() const { return implicit_; }
  void setAllowsImplicitAnimation(bool allows) { implicit_ = allows; }

  // Runs `changes` in a new group, then queues `completion` (may be empty) on the main queue.
  static void runAnimationGroup(const Changes& changes, Completion completion);

 private:
  double duration_ = 0.25;
  TimingFunction timing_ = TimingFunction::Linear;
  bool implicit_ = false;
};

}  // namespace platform
