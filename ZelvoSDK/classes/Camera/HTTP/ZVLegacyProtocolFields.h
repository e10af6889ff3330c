/*
 * Defines the string constants that ZVLegacyProtocolParser uses as dictionary keys when it turns
 * replies into values. Some keys look like a path, such as "camera/bl" or "morvek/wi", and others
 * are plain names. The parser writes them into the same dictionaries as the SDK's own keys, so a
 * new string that matched an existing one would share its entry. Some keys are filled from more
 * than one reply, and not always with the same value type. The constants view string literals, so
 * they stay valid for the whole run.
 */
#pragma once
// The legacy protocol's own names for the fields of its replies, as the camera model stores them
// beside the SDK's status and setting keys.

#include <string_view>

// Camera.
inline constexpr std::string_view kFieldCameraProtocolVersion = "c_protocol_version";
inline constexpr std::string_view kFieldCameraMicrophone = "c_microphone";
inline constexpr std::string_view kFieldCameraAudioInput = "camera/AI";
inline constexpr std::string_view kFieldCameraPlayback = "c_playback";
inline constexpr std::string_view kFieldCameraLiveVideoFeed = "camera/LV";
// Has the same text as kFieldCameraLiveVideoFeed, so both constants reach one dictionary entry.
// The settings reply puts a boolean there, and the extended reply then puts a whole byte in its
// place.
inline constexpr std::string_view kFieldCameraLCDVolume = "camera/LV";
inline constexpr std::string_view kFieldCameraBatteryLevel = "camera/bl";
inline constexpr std::string_view kFieldCameraUSB = "camera/UM";
// Comes from bit 3 of the second flag byte in the settings reply, but from bit 0 of the last byte
// in the secondary settings.
inline constexpr std::string_view kFieldCardError = "sd_card_error";
inline constexpr std::string_view kFieldCameraHLSSegmentSize = "camera/HS";
inline constexpr std::string_view kFieldCameraPhotoBracketing = "camera/BR";
inline constexpr std::string_view kFieldCameraHDMISlideshow = "camera/PS";
inline constexpr std::string_view kFieldCameraBroadcastSettings = "camera/BX";
inline constexpr std::string_view kFieldCameraTimeLapseStyle = "camera/TS";
inline constexpr std::string_view kFieldCameraRecordLoopCounter = "camera_loop_counter";
inline constexpr std::string_view kFieldCameraExternalBatteryLevel = "camera_ext_battery";
inline constexpr std::string_view kFieldCameraUploading = "camera_uploading";
inline constexpr std::string_view kFieldCameraBroadcasting = "camera_broadcasting";
inline constexpr std::string_view kFieldCameraLCDAttached = "camera_lcd_attached";
inline constexpr std::string_view kFieldCameraFrunelAttached = "camera_frunel_attached";
inline constexpr std::string_view kFieldCamera3DReady = "camera_3D_ready";
inline constexpr std::string_view kField3DCamerasIncompatible = "3D_cameras_incompatible";
// The parser writes this as false when the capability reply has a non-zero result code. A good
// reply leaves the key out and gives the two capability bits below instead.
inline constexpr std::string_view kFieldCameraCapabilityValid = "camera_capability_valid";
inline constexpr std::string_view kFieldCameraRollCapability = "camera_roll";
inline constexpr std::string_view kFieldCameraOTACapability = "camera_ota";
inline constexpr std::string_view kField3DMorvekVersionString = "3d_morvek_version";

// The Morvek accessory.
inline constexpr std::string_view kFieldMorvekBatteryLevel = "morvek/bl";
// Two replies fill this: the one-byte mode reply, and the status reply in its second byte after
// the result code.
inline constexpr std::string_view kFieldMorvekWifiMode = "morvek/wi";
inline constexpr std::string_view kFieldMorvekBluetoothMode = "morvek/bm";
inline constexpr std::string_view kFieldMorvekShutterStatus = "morvek/SH";
inline constexpr std::string_view kFieldMorvekAutoPowerOff = "morvek/bo";
inline constexpr std::string_view kFieldMorvekBluetoothAudioChannel = "morvek/ba";
inline constexpr std::string_view kFieldMorvekFileServer = "morvek/pv";
inline constexpr std::string_view kFieldMorvekSaysCameraI2CError = "mv_c_i2c_error";
inline constexpr std::string_view kFieldMorvekSaysCameraReady = "mv_c_ready";
inline constexpr std::string_view kFieldMorvekSaysCameraModel = "mv_c_model";
inline constexpr std::string_view kFieldMorvekSaysCameraProtocolVersion = "mv_c_protocol";
inline constexpr std::string_view kFieldMorvekSaysCameraAttached = "mv_c_attached";
inline constexpr std::string_view kFieldMorvekSaysBOSSReady = "mv_boss_ready";
inline constexpr std::string_view kFieldMorvekProtocolVersion = "mv_protocol_version";
inline constexpr std::string_view kFieldMorvekModel = "mv_model";
inline constexpr std::string_view kFieldMorvekSerial = "mv_serial";
inline constexpr std::string_view kFieldMorvekBootLoaderVersionString = "morvek_bootloader_version";
inline constexpr std::string_view kFieldMorvekMajorVersion = "mv_major_version";
inline constexpr std::string_view kFieldMorvekMinorVersion = "mv_minor_version";
inline constexpr std::string_view kFieldMorvekBuildVersion = "mv_build_version";
inline constexpr std::string_view kFieldMorvekVersionString = "morvek_version";
