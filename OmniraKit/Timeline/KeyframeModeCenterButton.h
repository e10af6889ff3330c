#pragma once
// The large button on the timeline's centre line. Its glyph, ring and inner disc show what a
// click does in the scrubber's mode (0 playback, 1 keyframe, 2 moment, 3 trim, 4 easing edit),
// in the mode's plain or edit version; a change of look shrinks the glyph and disc, swaps the
// look and grows them back, each half of the given duration. Main thread only.

#include <cstdint>
#include <memory>

#include "OmniraKit/Timeline/CircleButton.h"
#include "platform/ui/Color.h"

class KeyframeModeCenterButton : public CircleButton {
 public:
  static std::shared_ptr<KeyframeModeCenterButton> create(platform::Rect frame = {});

  static constexpr platform::Color kAccent = platform::Color::rgb255(23, 176, 253);

  void setMode(uint64_t mode, bool editVersion, bool currentlyEditing, double duration);
  void enableEditMode(bool editVersion);
  void enableEditModeCurrentlyEditing(bool editVersion, bool currentlyEditing);
  static bool hasEditModeFor(uint64_t mode) { return mode != 0 && mode != 4; }
  uint64_t getCurrentMode() const { return currentMode_; }
  bool editModeEnabled() const { return isEditMode_; }
  bool isCurrentlyEditing() const { return currentlyEditing_; }
  void updateUIForCurrentState();
  void updateInnerCircleWidthConstraintMultiplier(double multiplier);
  void updateImageWidthConstraintMultiplier(double multiplier);

  const platform::Color& highlightColor() const { return highlightColor_; }
  void setHighlightColor(platform::Color color) { highlightColor_ = color; }
  const std::shared_ptr<platform::ScaledImageView>& imageView() const { return glyph_; }
  const platform::ViewPtr& innerCircle() const { return innerCircle_; }
  const platform::LayoutConstraintPtr& innerCircleWidthConstraint() const { return innerCircleWidth_; }
  const platform::LayoutConstraintPtr& imageWidthConstraint() const { return imageWidth_; }
  // How many relayouts of the subtree changes of look asked for.
  int relayouts() const { return relayouts_; }

  void layout() override;

 private:
  explicit KeyframeModeCenterButton(platform::Rect frame) : CircleButton(frame) {}
  void setup();
  void relayout();
  platform::LayoutConstraintPtr replaceWidth(const platform::LayoutConstraintPtr& old, const platform::ViewPtr& view,
                                             double multiplier);

  bool isEditMode_ = false;
  bool currentlyEditing_ = false;
  std::shared_ptr<platform::ScaledImageView> glyph_;
  platform::ViewPtr innerCircle_;
  platform::Color highlightColor_ = kAccent;
  uint64_t currentMode_ = 0;
  platform::LayoutConstraintPtr innerCircleWidth_;
  platform::LayoutConstraintPtr imageWidth_;
  int relayouts_ = 0;
};
