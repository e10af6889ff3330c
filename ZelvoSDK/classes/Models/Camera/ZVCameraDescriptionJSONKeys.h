/*
 * Gives the parsers one shared spelling of each key they look up. The constants are views of
 * string literals, which live as long as the program, so a view can be kept without copying the
 * text. The texts must match the document exactly: after a change here the lookups miss, and the
 * settings and commands parsers then treat the data as absent, without an error. Where a key is
 * looked up matters as much as its text, since some occur at more than one level.
 */
#pragma once
// Keys of the camera description document (the camera's JSON description of itself) and the
// path segments of its mode groups. The "info" key and the info's own keys live with the camera
// info (ZVCameraInfoKeys.h).

#include <string_view>

// Top level.
inline constexpr std::string_view kZVCameraDescriptionJSONSchemaVersionKey = "schema_version";
// Text such as "4.12". The update check takes the first part as the major number and the second as
// the minor; without this key the camera's own document is used as it is.
inline constexpr std::string_view kZVCameraDescriptionJSONVersionKey = "version";
// ZVCameraDescriptionJSONParser::parse rejects a document that lacks this key, "filters",
// "commands" or "modes".
inline constexpr std::string_view kZVCameraDescriptionJSONDisplayHintsKey = "display_hints";
inline constexpr std::string_view kZVCameraDescriptionJSONDisplayHintsCategoriesKey = "display_hints_categories";
inline constexpr std::string_view kZVCameraDescriptionJSONFiltersKey = "filters";
inline constexpr std::string_view kZVCameraDescriptionJSONCommandsKey = "commands";
// A dictionary, unlike the "commands" array: its entry names are the service names, and the
// commands parser ignores the values.
inline constexpr std::string_view kZVCameraDescriptionJSONServicesKey = "services";
// An array of mode objects. It is required whatever the schema, though settings are read from it
// only before schema 5.
inline constexpr std::string_view kZVCameraDescriptionJSONModesKey = "modes";
inline constexpr std::string_view kZVCameraDescriptionJSONUIModeGroupsKey = "ui_mode_groups";
inline constexpr std::string_view kZVCameraDescriptionJSONMapsKey = "camera_mode_map";

// Inside entries.
inline constexpr std::string_view kZVCameraDescriptionJSONIdKey = "id";
inline constexpr std::string_view kZVCameraDescriptionJSONValueKey = "value";
inline constexpr std::string_view kZVCameraDescriptionJSONDisplayNameKey = "display_name";
inline constexpr std::string_view kZVCameraDescriptionJSONPathSegmentKey = "path_segment";
// Looked up at two levels: inside each mode by ZVCameraSettingsJSONParserV1, at the top level by
// ZVCameraSettingsJSONParserV2.
inline constexpr std::string_view kZVCameraDescriptionJSONSettingsKey = "settings";
inline constexpr std::string_view kZVCameraDescriptionJSONOptionsKey = "options";
// In a "commands" object this is the command's identifier; an object without it is not stored.
inline constexpr std::string_view kZVCameraDescriptionJSONKeyKey = "key";
// An array of names, one per network; a command with no names here is taken to work over Wi-Fi.
inline constexpr std::string_view kZVCameraDescriptionJSONNetworkTypesKey = "network_types";
// Read from the info dictionary, not from a list entry. Only an explicit false removes the media
// list found in "commands".
inline constexpr std::string_view kZVCameraDescriptionJSONCameraRollKey = "camera_roll";

// Filters and their activations.
inline constexpr std::string_view kZVCameraDescriptionJSONBlacklistKey = "blacklist";
inline constexpr std::string_view kZVCameraDescriptionJSONActivatedByKey = "activated_by";
inline constexpr std::string_view kZVCameraDescriptionJSONSettingIdKey = "setting_id";
inline constexpr std::string_view kZVCameraDescriptionJSONStatusIdKey = "status_id";
inline constexpr std::string_view kZVCameraDescriptionJSONValuesKey = "values";
inline constexpr std::string_view kZVCameraDescriptionJSONSettingValueKey = "setting_value";
inline constexpr std::string_view kZVCameraDescriptionJSONOptionIdsKey = "opt_ids";

// Display hints and their categories.
inline constexpr std::string_view kZVCameraDescriptionJSONWidgetTypeKey = "widget_type";
inline constexpr std::string_view kZVCameraDescriptionJSONPrecedenceKey = "precedence";
inline constexpr std::string_view kZVCameraDescriptionJSONCommandKeyKey = "command_key";
inline constexpr std::string_view kZVCameraDescriptionJSONGroupsKey = "groups";

// Path segments of the settings of a mode group that list the group's modes.
inline constexpr std::string_view kZVCameraDescriptionJSONDefaultSubModeKey = "default_sub_mode";
inline constexpr std::string_view kZVCameraDescriptionJSONDefaultLegacyModeKey = "default_legacy_mode";

// Path segments of mode groups.
inline constexpr std::string_view kZVCameraDescriptionJSONVideoKey = "video";
inline constexpr std::string_view kZVCameraDescriptionJSONPhotoKey = "photo";
inline constexpr std::string_view kZVCameraDescriptionJSONMultiShotKey = "multi_shot";
inline constexpr std::string_view kZVCameraDescriptionJSONSetupKey = "setup";
inline constexpr std::string_view kZVCameraDescriptionJSONPlaybackKey = "playback";
inline constexpr std::string_view kZVCameraDescriptionJSONAudioKey = "audio";
inline constexpr std::string_view kZVCameraDescriptionJSONBroadcastKey = "broadcast";

// Entries of "camera_mode_map".
inline constexpr std::string_view kZVCameraDescriptionJSONMappingType = "mapping_type";
inline constexpr std::string_view kZVCameraDescriptionJSONMappingModeValue = "mode_value";
inline constexpr std::string_view kZVCameraDescriptionJSONMappingSubModeValue = "sub_mode_value";
inline constexpr std::string_view kZVCameraDescriptionJSONMappingVORPModeGroupKey = "vorp_mode_group_key";
inline constexpr std::string_view kZVCameraDescriptionJSONMappingVORPModeKey = "vorp_mode_key";
