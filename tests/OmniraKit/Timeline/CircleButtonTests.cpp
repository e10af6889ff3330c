/*
 * Exercises the round timeline buttons without a window: hit testing and clicks on the circular
 * button, the turned trim button, image tinting, and the centre button whose look depends on mode,
 * edit flag and editing flag. Mode changes given a duration may finish on the main dispatch queue,
 * so a test sees the first half right after setMode and the second after drainMain.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "OmniraKit/Timeline/KeyframeModeCenterButton.h"
#include "OmniraKit/Timeline/TrimJumpButton.h"
#include "platform/dispatch/DispatchQueue.h"

using platform::Color;
using platform::Rect;

namespace {

// Places a 40-point button at (10, 10) in a 100-point parent, so its circle has centre (30, 30)
// and radius 20 in the parent's coordinates. Clicks are sent straight to the button, bypassing the
// parent's hit test, and the action counts those that get through.
class CircleButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent = std::make_shared<platform::View>(Rect{0, 0, {100, 100}});
    button = CircleButton::create(Rect{10, 10, {40, 40}});
    parent->addSubview(button);
    button->layout();
    button->setAction([this](CircleButton&) { ++clicks; });
  }
  void click(platform::Point down, platform::Point up) {
    button->mouseDown({down});
    button->mouseUp({up});
  }
  std::shared_ptr<platform::View> parent;
  std::shared_ptr<CircleButton> button;
  int clicks = 0;
};

TEST_F(CircleButtonTest, HitsCountOnlyInsideTheCircleAndAHiddenParentPassesThem) {
  // The point (12, 12) lies inside the button's square but 18 off the centre on each axis, about
  // 25.5 away and so beyond the radius of 20.
  struct Case {
    bool enabled;
    platform::Point point;
    bool hitsButton;
  } cases[] = {{true, {30, 30}, true}, {true, {12, 12}, false}, {false, {30, 30}, true}, {false, {12, 12}, false}};
  for (const auto& c : cases) {
    button->setEnabled(c.enabled);
    // Enabled, the button's own hit test may answer its glyph, whose presses reach the button.
    platform::View* hit = parent->hitTest(c.point);
    EXPECT_EQ(hit && hit->isDescendantOf(button.get()), c.hitsButton) << c.enabled << " " << c.point.x;
    // Disabled, the button must answer itself and not a subview.
    if (!c.enabled && c.hitsButton) EXPECT_EQ(hit, button.get());
    // A miss in the corner falls through to the parent, which also covers that point.
    if (!c.hitsButton) EXPECT_EQ(hit, parent.get());
  }
  // The button itself is not hidden here; its own hit test must take the parent's state into
  // account.
  parent->setHidden(true);
  EXPECT_EQ(button->hitTest({30, 30}), nullptr);
}

TEST_F(CircleButtonTest, OnlyAnEnabledClickReleasedInsideWithAnActionSends) {
  click({30, 30}, {30, 30});
  EXPECT_EQ(clicks, 1);
  click({30, 30}, {80, 80});  // released outside
  EXPECT_EQ(clicks, 1);
  // A release outside sends nothing but must still end the press, or the button would stay down.
  EXPECT_FALSE(button->isMouseDown());
  button->setEnabled(false);
  click({30, 30}, {30, 30});
  EXPECT_EQ(clicks, 1);
  button->setEnabled(true);
  // Clearing the action is allowed, and a click must then cope with having nothing to call.
  button->setAction(nullptr);
  click({30, 30}, {30, 30});
  EXPECT_EQ(clicks, 1);
}

TEST(TrimJumpButtonLook, InvertingTurnsThePictureByHalfATurn) {
  auto button = TrimJumpButton::create(Rect{0, 0, {30, 30}});
  button->invertImage();
  EXPECT_EQ(button->layer()->rotation(), std::numbers::pi);
}

// Tinting returns a copy: the last check makes sure that the source glyph has kept its missing
// tint.
TEST(ImageTint, NoColourGivesAnUnchangedCopy) {
  const platform::Image glyph{"Trim", std::nullopt, std::nullopt};
  EXPECT_FALSE(glyph.tinted(std::nullopt).tint.has_value());
  EXPECT_EQ(glyph.tinted(Color::white()).tint, Color::white());
  EXPECT_FALSE(glyph.tint.has_value());
}

class CenterButtonTest : public ::testing::Test {
 protected:
  // Runs whatever a test left on the main queue, so that a pending half of an animation cannot
  // carry over into the next test.
  void TearDown() override { platform::DispatchQueue::drainMain(); }
  std::shared_ptr<KeyframeModeCenterButton> button = KeyframeModeCenterButton::create(Rect{0, 0, {60, 60}});
  std::string glyph() const { return button->imageView()->image() ? button->imageView()->image()->name : ""; }
};

TEST_F(CenterButtonTest, TargetSizesAndLooksFollowTheModeTable) {
  const Color accent = KeyframeModeCenterButton::kAccent, white = Color::white(), red = Color::rgb255(224, 32, 32);
  const Color grey = Color::rgb255(102, 102, 102);
  // The disc and glyphWidth values are width multipliers, ring is the button's own background and
  // discColour that of the inner circle. A disc of 0 has no width, yet its colour is still
  // checked.
  struct Case {
    uint64_t mode;
    bool edit, editing;
    double disc, glyphWidth;
    const char* glyph;
    Color tint, ring, discColour;
  } cases[] = {
      {1, false, true, 0.8, 0.85, "Keyframe", accent, accent, Color::black()},
      {1, true, false, 0.8, 0.6, "EditPencil", accent, accent, white},
      {1, true, true, 0, 0.6, "EditPencil", white, accent, accent},
      {2, false, false, 0, 0.75, "FreezeFrame", white, accent, accent},
      {2, true, false, 0, 0.55, "Delete", white, red, red},
      {2, true, true, 0, 0.55, "Delete", accent, white, white},
      {3, false, false, 0, 0.6, "Trim", white, accent, accent},
      {3, true, true, 0, 0.6, "Trim", Color::rgb255(53, 53, 53), grey, grey},
  };
  for (const auto& c : cases) {
    // Passing through mode 0 makes each row start from the same mode and flags, not from those of
    // the row before.
    button->setMode(0, false, false, 0);
    button->setMode(c.mode, c.edit, c.editing, 0);
    const std::string label = std::to_string(c.mode) + (c.edit ? " edit" : "") + (c.editing ? " editing" : "");
    EXPECT_EQ(button->innerCircleWidthConstraint()->multiplier(), c.disc) << label;
    EXPECT_EQ(button->imageWidthConstraint()->multiplier(), c.glyphWidth) << label;
    EXPECT_TRUE(button->innerCircleWidthConstraint()->isActive()) << label;
    EXPECT_EQ(glyph(), c.glyph) << label;
    // Every glyph has its picture among the SDK's resources.
    EXPECT_TRUE(button->imageView()->image()->path.has_value()) << label;
    EXPECT_EQ(button->imageView()->image()->tint, c.tint) << label;
    EXPECT_EQ(button->layer()->backgroundColor(), c.ring) << label;
    EXPECT_EQ(button->innerCircle()->layer()->backgroundColor(), c.discColour) << label;
  }
}

// Mode 4 keeps the picture of mode 2 but still changes its width, from 0.75 to 0.85. Mode 7
// removes both the picture and the ring colour.
TEST_F(CenterButtonTest, PlaybackAndEasingKeepTheLookAndUnknownModesClearIt) {
  button->setMode(2, false, false, 0);
  button->setMode(4, false, false, 0);
  EXPECT_EQ(glyph(), "FreezeFrame");
  EXPECT_EQ(button->imageWidthConstraint()->multiplier(), 0.85);
  button->setMode(7, false, false, 0);
  EXPECT_FALSE(button->imageView()->image().has_value());
  EXPECT_FALSE(button->layer()->backgroundColor().has_value());
}

TEST_F(CenterButtonTest, LeavingPlaybackOrEasingIsNeverAnimated) {
  for (uint64_t from : {0u, 4u}) {
    button->setMode(from, true, false, 0);
    // Half a second is asked for, but coming from mode 0 or 4 it must have no effect: the new look
    // is checked without draining the queue.
    button->setMode(2, true, false, 0.5);
    EXPECT_EQ(glyph(), "Delete") << from;  // at once, before any main-queue turn
    EXPECT_EQ(button->imageWidthConstraint()->multiplier(), 0.55) << from;
  }
}

// Going from mode 1 to mode 3 with a duration first sets both widths to 0 under the old glyph. The
// queued second half then swaps the glyph and grows it to 0.6, while the disc stays at 0 because
// mode 3 has none.
TEST_F(CenterButtonTest, LeavingAnEditingModeShrinksSwapsAndGrowsInTwoHalves) {
  button->setMode(1, false, false, 0);
  button->setMode(3, false, false, 0.4);
  EXPECT_EQ(glyph(), "Keyframe");  // the old look while shrinking
  EXPECT_EQ(button->imageWidthConstraint()->multiplier(), 0);
  EXPECT_EQ(button->innerCircleWidthConstraint()->multiplier(), 0);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(glyph(), "Trim");
  EXPECT_EQ(button->imageWidthConstraint()->multiplier(), 0.6);
  EXPECT_EQ(button->innerCircleWidthConstraint()->multiplier(), 0);
}

TEST_F(CenterButtonTest, RepeatingTheStateDoesNothingAndEditModeFollowsTheRules) {
  button->setMode(1, true, false, 0);
  const int relayouts = button->relayouts();
  const auto constraint = button->imageWidthConstraint();
  // The duration differs but mode and flags do not, so this must count as a repeat: no further
  // relayout, and the very same constraint object.
  button->setMode(1, true, false, 0.4);
  EXPECT_EQ(button->relayouts(), relayouts);
  EXPECT_EQ(button->imageWidthConstraint(), constraint);
  // Editing cannot be on while edit mode is off, so the second argument is dropped here and
  // honoured in the next call.
  button->enableEditModeCurrentlyEditing(false, true);
  EXPECT_FALSE(button->isCurrentlyEditing());
  button->enableEditModeCurrentlyEditing(true, true);
  EXPECT_TRUE(button->isCurrentlyEditing());
  // Enabling edit mode through this call ends the editing in progress but leaves edit mode on.
  button->enableEditMode(true);
  EXPECT_FALSE(button->isCurrentlyEditing());
  EXPECT_TRUE(button->editModeEnabled());
  for (uint64_t mode : {0u, 1u, 2u, 3u, 4u, 5u})
    EXPECT_EQ(KeyframeModeCenterButton::hasEditModeFor(mode), mode != 0 && mode != 4) << mode;
}

// No mode is set first, so this covers the initial multiplier of 0.8: 60 × 0.8 = 48 wide, with
// radius 24 as half of that. The button's own radius is half of 60. Frames are read after the
// layout pass, which is what resolves the constraints.
TEST_F(CenterButtonTest, LayoutRoundsTheDiscAndSizesItByItsMultiplier) {
  button->layoutSubtreeIfNeeded();
  EXPECT_EQ(button->innerCircle()->frame().size.width, 48);
  EXPECT_EQ(button->innerCircle()->layer()->cornerRadius(), 24);
  EXPECT_EQ(button->layer()->cornerRadius(), 30);
  EXPECT_EQ(button->accessibilityIdentifier(), "keyframeModeCenterButton");
}

}  // namespace
