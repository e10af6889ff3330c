/*
 * Makes menu items and keeps an action's name and callable in step, so that an item without a
 * callable has an empty name. The setters here report to Application::modelChanged(), while the
 * two factories fill a new item silently.
 */
#include "platform/ui/MenuItem.h"

#include "platform/ui/Application.h"

namespace platform {

std::shared_ptr<MenuItem> MenuItem::create(std::string title, std::string actionName, Action action,
                                           std::string keyEquivalent) {
  std::shared_ptr<MenuItem> item(new MenuItem());
  item->title_ = std::move(title);
  item->keyEquivalent_ = std::move(keyEquivalent);
  // Tested before the action is moved out on the next line; afterwards the test would not be
  // reliable.
  item->actionName_ = action ? std::move(actionName) : std::string();
  item->action_ = std::move(action);
  return item;
}

std::shared_ptr<MenuItem> MenuItem::separator() {
  std::shared_ptr<MenuItem> item(new MenuItem());
  item->separator_ = true;
  return item;
}

void MenuItem::setTitle(std::string title) {
  title_ = std::move(title);
  Application::modelChanged();
}

void MenuItem::setAction(std::string name, Action action) {
  actionName_ = action ? std::move(name) : std::string();
  action_ = std::move(action);
  Application::modelChanged();
}

void MenuItem::setHidden(bool hidden) {
  hidden_ = hidden;
  Application::modelChanged();
}

void MenuItem::setIndentationLevel(int level) {
  indentationLevel_ = level;
  Application::modelChanged();
}

// Hidden state is not looked at here. The item must be owned by a shared_ptr, as both factories
// ensure, since shared_from_this() throws otherwise.
bool MenuItem::performAction() {
  if (!action_) return false;
  Action action = action_;  // the action may replace itself
  action(shared_from_this());
  return true;
}

}  // namespace platform
