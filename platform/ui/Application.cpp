/*
 * Holds the shared application, takes it through launch, main loop and termination, and has the
 * backend draw it. Model changes reach setNeedsDisplay(), which queues one render on the main
 * queue however many changes come before it runs. run() and terminate() pick the loop by the same
 * test: the backend's if there is one, else the main dispatch queue's. Windows are held weakly, so
 * the application does not keep them alive.
 */
#include "platform/ui/Application.h"

#include <algorithm>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {
std::shared_ptr<Application>& sharedSlot() {
  static auto* slot = new std::shared_ptr<Application>();  // lives until exit
  return *slot;
}
}  // namespace

std::shared_ptr<Application> Application::shared() {
  auto& slot = sharedSlot();
  if (!slot) slot = std::make_shared<Application>();
  return slot;
}

void Application::setShared(std::shared_ptr<Application> application) { sharedSlot() = std::move(application); }

void Application::modelChanged() {
  // Reads the slot directly, since shared() would create an application just to redraw it.
  if (auto& app = sharedSlot()) app->setNeedsDisplay();
}

uint64_t Event::modifierFlags() {
  auto& app = sharedSlot();
  return app ? app->currentModifierFlags() : 0;
}

void Application::setNeedsDisplay() {
  if (!backend_ || displayPending_) return;
  displayPending_ = true;
  DispatchQueue::main()->async([weak = weak_from_this()] {
    auto app = weak.lock();
    if (!app) return;
    // Cleared before rendering, so that a change made during render() queues another pass.
    app->displayPending_ = false;
    if (app->backend_) app->backend_->render(*app);
  });
}

void Application::finishLaunching() {
  if (backend_) backend_->start(*this);
  if (delegate_) delegate_->applicationDidFinishLaunching();
  setNeedsDisplay();
}

int Application::run() {
  finishLaunching();
  // The delegate may have terminated during launch, while running_ was still false and there was
  // no loop to stop. A loop entered now would not be ended by terminate(), which returns early
  // once terminated_ is set.
  if (terminated_) return 0;
  running_ = true;
  if (backend_) {
    backend_->runMainLoop();
  } else {
    DispatchQueue::runMain();
  }
  running_ = false;
  return 0;
}

void Application::terminate() {
  if (terminated_) return;
  if (delegate_ && delegate_->applicationShouldTerminate() == TerminateReply::Later) return;
  terminated_ = true;
  if (delegate_) delegate_->applicationWillTerminate();
  if (!running_) return;
  if (backend_) {
    backend_->stopMainLoop();
  } else {
    DispatchQueue::stopMain();
  }
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
  std::vector<std::shared_ptr<Window>> alive;
  for (const auto& weak : windows_) {
    if (auto window = weak.lock()) alive.push_back(std::move(window));
  }
  return alive;
}

void Application::presentAlert(const std::shared_ptr<Alert>& alert, const std::shared_ptr<Window>& window,
                               std::function<void(int64_t)> completion) {
  if (backend_) backend_->presentAlert(alert, window, std::move(completion));
}

void Application::windowShown(const std::shared_ptr<Window>& window) {
  // Expired entries are dropped here, so the list does not grow with every window ever shown.
  std::erase_if(windows_, [](const std::weak_ptr<Window>& w) { return w.expired(); });
  const bool known = std::any_of(windows_.begin(), windows_.end(),
                                 [&](const std::weak_ptr<Window>& w) { return w.lock() == window; });
  if (!known) windows_.push_back(window);
  setNeedsDisplay();
}

void Application::windowBecameKey(const std::shared_ptr<Window>& window) {
  keyWindow_ = window;
  setNeedsDisplay();
}

void Application::windowClosed(const std::shared_ptr<Window>& window) {
  if (keyWindow_.lock() == window) keyWindow_.reset();
  setNeedsDisplay();
}

}  // namespace platform
