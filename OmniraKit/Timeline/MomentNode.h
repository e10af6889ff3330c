#pragma once
// The node of a moment (a time-remap section): an element node with the moment's band, its
// duration label and the constraints of its width and handle. Main thread only.

#include <memory>

#include "OmniraKit/Timeline/ElementNode.h"
#include "platform/ui/View.h"

class CocoaMoment;

class MomentNode : public ElementNode {
 public:
  static std::shared_ptr<MomentNode> create() { return std::shared_ptr<MomentNode>(new MomentNode()); }

  // Takes the band and label out too and deactivates the width and handle constraints.
  void removeViewFromSuperview() override;

  platform::ViewPtr backgroundView;
  platform::ViewPtr durationLabel;
  platform::LayoutConstraintPtr backgroundWidthConstraint, handleWidthConstraint;
  Constraints momentHandleConstraints;
  std::shared_ptr<CocoaMoment> moment;

 private:
  MomentNode() = default;
};
