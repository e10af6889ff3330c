#pragma once
// Filters of documents of schema 5 and later: each "filters" object's "blacklist" is a list of
// entries, each naming a setting with excluded option values ("values", which win) or option
// identifiers ("opt_ids"). Each entry gives one filter per activation expression of its object.

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraFiltersJSONParser.h"

class ZVCameraFiltersJSONParserV2 : public ZVCameraFiltersJSONParser {
 public:
  Filters filtersWithJSONObject(const platform::Value& document,
                                const ZVCameraSettingsJSONParser::Settings& settings) const override;
};
