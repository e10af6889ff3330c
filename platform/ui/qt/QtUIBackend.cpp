#include "platform/ui/qt/QtUIBackend.h"

#include <QApplication>
#include <QEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>

#include "platform/foundation/SystemLog.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/QtMainLoop.h"
#include "platform/ui/qt/QtStatusMenu.h"
#include "platform/ui/qt/QtWindowWidget.h"

namespace platform {

namespace {

// Keeps an open status menu against its tray icon: when it shows and whenever it grows or shrinks.
class MenuPlacer final : public QObject {
 public:
  explicit MenuPlacer(QSystemTrayIcon* icon) : QObject(icon), icon_(icon) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (menu && (event->type() == QEvent::Show || (event->type() == QEvent::Resize && menu->isVisible()))) place(menu);
    return false;
  }

  // The icon's place as the tray host gives it; where it gives none (some hosts don't), the menu
  // is only kept on the screen where it is.
  QRect anchor() const {
    const QRect icon = icon_->geometry();
    return icon.isValid() && !icon.isEmpty() ? icon : QRect();
  }

  void place(QMenu* menu) const {
    const QRect at = anchor();
    QScreen* screen = QGuiApplication::screenAt(at.isValid() ? at.center() : menu->geometry().center());
    if (!screen) screen = menu->screen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QPoint to = at.isValid() ? QtUIBackend::menuPosition(at, menu->size(), area)
                                   : QtUIBackend::keptOnScreen(menu->pos(), menu->size(), area);
    if (menu->pos() != to) menu->move(to);
  }

 private:
  QSystemTrayIcon* icon_;
};

}  // namespace

struct QtUIBackend::Tray {
  std::weak_ptr<StatusItem> item;
  std::unique_ptr<QSystemTrayIcon> icon;
  std::unique_ptr<QtStatusMenu> menu;
  std::string iconFile;
  MenuPlacer* placer = nullptr;  // owned by the icon
  QMenu* placed = nullptr;       // the menu the placer watches
};

QPoint QtUIBackend::menuPosition(const QRect& anchor, const QSize& size, const QRect& screen) {
  // Beside the icon, on the side away from the panel's edge.
  const bool lowerHalf = anchor.center().y() >= screen.center().y();
  int x = anchor.left();
  int y = lowerHalf ? anchor.top() - size.height() : anchor.bottom() + 1;
  return keptOnScreen({x, y}, size, screen);
}

QPoint QtUIBackend::keptOnScreen(const QPoint& at, const QSize& size, const QRect& screen) {
  // A menu taller or wider than the screen starts at its top or left.
  return {std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())),
          std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - size.height()))};
}

QtUIBackend::QtUIBackend(int& argc, char** argv) {
  if (!QApplication::instance()) ownApplication_ = std::make_unique<QApplication>(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);  // the program lives in the status area
  // Wayland's panels draw the menu themselves and tell nothing of the keyboard.
  revealEntry_ = QGuiApplication::platformName() != QLatin1String("xcb");
  loop_ = std::make_unique<QtMainLoop>();
}

QtUIBackend::~QtUIBackend() {
  for (auto& alert : alerts_) delete alert.data();
  windows_.clear();
  trays_.clear();
  loop_.reset();
}

void QtUIBackend::start(Application&) {}

void QtUIBackend::runMainLoop() { loop_->run(); }

void QtUIBackend::stopMainLoop() { loop_->stop(); }

uint64_t QtUIBackend::modifierFlags() const {
  uint64_t flags = revealHeld_ ? uint64_t{kEventModifierFlagOption} : 0;
  if (revealEntry_) return flags;
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  if (held & Qt::AltModifier) flags |= kEventModifierFlagOption;
  if (held & Qt::ShiftModifier) flags |= kEventModifierFlagShift;
  if (held & Qt::ControlModifier) flags |= kEventModifierFlagControl;
  if (held & Qt::MetaModifier) flags |= kEventModifierFlagCommand;
  return flags;
}

bool QtUIBackend::panelIsDark() { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; }

std::string QtUIBackend::iconFileFor(const std::string& name, bool darkPanel) {
  if (name.empty()) return {};
  if (darkPanel) {
    const Image dark = Image::named(name + "-dark");
    if (dark.path) return dark.path->string();
  }
  const Image light = Image::named(name);
  return light.path ? light.path->string() : std::string();
}

void QtUIBackend::render(Application& application) {
  const auto& items = application.statusBar().items();
  trays_.resize(std::max(trays_.size(), items.size()));
  for (size_t i = 0; i < trays_.size(); ++i) {
    auto& tray = trays_[i];
    std::shared_ptr<StatusItem> item = i < items.size() ? items[i] : nullptr;
    if (!item) {
      tray.reset();
      continue;
    }
    if (!tray || tray->item.lock() != item) {
      tray = std::make_unique<Tray>();
      tray->item = item;
      tray->icon = std::make_unique<QSystemTrayIcon>();
      tray->icon->setToolTip(QApplication::applicationDisplayName());
      QtStatusMenu::RevealEntry entry;
      if (revealEntry_) {
        entry.title = std::string(kRevealEntryTitle);
        entry.isOn = [this] { return revealHeld_; };
        entry.toggled = [this](bool on) { revealHeld_ = on; };
      }
      tray->menu = std::make_unique<QtStatusMenu>(item, std::move(entry));
      tray->placer = new MenuPlacer(tray->icon.get());
      // A click on the icon opens the menu too, as the menu bar's item does: against the icon,
      // not where the pointer happens to be.
      QObject::connect(tray->icon.get(), &QSystemTrayIcon::activated, tray->icon.get(),
                       [icon = tray->icon.get(), placer = tray->placer](QSystemTrayIcon::ActivationReason reason) {
                         QMenu* menu = icon->contextMenu();
                         if (reason != QSystemTrayIcon::Trigger || !menu) return;
                         const QRect at = placer->anchor();
                         QScreen* screen = at.isValid() ? QGuiApplication::screenAt(at.center()) : nullptr;
                         menu->popup(screen ? menuPosition(at, menu->sizeHint(), screen->geometry()) : QCursor::pos());
                       });
      if (!QSystemTrayIcon::isSystemTrayAvailable() && !warnedNoTray_) {
        warnedNoTray_ = true;
        SystemLog::console("this desktop shows no status area (system tray): the program's icon and menu can't be seen");
      }
    }
    const std::string file = iconFileFor(item->image().name, panelIsDark());
    if (file != tray->iconFile) {
      tray->iconFile = file;
      tray->icon->setIcon(file.empty() ? QIcon() : QIcon(QString::fromStdString(file)));
    }
    tray->menu->sync();
    if (tray->icon->contextMenu() != tray->menu->menu()) tray->icon->setContextMenu(tray->menu->menu());
    if (tray->placed != tray->menu->menu()) {
      // The menu is made anew when the model's menu changes; the placer follows it.
      tray->placed = tray->menu->menu();
      if (tray->placed) tray->placed->installEventFilter(tray->placer);
    }
    if (!tray->icon->isVisible()) tray->icon->show();
  }
  while (!trays_.empty() && !trays_.back()) trays_.pop_back();

  // Windows the model showed get a widget once, and keep it as the model keeps the window.
  for (const auto& window : application.windows()) {
    auto& entry = windows_[window.get()];
    if (entry.first.lock() != window) entry = {window, std::make_unique<QtWindowWidget>(window, videoFormat_)};
  }
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (it->second.first.expired()) {
      it = windows_.erase(it);
    } else {
      it->second.second->sync();
      ++it;
    }
  }
}

void QtUIBackend::presentAlert(const std::shared_ptr<Alert>& alert, const std::shared_ptr<Window>& window,
                               std::function<void(int64_t)> completion) {
  QWidget* parent = nullptr;
  if (window) {
    auto found = windows_.find(window.get());
    if (found != windows_.end() && found->second.second->isVisible()) parent = found->second.second.get();
  }
  auto* box = new QMessageBox(parent);
  box->setObjectName(QStringLiteral("alert"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(alert->messageText()));
  box->setInformativeText(QString::fromStdString(alert->informativeText()));
  switch (alert->alertStyle()) {
    case AlertStyle::Critical:
      box->setIcon(QMessageBox::Critical);
      break;
    case AlertStyle::Warning:
      box->setIcon(QMessageBox::Warning);
      break;
    case AlertStyle::Informational:
      box->setIcon(QMessageBox::Information);
      break;
  }
  box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  box->setWindowTitle(QString::fromStdString(alert->messageText()));
  std::vector<QAbstractButton*> buttons;
  std::vector<std::string> titles = alert->buttons();
  if (titles.empty()) titles.push_back("OK");  // an alert without buttons has one, as NSAlert's has
  for (size_t i = 0; i < titles.size(); ++i) {
    // The first button is the default; the others are alternatives, as the alert orders them.
    auto* button = box->addButton(QtStatusMenu::entryText(titles[i], 0),
                                  i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    buttons.push_back(button);
  }
  box->setDefaultButton(static_cast<QPushButton*>(buttons.front()));
  // Escape or the window's close button answer as the last button does.
  box->setEscapeButton(buttons.back());
  auto answered = std::make_shared<bool>(false);
  QObject::connect(box, &QMessageBox::buttonClicked, box,
                   [buttons, completion, answered](QAbstractButton* clicked) {
                     if (*answered) return;
                     for (size_t i = 0; i < buttons.size(); ++i) {
                       if (buttons[i] != clicked) continue;
                       *answered = true;
                       if (completion) completion(kAlertFirstButtonReturn + static_cast<int64_t>(i));
                       return;
                     }
                   });
  alerts_.push_back(box);
  std::erase_if(alerts_, [](const QPointer<QMessageBox>& b) { return b.isNull(); });
  // open() makes a sheet of its window; an alert of the application blocks every window.
  if (parent) {
    box->open();
  } else {
    box->show();
  }
}

std::vector<QMessageBox*> QtUIBackend::openAlerts() const {
  std::vector<QMessageBox*> open;
  for (const auto& box : alerts_) {
    if (box && box->isVisible()) open.push_back(box.data());
  }
  return open;
}

QSystemTrayIcon* QtUIBackend::trayIcon(size_t index) const {
  return index < trays_.size() && trays_[index] ? trays_[index]->icon.get() : nullptr;
}

std::string QtUIBackend::trayIconFile(size_t index) const {
  return index < trays_.size() && trays_[index] ? trays_[index]->iconFile : std::string();
}

QMenu* QtUIBackend::statusMenu(size_t index) const {
  return index < trays_.size() && trays_[index] ? trays_[index]->menu->menu() : nullptr;
}

QtStatusMenu* QtUIBackend::statusMenuModel(size_t index) const {
  return index < trays_.size() && trays_[index] ? trays_[index]->menu.get() : nullptr;
}

QtWindowWidget* QtUIBackend::windowWidget(const Window& window) const {
  auto found = windows_.find(&window);
  return found == windows_.end() ? nullptr : found->second.second.get();
}

}  // namespace platform
