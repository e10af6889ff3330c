/*
 * Queues alerts without showing them and lets a test answer them in the order they were presented.
 * Answered entries stay in the list and are only marked.
 */
#include "platform/ui/HeadlessUIBackend.h"

#include "platform/ui/Event.h"

namespace platform {

void HeadlessUIBackend::presentAlert(const std::shared_ptr<Alert>& alert, const std::shared_ptr<Window>& window,
                                     std::function<void(int64_t)> completion) {
  alerts_.push_back(PresentedAlert{alert, window, std::move(completion), false});
}

void HeadlessUIBackend::setOptionKeyHeld(bool held) {
  flags_ = held ? (flags_ | kEventModifierFlagOption) : (flags_ & ~uint64_t{kEventModifierFlagOption});
}

size_t HeadlessUIBackend::pendingAlertCount() const {
  size_t pending = 0;
  for (const auto& a : alerts_) pending += a.answered ? 0 : 1;
  return pending;
}

bool HeadlessUIBackend::answerAlert(size_t buttonIndex) {
  for (auto& a : alerts_) {
    if (a.answered) continue;
    // A bad index leaves the alert waiting, so the test can answer it again.
    if (buttonIndex >= a.alert->buttons().size()) return false;
    // Marking and moving out come before the call, because a completion that presents another
    // alert can reallocate alerts_ and leave `a` dangling.
    a.answered = true;
    auto completion = std::move(a.completion);  // it may present the next alert
    if (completion) completion(kAlertFirstButtonReturn + static_cast<int64_t>(buttonIndex));
    return true;
  }
  return false;
}

}  // namespace platform
