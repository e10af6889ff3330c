/*
 * Walks the map array of a description once and turns each entry into a mode map, reading the keys
 * through the JSON helpers.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeMapsJSONParser.h"

#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

std::vector<ZVCameraModeMap> ZVCameraModeMapsJSONParser::modeMapsWithJSONObject(const platform::Value& document) const {
  std::vector<ZVCameraModeMap> maps;
  const auto entries = jsonArrayForKey(&document, kZVCameraDescriptionJSONMapsKey);
  // A null `entries` ends the loop before its first pass, so a document without the array yields
  // an empty list.
  for (size_t i = 0; entries && i < entries->size(); ++i) {
    const platform::Value* entry = jsonObjectAt(&*entries, i);
    const auto type = jsonStringForKey(entry, kZVCameraDescriptionJSONMappingType);
    const auto groupKey = jsonStringForKey(entry, kZVCameraDescriptionJSONMappingVORPModeGroupKey);
    const auto modeKey = jsonStringForKey(entry, kZVCameraDescriptionJSONMappingVORPModeKey);
    // No entry is filtered out, so the list is as long as the array and map i belongs to entry i.
    maps.push_back(ZVCameraModeMap::cameraModeMapWithType(
        type, jsonUInt32ForKey(entry, kZVCameraDescriptionJSONMappingModeValue),
        jsonUInt32ForKey(entry, kZVCameraDescriptionJSONMappingSubModeValue), groupKey, modeKey));
  }
  return maps;
}
