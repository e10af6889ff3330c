// The preferences and media windows drawn on a real X server (xvfb-run gives one): the picture
// of each is not blank, and is written out as a PNG beside the test (ZELVO_SCREENSHOT_DIR). The
// status menu opened from a tray on a panel along the bottom and the top of that screen.

#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "QtTestSupport.h"
#include "XEmbedTrayHost.h"

namespace {

using app_test::waitFor;

class ScreenshotTest : public qt_test::QtAppFixture {
 protected:
  void SetUp() override {
    qt_test::qtApplication("xcb");
    QtAppFixture::SetUp();
  }

  // The window as the X server shows it, once Qt has drawn it. The server maps and paints a new
  // window in its own time, so the picture is taken again until it shows something; the real-time
  // net only ends a run that hangs, and is wide for slow builds.
  QImage shot(QWidget* widget) {
    QImage image;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < giveUp) {
      for (int i = 0; i < 5; ++i) {
        qt_test::pumpQt();
        QCoreApplication::sendPostedEvents();
      }
      if (widget->windowHandle() && widget->windowHandle()->isExposed()) {
        image = widget->screen()->grabWindow(widget->winId()).toImage();
        if (colours(image) > 8) break;
      }
      QThread::msleep(10);
    }
    return image;
  }

  // How many colours a picture has: a blank or black window has one or two.
  static size_t colours(const QImage& image) {
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2) {
      for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y));
    }
    return seen.size();
  }

  void save(const QImage& image, const std::string& name) {
    const char* dir = std::getenv("ZELVO_SCREENSHOT_DIR");
    if (dir && *dir) image.save(QString::fromStdString((std::filesystem::path(dir) / name).string()));
  }
};

TEST_F(ScreenshotTest, PreferencesAndMediaWindowsAreDrawn) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  http->setBody(R"({"media":[{"d":"101ZELVO","fs":[{"n":"ZV010001.MP4"},{"n":"ZV010002.MP4"},{"n":"ZV010003.MP4"}]}]})");
  startDaemon(6, 1);
  launch();
  render();

  delegate->preferences();
  ASSERT_TRUE(waitFor([&] { return delegate->preferencesViewController() != nullptr; }));
  render();
  auto* preferences = widgetOf(delegate->preferencesWindowController()->window());
  ASSERT_NE(preferences, nullptr);
  preferences->move(20, 20);
  const QImage preferencesShot = shot(preferences);
  save(preferencesShot, "preferences.png");
  EXPECT_GE(preferencesShot.width(), 480);
  EXPECT_GT(colours(preferencesShot), 8u);
  // Laid out as a dialog: the radios under their group's label, Apply at its own width on the right.
  auto* group = preferences->findChild<QGroupBox*>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), QStringLiteral("Resolution"));
  EXPECT_EQ(group->findChildren<QRadioButton*>().size(), 3);
  auto* apply = preferences->findChild<QPushButton*>("applyButton");
  ASSERT_NE(apply, nullptr);
  EXPECT_LE(apply->width(), apply->sizeHint().width() + 8);
  EXPECT_LT(apply->width(), preferences->width() / 3);
  EXPECT_GT(apply->geometry().left(), preferences->width() / 2);
  EXPECT_GE(apply->geometry().right(), preferences->width() - 30);

  delegate->importMedia();
  ASSERT_TRUE(waitFor([&] { return delegate->mediaController() != nullptr; }));
  auto* media = widgetOf(delegate->mediaController()->window());
  render();
  media = widgetOf(delegate->mediaController()->window());
  ASSERT_NE(media, nullptr);
  ASSERT_TRUE(waitFor([&] {
    render();
    auto* grid = media->findChild<QListWidget*>("collectionView");
    return grid && grid->count() == 3;
  }));
  media->resize(680, 270);
  media->move(520, 20);
  const QImage mediaShot = shot(media);
  save(mediaShot, "media.png");
  EXPECT_GT(colours(mediaShot), 8u);

  // Both, as the screen shows them side by side.
  const QRect both = preferences->frameGeometry().united(media->frameGeometry()).adjusted(-20, -20, 20, 20);
  const QImage screen = media->screen()->grabWindow(0, both.x(), both.y(), both.width(), both.height()).toImage();
  save(screen, "desktop.png");
  EXPECT_GT(colours(screen), 8u);
}

// The tray on a panel at the bottom of the screen, then at its top: the menu opens against the
// icon, away from the panel, and when the option key's items appear it grows and is moved so that
// it stays wholly on the screen, as the X server places it.
TEST_F(ScreenshotTest, TheMenuWithItsHiddenItemsStaysOnTheScreenBesideThePanel) {
  using Edge = qt_test::XEmbedTrayHost::Edge;
  qt_test::XEmbedTrayHost host(Edge::Bottom);
  ASSERT_TRUE(host.valid());
  startDaemon(4);
  qt->setUsesRevealEntry(true);  // no keyboard to hold Alt on: the check entry holds the option key
  launch();
  render();
  auto until = [&](const std::function<bool()>& condition) {
    for (int attempt = 0; attempt < 500; ++attempt) {
      render();
      if (condition()) return true;
      QThread::msleep(10);
    }
    return false;
  };
  QSystemTrayIcon* icon = qt->trayIcon(0);
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(until([&] { return host.dockedCount() == 1; })) << host.dockedCount() << " icons docked";
  const auto screen = host.screen();
  for (Edge edge : {Edge::Bottom, Edge::Top}) {
    SCOPED_TRACE(edge == Edge::Bottom ? "bottom panel" : "top panel");
    holdOptionKey(true);  // for the next opening
    host.moveTo(edge);
    const auto panel = host.panel();
    ASSERT_TRUE(until([&] {
      const QRect at = icon->geometry();
      return at.isValid() && at.top() >= panel.y && at.bottom() < panel.y + panel.height;
    })) << "icon at " << icon->geometry().y();
    const QRect at = icon->geometry();

    Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(until([&] { return menu()->isVisible(); }));
    const int closedHeight = menu()->height();
    tick();  // the first refresh shows the hidden items
    ASSERT_TRUE(until([&] { return entry(kMenuEffect)->isVisible() && menu()->height() > closedHeight; }));

    std::optional<qt_test::XEmbedTrayHost::Rect> shown;
    auto besideThePanel = [&] {
      shown = host.geometryOf(static_cast<uint32_t>(menu()->winId()));
      if (!shown || shown->height != menu()->height()) return false;
      const bool onScreen = shown->x >= screen.x && shown->y >= screen.y && shown->x + shown->width <= screen.width &&
                            shown->y + shown->height <= screen.height;
      const bool beside = edge == Edge::Bottom ? shown->y + shown->height == at.top() : shown->y == at.bottom() + 1;
      return onScreen && beside;
    };
    EXPECT_TRUE(until(besideThePanel)) << "menu at " << (shown ? shown->x : -1) << "," << (shown ? shown->y : -1) << " "
                                       << (shown ? shown->width : -1) << "x" << (shown ? shown->height : -1)
                                       << ", icon at " << at.x() << "," << at.y();
    if (edge == Edge::Bottom) {
      save(menu()->screen()->grabWindow(0).toImage(), "menu-bottom-panel.png");
    }
    // Let go of the key: the items hide again at the next refresh, before the menu closes.
    holdOptionKey(false);
    tick();
    ASSERT_TRUE(until([&] { return !entry(kMenuEffect)->isVisible(); }));
    closeMenu();
    ASSERT_TRUE(until([&] { return !menu()->isVisible(); }));
  }
}

}  // namespace
