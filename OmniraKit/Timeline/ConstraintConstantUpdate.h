#pragma once
// One constraint constant an update batch changes. Holds the constraint.

#include <memory>

#include "platform/ui/LayoutConstraint.h"

struct ConstraintConstantUpdate {
  platform::LayoutConstraintPtr constraint;
  double newConstant = 0;
};
