#pragma once
// What a desktop shell does for the UI model: draw it, show alerts, and report the keyboard's
// modifier keys. The headless backend records for tests; the terminal backend prints the model
// and reads the user's choices from standard input; a desktop backend fills the same interface.
// Called on the main thread only.

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class Alert;
class Application;
class Window;

class UIBackend {
 public:
  virtual ~UIBackend() = default;

  // Called once when the application starts running.
  virtual void start(Application& application) {}
  // The model changed since the last call; calls are coalesced.
  virtual void render(Application& application) = 0;
  // Shows `alert` (as a sheet on `window` when given, else application-modal) and calls
  // `completion` with the response of the button that ended it.
  virtual void presentAlert(const std::shared_ptr<Alert>& alert, const std::shared_ptr<Window>& window,
                            std::function<void(int64_t response)> completion) = 0;
  // The modifier keys held now (EventModifierFlags bits).
  virtual uint64_t modifierFlags() const = 0;
};

}  // namespace platform
