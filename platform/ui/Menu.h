#pragma once
// A menu: items addressed by index, a delegate told when it opens and closes, and submenus.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/MenuDelegate.h"
#include "platform/ui/MenuItem.h"

namespace platform {

class Menu : public std::enable_shared_from_this<Menu> {
 public:
  static std::shared_ptr<Menu> create(std::string title = {});

  const std::string& title() const { return title_; }
  void setDelegate(std::weak_ptr<MenuDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<MenuDelegate> delegate() const { return delegate_.lock(); }

  void addItem(std::shared_ptr<MenuItem> item);
  // Null when `index` is out of range.
  std::shared_ptr<MenuItem> itemAtIndex(size_t index) const;
  size_t numberOfItems() const { return items_.size(); }
  const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
  void setSubmenu(std::shared_ptr<Menu> submenu, const std::shared_ptr<MenuItem>& item);

  // Asks the backend to redraw the items.
  void update();

  // The user opens and closes the menu (backends, tests): tells the delegate.
  void beginTracking();
  void endTracking();
  bool isTracking() const { return tracking_; }

 private:
  Menu() = default;

  std::string title_;
  std::weak_ptr<MenuDelegate> delegate_;
  std::vector<std::shared_ptr<MenuItem>> items_;
  bool tracking_ = false;
};

}  // namespace platform
