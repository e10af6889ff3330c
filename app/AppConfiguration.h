#pragma once
// The program's settings: where the daemon listens and as which user it must run, where its
// executable is installed, the notification directory, the usage reports' app secret, and the
// folders for login items and usage events. Each comes from the command line ("-Key value", as
// in the argument domain of user defaults), else from the user defaults, else its default. The
// secret comes only from the user defaults or ZELVO_USAGE_REPORT_SECRET, never the command line,
// where other users could read it; it has no default: without one, no usage reports are sent.
// A plain value.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/UserDefaults.h"

inline constexpr std::string_view kDaemonSocketPathKey = "DaemonSocketPath";
inline constexpr std::string_view kDaemonUserIDKey = "DaemonUserID";
inline constexpr std::string_view kDaemonExecutablePathKey = "DaemonExecutablePath";
inline constexpr std::string_view kNotificationDirectoryKey = "NotificationDirectory";
inline constexpr std::string_view kUsageReportSecretKey = "UsageReportSecret";
// The camera's link and address when they can't be found as usual (the demo's loopback camera).
inline constexpr std::string_view kCameraLinkInterfaceKey = "CameraLinkInterface";
inline constexpr std::string_view kCameraAddressKey = "CameraAddress";
// The environment variable that may carry the secret instead of the user defaults.
inline constexpr std::string_view kUsageReportSecretVariable = "ZELVO_USAGE_REPORT_SECRET";

struct AppConfiguration {
  std::string daemonSocketPath;
  uid_t daemonUserID = 0;  // a system daemon runs as root
  std::filesystem::path daemonExecutablePath;
  std::filesystem::path notificationDirectory;
  std::string usageReportSecret;
  std::string cameraLinkInterface;
  std::string cameraAddress;
  // The settings given on the command line, as arguments that start the program the same way
  // (the login item passes them); the secret is never among them.
  std::vector<std::string> startArguments;

  static AppConfiguration defaults();
  // The settings the command line may give (all but the secret).
  static const std::vector<std::string_view>& settingKeys();
  static bool isSettingKey(std::string_view key);
  // An argument as a message may name it: up to any "=", whose value may be a secret.
  static std::string optionName(std::string_view argument);
  // Unknown or malformed arguments are reported in `problems` and otherwise ignored.
  static AppConfiguration load(const std::vector<std::string>& arguments, const platform::UserDefaults& stored,
                               std::vector<std::string>* problems = nullptr);
};
