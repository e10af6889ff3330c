#pragma once
// Process-wide helpers of the camera SDK: running work on the main queue or in the background,
// the SDK's directories, the temporary area, its resource bundle, digests and time texts.
// Stateless apart from the resource bundle, which is found once; any thread may call anything.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Error.h"

// The identifier the SDK's resource bundle is registered under.
inline constexpr std::string_view kZelvoSDKBundleIdentifier = "com.zelvo.ZelvoSDK";

class ZVUtilities {
 public:
  using Block = std::function<void()>;

  // Delays are seconds on platform::Clock::current().
  static void executeBlockOnMainThread(Block block);
  static void executeBlockOnMainThread(Block block, double delay);
  // After the delay, the global queue of `priority` hands the block to the main queue.
  static void executeBlockOnMainThread(Block block, double delay, platform::QueuePriority priority);
  static void executeBlockOnBackgroundThread(Block block);
  static void executeBlockOnBackgroundThread(Block block, double delay);

  static std::filesystem::path applicationDocumentsDirectory();
  static std::filesystem::path applicationCachesDirectory();
  static std::filesystem::path applicationLibraryDirectory();
  static std::filesystem::path applicationSupportDirectory();
  static std::filesystem::path temporaryDownloadDirectory();
  static std::filesystem::path temporaryClipAndShareDirectory();
  static std::filesystem::path temporarySettingsControlDirectory();
  // The caches directory, the main bundle's identifier (when it has one) and "analytics".
  static std::filesystem::path applicationAnalyticsDirectory();
  static std::filesystem::path cameraAnalyticsDirectoryURL();

  // On a background-priority global queue: removes the item at `directory` with everything below
  // it, then creates the directory again when asked. Failures are logged. `completion`, when set,
  // runs on that queue afterwards.
  static void cleanupDirectory(const std::filesystem::path& directory, bool createDirectory, Block completion = {});
  static void cleanupTemporaryDownloadDirectory();
  static std::optional<uint64_t> temporaryDirectoryFreeDiskspace();
  // 0 when the file does not exist or can't be read; the reason goes to `error` when asked.
  static uint64_t fileSizeForPath(const std::filesystem::path& path, platform::ErrorPtr* error = nullptr);

  // The SDK's resource bundle ("ZelvoSDKResources"), found once: the bundle registered under
  // kZelvoSDKBundleIdentifier; else the folder under $ZELVO_RESOURCES_DIR, beside the library, or
  // in the source tree's resources. Null when there is none.
  static std::shared_ptr<platform::Bundle> frameworkBundle();

  // The SHA-1 of the file's bytes in 40 lower-case hexadecimal digits; none when the file can't be
  // opened or read.
  static std::optional<std::string> createSHA1Digest(const std::filesystem::path& file);
  // The SHA-512 of an ASCII string in 128 lower-case hexadecimal digits; none for the empty string
  // and for text that is not ASCII.
  static std::optional<std::string> createSHA512FromString(std::string_view string);

  // Monotonic ticks (platform::monotonicTicks) in seconds; -1.0 when the tick rate can't be read.
  static double machTimeInSeconds(uint64_t ticks);
  static uint64_t currentTimeInMilliseconds();
  // Clock texts: ":05", "5:07", "1:05:07"; 0 and anything below 1 second read as ":01".
  static std::string durationToString(double seconds);
  // "0:00" (or ":00") below 1 second; otherwise durationToString, with a leading 0 before a
  // leading colon when asked ("0:05").
  static std::string elapsedTimeToString(double seconds, bool withPreceedingZeros);

  // Questions about a mobile host device, which this platform does not have. The friendly model is the
  // exception: a camera paired over BLE must be told a device name, so it is the computer's model.
  static std::optional<std::string> mobileDeviceModel();
  static std::optional<std::string> mobileDeviceModelAsFriendlyString();
  // The display name for the firmware's product name (none when it can't be read): printable ASCII,
  // trimmed and at most 64 characters, else "Linux computer".
  static std::string friendlyModelName(std::optional<std::string_view> productName);
  static std::optional<std::string> mobileDeviceName();
  static bool isMobileDeviceBatteryLow();
  static bool isMobileDeviceBatteryCharging();
};
