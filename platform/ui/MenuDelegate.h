#pragma once
// Told when the user opens and closes a menu. Main thread only.

namespace platform {

class Menu;

class MenuDelegate {
 public:
  virtual ~MenuDelegate() = default;
  virtual void menuWillOpen(Menu& menu) {}
  virtual void menuDidClose(Menu& menu) {}
};

}  // namespace platform
