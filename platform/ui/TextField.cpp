/*
 * Replaces the label's text and reports that the model changed.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/Application.h"

namespace platform {

void TextField::setStringValue(std::string text) {
  text_ = std::move(text);
  Application::modelChanged();
}

}  // namespace platform
