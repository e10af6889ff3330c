/*
 * Takes the moment's own views and constraints out before the base node's; each pointer may be
 * null, and all of them stay set.
 */
#include "OmniraKit/Timeline/MomentNode.h"

void MomentNode::removeViewFromSuperview() {
  if (backgroundView) backgroundView->removeFromSuperview();
  if (durationLabel) durationLabel->removeFromSuperview();
  if (backgroundWidthConstraint) backgroundWidthConstraint->setActive(false);
  if (handleWidthConstraint) handleWidthConstraint->setActive(false);
  platform::LayoutConstraint::deactivateConstraints(momentHandleConstraints);
  ElementNode::removeViewFromSuperview();
}
