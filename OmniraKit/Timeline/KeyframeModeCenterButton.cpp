/*
 * Draws the centre button's state and animates it from one look to the next. setMode records the
 * new state, then either applies look and sizes at once or chains two animations: shrink to
 * nothing, swap the look, grow to the target. The sizes are multipliers of the button's width,
 * held in two width constraints that are replaced on every change, and layout reads them back to
 * place the disc and glyph. create must finish both setup steps before setMode is called, since
 * the later methods use the subviews and constraints without null checks.
 */
#include "OmniraKit/Timeline/KeyframeModeCenterButton.h"

#include "OmniraKit/Export/OmniraKitBundle.h"
#include "platform/ui/AnimationContext.h"

using platform::Color;
using platform::Image;

namespace {

struct Multipliers {
  double innerCircle, glyph;
};

// Sizes as fractions of the button's width. A disc of 0 vanishes and leaves the glyph directly on
// the ring colour: in a button 50 wide, mode 1 plain gives a disc of 40 and a glyph of 42.5, while
// mode 3 gives no disc and a glyph of 30.
Multipliers targetMultipliers(uint64_t mode, bool edit, bool editing) {
  switch (mode) {
    case 1:
      if (!edit) return {0.8, 0.85};
      return editing ? Multipliers{0, 0.6} : Multipliers{0.8, 0.6};
    case 2:
      return edit ? Multipliers{0, 0.55} : Multipliers{0, 0.75};
    case 3:
      return {0, 0.6};
    default:
      return {0.8, 0.85};
  }
}

}  // namespace

std::shared_ptr<KeyframeModeCenterButton> KeyframeModeCenterButton::create(platform::Rect frame) {
  auto button = std::shared_ptr<KeyframeModeCenterButton>(new KeyframeModeCenterButton(frame));
  button->setupCircleButton();
  button->setup();
  return button;
}

void KeyframeModeCenterButton::setup() {
  setEnabled(true);
  layer()->setBackgroundColor(highlightColor_);
  glyph_ = std::make_shared<platform::ScaledImageView>(platform::Rect{});
  glyph_->setImage(Image::named("Keyframe", OmniraKitBundle::bundle().get()).tinted(highlightColor_));
  innerCircle_ = std::make_shared<platform::View>(platform::Rect{});
  innerCircle_->setWantsLayer(true);
  innerCircle_->layer()->setBackgroundColor(Color::black());
  // The disc goes in before the glyph so that the glyph is drawn above it.
  addSubview(innerCircle_);
  addSubview(glyph_);
  // The same factors as targetMultipliers gives for mode 0, the initial mode.
  innerCircleWidth_ = centreSquare(innerCircle_, 0.8);
  imageWidth_ = centreSquare(glyph_, 0.85);
  setAccessibilityIdentifier("keyframeModeCenterButton");
}

void KeyframeModeCenterButton::setMode(uint64_t mode, bool editVersion, bool currentlyEditing, double duration) {
  // Repeated calls with the same state must not restart the animation. A new highlight colour
  // alone is therefore not picked up here.
  if (mode == currentMode_ && editVersion == isEditMode_ && currentlyEditing == currentlyEditing_) return;
  // currentMode_ still holds the old mode at this point. KeyframeScrubber hides the button in
  // modes 0 and 4, so there is no look to shrink from.
  if (currentMode_ == 0 || currentMode_ == 4) duration = 0;
  currentMode_ = mode;
  isEditMode_ = editVersion;
  currentlyEditing_ = currentlyEditing;
  const Multipliers target = targetMultipliers(mode, editVersion, currentlyEditing);
  if (duration <= 0) {
    updateUIForCurrentState();
    updateInnerCircleWidthConstraintMultiplier(target.innerCircle);
    updateImageWidthConstraintMultiplier(target.glyph);
    return;
  }
  // Settles pending layout first, so that the animation covers the change of size alone.
  relayout();
  const double half = duration / 2;
  // The completion holds the button weakly: if it is released during the first half, the second
  // half is skipped.
  std::weak_ptr<View> weakSelf = weak_from_this();
  platform::AnimationContext::runAnimationGroup(
      [this, half](platform::AnimationContext& context) {
        context.setDuration(half);
        context.setTimingFunction(platform::TimingFunction::EaseInEaseOut);
        context.setAllowsImplicitAnimation(true);
        updateInnerCircleWidthConstraintMultiplier(0);
        updateImageWidthConstraintMultiplier(0);
        relayout();
      },
      [weakSelf, half, target] {
        auto self = std::static_pointer_cast<KeyframeModeCenterButton>(weakSelf.lock());
        if (!self) return;
        // Disc and glyph have no width now, so their swap is not seen.
        self->updateUIForCurrentState();
        platform::AnimationContext::runAnimationGroup(
            [self, half, target](platform::AnimationContext& context) {
              context.setDuration(half);
              context.setTimingFunction(platform::TimingFunction::EaseInEaseOut);
              context.setAllowsImplicitAnimation(true);
              self->updateInnerCircleWidthConstraintMultiplier(target.innerCircle);
              self->updateImageWidthConstraintMultiplier(target.glyph);
              self->relayout();
            },
            nullptr);
      });
}

void KeyframeModeCenterButton::enableEditMode(bool editVersion) { setMode(currentMode_, editVersion, false, 0); }

void KeyframeModeCenterButton::enableEditModeCurrentlyEditing(bool editVersion, bool currentlyEditing) {
  // Editing counts only within the edit version, so (false, true) ends as plain and not editing.
  setMode(currentMode_, editVersion, editVersion && currentlyEditing, 0);
}

void KeyframeModeCenterButton::updateUIForCurrentState() {
  const Color red = Color::rgb255(224, 32, 32);
  const Color white = Color::white();
  struct Look {
    const char* glyph;
    Color tint, ring, disc;
  };
  std::optional<Look> look;
  switch (currentMode_) {
    case 0:
    case 4:
      return;  // these modes keep the look they find
    case 1:
      if (!isEditMode_) look = Look{"Keyframe", highlightColor_, highlightColor_, Color::black()};
      else if (!currentlyEditing_) look = Look{"EditPencil", highlightColor_, highlightColor_, white};
      else look = Look{"EditPencil", white, highlightColor_, highlightColor_};
      break;
    case 2:
      if (!isEditMode_) look = Look{"FreezeFrame", white, highlightColor_, highlightColor_};
      else if (!currentlyEditing_) look = Look{"Delete", white, red, red};
      else look = Look{"Delete", kAccent, white, white};
      break;
    case 3:
      if (!isEditMode_) look = Look{"Trim", white, highlightColor_, highlightColor_};
      else look = Look{"Trim", Color::rgb255(53, 53, 53), Color::rgb255(102, 102, 102), Color::rgb255(102, 102, 102)};
      break;
    default:
      // Modes above 4 clear the glyph and both colours.
      glyph_->setImage(std::nullopt);
      layer()->setBackgroundColor(std::nullopt);
      innerCircle_->layer()->setBackgroundColor(std::nullopt);
      return;
  }
  glyph_->setImage(Image::named(look->glyph, OmniraKitBundle::bundle().get()).tinted(look->tint));
  layer()->setBackgroundColor(look->ring);
  innerCircle_->layer()->setBackgroundColor(look->disc);
}

platform::LayoutConstraintPtr KeyframeModeCenterButton::replaceWidth(const platform::LayoutConstraintPtr& old,
                                                                     const platform::ViewPtr& view, double multiplier) {
  // The old constraint goes off before the new one comes on, so that two widths never bind the
  // view together. The caller must store the answer, because layout takes the multiplier from the
  // stored constraint.
  old->setActive(false);
  auto replacement = view->widthAnchor().constraintEqualToAnchor(widthAnchor(), multiplier, 0);
  replacement->setActive(true);
  addConstraint(replacement);
  return replacement;
}

void KeyframeModeCenterButton::updateInnerCircleWidthConstraintMultiplier(double multiplier) {
  innerCircleWidth_ = replaceWidth(innerCircleWidth_, innerCircle_, multiplier);
}

void KeyframeModeCenterButton::updateImageWidthConstraintMultiplier(double multiplier) {
  imageWidth_ = replaceWidth(imageWidth_, glyph_, multiplier);
}

void KeyframeModeCenterButton::relayout() {
  ++relayouts_;
  layoutSubtreeIfNeeded();
}

void KeyframeModeCenterButton::layout() {
  CircleButton::layout();
  placeCentred(*innerCircle_, bounds(), innerCircleWidth_->multiplier());
  placeCentred(*glyph_, bounds(), imageWidth_->multiplier());
  // Half the width keeps the disc round at each size, 20 for a width of 40. It is set after
  // placing, as it reads the new bounds.
  innerCircle_->layer()->setCornerRadius(innerCircle_->bounds().size.width / 2);
}
