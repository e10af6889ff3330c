#pragma once
// The backend tests drive: it draws nothing, counts redraws, keeps every alert shown until the
// test answers it, and holds the modifier keys the test sets. Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Alert.h"
#include "platform/ui/UIBackend.h"

namespace platform {

class HeadlessUIBackend final : public UIBackend {
 public:
  struct PresentedAlert {
    std::shared_ptr<Alert> alert;
    std::shared_ptr<Window> window;  // the sheet's window; null for an application-modal alert
    std::function<void(int64_t)> completion;
    bool answered = false;
  };

  void render(Application& application) override { ++renders_; }
  void presentAlert(const std::shared_ptr<Alert>& alert, const std::shared_ptr<Window>& window,
                    std::function<void(int64_t)> completion) override;
  uint64_t modifierFlags() const override { return flags_; }

  void setModifierFlags(uint64_t flags) { flags_ = flags; }
  void setOptionKeyHeld(bool held);
  size_t renderCount() const { return renders_; }

  // Every alert presented so far, answered or not, in order.
  const std::vector<PresentedAlert>& alerts() const { return alerts_; }
  size_t pendingAlertCount() const;
  // Ends the oldest unanswered alert with the button at `buttonIndex` (0 for the first).
  // False when no alert is waiting or it has no such button.
  bool answerAlert(size_t buttonIndex);

 private:
  uint64_t flags_ = 0;
  size_t renders_ = 0;
  std::vector<PresentedAlert> alerts_;
};

}  // namespace platform
