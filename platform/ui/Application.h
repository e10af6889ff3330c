#pragma once
// The application in the manner of NSApplication: its delegate, status bar, windows, alerts and
// the main loop. One shared instance (tests install a fresh one). The model is drawn by the
// backend once the main queue is free after a change. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/StatusBar.h"
#include "platform/ui/UIBackend.h"

namespace platform {

class Alert;
class Window;

enum class TerminateReply { Now, Later };

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationDidFinishLaunching() {}
  // Asked by terminate(); Later keeps the application running, and the delegate calls
  // terminate() again once it is ready.
  virtual TerminateReply applicationShouldTerminate() { return TerminateReply::Now; }
  virtual void applicationWillTerminate() {}
};

class Application : public std::enable_shared_from_this<Application> {
 public:
  static std::shared_ptr<Application> shared();
  static void setShared(std::shared_ptr<Application> application);
  // The model changed: the shared application redraws (coalesced). Safe without an application.
  static void modelChanged();

  void setBackend(std::shared_ptr<UIBackend> backend) { backend_ = std::move(backend); }
  const std::shared_ptr<UIBackend>& backend() const { return backend_; }
  void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }

  // Starts the backend and tells the delegate that launching has finished.
  void finishLaunching();
  // finishLaunching(), then the main queue's loop until terminate(). Returns the exit status.
  int run();
  // Asks the delegate; unless it answers Later, tells it the application will terminate and
  // ends run()'s loop.
  void terminate();
  bool isTerminated() const { return terminated_; }

  void activateIgnoringOtherApps(bool ignoring) { ++activations_; }
  int activationCount() const { return activations_; }

  StatusBar& statusBar() { return statusBar_; }

  // Windows that were shown and are still alive, in the order first shown.
  std::vector<std::shared_ptr<Window>> windows() const;
  std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
  // The key window stands for the main window: this model has no separate main window.
  std::shared_ptr<Window> mainWindow() const { return keyWindow(); }

  uint64_t currentModifierFlags() const { return backend_ ? backend_->modifierFlags() : 0; }
  void presentAlert(const std::shared_ptr<Alert>& alert, const std::shared_ptr<Window>& window,
                    std::function<void(int64_t)> completion);

  // For Window.
  void windowShown(const std::shared_ptr<Window>& window);
  void windowBecameKey(const std::shared_ptr<Window>& window);
  void windowClosed(const std::shared_ptr<Window>& window);

 private:
  void setNeedsDisplay();

  std::shared_ptr<UIBackend> backend_;
  std::shared_ptr<ApplicationDelegate> delegate_;
  StatusBar statusBar_;
  std::vector<std::weak_ptr<Window>> windows_;
  std::weak_ptr<Window> keyWindow_;
  bool running_ = false;
  bool terminated_ = false;
  bool displayPending_ = false;
  int activations_ = 0;
};

}  // namespace platform
