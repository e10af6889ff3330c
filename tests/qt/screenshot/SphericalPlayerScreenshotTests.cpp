// A spherical player view drawn on a real X server through the desktop backend's render-surface
// widget: a sphere of one colour looks that colour wherever the view turns, so the middle of the
// window shows the movie's colour.

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/ZVAssetProjection.h"
#include "OmniraKit/Players/ZVSphericalPlayerView.h"
#include "QtTestSupport.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/qt/QtRenderSurfaceView.h"
#include "support/MovieFixtures.h"

namespace {

// The movie as a stitched equirectangular source (ffmpeg's colour source carries no spherical
// metadata, so the provider is told).
class EquirectangularMovie : public ZVSphericalVideoAssetProvider {
 public:
  explicit EquirectangularMovie(const std::filesystem::path& movie) {
    setAssetSize({128, 64});
    setAssetProjection(kZVAssetProjectionEquirectangular);
    setNumberOfPixelBuffers(1);
    setFrameRate(25);
    const auto asset = platform::media::URLAsset::create(platform::URL::fileURL(movie));
    auto composition = platform::media::MutableComposition::create();
    composition->insertTimeRange({platform::media::Time::zero(), asset->duration()}, asset,
                                 platform::media::Time::zero());
    setStitchedVideo(std::move(composition));
  }
  void setupAssets(SetupCompletion completion) override { completion(nullptr); }
};

TEST(SphericalPlayerScreenshot, TheWidgetShowsTheSpheresColour) {
  qt_test::qtApplication("xcb");
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  const auto movie = std::filesystem::path(testing::TempDir()) / "spherical-player-screenshot.mp4";
  // Full-range grey: the same in every colour matrix.
  ASSERT_TRUE(testsupport::MakeMovieWithFFmpeg(
      "-f lavfi -i color=c=0x808080:s=128x64:r=25:d=1 -c:v libx264 -pix_fmt yuvj420p", movie));

  const auto view = ZVSphericalPlayerView::initWithSphericalAssetProvider(std::make_shared<EquirectangularMovie>(movie));
  ASSERT_EQ(view->status(), ZVSphericalPlayerView::Ready);
  platform::QtRenderSurfaceView widget(view, view->metalLayer()->CAMetalLayer());
  widget.resize(320, 180);
  widget.move(40, 40);
  widget.show();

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
    shot.save(QString::fromStdString((std::filesystem::path(dir) / "spherical-player.png").string()));
  const QColor middle(shot.pixel(shot.width() / 2, shot.height() / 2));
  EXPECT_NEAR(middle.red(), 128, 10);
  EXPECT_NEAR(middle.green(), 128, 10);
  EXPECT_NEAR(middle.blue(), 128, 10);
  widget.hide();
  view->clean();
  std::filesystem::remove(movie);
}

}  // namespace
