#pragma once
// What a desktop shell does for the UI model: draw it, show alerts, and report the keyboard's
// modifier keys, and run the main loop. The headless backend records for tests; the terminal
// backend prints the model and reads the user's choices from standard input; the desktop backend
// (ui/qt) draws it with Qt Widgets. Called on the main thread only.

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
  // Runs the main loop until stopMainLoop(): the main queue's own loop, unless the backend's
  // toolkit has a loop of its own that runs the main queue's blocks.
  virtual void runMainLoop();
  virtual void stopMainLoop();
};

}  // namespace platform
