#pragma once
// The status item's menu drawn as a QMenu, kept in step with the model: titles (shown as plain
// text), order, enabled and hidden items, indentation and submenus. Opening the QMenu opens the
// model's menu (its delegate hears menuWillOpen, and the run loop is in the event-tracking mode
// while it shows); choosing an entry chooses the model item at the same index path, as the
// terminal's "<n>.<m>" does. Entries are changed in place while the items stay the same, so an
// open menu keeps its place under the pointer when the model refreshes it.
// When `revealEntry` is set, the last section of the menu also holds a check entry that stands
// for the option key (see QtUIBackend). Main thread only.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/StatusItem.h"

class QAction;
class QMenu;

namespace platform {

class QtStatusMenu {
 public:
  // `revealEntry`: the entry's title and what it does when toggled; empty title for none.
  struct RevealEntry {
    std::string title;
    std::function<bool()> isOn;
    std::function<void(bool on)> toggled;
  };

  QtStatusMenu(std::shared_ptr<StatusItem> item, RevealEntry revealEntry);
  ~QtStatusMenu();
  QtStatusMenu(const QtStatusMenu&) = delete;
  QtStatusMenu& operator=(const QtStatusMenu&) = delete;

  QMenu* menu() const { return root_ ? root_->qmenu : nullptr; }
  // Brings the QMenu in step with the item's menu (a new menu, new items, changed items).
  void sync();
  // The model item an entry stands for; null for the reveal entry and unknown actions.
  std::shared_ptr<MenuItem> itemFor(const QAction* action) const;
  QAction* revealAction() const { return reveal_; }

  // `title` as a menu entry shows it: '&' is no mnemonic, the indentation leads.
  static QString entryText(const std::string& title, int indentationLevel);

 private:
  struct Level {
    QMenu* qmenu = nullptr;
    std::weak_ptr<Menu> model;
    std::vector<std::shared_ptr<MenuItem>> items;
    std::vector<QAction*> actions;
    std::vector<std::unique_ptr<Level>> submenus;  // per item; null where the item has none
    std::vector<size_t> path;                      // of the item that opens this level
  };

  void build(Level& level, const std::shared_ptr<Menu>& model, QMenu* qmenu);
  void update(Level& level);
  void choose(const std::vector<size_t>& path);
  void placeRevealEntry();

  std::weak_ptr<StatusItem> item_;
  RevealEntry revealEntry_;
  std::unique_ptr<Level> root_;
  std::shared_ptr<Menu> rootModel_;
  QAction* reveal_ = nullptr;
  QAction* revealSeparator_ = nullptr;
  std::unique_ptr<QObject> context_;  // owns the connections
};

}  // namespace platform
