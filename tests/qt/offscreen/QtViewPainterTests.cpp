/*
 * Renders small view trees into a QImage and checks single pixels, so that a mistake in placement,
 * visibility, tiling or scaling shows up as a wrong colour. The trees are built from plain views
 * with a coloured layer, and QtViewPainter::render() draws them without a window. Expected
 * positions are image pixels counted from the top left, while an unflipped view counts y from its
 * bottom edge. Picture files are written to the test's temporary folder first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "QtTestSupport.h"
#include "platform/ui/DrawnImage.h"
#include "platform/ui/ScaledImageView.h"
#include "platform/ui/qt/QtViewPainter.h"

namespace {

using platform::Color;
using platform::Rect;
using platform::View;

// Differs from View only in counting y downwards from its top edge.
struct FlippedView : View {
  using View::View;
  bool isFlipped() const override { return true; }
};

std::shared_ptr<View> filled(Rect frame, Color color) {
  auto view = std::make_shared<View>(frame);
  // The layer is asked for first, because the colour is set on it in the next step.
  view->setWantsLayer(true);
  view->layer()->setBackgroundColor(color);
  return view;
}

class QtViewPainterTest : public ::testing::Test {
 protected:
  // Qt needs its application object before anything is drawn.
  void SetUp() override { qt_test::qtApplication(); }
};

TEST_F(QtViewPainterTest, SubviewsOfUnflippedViewsCountUpFromTheBottomAndOfFlippedOnesDown) {
  auto root = filled(Rect{0, 0, {100, 50}}, Color::white());
  // In a root 50 high, y 10 to 30 from the bottom is rows 20 to 40 of the image. Row 35 is
  // therefore blue and row 15 is white.
  root->addSubview(filled(Rect{10, 10, {20, 20}}, Color{0, 0, 1, 1}));
  auto flipped = std::make_shared<FlippedView>(Rect{50, 0, {50, 50}});
  // The same frame inside the flipped view covers rows 10 to 30, so the two sample rows swap their
  // results.
  flipped->addSubview(filled(Rect{10, 10, {20, 20}}, Color{1, 0, 0, 1}));
  root->addSubview(flipped);
  const QImage image = platform::QtViewPainter::render(*root);
  ASSERT_EQ(image.size(), QSize(100, 50));
  EXPECT_EQ(image.pixelColor(20, 35), QColor(0, 0, 255));   // 10..30 up from the bottom
  EXPECT_EQ(image.pixelColor(20, 15), QColor(255, 255, 255));
  EXPECT_EQ(image.pixelColor(70, 15), QColor(255, 0, 0));   // 10..30 down from the top
  EXPECT_EQ(image.pixelColor(70, 35), QColor(255, 255, 255));
}

TEST_F(QtViewPainterTest, HiddenAndTransparentViewsDrawNothingAndTilesRepeat) {
  auto root = filled(Rect{0, 0, {40, 10}}, Color::black());
  // The hidden view and the fully transparent one are white and cover the black root, so either of
  // them being drawn would turn the black samples white.
  auto hidden = filled(Rect{0, 0, {40, 10}}, Color::white());
  hidden->setHidden(true);
  root->addSubview(hidden);
  auto clear = filled(Rect{0, 0, {40, 10}}, Color::white());
  clear->setAlphaValue(0);
  root->addSubview(clear);
  auto striped = std::make_shared<View>(Rect{0, 0, {40, 10}});
  striped->setWantsLayer(true);
  // The tile is 10 wide with its left half green and the rest left clear. Repeated, it is green at
  // 2, 12 and 32, and the root's black shows through at 7, 17 and 37.
  striped->layer()->setBackgroundPattern(std::make_shared<platform::DrawnImage>(
      platform::Size{10, 10}, false,
      [](std::vector<platform::FilledRect>& fills) { fills.push_back({Rect{0, 0, {5, 10}}, Color{0, 1, 0, 1}}); }));
  root->addSubview(striped);
  const QImage image = platform::QtViewPainter::render(*root);
  for (int x : {2, 12, 32}) EXPECT_EQ(image.pixelColor(x, 5), QColor(0, 255, 0)) << x;
  for (int x : {7, 17, 37}) EXPECT_EQ(image.pixelColor(x, 5), QColor(0, 0, 0)) << x;
}

// A white square glyph file made in the test.
platform::Image squareGlyph(int side, const char* name) {
  QImage square(side, side, QImage::Format_ARGB32);
  square.fill(Qt::white);
  const auto path = std::filesystem::path(testing::TempDir()) / name;
  EXPECT_TRUE(square.save(QString::fromStdString(path.string())));
  platform::Image glyph;
  glyph.name = name;
  glyph.path = path;
  return glyph;
}

// A 10 by 10 picture in a 40 by 20 view is limited by the height: it doubles to 20 by 20 and
// covers x 10 to 30. The points at 5 and 35 stay transparent.
TEST_F(QtViewPainterTest, AnImageViewFitsItsTintedPictureAndShadowInTheMiddle) {
  auto tinted = std::make_shared<platform::ScaledImageView>(Rect{0, 0, {40, 20}});
  tinted->setImage(squareGlyph(10, "painter-square.png").tinted(Color{1, 0, 0, 1}));
  QImage image = platform::QtViewPainter::render(*tinted);
  EXPECT_EQ(image.pixelColor(20, 10), QColor(255, 0, 0));  // scaled up to 20 × 20, centred
  EXPECT_EQ(image.pixelColor(12, 10), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(5, 10).alpha(), 0);
  EXPECT_EQ(image.pixelColor(35, 10).alpha(), 0);

  // A hard shadow 2 to the right pads the 4 × 4 picture to 8 × 4, shown twice as large: the
  // picture over x 4..12, its shadow to 16.
  auto shadowed = std::make_shared<platform::ScaledImageView>(Rect{0, 0, {16, 8}});
  shadowed->setImage(squareGlyph(4, "painter-small-square.png").tinted(Color{1, 0, 0, 1}).imageWithShadowColor(std::nullopt, 0, 2, 0));
  image = platform::QtViewPainter::render(*shadowed);
  EXPECT_EQ(image.pixelColor(6, 4), QColor(255, 0, 0));
  // With no colour given the shadow is black. It shows where the picture doesn't cover it, from x
  // 12 to 16.
  EXPECT_EQ(image.pixelColor(14, 4), QColor(0, 0, 0));
  // The padding is added on both sides although the shadow falls to the right, which leaves x 0 to
  // 4 empty.
  EXPECT_EQ(image.pixelColor(2, 4).alpha(), 0);

  // A picture that cannot be read draws nothing.
  const auto broken = std::filesystem::path(testing::TempDir()) / "painter-broken.png";
  { std::ofstream(broken) << "not a picture"; }
  platform::Image unreadable;
  unreadable.path = broken;
  // The same view is used again, so a transparent pixel where red was before also shows that the
  // old picture is gone.
  shadowed->setImage(unreadable);
  image = platform::QtViewPainter::render(*shadowed);
  EXPECT_EQ(image.pixelColor(6, 4).alpha(), 0);
}

}  // namespace
