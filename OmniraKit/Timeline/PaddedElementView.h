#pragma once
// An element view whose drawn internal view is inset by a padding on both sides, so that the
// area taking the mouse is wider than what is drawn. Main thread only.

#include <memory>

#include "OmniraKit/Timeline/ElementView.h"
#include "platform/ui/LayoutConstraint.h"

class PaddedElementView : public ElementView {
 public:
  static std::shared_ptr<PaddedElementView> create(platform::Rect frame = {});

  const platform::ViewPtr& internalView() const { return internalView_; }
  double padding() const { return padding_; }
  void setPadding(double padding);
  const platform::LayoutConstraintPtr& paddedLeftConstraint() const { return paddedLeft_; }
  const platform::LayoutConstraintPtr& paddedRightConstraint() const { return paddedRight_; }
  // The internal view fills the height and sits within the padding.
  void layout() override;

 protected:
  explicit PaddedElementView(platform::Rect frame) : ElementView(frame) {}

 private:
  void setup();
  platform::ViewPtr internalView_;
  double padding_ = 0;
  platform::LayoutConstraintPtr paddedLeft_, paddedRight_;
};
