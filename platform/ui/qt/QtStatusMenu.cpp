/*
 * Mirrors a status item's menu as a tree of Levels, each pairing a QMenu with the model menu it
 * was built from. sync() compares the model with that tree: another root menu replaces everything,
 * changed items rebuild their level, and otherwise update() alters the entries in place. A
 * triggered entry goes back to the model as an index path, so the indices in a Level must match
 * the model's items.
 */
#include "platform/ui/qt/QtStatusMenu.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

namespace platform {

QtStatusMenu::QtStatusMenu(std::shared_ptr<StatusItem> item, RevealEntry revealEntry)
    : item_(item), revealEntry_(std::move(revealEntry)), context_(std::make_unique<QObject>()) {
  sync();
}

QtStatusMenu::~QtStatusMenu() {
  // The root QMenu has no parent, so nothing else deletes it.
  if (root_) delete root_->qmenu;  // with its entries and submenus
}

QString QtStatusMenu::entryText(const std::string& title, int indentationLevel) {
  QString text = QString::fromStdString(title);
  // Qt reads a single '&' as a mnemonic mark, so "Save & Quit" becomes "Save && Quit".
  text.replace(QLatin1Char('&'), QLatin1String("&&"));
  // Tabs would split the entry into a shortcut column; newlines have no place in an entry.
  text.replace(QLatin1Char('\t'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // Four spaces a level: level 2 leads with eight, and a negative level counts as 0.
  return QString(4 * std::max(indentationLevel, 0), QLatin1Char(' ')) + text;
}

void QtStatusMenu::sync() {
  auto item = item_.lock();
  auto model = item ? item->menu() : nullptr;
  // Compares identity, not content. An item that is gone or has no menu gives null, which takes
  // the old QMenu down.
  if (model != rootModel_) {
    if (root_) delete root_->qmenu;
    root_.reset();
    reveal_ = nullptr;
    revealSeparator_ = nullptr;
    rootModel_ = model;
    if (!model) return;
    // root_ is set before build(), which compares against it to tell whether to add the reveal
    // entry.
    root_ = std::make_unique<Level>();
    auto* qmenu = new QMenu();
    // Opening the QMenu opens the model's menu. Closing is told once Qt has delivered the
    // chosen entry, which comes right after the menu hides: the choice is made in the open menu.
    QObject::connect(qmenu, &QMenu::aboutToShow, context_.get(), [weak = item_] {
      if (auto item = weak.lock()) item->openMenu();
    });
    // The timer is bound to context_, so it does not fire once this object is destroyed.
    QObject::connect(qmenu, &QMenu::aboutToHide, context_.get(), [weak = item_, context = context_.get()] {
      QTimer::singleShot(0, context, [weak] {
        if (auto item = weak.lock()) item->closeMenu();
      });
    });
    build(*root_, model, qmenu);
    return;
  }
  if (root_) update(*root_);
}

void QtStatusMenu::build(Level& level, const std::shared_ptr<Menu>& model, QMenu* qmenu) {
  // clear() deletes the actions but not the submenus' QMenus, which are children of this one; the
  // loop deletes those.
  qmenu->clear();
  for (auto& sub : level.submenus) {
    if (sub) delete sub->qmenu;
  }
  level.qmenu = qmenu;
  level.model = model;
  // This copy is what update() later compares with the model to notice items that came, went or
  // moved.
  level.items = model->items();
  level.actions.clear();
  level.submenus.clear();
  // For the root, clear() has just deleted the reveal entry too, so the pointers to it must be
  // dropped.
  if (level.qmenu == (root_ ? root_->qmenu : nullptr)) {
    reveal_ = nullptr;
    revealSeparator_ = nullptr;
  }
  for (size_t i = 0; i < level.items.size(); ++i) {
    const auto& item = level.items[i];
    auto* action = new QAction(qmenu);
    // The third item in the submenu of item 1 gets {1, 2}. Separators and hidden items count as
    // well.
    std::vector<size_t> path = level.path;
    path.push_back(i);
    if (item->isSeparator()) {
      action->setSeparator(true);
    } else {
      QObject::connect(action, &QAction::triggered, context_.get(), [this, path] { choose(path); });
    }
    std::unique_ptr<Level> sub;
    if (item->submenu()) {
      sub = std::make_unique<Level>();
      // Set before the recursion, since the entries below extend this path.
      sub->path = path;
      build(*sub, item->submenu(), new QMenu(qmenu));
      action->setMenu(sub->qmenu);
    }
    qmenu->addAction(action);
    level.actions.push_back(action);
    level.submenus.push_back(std::move(sub));
  }
  // Placed before update(), which gives the new actions their titles and states and the reveal
  // entry its check mark.
  if (&level == root_.get()) placeRevealEntry();
  update(level);
}

void QtStatusMenu::placeRevealEntry() {
  if (revealEntry_.title.empty() || !root_) return;
  // The start of the last section: after the menu's last separator.
  QAction* before = nullptr;
  // With items A, separator, B, C the search stops at index 1 and the entry goes above B. Without
  // a separator, or with nothing after the last one, it is appended below a separator of its own.
  for (size_t i = root_->items.size(); i-- > 0;) {
    if (root_->items[i]->isSeparator()) {
      before = i + 1 < root_->actions.size() ? root_->actions[i + 1] : nullptr;
      break;
    }
  }
  reveal_ = new QAction(QString::fromStdString(revealEntry_.title), root_->qmenu);
  reveal_->setCheckable(true);
  QObject::connect(reveal_, &QAction::toggled, context_.get(), [this](bool on) {
    if (revealEntry_.toggled) revealEntry_.toggled(on);
  });
  if (before) {
    root_->qmenu->insertAction(before, reveal_);
  } else {
    revealSeparator_ = root_->qmenu->addSeparator();
    root_->qmenu->addAction(reveal_);
  }
}

void QtStatusMenu::update(Level& level) {
  auto model = level.model.lock();
  if (!model) return;
  // Returns after the rebuild because build() ends with its own update().
  if (model->items() != level.items) {
    build(level, model, level.qmenu);  // items came or went: the level is drawn anew
    return;
  }
  for (size_t i = 0; i < level.items.size(); ++i) {
    const auto& item = level.items[i];
    if (static_cast<bool>(item->submenu()) != static_cast<bool>(level.submenus[i])) {
      build(level, model, level.qmenu);  // a submenu was attached or taken away
      return;
    }
    QAction* action = level.actions[i];
    action->setVisible(!item->isHidden());
    // A separator follows only the model's visibility; it has no title or submenu to refresh.
    if (item->isSeparator()) continue;
    const QString text = entryText(item->title(), item->indentationLevel());
    if (action->text() != text) action->setText(text);
    action->setEnabled(item->isEnabled());
    if (level.submenus[i]) {
      // Another menu on the same item is built into the existing QMenu, so the action keeps its
      // link to it.
      if (level.submenus[i]->model.lock() != item->submenu()) {
        build(*level.submenus[i], item->submenu(), level.submenus[i]->qmenu);
      } else {
        update(*level.submenus[i]);
      }
    }
  }
  if (&level == root_.get() && reveal_ && revealEntry_.isOn) {
    const bool on = revealEntry_.isOn();
    if (reveal_->isChecked() != on) {
      // Keeps setChecked() from calling revealEntry_.toggled as though the user had clicked.
      const QSignalBlocker quiet(reveal_);
      reveal_->setChecked(on);
    }
  }
}

void QtStatusMenu::choose(const std::vector<size_t>& path) {
  if (auto item = item_.lock()) item->chooseMenuItem(path);
}

std::shared_ptr<MenuItem> QtStatusMenu::itemFor(const QAction* action) const {
  // Walks the levels with a stack; actions, items and submenus share one index. The reveal entry
  // is in no level's actions, so it ends at null.
  std::vector<const Level*> todo;
  if (root_) todo.push_back(root_.get());
  while (!todo.empty()) {
    const Level* level = todo.back();
    todo.pop_back();
    for (size_t i = 0; i < level->actions.size(); ++i) {
      if (level->actions[i] == action) return level->items[i];
      if (level->submenus[i]) todo.push_back(level->submenus[i].get());
    }
  }
  return nullptr;
}

}  // namespace platform
