/*
 * Builds a menu's list of items and follows its opening and closing. Changes to the items and both
 * tracking steps end in Application::modelChanged(). beginTracking() and endTracking() work as a
 * pair around the event-tracking run-loop mode.
 */
#include "platform/ui/Menu.h"

#include "platform/ui/Application.h"
#include "platform/ui/RunLoop.h"

namespace platform {

std::shared_ptr<Menu> Menu::create(std::string title) {
  std::shared_ptr<Menu> menu(new Menu());
  menu->title_ = std::move(title);
  return menu;
}

void Menu::addItem(std::shared_ptr<MenuItem> item) {
  if (!item) return;
  // The link back is weak because the menu owns its items; a shared one would keep both alive for
  // ever.
  item->menu_ = weak_from_this();
  items_.push_back(std::move(item));
  Application::modelChanged();
}

std::shared_ptr<MenuItem> Menu::itemAtIndex(size_t index) const {
  return index < items_.size() ? items_[index] : nullptr;
}

void Menu::setSubmenu(std::shared_ptr<Menu> submenu, const std::shared_ptr<MenuItem>& item) {
  if (!item) return;
  item->submenu_ = std::move(submenu);
  Application::modelChanged();
}

void Menu::update() { Application::modelChanged(); }

void Menu::beginTracking() {
  if (tracking_) return;
  tracking_ = true;
  // Set before the delegate is told, so menuWillOpen already runs in event-tracking mode.
  RunLoop::main().setCurrentMode(RunLoopMode::EventTracking);
  if (auto d = delegate()) d->menuWillOpen(*this);
  Application::modelChanged();
}

void Menu::endTracking() {
  if (!tracking_) return;
  tracking_ = false;
  RunLoop::main().setCurrentMode(RunLoopMode::Default);
  if (auto d = delegate()) d->menuDidClose(*this);
  Application::modelChanged();
}

}  // namespace platform
