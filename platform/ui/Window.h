#pragma once
// A window with a content view controller, in the manner of NSWindow: title, style mask, level,
// content size limits, visibility and key state. Showing it loads the content controller's view
// and tells it that it appeared; closing tells it that it will disappear. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

namespace platform {

class WindowController;

enum WindowStyleMask : uint64_t {
  kWindowStyleMaskTitled = 1u << 0,
  kWindowStyleMaskClosable = 1u << 1,
  kWindowStyleMaskMiniaturizable = 1u << 2,
  kWindowStyleMaskResizable = 1u << 3,
  kWindowStyleMaskFullSizeContentView = 1u << 15,
};

inline constexpr int kNormalWindowLevel = 0;
inline constexpr int kFloatingWindowLevel = 3;

class Window : public std::enable_shared_from_this<Window> {
 public:
  // `identifier` names the window for backends (the storyboard identifier of its controller).
  static std::shared_ptr<Window> create(std::string identifier, std::shared_ptr<ViewController> content);

  const std::string& identifier() const { return identifier_; }
  const std::string& title() const;
  void setTitle(std::string title);
  uint64_t styleMask() const { return styleMask_; }
  void setStyleMask(uint64_t mask) { styleMask_ = mask; }
  int level() const { return level_; }
  void setLevel(int level) { level_ = level; }
  Size contentMinSize() const { return minSize_; }
  void setContentMinSize(Size size) { minSize_ = size; }
  // Zero means no limit.
  Size contentMaxSize() const { return maxSize_; }
  void setContentMaxSize(Size size) { maxSize_ = size; }

  const std::shared_ptr<ViewController>& contentViewController() const { return content_; }
  std::shared_ptr<WindowController> windowController() const { return windowController_.lock(); }
  void setWindowController(const std::shared_ptr<WindowController>& controller) { windowController_ = controller; }

  bool isVisible() const { return visible_; }
  bool isKeyWindow() const;
  bool orderedFrontRegardless() const { return frontRegardless_; }
  void makeKeyAndOrderFront();
  void orderFrontRegardless();
  void makeKeyWindow();
  void close();

 private:
  Window(std::string identifier, std::shared_ptr<ViewController> content);
  void becomeVisible(bool key);

  std::string identifier_;
  std::string title_;
  uint64_t styleMask_ = kWindowStyleMaskTitled | kWindowStyleMaskClosable;
  int level_ = kNormalWindowLevel;
  Size minSize_;
  Size maxSize_;
  std::shared_ptr<ViewController> content_;
  std::weak_ptr<WindowController> windowController_;
  bool visible_ = false;
  bool frontRegardless_ = false;
};

}  // namespace platform
