#pragma once
// One view alpha an update batch changes. Holds the view.

#include <memory>

#include "platform/ui/View.h"

struct ViewAlphaUpdate {
  platform::ViewPtr viewToChangeAlpha;
  double newAlphaValue = 0;
};
