/*
 * Gives each listed setting one compile-time text constant, made of a group, a slash and a name.
 * The group is part of the identity: "video/resolution" and "photo/resolution" are two settings
 * with the same name. Being inline, a constant is one object for all the sources that include it,
 * and its view refers to a literal that lives for the whole run.
 */
#pragma once
// Keys of the camera's settings: group and name, as every transport reports them.

#include <string_view>

// Setup settings have no "status/" in front, which keeps them apart from the status store's own
// setup group, as in "status/setup/date_time".
inline constexpr std::string_view kZVCameraSetting_SetupDefaultAppMode = "setup/default_app_mode";
inline constexpr std::string_view kZVCameraSetting_SetupAutoPowerDown = "setup/auto_power_down";
inline constexpr std::string_view kZVCameraSetting_SetupBeepVolume = "setup/beep_volume";
inline constexpr std::string_view kZVCameraSetting_SetupLed = "setup/led";
inline constexpr std::string_view kZVCameraSetting_SetupOrientation = "setup/orientation";
inline constexpr std::string_view kZVCameraSetting_SetupQuickCapture = "setup/quick_capture";
inline constexpr std::string_view kZVCameraSetting_SetupOsd = "setup/osd";
inline constexpr std::string_view kZVCameraSetting_SetupVideoFormat = "setup/video_format";
inline constexpr std::string_view kZVCameraSetting_SetupLcdBrightness = "setup/lcd_brightness";
inline constexpr std::string_view kZVCameraSetting_SetupLcdSleep = "setup/lcd_sleep";
inline constexpr std::string_view kZVCameraSetting_VideoSpotMeter = "video/spot_meter";
inline constexpr std::string_view kZVCameraSetting_VideoFov = "video/fov";
inline constexpr std::string_view kZVCameraSetting_VideoResolution = "video/resolution";
inline constexpr std::string_view kZVCameraSetting_VideoFps = "video/fps";
// This key is also the beginning of the five after it, so compare whole keys: a prefix test for
// "video/cadrix" would match "video/cadrix_iso" as well.
inline constexpr std::string_view kZVCameraSetting_VideoCadrix = "video/cadrix";
inline constexpr std::string_view kZVCameraSetting_VideoCadrixColor = "video/cadrix_color";
inline constexpr std::string_view kZVCameraSetting_VideoCadrixWhiteBalance = "video/cadrix_white_balance";
inline constexpr std::string_view kZVCameraSetting_VideoCadrixIso = "video/cadrix_iso";
inline constexpr std::string_view kZVCameraSetting_VideoCadrixSharpness = "video/cadrix_sharpness";
inline constexpr std::string_view kZVCameraSetting_VideoCadrixEv = "video/cadrix_ev";
inline constexpr std::string_view kZVCameraSetting_VideoLowLight = "video/low_light";
inline constexpr std::string_view kZVCameraSetting_VideoPiv = "video/piv";
inline constexpr std::string_view kZVCameraSetting_VideoLooping = "video/looping";
inline constexpr std::string_view kZVCameraSetting_PhotoResolution = "photo/resolution";
inline constexpr std::string_view kZVCameraSetting_PhotoContinuousRate = "photo/continuous_rate";
// The group's text is "multi_shot", with an underscore that the constant's name does not show.
inline constexpr std::string_view kZVCameraSetting_MultiShotTimelapseRate = "multi_shot/timelapse_rate";
inline constexpr std::string_view kZVCameraSetting_MultiShotBurstRate = "multi_shot/burst_rate";
