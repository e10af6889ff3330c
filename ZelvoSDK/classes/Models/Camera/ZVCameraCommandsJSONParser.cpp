/*
 * Builds the dictionary of advertised commands in two passes over the document, first the service
 * names, then the command objects. Both passes end in one store step that overwrites by
 * identifier, so the order of the passes decides which network list survives: a command object
 * replaces the Wi-Fi entry a service made.
 */
#include "ZelvoSDK/classes/Models/Camera/ZVCameraCommandsJSONParser.h"

#include <cctype>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

namespace {

struct ServiceEntry {
  std::string_view service;
  std::string_view command;
};

// Several services can share a command: live_stream_start and live_stream_stop both give the
// preview command, so a document naming both ends with one entry for it.
constexpr ServiceEntry kServices[] = {
    {"live_stream_start", kZVCameraCommand_Preview},
    {"live_stream_stop", kZVCameraCommand_Preview},
    {"live_stream_start_v2", kZVCameraCommand_PreviewV2},
    {"live_stream_stop_v2", kZVCameraCommand_PreviewV2},
    {"analytics_file_clear", kZVCameraCommand_AnalyticsFileClear},
    {"analytics_file_get", kZVCameraCommand_AnalyticsFileGet},
    {"media_list", kZVCameraCommand_MediaList},
    {"media_metadata", kZVCameraCommand_MediaMetadata},
    {"fw_update", kZVCameraCommand_FwupdateDownloadFile},
};

}  // namespace

std::string ZVCameraCommandsJSONParser::commandIdentifierForService(std::string_view serviceName) {
  for (const auto& entry : kServices) {
    if (entry.service == serviceName) return std::string(entry.command);
  }
  std::string upper(serviceName);
  // std::toupper is undefined for a negative char, hence the cast to unsigned char first. An
  // unknown service "foo_bar" becomes "FOO_BAR".
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

ZVCameraCommandInfoDictionary ZVCameraCommandsJSONParser::commandsWithJSONObject(const platform::Value& document) const {
  ZVCameraCommandInfoDictionary commands;
  const auto store = [&commands](std::string identifier, std::vector<ZVNetworkType> networks) {
    commands.insert_or_assign(identifier, ZVCameraCommandInfo(identifier, std::move(networks)));
  };

  if (const platform::Value* services = jsonDictionaryForKey(&document, kZVCameraDescriptionJSONServicesKey)) {
    for (const auto& [name, value] : *services->dictionaryPtr()) {
      (void)value;
      if (const std::string* text = name.stringPtr()) store(commandIdentifierForService(*text), {ZVNetworkTypeWiFi});
    }
  }

  const platform::Value* info = jsonDictionaryForKey(&document, kZVCameraDescriptionJSONInfoKey);
  // A missing key counts as having a camera roll, so the media list is held back only on an
  // explicit false.
  const bool cameraRoll = jsonBoolForKey(info, kZVCameraDescriptionJSONCameraRollKey, true);
  const auto objects = jsonArrayForKey(&document, kZVCameraDescriptionJSONCommandsKey);
  for (size_t i = 0; objects && i < objects->size(); ++i) {
    const platform::Value* object = jsonObjectAt(&*objects, i);
    const auto key = jsonStringForKey(object, kZVCameraDescriptionJSONKeyKey);
    // An object without a key compares unequal here and is dropped at the end of the loop instead.
    if (!cameraRoll && key == kZVCameraCommand_MediaList) continue;
    std::vector<ZVNetworkType> networks;
    const auto names = jsonArrayForKey(object, kZVCameraDescriptionJSONNetworkTypesKey);
    // Wi-Fi is assumed only for a missing or empty list. When names are given but none is
    // recognised, the command is still stored, with no network.
    if (names && names->size() > 0) {
      for (size_t n = 0; n < names->size(); ++n) {
        const auto type = networkTypeFromString(jsonStringAt(&*names, n).value_or(""));
        if (type != ZVNetworkTypeNone) networks.push_back(type);
      }
    } else {
      networks.push_back(ZVNetworkTypeWiFi);
    }
    if (key) store(*key, std::move(networks));
  }
  return commands;
}
