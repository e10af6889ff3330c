/*
 * Describes the program's scenes as factories keyed by identifier, then publishes the finished
 * board under its name. Each window controller is built only when its factory runs, from services
 * taken out of the environment. The play segue leads to a web controller.
 */
#include "app/MainStoryboard.h"

#include "app/CameraConnectViewController.h"
#include "app/Localized.h"
#include "app/PreferencesViewController.h"
#include "app/WebCameraPreview.h"
#include "app/WebController.h"

std::shared_ptr<platform::Storyboard> MainStoryboard::registerFor(const AppEnvironment& environment) {
  auto board = platform::Storyboard::create();
  board->addWindowController(std::string(kPreviewControllerIdentifier),
                             [usage = environment.usageReports] { return WebCameraPreview::create(usage); });
  board->addWindowController(std::string(kMediaControllerIdentifier),
                             [monitor = environment.networkMonitor, http = environment.cameraHTTP] {
                               auto controller = CameraConnectViewController::create(monitor, http);
                               controller->setTitle(localized("Media"));
                               return controller;
                             });
  board->addWindowController(std::string(kPreferencesControllerIdentifier), [] { return PreferencesViewController::create(); });
  board->addSegue(std::string(kPlayVideoSegue), [] { return WebController::create(); });
  // Registered last, so a lookup by name finds every scene in place.
  platform::Storyboard::registerStoryboard(std::string(kMainStoryboardName), board);
  return board;
}
