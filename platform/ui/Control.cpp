/*
 * Tells the application after every call that sets hidden or enabled, even with an unchanged
 * value.
 */
#include "platform/ui/Control.h"

#include "platform/ui/Application.h"

namespace platform {

void Control::setHidden(bool hidden) {
  hidden_ = hidden;
  Application::modelChanged();
}

void Control::setEnabled(bool enabled) {
  enabled_ = enabled;
  Application::modelChanged();
}

}  // namespace platform
