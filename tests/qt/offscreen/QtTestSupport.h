#pragma once
// The one QApplication of a test binary, on Qt's offscreen platform unless the binary asked for
// another, and a fixture that runs the program against the simulated daemon drawn by the
// desktop backend (the program's own fixture, with QtUIBackend in place of the headless one).

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "platform/ui/qt/QtStatusMenu.h"
#include "platform/ui/qt/QtUIBackend.h"
#include "platform/ui/qt/QtWindowWidget.h"

namespace qt_test {

// Made once, never destroyed: Qt allows one per process.
inline QApplication& qtApplication(const char* platformName = "offscreen") {
  static QApplication* app = [platformName] {
    ::setenv("QT_QPA_PLATFORM", platformName, 1);
    static int argc = 1;
    static char name[] = "qt_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Qt's own events that are due now (deferred calls, closing menus).
inline void pumpQt() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

class QtAppFixture : public app_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    qtApplication();
    static int argc = 1;
    static char name[] = "qt_tests";
    static char* argv[] = {name, nullptr};
    qt = std::make_shared<platform::QtUIBackend>(argc, argv);
    application->setBackend(qt);
  }

  void TearDown() override {
    AppFixture::TearDown();
    application->setBackend(nullptr);
    qt.reset();
    pumpQt();
  }

  // The model's changes drawn: the main queue's turn, in which the backend renders.
  void render() {
    platform::DispatchQueue::drainMain();
    pumpQt();
    platform::DispatchQueue::drainMain();
  }

  QMenu* menu() const { return qt->statusMenu(0); }
  // The entry drawn for the model's item at `path`.
  QAction* entry(const std::vector<size_t>& path) const {
    QMenu* level = menu();
    QAction* found = nullptr;
    for (size_t index : path) {
      if (!level) return nullptr;
      std::vector<QAction*> entries;
      for (QAction* a : level->actions()) {
        if (a != qt->statusMenuModel(0)->revealAction()) entries.push_back(a);
      }
      if (index >= entries.size()) return nullptr;
      found = entries[index];
      level = found->menu();
    }
    return found;
  }
  QAction* entry(size_t index) const { return entry(std::vector<size_t>{index}); }

  // The user opens the tray's menu, and closes it again.
  void openMenu() {
    menu()->popup(QPoint(0, 0));
    render();
  }
  void closeMenu() {
    menu()->hide();
    render();
  }

  // The user holds the option key the way this desktop offers: the menu's check entry.
  void holdOptionKey(bool held) {
    QAction* reveal = qt->statusMenuModel(0)->revealAction();
    ASSERT_NE(reveal, nullptr);
    if (reveal->isChecked() != held) reveal->trigger();
  }

  platform::QtWindowWidget* widgetOf(const std::shared_ptr<platform::Window>& window) const {
    return window ? qt->windowWidget(*window) : nullptr;
  }

  static QAbstractButton* buttonTitled(QMessageBox* box, const QString& title) {
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == title) return button;
    }
    return nullptr;
  }

  std::shared_ptr<platform::QtUIBackend> qt;
};

}  // namespace qt_test
