#pragma once
// Hands out the parsers for one camera description schema: the first generation below schema 5
// (or without a schema), the second from 5 on. Each parser is made on first use and kept; a part
// the schema does not have has no parser (null). One provider serves one parse, on one thread.

#include <cstdint>
#include <memory>
#include <optional>

#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupCategoriesJSONParser.h"
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupsJSONParser.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroupsJSONParser.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeMapsJSONParser.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModesJSONParser.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraFiltersJSONParser.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingsJSONParser.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraCommandsJSONParser.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoJSONParser.h"

class ZVJSONParsersProvider {
 public:
  explicit ZVJSONParsersProvider(std::optional<int64_t> schemaVersion) : schemaVersion_(schemaVersion) {}

  const std::optional<int64_t>& schemaVersion() const { return schemaVersion_; }

  const ZVCameraInfoJSONParser* infoParser();
  const ZVCameraModesJSONParser* modesParser();
  const ZVCameraModeGroupsJSONParser* modeGroupsParser();
  const ZVCameraModeMapsJSONParser* modeMapsParser();
  const ZVCameraModeGroupsJSONParser* mappedModeGroupsParser();
  const ZVCameraSettingsJSONParser* settingsParser();
  const ZVCameraCommandsJSONParser* commandsParser();
  const ZVCameraSettingsDisplayGroupsJSONParser* settingsDisplayGroupsParser();
  const ZVCameraSettingsDisplayGroupCategoriesJSONParser* settingsDisplayGroupCategoriesParser();
  const ZVCameraFiltersJSONParser* filtersParser();

 private:
  bool isSecondGeneration() const { return schemaVersion_ && *schemaVersion_ >= 5; }

  std::optional<int64_t> schemaVersion_;
  std::unique_ptr<ZVCameraInfoJSONParser> infoParser_;
  std::unique_ptr<ZVCameraModesJSONParser> modesParser_;
  std::unique_ptr<ZVCameraModeGroupsJSONParser> modeGroupsParser_;
  std::unique_ptr<ZVCameraModeMapsJSONParser> modeMapsParser_;
  std::unique_ptr<ZVCameraModeGroupsJSONParser> mappedModeGroupsParser_;
  std::unique_ptr<ZVCameraSettingsJSONParser> settingsParser_;
  std::unique_ptr<ZVCameraCommandsJSONParser> commandsParser_;
  std::unique_ptr<ZVCameraSettingsDisplayGroupsJSONParser> settingsDisplayGroupsParser_;
  std::unique_ptr<ZVCameraSettingsDisplayGroupCategoriesJSONParser> settingsDisplayGroupCategoriesParser_;
  std::unique_ptr<ZVCameraFiltersJSONParser> filtersParser_;
};
