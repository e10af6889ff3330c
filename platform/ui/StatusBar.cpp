/*
 * Adds and removes status items, each time telling the application that the model changed; the
 * caller shares ownership of an item with the bar.
 */
#include "platform/ui/StatusBar.h"

#include <algorithm>

#include "platform/ui/Application.h"

namespace platform {

std::shared_ptr<StatusItem> StatusBar::statusItemWithLength(double length) {
  items_.push_back(std::make_shared<StatusItem>(length));
  Application::modelChanged();
  return items_.back();
}

void StatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item) {
  std::erase(items_, item);
  Application::modelChanged();
}

}  // namespace platform
