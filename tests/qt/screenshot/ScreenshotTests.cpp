// The preferences and media windows drawn on a real X server (xvfb-run gives one): the picture
// of each is not blank, and is written out as a PNG beside the test (ZELVO_SCREENSHOT_DIR).

#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "QtTestSupport.h"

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

}  // namespace
