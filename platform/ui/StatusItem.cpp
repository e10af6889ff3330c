/*
 * Stores a status item's image and menu, reporting each change, and plays the user's part:
 * opening, closing and choosing by path.
 */
#include "platform/ui/StatusItem.h"

#include "platform/ui/Application.h"

namespace platform {

void StatusItem::setImage(Image image) {
  image_ = std::move(image);
  Application::modelChanged();
}

void StatusItem::setMenu(std::shared_ptr<Menu> menu) {
  menu_ = std::move(menu);
  Application::modelChanged();
}

void StatusItem::openMenu() {
  if (menu_) menu_->beginTracking();
}

void StatusItem::closeMenu() {
  if (menu_) menu_->endTracking();
}

bool StatusItem::chooseMenuItem(const std::vector<size_t>& path) {
  if (!menu_ || path.empty()) return false;
  openMenu();
  std::shared_ptr<MenuItem> item;
  // The walk holds its own references; with path {3, 1}, item 3's submenu becomes the menu in
  // which index 1 is looked up.
  std::shared_ptr<Menu> menu = menu_;
  for (size_t index : path) {
    item = menu ? menu->itemAtIndex(index) : nullptr;
    if (!item || item->isHidden() || !item->isEnabled()) {
      item = nullptr;
      break;
    }
    menu = item->submenu();
  }
  closeMenu();
  return item && item->performAction();
}

}  // namespace platform
