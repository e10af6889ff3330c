/*
 * Turns anchors into constraint records and switches lists of records on or off. A record starts
 * inactive, and activating it only sets its flag; no view is moved here.
 */
#include "platform/ui/LayoutConstraint.h"

namespace platform {

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintEqualToAnchor(LayoutAnchor other, double constant) const {
  // The shorter form's number is the constant, so (other, 8) means other × 1 + 8.
  return constraintEqualToAnchor(other, 1.0, constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintEqualToAnchor(LayoutAnchor other, double multiplier,
                                                                        double constant) const {
  return std::make_shared<LayoutConstraint>(*this, other, multiplier, constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintEqualToConstant(double constant) const {
  // With a null second item and multiplier 0 the second term drops out: 200 gives a plain 200.
  return std::make_shared<LayoutConstraint>(*this, LayoutAnchor{nullptr, attribute}, 0.0, constant);
}

void LayoutConstraint::activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (const auto& c : constraints)
    if (c) c->setActive(true);
}

void LayoutConstraint::deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (const auto& c : constraints)
    if (c) c->setActive(false);
}

}  // namespace platform
