/*
 * Ties a window to a controller that owns it and forwards showing and closing to it. The window
 * refers back only weakly, so the two don't keep each other alive; a controller without a window
 * is allowed and does nothing.
 */
#pragma once
// Owns a window and shows it, in the manner of NSWindowController. Main thread only.

#include <memory>

#include "platform/ui/Window.h"

namespace platform {

class WindowController : public std::enable_shared_from_this<WindowController> {
 public:
  static std::shared_ptr<WindowController> create(std::shared_ptr<Window> window);

  const std::shared_ptr<Window>& window() const { return window_; }
  std::shared_ptr<ViewController> contentViewController() const {
    return window_ ? window_->contentViewController() : nullptr;
  }
  void showWindow() {
    if (window_) window_->makeKeyAndOrderFront();
  }
  void close() {
    if (window_) window_->close();
  }

 private:
  explicit WindowController(std::shared_ptr<Window> window) : window_(std::move(window)) {}
  std::shared_ptr<Window> window_;
};

inline std::shared_ptr<WindowController> WindowController::create(std::shared_ptr<Window> window) {
  std::shared_ptr<WindowController> controller(new WindowController(std::move(window)));
  // The back link needs a shared pointer to the controller, which is why construction goes through
  // create.
  if (controller->window_) controller->window_->setWindowController(controller);
  return controller;
}

}  // namespace platform
