/*
 * Checks the strip's drawn tick pattern, its layout, the right edge of its active section and the
 * test for which surfaces start a drag. The pattern is a 20-point tile whose phase moves the tick,
 * and it takes its colour from the view at draw time. The active section is held by three groups
 * of constraints, each with a default right edge and a section right edge that take turns. Layout
 * has to run before frames and corner radii can be read.
 */
#include <gtest/gtest.h>

#include "OmniraKit/Timeline/DraggingView.h"

using platform::FilledRect;
using platform::Rect;

namespace {

TEST(DraggingViewTile, TickLineSitsAtItsPhaseAndSplitsNearTheLeftEdge) {
  auto strip = DraggingView::create(Rect{0, 0, {1280, 108}});
  const platform::Color tick = strip->stripSecondColor();
  // The 1-point line starts at 19 - 20 * phase: 19 for phase 0, 9 for 0.5 and 0 for 0.95. Beyond
  // 0.95 it would start left of the tile, so it has to wrap for the repeated pattern to show whole
  // lines.
  struct Case {
    double phase;
    std::vector<Rect> lines;
  } cases[] = {
      {0, {Rect{19, 0, {1, 20}}}},
      {0.5, {Rect{9, 0, {1, 20}}}},
      {0.95, {Rect{0, 0, {1, 20}}}},
  };
  for (const auto& c : cases) {
    const auto fills = strip->createCenterStripPatternImageAtPercent(c.phase)->draw();
    ASSERT_EQ(fills.size(), c.lines.size()) << c.phase;
    for (size_t i = 0; i < fills.size(); ++i) {
      EXPECT_NEAR(fills[i].rect.x, c.lines[i].x, 1e-9) << c.phase;
      EXPECT_NEAR(fills[i].rect.size.width, c.lines[i].size.width, 1e-9) << c.phase;
      EXPECT_EQ(fills[i].color, tick);
    }
  }
  // 0.96: a 0.8-point piece at the left edge and a 0.2-point piece ending at the right edge.
  const auto split = strip->createCenterStripPatternImageAtPercent(0.96)->draw();
  ASSERT_EQ(split.size(), 2u);
  EXPECT_NEAR(split[0].rect.x, 0, 1e-9);
  EXPECT_NEAR(split[0].rect.size.width, 0.8, 1e-9);
  EXPECT_NEAR(split[1].rect.maxX(), 20, 1e-9);
  EXPECT_NEAR(split[1].rect.size.width, 0.2, 1e-9);
}

TEST(DraggingViewTile, ReadsTheColourWhenDrawnAndDrawsNothingOnceTheViewIsGone) {
  auto strip = DraggingView::create();
  auto tile = strip->createCenterStripPatternImageAtPercent(0);
  // The tile was made before this change, so white can only come from a lookup at draw time.
  strip->setStripSecondColor(platform::Color::white());
  EXPECT_EQ(tile->draw().at(0).color, platform::Color::white());
  // The tile does not keep its view alive; drawing afterwards has to give an empty list rather
  // than reach for the view.
  strip.reset();
  EXPECT_TRUE(tile->draw().empty());
}

TEST(DraggingViewLayout, CornerRadiusIsAnEighthOfTheTrackAndTheMarginsAreForty) {
  auto strip = DraggingView::create(Rect{0, 0, {1280, 108}});
  strip->layout();
  // The track is 108 - 34 - 10 = 64 points high, and 64 / 8 = 8. The same radius goes to the
  // clipping view and both outer strips.
  EXPECT_EQ(strip->cornerRadius(), 8);
  EXPECT_EQ(strip->stripClippingView()->layer()->cornerRadius(), 8);
  EXPECT_EQ(strip->upperStripView()->layer()->cornerRadius(), 8);
  EXPECT_EQ(strip->lowerStripView()->layer()->cornerRadius(), 8);
  EXPECT_EQ(strip->stripClippingView()->frame(), (Rect{40, 0, {1200, 108}}));
  EXPECT_EQ(strip->stripView()->frame(), (Rect{0, 10, {1200, 64}}));  // 34 above, 10 below
  // The y axis points up, so the upper strip has the greater y.
  EXPECT_GT(strip->upperStripView()->frame().y, strip->lowerStripView()->frame().y);
  EXPECT_NEAR(strip->stripPatternView()->frame().size.height, 64 * 0.65, 1e-9);
  EXPECT_EQ(strip->stripPatternView()->layer()->backgroundPattern(), strip->stripPatternImage());
}

TEST(DraggingViewActiveSection, EndSwitchesBetweenTheDefaultAndTheSectionRightEdge) {
  auto strip = DraggingView::create(Rect{0, 0, {1280, 108}});
  // The pointers refer to sections owned by the strip, so they are good only while the strip
  // lives.
  const auto sections = {&strip->upperSection(), &strip->centerSection(), &strip->lowerSection()};
  // Exactly one of the two right edges may be active in each section, otherwise the edge is either
  // unset or fixed twice. The constant counts only while the section edge is in use.
  auto expectEnded = [&](bool ended, double constant, const char* step) {
    for (const auto* s : sections) {
      EXPECT_EQ(s->right->isActive(), ended) << step;
      EXPECT_EQ(s->defaultRight->isActive(), !ended) << step;
      if (ended) {
        EXPECT_EQ(s->right->constant(), constant) << step;
      }
    }
  };
  expectEnded(false, 0, "fresh");
  strip->updateActiveSectionEnd(-1);
  strip->updateActiveSectionEnd(-1);
  expectEnded(false, 0, "-1 twice");
  strip->updateActiveSectionEnd(100);
  expectEnded(true, 100, "100 after -1");
  // Switched off by hand as a probe: if going from 100 to 150 activated the edges again, this one
  // would come back on.
  strip->upperSection().right->setActive(false);  // a second positive end only moves constants
  strip->updateActiveSectionEnd(150);
  EXPECT_FALSE(strip->upperSection().right->isActive());
  EXPECT_EQ(strip->upperSection().right->constant(), 150);
  strip->upperSection().right->setActive(true);
  // A negative end means no end, so the default edges return while the start of 30 still applies.
  strip->updateActiveSectionStartEnd(30, -1);
  expectEnded(false, 0, "back to no end");
  for (const auto* s : sections) EXPECT_EQ(s->left->constant(), 30);
  strip->layout();
  EXPECT_EQ(strip->upperStripViewActiveOverlayView()->frame().x, 30);
  // Without an end the overlay runs from 30 to the track's full width: 1200 - 30 = 1170.
  EXPECT_EQ(strip->upperStripViewActiveOverlayView()->frame().size.width, 1170);
}

TEST(DraggingViewSurfaces, OnlyTheTrackSurfacesDragTheStrip) {
  auto strip = DraggingView::create();
  for (const auto* v : {strip->stripView().get(), strip->stripPatternBackgroundView().get(),
                        strip->stripPatternBackgroundViewActiveOverlayView().get(), strip->stripPatternView().get(),
                        strip->upperStripView().get(), strip->lowerStripView().get()})
    EXPECT_TRUE(strip->isDraggingView(v));
  auto element = std::make_shared<platform::View>();
  strip->stripView()->addSubview(element);
  // The cast gives the null entry the same pointer type as the others, which a braced list in a
  // range loop needs. Null has to answer false, and so does an element placed on the track.
  for (const auto* v : {strip->upperStripViewActiveOverlayView().get(), strip->lowerStripViewActiveOverlayView().get(),
                        strip->stripClippingView().get(), element.get(), static_cast<platform::View*>(nullptr)})
    EXPECT_FALSE(strip->isDraggingView(v));
}

}  // namespace
