#pragma once
// The desktop backend, on Qt 6 Widgets: each status item is a QSystemTrayIcon (StatusNotifierItem
// over D-Bus where the desktop offers it, the older tray elsewhere) with its image drawn for the
// panel's light or dark look and its menu kept in step with the model (QtStatusMenu); each window
// is a widget (QtWindowWidget); alerts are message boxes, answered through their completion, as
// a sheet on their window or application-modal; the main queue runs inside Qt's loop (QtMainLoop).
// The option key is the Alt key. Where the program can read the keyboard's modifiers when the
// menu opens (X11) they are used; where the panel draws the menu and reports no modifiers
// (Wayland), the menu's last section holds a check entry that holds the option key down for the
// menu's next opening instead. The menu opens against the tray icon, as the tray host places it:
// above an icon in the lower half of the screen (a bottom panel), below one in the upper half,
// and whenever its size changes while open (the option key's items) it is placed again so that
// it stays wholly on the screen. Made and used on the main thread, once a QApplication exists
// (the constructor makes one when there is none).

#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UIBackend.h"

class QApplication;
class QPoint;
class QRect;
class QSize;
class QMenu;
class QMessageBox;
class QSystemTrayIcon;

namespace platform {

class QtMainLoop;
class QtStatusMenu;
class QtWindowWidget;
class StatusItem;
class Window;

inline constexpr std::string_view kRevealEntryTitle = "Show Hidden Items";

class QtUIBackend final : public UIBackend {
 public:
  QtUIBackend(int& argc, char** argv);
  ~QtUIBackend() override;

  void start(Application& application) override;
  void render(Application& application) override;
  void presentAlert(const std::shared_ptr<Alert>& alert, const std::shared_ptr<Window>& window,
                    std::function<void(int64_t)> completion) override;
  uint64_t modifierFlags() const override;
  void runMainLoop() override;
  void stopMainLoop() override;

  // Whether the menu holds the check entry that stands for the option key (see above); tests
  // and the offscreen platform choose.
  bool usesRevealEntry() const { return revealEntry_; }
  void setUsesRevealEntry(bool uses) { revealEntry_ = uses; }
  // Whether the check entry holds the option key now.
  bool revealHeld() const { return revealHeld_; }

  // The FFmpeg input the preview reads its device with: video4linux2, unless a test names
  // another (lavfi's generated pictures). For windows drawn from now on.
  void setVideoInputFormat(std::string format) { videoFormat_ = std::move(format); }

  // What is drawn, for tests and screenshots.
  QSystemTrayIcon* trayIcon(size_t index) const;
  // The image file the tray icon shows; empty for none.
  std::string trayIconFile(size_t index) const;
  QMenu* statusMenu(size_t index) const;
  QtStatusMenu* statusMenuModel(size_t index) const;
  QtWindowWidget* windowWidget(const Window& window) const;
  // The message boxes shown and not yet answered, oldest first.
  std::vector<QMessageBox*> openAlerts() const;
  // Where a menu of `size` opens against the tray icon at `anchor` on `screen` (global
  // coordinates): beside the icon, away from the screen's nearer edge, and wholly on the screen.
  static QPoint menuPosition(const QRect& anchor, const QSize& size, const QRect& screen);
  // `at` moved as little as it takes for a menu of `size` to lie wholly on `screen`.
  static QPoint keptOnScreen(const QPoint& at, const QSize& size, const QRect& screen);
  // The file drawn for the status image `name`: "<name>-dark" on a dark panel when there is one.
  static std::string iconFileFor(const std::string& name, bool darkPanel);
  static bool panelIsDark();

 private:
  struct Tray;

  std::unique_ptr<QApplication> ownApplication_;
  std::unique_ptr<QtMainLoop> loop_;
  std::vector<std::unique_ptr<Tray>> trays_;
  std::map<const Window*, std::pair<std::weak_ptr<Window>, std::unique_ptr<QtWindowWidget>>> windows_;
  std::vector<QPointer<QMessageBox>> alerts_;
  bool revealEntry_ = false;
  bool revealHeld_ = false;
  bool warnedNoTray_ = false;
  std::string videoFormat_ = "video4linux2";
};

}  // namespace platform
