#pragma once
// What the program's controllers reach the world through: its settings, the usage report client,
// the camera link lookup, the login items, the cross-process notifications, the camera's HTTP
// side and the in-process notification centre. Programs take system(); tests put fakes in.

#include <memory>

#include "app/AppConfiguration.h"
#include "app/CameraHTTPClient.h"
#include "app/LXStartup.h"
#include "app/NetworkMonitor.h"
#include "platform/desktop/UsageReportClient.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/xpc/DarwinNotificationCenter.h"

struct AppEnvironment {
  AppConfiguration configuration;
  std::shared_ptr<platform::UsageReportClient> usageReports;
  std::shared_ptr<NetworkMonitor> networkMonitor;
  std::shared_ptr<LXStartup> startup;
  std::shared_ptr<platform::DarwinNotificationCenter> darwinCenter;
  std::shared_ptr<CameraHTTPClient> cameraHTTP;
  platform::NotificationCenter* notificationCenter = &platform::NotificationCenter::defaultCenter();

  // The real services of this system for `configuration`.
  static AppEnvironment system(AppConfiguration configuration);
};
