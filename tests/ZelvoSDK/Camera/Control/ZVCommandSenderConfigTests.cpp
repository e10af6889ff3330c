/*
 * Pins the tables that say which command identifiers each transport takes, in public, legacy and
 * internal forms. The first two tests reach the tables through function pointers, so that one loop
 * can check size and spelling, and another can list where a chosen identifier appears. The third
 * test checks how the tables overlap, and the last fixes the strings behind selected constants.
 */
#include <gtest/gtest.h>

#include <string>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderConfig.h"

namespace {

using Accessor = const ZVCommandIdentifierTable& (*)();

// Holds the expected entry count of a table: adding or removing a command means changing its row
// in kTables, and perhaps kMemberships and the overlap count of 35 below.
struct TableInfo {
  const char* name;
  Accessor table;
  size_t size;
};

const TableInfo kTables[] = {
    {"BLE", &ZVCommandSenderConfig::supportedBLECommands, 52},
    {"WiFi", &ZVCommandSenderConfig::supportedWiFiCommands, 96},
    {"LegacyWiFi", &ZVCommandSenderConfig::supportedLegacyWiFiCommands, 23},
    {"InternalBLE", &ZVCommandSenderConfig::supportedInternalBLECommands, 7},
    {"InternalLegacyBLE", &ZVCommandSenderConfig::supportedInternalLegacyBLECommands, 2},
    {"InternalWiFi", &ZVCommandSenderConfig::supportedInternalWiFiCommands, 8},
    {"InternalLegacyWiFi", &ZVCommandSenderConfig::supportedInternalLegacyWiFiCommands, 8},
};

TEST(ZVCommandSenderConfigTest, TablesAreBuiltOnceWithTheirSizes) {
  for (const auto& t : kTables) {
    EXPECT_EQ(t.table().size(), t.size) << t.name;
    // Compares addresses, not contents, so two equal tables built by separate calls would fail.
    EXPECT_EQ(&t.table(), &t.table()) << t.name << " hands out one table";
    for (std::string_view identifier : t.table()) {
      EXPECT_EQ(identifier.rfind("ZVCAMERA_", 0), 0u) << t.name << ": " << identifier;
      // A result of npos means that no character falls outside capitals, digits and underscore.
      EXPECT_EQ(identifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string_view::npos)
          << t.name << ": " << identifier;
    }
  }
}

// Membership across the six tables the senders ask: B W L iB iW iL.
struct Membership {
  std::string_view identifier;
  // Marks of the tables that hold the identifier, joined by single spaces in the order of `asked`
  // below; an empty string means none of the six.
  const char* tables;
};

// The last three rows show that lookup is exact: an empty string, lower case and a trailing space
// each match nothing.
const Membership kMemberships[] = {
    {kZVCameraCommand_Webcam, "W"},
    {kZVCameraCommand_Shutter, "B W L"},
    {kZVCameraCommand_ChangeSetting, "B W L iW iL"},
    {kZVCameraCommand_Init, "iB iW iL"},
    {kZVCameraCommand_WiFiEnable, "iB"},
    {kZVCameraCommand_GetWiFiSettings, "iB iW iL"},
    {kZVCameraCommand_GetMorvekPassword, "iL"},
    {kZVCameraCommand_PairToCamera, "W iW"},
    {kZVCameraCommand_SetCSI, "iB"},
    {kZVCameraCommand_LiveStreamKeepAlive, "iW iL"},
    {kZVCameraCommand_LiveStreamSetup, "B"},
    {kZVCameraCommand_Preview, "W L"},
    {kZVCameraCommand_HLSStream, "L"},
    {kZVCameraCommand_SsidList, "W"},
    {kZVCameraCommandLegacy_ResetCadrix, "L"},
    {kZVCameraCommand_MediaListV4, ""},
    {kZVCameraCommand_ExposureSelect360Set, ""},
    {kZVCameraCommand_Status, ""},
    {"", ""},
    {"zvcamera_webcam", ""},
    {"ZVCAMERA_WEBCAM ", ""},
};

TEST(ZVCommandSenderConfigTest, EachIdentifierIsInExactlyItsTables) {
  // The order here fixes the order of the marks in `found`, so it must agree with the strings in
  // kMemberships.
  const std::pair<std::string, Accessor> asked[] = {
      {"B", &ZVCommandSenderConfig::supportedBLECommands},
      {"W", &ZVCommandSenderConfig::supportedWiFiCommands},
      {"L", &ZVCommandSenderConfig::supportedLegacyWiFiCommands},
      {"iB", &ZVCommandSenderConfig::supportedInternalBLECommands},
      {"iW", &ZVCommandSenderConfig::supportedInternalWiFiCommands},
      {"iL", &ZVCommandSenderConfig::supportedInternalLegacyWiFiCommands},
  };
  for (const auto& m : kMemberships) {
    std::string found;
    for (const auto& [mark, table] : asked) {
      // For Shutter, `found` grows from "B" to "B W" to "B W L"; the separator is left out only
      // while it is empty.
      if (table().contains(std::string(m.identifier))) found += (found.empty() ? "" : " ") + mark;
    }
    EXPECT_EQ(found, m.tables) << "'" << m.identifier << "'";
  }
}

TEST(ZVCommandSenderConfigTest, TablesRelateAsTheTransportsDo) {
  const auto& internalBLE = ZVCommandSenderConfig::supportedInternalBLECommands();
  // The membership test does not ask this table, so its two entries are checked here against the
  // seven of internal BLE.
  for (std::string_view identifier : ZVCommandSenderConfig::supportedInternalLegacyBLECommands()) {
    EXPECT_TRUE(internalBLE.contains(identifier)) << identifier;
  }
  // Legacy cameras take a subset of the control API's commands, plus their own.
  const auto& wifi = ZVCommandSenderConfig::supportedWiFiCommands();
  for (std::string_view identifier : ZVCommandSenderConfig::supportedLegacyWiFiCommands()) {
    const bool legacyOnly = identifier == kZVCameraCommand_HLSStream ||
                            identifier == kZVCameraCommand_HLSPlaylistFileGet ||
                            identifier == kZVCameraCommandLegacy_ResetCadrix;
    // Checks both ways at once: an ordinary legacy command must be in the Wi-Fi table, and one of
    // the three exceptions must not be.
    EXPECT_EQ(wifi.contains(identifier), !legacyOnly) << identifier;
  }
  size_t shared = 0;
  for (std::string_view identifier : ZVCommandSenderConfig::supportedBLECommands()) shared += wifi.contains(identifier);
  // Each hit adds 1, so 35 of the 52 BLE commands are also Wi-Fi commands and 17 are not.
  EXPECT_EQ(shared, 35u);
}

TEST(ZVCommandIdentifiersTest, ValuesThatDoNotSpellTheirName) {
  // Mode and ModeGroup are easy to swap: ZVCAMERA_MODE is the value of ModeGroup, while Mode holds
  // ZVCAMERA_SUBMODE.
  const std::pair<std::string_view, std::string_view> values[] = {
      {kZVCameraCommand_ModeGroup, "ZVCAMERA_MODE"},
      {kZVCameraCommand_Mode, "ZVCAMERA_SUBMODE"},
      {kZVCameraCommand_PairToCamera, "ZVCAMERA_CAMERA_PAIR"},
      {kZVCameraCommand_HLSStream, "ZVCAMERA_HLS_STREAMING"},
      {kZVCameraCommand_SetCSI, "ZVCAMERA_GET_SET_CSI"},
      {kZVCameraCommand_WiFiEnable, "ZVCAMERA_WIFI_ENABLE"},
      {kZVCameraCommand_GetWiFiSettings, "ZVCAMERA_GET_WIFI_SETTINGS"},
      {kZVCameraCommand_GetMorvekPassword, "ZVCAMERA_GET_MORVEK_PASSWORD"},
      {kZVCameraCommand_ZipflowSpeed1x, "ZVCAMERA_ZIPFLOW_SPEED_1X"},
      {kZVCameraCommand_ExposureSelect360Set, "ZVCAMERA_EXPOSURE_SELECT_360_SET"},
      {kZVCameraCommandLegacy_ResetCadrix, "ZVCAMERA_RESET_CADRIX_ADVANCED_SETTINGS_ID"},
      {kZVCameraCommand_RegisterSensorDataFOURCC, "ZVCAMERA_REGISTER_SENSOR_DATA_FOURCC"},
      {kZVCameraCommand_MediaThumbnailURL, "ZVCAMERA_MEDIA_THUMBNAIL_URL"},
      // and two that follow the rule
      {kZVCameraCommand_SetDateAndTimeId, "ZVCAMERA_SET_DATE_AND_TIME_ID"},
      {kZVCameraCommand_MediaMetadataV4, "ZVCAMERA_MEDIA_METADATA_V4"},
  };
  for (const auto& [constant, value] : values) EXPECT_EQ(constant, value);
}

}  // namespace
