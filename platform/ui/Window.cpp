/*
 * Moves a window between shown and closed, keeping its content controller and the application
 * informed in a fixed order. Both ways of showing it meet in becomeVisible, which loads the
 * content's view, registers the window, makes it key if asked and only then reports the
 * appearance.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"

namespace platform {

std::shared_ptr<Window> Window::create(std::string identifier, std::shared_ptr<ViewController> content) {
  std::shared_ptr<Window> window(new Window(std::move(identifier), std::move(content)));
  // Done here because shared ownership doesn't exist yet inside the constructor.
  if (window->content_) window->content_->attachWindow(window);
  return window;
}

Window::Window(std::string identifier, std::shared_ptr<ViewController> content)
    : identifier_(std::move(identifier)), content_(std::move(content)) {}

const std::string& Window::title() const {
  // A window without a title of its own shows its content controller's.
  return title_.empty() && content_ ? content_->title() : title_;
}

void Window::setTitle(std::string title) {
  title_ = std::move(title);
  Application::modelChanged();
}

bool Window::isKeyWindow() const { return Application::shared()->keyWindow().get() == this; }

// A window made key is key by the time its content hears that it appeared.
void Window::becomeVisible(bool key) {
  if (visible_) {
    // A window already showing can still become key, but its content isn't told again that it
    // appeared.
    if (key) makeKeyWindow();
    return;
  }
  if (content_) content_->loadViewIfNeeded();
  // Must precede makeKeyWindow, which ignores a window that isn't visible.
  visible_ = true;
  Application::shared()->windowShown(shared_from_this());
  if (key) makeKeyWindow();
  if (content_) content_->viewDidAppear();
}

void Window::makeKeyAndOrderFront() { becomeVisible(true); }

void Window::orderFrontRegardless() {
  becomeVisible(false);
  frontRegardless_ = true;
  Application::modelChanged();
}

void Window::makeKeyWindow() {
  if (visible_) Application::shared()->windowBecameKey(shared_from_this());
}

void Window::close() {
  if (!visible_) return;
  // The content hears this while the window still counts as visible.
  if (content_) content_->viewWillDisappear();
  visible_ = false;
  frontRegardless_ = false;
  Application::shared()->windowClosed(shared_from_this());
}

}  // namespace platform
