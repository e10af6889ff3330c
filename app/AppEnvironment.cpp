/*
 * Builds the real services from one configuration: the notification directory, the camera link
 * settings and the start arguments each go to the service that needs them, while
 * notificationCenter keeps the default set in the struct.
 */
#include "app/AppEnvironment.h"

#include "app/URLSessionCameraHTTPClient.h"
#include "platform/desktop/LocalUsageReportClient.h"
#include "platform/net/SystemNetworkInterfaceSource.h"

AppEnvironment AppEnvironment::system(AppConfiguration configuration) {
  AppEnvironment environment;
  // Has to come before the next line moves configuration away; the services made after that read
  // environment.configuration instead.
  environment.darwinCenter = std::make_shared<platform::DarwinNotificationCenter>(configuration.notificationDirectory);
  environment.configuration = std::move(configuration);
  environment.usageReports = std::make_shared<platform::LocalUsageReportClient>(
      platform::LocalUsageReportClient::defaultFile(std::string(kZelvoWebcamProgramName)));
  environment.networkMonitor = std::make_shared<NetworkMonitor>(
      std::make_shared<platform::SystemNetworkInterfaceSource>(),
      NetworkMonitor::Settings{environment.configuration.cameraLinkInterface, environment.configuration.cameraAddress});
  environment.startup = std::make_shared<LXStartup>(
      std::make_shared<platform::LoginItemsList>(platform::LoginItemsList::defaultDirectory()), LXStartup::ownProgramPath(),
      environment.configuration.startArguments);
  environment.cameraHTTP = std::make_shared<URLSessionCameraHTTPClient>();
  return environment;
}
