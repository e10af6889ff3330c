#pragma once
// One edge, centre or dimension of a view, from which constraints are made as records. Main
// thread only.

#include <memory>

namespace platform {

class View;
class LayoutConstraint;

enum class LayoutAttribute { Left, Right, Top, Bottom, CenterX, CenterY, Width, Height };

struct LayoutAnchor {
  View* item = nullptr;
  LayoutAttribute attribute = LayoutAttribute::Left;

  // item.attribute = other.attribute × multiplier + constant, inactive until activated.
  std::shared_ptr<LayoutConstraint> constraintEqualToAnchor(LayoutAnchor other, double constant = 0) const;
  std::shared_ptr<LayoutConstraint> constraintEqualToAnchor(LayoutAnchor other, double multiplier,
                                                            double constant) const;
  // item.attribute = constant (a dimension).
  std::shared_ptr<LayoutConstraint> constraintEqualToConstant(double constant) const;
};

}  // namespace platform
