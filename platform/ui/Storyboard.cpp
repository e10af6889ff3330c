/*
 * Keeps a process-wide table of storyboards by name, and in each storyboard two tables of
 * factories by identifier. A factory runs anew for every request, and what it makes is attached to
 * the storyboard before it goes into a window.
 */
#include "platform/ui/Storyboard.h"

namespace platform {

namespace {
std::map<std::string, std::shared_ptr<Storyboard>, std::less<>>& registry() {
  static auto* boards = new std::map<std::string, std::shared_ptr<Storyboard>, std::less<>>();  // lives until exit
  return *boards;
}
}  // namespace

// Registering under a name in use replaces the earlier storyboard; a null one removes the name.
void Storyboard::registerStoryboard(std::string name, std::shared_ptr<Storyboard> storyboard) {
  if (storyboard) {
    registry()[std::move(name)] = std::move(storyboard);
  } else {
    registry().erase(name);
  }
}

std::shared_ptr<Storyboard> Storyboard::named(std::string_view name, const std::shared_ptr<Bundle>&) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

void Storyboard::addWindowController(std::string identifier, ControllerFactory content) {
  windowControllers_[std::move(identifier)] = std::move(content);
}

void Storyboard::addSegue(std::string identifier, ControllerFactory destination) {
  segues_[std::move(identifier)] = std::move(destination);
}

std::shared_ptr<WindowController> Storyboard::instantiateControllerWithIdentifier(std::string_view identifier) {
  auto it = windowControllers_.find(identifier);
  if (it == windowControllers_.end()) return nullptr;
  std::shared_ptr<ViewController> content = it->second();
  if (content) content->attachStoryboard(shared_from_this());
  return WindowController::create(Window::create(std::string(identifier), std::move(content)));
}

bool Storyboard::performSegue(std::string_view identifier, const std::shared_ptr<ViewController>& source,
                              const std::any& sender) {
  auto it = segues_.find(identifier);
  if (it == segues_.end()) return false;
  std::shared_ptr<ViewController> destination = it->second();
  if (!destination) return false;
  destination->attachStoryboard(shared_from_this());
  StoryboardSegue segue(std::string(identifier), source, destination);
  // The source gets the destination before its window is made and shown, so it can still hand over
  // data.
  if (source) source->prepareForSegue(segue, sender);
  auto controller = WindowController::create(Window::create(std::string(identifier), destination));
  // Drops controllers whose windows are no longer visible. This has to come before the push: the
  // new window is not shown yet, and the same test could drop it too.
  std::erase_if(presented_, [](const auto& shown) { return !shown->window()->isVisible(); });
  presented_.push_back(controller);
  controller->showWindow();
  return true;
}

}  // namespace platform
