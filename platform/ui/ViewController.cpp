/*
 * Loads a controller's view lazily, finds its controls by identifier and passes segues to its
 * storyboard.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/Application.h"
#include "platform/ui/Storyboard.h"

namespace platform {

void ViewController::loadViewIfNeeded() {
  if (viewLoaded_) return;
  // Set before the hook runs, so a viewDidLoad that calls view() doesn't start loading again.
  viewLoaded_ = true;
  viewDidLoad();
}

View& ViewController::view() {
  loadViewIfNeeded();
  return view_;
}

void ViewController::setTitle(std::string title) {
  title_ = std::move(title);
  Application::modelChanged();
}

std::shared_ptr<Control> ViewController::control(std::string_view identifier) const {
  for (const auto& c : controls_) {
    if (c->identifier() == identifier) return c;
  }
  return nullptr;
}

bool ViewController::performSegueWithIdentifier(std::string_view identifier, const std::any& sender) {
  auto board = storyboard();
  // The controller must already be owned by a shared pointer here, or shared_from_this() throws.
  return board && board->performSegue(identifier, shared_from_this(), sender);
}

}  // namespace platform
