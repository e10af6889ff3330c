#pragma once
// An item of the system status bar: a button that shows an image, and the menu it opens. The
// user's side (opening the menu, choosing an item) is driven by the backend, or by a test.
// Main thread only.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"

namespace platform {

// The length of a square status item.
inline constexpr double kSquareStatusItemLength = -2.0;

class StatusItem {
 public:
  explicit StatusItem(double length) : length_(length) {}

  double length() const { return length_; }
  const Image& image() const { return image_; }
  // The image of the item's button.
  void setImage(Image image);
  const std::shared_ptr<Menu>& menu() const { return menu_; }
  void setMenu(std::shared_ptr<Menu> menu);

  // The user clicks the item: the menu opens and is tracked until closeMenu().
  void openMenu();
  void closeMenu();
  bool isMenuOpen() const { return menu_ && menu_->isTracking(); }
  // The user picks the item at `path` (an index into the menu, then into each submenu), opening
  // the menu first when it is closed. The menu closes, then the item's action runs when the item
  // and the items above it are visible and enabled. Returns whether an action ran.
  bool chooseMenuItem(const std::vector<size_t>& path);

 private:
  double length_;
  Image image_;
  std::shared_ptr<Menu> menu_;
};

}  // namespace platform
