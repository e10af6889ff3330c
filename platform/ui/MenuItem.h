#pragma once
// One entry of a menu: a title, an action (a name for the selector it stands for, and the call),
// hidden state, indentation, and an optional submenu. An item without an action or submenu is
// disabled. Main thread only; changes redraw the menu.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class Menu;

class MenuItem : public std::enable_shared_from_this<MenuItem> {
 public:
  using Action = std::function<void(const std::shared_ptr<MenuItem>& sender)>;

  static std::shared_ptr<MenuItem> create(std::string title, std::string actionName = {}, Action action = {},
                                          std::string keyEquivalent = {});
  static std::shared_ptr<MenuItem> separator();

  bool isSeparator() const { return separator_; }
  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  const std::string& keyEquivalent() const { return keyEquivalent_; }

  const std::string& actionName() const { return actionName_; }
  bool hasAction() const { return static_cast<bool>(action_); }
  void setAction(std::string name, Action action);
  void clearAction() { setAction({}, {}); }
  bool isEnabled() const { return !separator_ && (hasAction() || submenu_ != nullptr); }

  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  int indentationLevel() const { return indentationLevel_; }
  void setIndentationLevel(int level);
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }

  const std::shared_ptr<Menu>& submenu() const { return submenu_; }
  std::shared_ptr<Menu> menu() const { return menu_.lock(); }

  // Sends the action with this item as sender; false when it has none.
  bool performAction();

 private:
  friend class Menu;
  MenuItem() = default;

  bool separator_ = false;
  std::string title_;
  std::string keyEquivalent_;
  std::string actionName_;
  Action action_;
  bool hidden_ = false;
  int indentationLevel_ = 0;
  int64_t tag_ = 0;
  std::shared_ptr<Menu> submenu_;
  std::weak_ptr<Menu> menu_;
};

}  // namespace platform
