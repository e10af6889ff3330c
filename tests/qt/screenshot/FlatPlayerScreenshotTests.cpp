// A flat player view drawn on a real X server through the desktop backend's render-surface
// widget: the middle of the window shows the colour of the movie's first decoded frame.

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "OmniraKit/AssetProviders/Files/ZVNormalVideoAssetProvider.h"
#include "OmniraKit/Players/ZVNormalPlayerView.h"
#include "QtTestSupport.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "platform/ui/qt/QtRenderSurfaceView.h"
#include "support/MovieFixtures.h"

namespace {

struct Rgb {
  int r, g, b;
};

// The full-range BT.601 colour of the decoded '420f' frame's middle pixel.
Rgb middleOfFirstFrame(const std::filesystem::path& movie) {
  const auto item = platform::media::PlayerItem::create(platform::URL::fileURL(movie));
  const auto output = platform::media::PlayerItemVideoOutput::create();
  item->addOutput(output);
  const auto frame = output->copyPixelBufferForItemTime(platform::media::Time::zero(), nullptr);
  if (!frame) return {-1, -1, -1};
  const int x = frame->width() / 2, y = frame->height() / 2;
  const double luma = frame->baseAddressOfPlane(0)[size_t(y) * frame->bytesPerRowOfPlane(0) + x];
  const uint8_t* chroma = frame->baseAddressOfPlane(1) + size_t(y / 2) * frame->bytesPerRowOfPlane(1) + 2 * (x / 2);
  const double cb = chroma[0] - 128.0, cr = chroma[1] - 128.0;
  auto clamp = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
  return {clamp(luma + 1.402 * cr), clamp(luma - 0.344136 * cb - 0.714136 * cr), clamp(luma + 1.772 * cb)};
}

TEST(FlatPlayerScreenshot, TheWidgetShowsTheMoviesFrame) {
  qt_test::qtApplication("xcb");
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  const auto movie = std::filesystem::path(testing::TempDir()) / "flat-player-screenshot.mp4";
  ASSERT_TRUE(testsupport::MakeMovieWithFFmpeg(
      "-f lavfi -i color=c=0x3070c0:s=64x48:r=25:d=1 -c:v libx264 -pix_fmt yuv420p", movie));
  const Rgb decoded = middleOfFirstFrame(movie);
  ASSERT_GE(decoded.r, 0);

  const auto view = ZVNormalPlayerView::initWithNormalAssetProvider(
      ZVNormalVideoAssetProvider::initWithURL(platform::URL::fileURL(movie)));
  ASSERT_EQ(view->status(), ZVNormalPlayerView::Ready);
  platform::QtRenderSurfaceView widget(view, view->metalLayer()->CAMetalLayer());
  widget.resize(320, 240);
  widget.move(40, 40);
  widget.show();

  // The display link draws on its own; the picture is taken until the frame is there. The real-
  // time net only ends a run that hangs.
  QImage shot;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < giveUp) {
    qt_test::pumpQt();
    platform::DispatchQueue::drainMain();
    if (widget.paintedFrames() > 0 && widget.windowHandle() && widget.windowHandle()->isExposed()) {
      shot = widget.screen()->grabWindow(widget.winId()).toImage();
      if (!shot.isNull() && QColor(shot.pixel(shot.width() / 2, shot.height() / 2)) != QColor(Qt::black)) break;
    }
    QThread::msleep(10);
  }
  ASSERT_FALSE(shot.isNull());
  if (const char* dir = std::getenv("ZELVO_SCREENSHOT_DIR"); dir && *dir)
    shot.save(QString::fromStdString((std::filesystem::path(dir) / "flat-player.png").string()));
  const QColor middle(shot.pixel(shot.width() / 2, shot.height() / 2));
  EXPECT_NEAR(middle.red(), decoded.r, 8);
  EXPECT_NEAR(middle.green(), decoded.g, 8);
  EXPECT_NEAR(middle.blue(), decoded.b, 8);
  widget.hide();
  view->clean();
  std::filesystem::remove(movie);
}

}  // namespace
