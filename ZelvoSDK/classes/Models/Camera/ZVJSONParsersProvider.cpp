/*
 * Chooses a concrete parser for each part of a camera description and hands it out through that
 * part's interface. Each accessor names a first- and a second-generation type and passes its own
 * slot to lazily, which creates the matching one. The schema version is fixed at construction, so
 * a parser kept in a slot stays the right one for later calls. The accessors can be called in any
 * order, and the returned pointers belong to the provider and die with it.
 */
#include "ZelvoSDK/classes/Models/Camera/ZVJSONParsersProvider.h"

#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupsJSONParserV1.h"
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupsJSONParserV2.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroupsJSONParserV1.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroupsJSONParserV2.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraFiltersJSONParserV2.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingsJSONParserV1.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingsJSONParserV2.h"

namespace {

// The parser kept in `slot`, made on first use when the schema has one.
template <class Interface, class First, class Second>
const Interface* lazily(std::unique_ptr<Interface>& slot, bool secondGeneration) {
  // `void` marks a generation that lacks the part. The slot then stays empty and every call
  // returns null, which callers must check. `if constexpr` is needed because
  // std::make_unique<void>() would not compile.
  if (!slot) {
    if (secondGeneration) {
      if constexpr (!std::is_void_v<Second>) slot = std::make_unique<Second>();
    } else {
      if constexpr (!std::is_void_v<First>) slot = std::make_unique<First>();
    }
  }
  return slot.get();
}

}  // namespace

const ZVCameraInfoJSONParser* ZVJSONParsersProvider::infoParser() {
  return lazily<ZVCameraInfoJSONParser, ZVCameraInfoJSONParser, ZVCameraInfoJSONParser>(infoParser_,
                                                                                        isSecondGeneration());
}

// Second generation only; null for the first.
const ZVCameraModesJSONParser* ZVJSONParsersProvider::modesParser() {
  return lazily<ZVCameraModesJSONParser, void, ZVCameraModesJSONParser>(modesParser_, isSecondGeneration());
}

const ZVCameraModeGroupsJSONParser* ZVJSONParsersProvider::modeGroupsParser() {
  return lazily<ZVCameraModeGroupsJSONParser, ZVCameraModeGroupsJSONParserV1, ZVCameraModeGroupsJSONParserV2>(
      modeGroupsParser_, isSecondGeneration());
}

// First generation only, like the mapped mode groups below; both are null from schema 5 on.
const ZVCameraModeMapsJSONParser* ZVJSONParsersProvider::modeMapsParser() {
  return lazily<ZVCameraModeMapsJSONParser, ZVCameraModeMapsJSONParser, void>(modeMapsParser_, isSecondGeneration());
}

// Has a slot of its own, so in the first generation it is a separate instance from the one
// modeGroupsParser() returns, though of the same type.
const ZVCameraModeGroupsJSONParser* ZVJSONParsersProvider::mappedModeGroupsParser() {
  return lazily<ZVCameraModeGroupsJSONParser, ZVCameraModeGroupsJSONParserV1, void>(mappedModeGroupsParser_,
                                                                                   isSecondGeneration());
}

const ZVCameraSettingsJSONParser* ZVJSONParsersProvider::settingsParser() {
  return lazily<ZVCameraSettingsJSONParser, ZVCameraSettingsJSONParserV1, ZVCameraSettingsJSONParserV2>(
      settingsParser_, isSecondGeneration());
}

const ZVCameraCommandsJSONParser* ZVJSONParsersProvider::commandsParser() {
  return lazily<ZVCameraCommandsJSONParser, ZVCameraCommandsJSONParser, ZVCameraCommandsJSONParser>(
      commandsParser_, isSecondGeneration());
}

const ZVCameraSettingsDisplayGroupsJSONParser* ZVJSONParsersProvider::settingsDisplayGroupsParser() {
  return lazily<ZVCameraSettingsDisplayGroupsJSONParser, ZVCameraSettingsDisplayGroupsJSONParserV1,
                ZVCameraSettingsDisplayGroupsJSONParserV2>(settingsDisplayGroupsParser_, isSecondGeneration());
}

// Second generation only, so a first-generation description has no categories parser.
const ZVCameraSettingsDisplayGroupCategoriesJSONParser* ZVJSONParsersProvider::settingsDisplayGroupCategoriesParser() {
  return lazily<ZVCameraSettingsDisplayGroupCategoriesJSONParser, void,
                ZVCameraSettingsDisplayGroupCategoriesJSONParser>(settingsDisplayGroupCategoriesParser_,
                                                                  isSecondGeneration());
}

// The first generation uses the interface type itself as its parser; the second replaces it with a
// more specific one.
const ZVCameraFiltersJSONParser* ZVJSONParsersProvider::filtersParser() {
  return lazily<ZVCameraFiltersJSONParser, ZVCameraFiltersJSONParser, ZVCameraFiltersJSONParserV2>(
      filtersParser_, isSecondGeneration());
}
