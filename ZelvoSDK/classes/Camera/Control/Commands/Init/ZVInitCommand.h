#pragma once
// The connection handshake: its result is the camera description document, the camera info under
// "info" and the settings, commands, modes and display hints the description parser reads.
// - HTTP control API: wakes the camera (without waiting), then fetches the whole document from
//   "/zv/zvControl" and caches it without its "info".
// - BLE: fetches the camera info (command 60) and takes the rest from the settings cache of the
//   firmware version, or from the camera (command 59, gzip-compressed JSON), which then fills the
//   cache.
// - Legacy protocol: builds the info from "/morvek/cv", "/camera/cv" and "/camera/cc" and merges
//   the camera family's descriptor file shipped with the SDK.
//
// The settings cache is one file per firmware version under ZelvoSDKConfiguration's
// settingsCacheURL, in folders private to the user. The firmware version names a folder only when
// ZVVersion::fileNameVersionString accepts it; any other version skips the cache, so camera text
// never names a path. A cached file that does not read back as a document is replaced; a good one
// is never overwritten. Writes go through a temporary file and a rename.
//
// Holds no state; each execution runs on the threads its sender completes on and calls its
// completion once, from its last step.

#include <filesystem>
#include <optional>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "ZelvoSDK/classes/Models/Values/ZVVersion.h"
#include "platform/foundation/Value.h"

class ZVInitCommand : public ZVDescribedCommand {
 public:
  static constexpr std::string_view kSettingsCacheFileName = "settings.json";
  // Model-11 firmware later than this has the phase-2 descriptor.
  static constexpr std::string_view kPhase2FirmwareVersion = "KN3.31.01.24";

  const ZVCommandDescription& description() const override;

  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;
  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;
  void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completionBlock) override;

  // The camera info command through the sender: {"info": fields}.
  static void requestCameraInfo(const std::shared_ptr<ZVBLECommandSender>& sender, ZVCommandCompletionBlock completion);
  // Command 59: the settings document, inflated and parsed; SDK error 9 "Invalid JSON data" when
  // it does not inflate or parse.
  static void requestSettingsJSONFile(const std::shared_ptr<ZVBLECommandSender>& sender,
                                      ZVCommandCompletionBlock completion);
  // Command 58: the version of the camera's settings document. The handshake does not ask it.
  static void requestSettingsJSONVersion(const std::shared_ptr<ZVBLECommandSender>& sender,
                                         ZVCommandCompletionBlock completion);

  // The cache file of a firmware version; none for a version that can't name a folder.
  static std::optional<std::filesystem::path> settingsCacheFileForVersion(const ZVVersion& version);
  // The cached document; none when there is no file or it does not read as a JSON object.
  static std::optional<platform::Dictionary> readSettingsJSONCacheForVersion(const ZVVersion& version);
  // Writes the document unless a good one is cached already. Failures are ignored: the next
  // handshake fetches again.
  static void cacheSettingsJSON(const platform::Dictionary& settings, const ZVVersion& version);

  // The descriptor folder of a legacy camera family ("kn3/delmire"); none for other models.
  static std::optional<std::string_view> legacyDescriptorFolder(uint64_t model,
                                                                const std::optional<ZVVersion>& firmware);
  // Adds the entries of the model's descriptor file to the document, replacing what it has. The
  // first form looks in the SDK's resource bundle.
  static void mergeLegacyJSON(platform::Dictionary& description);
  static void mergeLegacyJSON(platform::Dictionary& description, const std::filesystem::path& resources);
  // Sets "ap_has_default_credentials" to the empty text.
  static void remapLegacyInfoKeys(platform::Dictionary& info);
  // True for the earliest Wi-Fi model, or a camera protocol above 1.
  static bool legacyCameraSupportsCapabilities(const platform::Dictionary& info, bool isKM2);

 private:
  static void requestLegacyCameraInformation(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                             platform::Dictionary info, ZVCommandCompletionBlock completion);
  static void requestLegacyCameraCapabilities(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                              platform::Dictionary info, bool isKM2,
                                              ZVCommandCompletionBlock completion);
  static void handleLegacyResponseWithInfo(platform::Dictionary info, const ZVCommandCompletionBlock& completion);
};
