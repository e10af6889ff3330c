/*
 * Picks the "info" object out of a description document and leaves all defaulting to
 * ZVCameraInfo::infoWithProperties.
 */
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoJSONParser.h"

#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

std::shared_ptr<ZVCameraInfo> ZVCameraInfoJSONParser::infoWithJSONObject(const platform::Value& document) const {
  return ZVCameraInfo::infoWithProperties(jsonDictionaryForKey(&document, kZVCameraDescriptionJSONInfoKey));
}
