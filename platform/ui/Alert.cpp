/*
 * Hands an alert to the shared application for display, first adding an OK button if it has none;
 * a null window marks the application-modal form, a window the sheet.
 */
#include "platform/ui/Alert.h"

#include "platform/ui/Application.h"

namespace platform {

void Alert::runModal(std::function<void(int64_t)> completion) {
  if (buttons_.empty()) buttons_.push_back("OK");  // an alert always has a button
  Application::shared()->presentAlert(shared_from_this(), nullptr, std::move(completion));
}

void Alert::beginSheetModalForWindow(const std::shared_ptr<Window>& window, std::function<void(int64_t)> completion) {
  if (buttons_.empty()) buttons_.push_back("OK");
  Application::shared()->presentAlert(shared_from_this(), window, std::move(completion));
}

}  // namespace platform
