#pragma once
// A layout constraint kept as a record: first item and attribute = second item and attribute ×
// multiplier + constant, and whether it is active. There is no solver: the code that places views
// follows its own formulas and reads these records where it needs a constant; tests inspect them.
// The items are held weakly (the records outlive no view they matter to). Main thread only.

#include <memory>
#include <vector>

#include "platform/ui/LayoutAnchor.h"

namespace platform {

class LayoutConstraint {
 public:
  LayoutConstraint(LayoutAnchor first, LayoutAnchor second, double multiplier, double constant)
      : first_(first), second_(second), multiplier_(multiplier), constant_(constant) {}

  View* firstItem() const { return first_.item; }
  LayoutAttribute firstAttribute() const { return first_.attribute; }
  View* secondItem() const { return second_.item; }  // null for a constant dimension
  LayoutAttribute secondAttribute() const { return second_.attribute; }
  double multiplier() const { return multiplier_; }
  double constant() const { return constant_; }
  void setConstant(double constant) { constant_ = constant; }
  bool isActive() const { return active_; }
  void setActive(bool active) { active_ = active; }

  static void activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  static void deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

 private:
  LayoutAnchor first_;
  LayoutAnchor second_;
  double multiplier_;
  double constant_;
  bool active_ = false;
};

using LayoutConstraintPtr = std::shared_ptr<LayoutConstraint>;

}  // namespace platform
