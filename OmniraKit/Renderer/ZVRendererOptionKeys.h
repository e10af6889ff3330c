#pragma once
// The keys of the renderer options dictionary (the options of ZVRendererSettings), their defaults
// and the two ways the renderer reads them: a switch (a number read for its boolean value) and a
// slider (an unsigned number). An absent key, or no dictionary at all, gives the default. Any
// thread.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

// Each key's value is its own name, except the texture bit key, which drops the leading "k".
inline constexpr std::string_view kZVRendererIQPartAKey = "kZVRendererIQPartAKey";
inline constexpr std::string_view kZVRendererMultibandKey = "kZVRendererMultibandKey";
inline constexpr std::string_view kZVRendererWarpKey = "kZVRendererWarpKey";
inline constexpr std::string_view kZVRendererIQGtmKey = "kZVRendererIQGtmKey";
inline constexpr std::string_view kZVRendererIQPartBKey = "kZVRendererIQPartBKey";
inline constexpr std::string_view kZVRendererIQSharpeningKey = "kZVRendererIQSharpeningKey";
inline constexpr std::string_view kZVRendererStabilizationKey = "kZVRendererStabilizationKey";
inline constexpr std::string_view kZVRendererNadirFixKey = "kZVRendererNadirFixKey";
inline constexpr std::string_view kZVRendererDebugOutputKey = "kZVRendererDebugOutputKey";
inline constexpr std::string_view kZVRendererTextureBitValueKey = "ZVRendererTextureBitValueKey";
inline constexpr std::string_view kZVOrientationChangeModeKey = "kZVOrientationChangeModeKey";
inline constexpr std::string_view kZVWindowSizeKey = "kZVWindowSizeKey";
inline constexpr std::string_view kZVColorTempSliderValueKey = "kZVColorTempSliderValueKey";
inline constexpr std::string_view kZVTintSliderValueKey = "kZVTintSliderValueKey";
inline constexpr std::string_view kZVGTMSliderValueKey = "kZVGTMSliderValueKey";
inline constexpr std::string_view kZVSharpenSliderValueKey = "kZVSharpenSliderValueKey";

// Defaults of the switches that are on unless switched off, and of the nadir correction.
inline constexpr bool kZVRendererIQPartADefault = true;
inline constexpr bool kZVRendererMultibandDefault = true;
inline constexpr bool kZVRendererIQGtmDefault = true;
inline constexpr bool kZVRendererIQPartBDefault = true;
inline constexpr bool kZVRendererIQSharpeningDefault = true;
inline constexpr bool kZVRendererStabilizationDefault = true;
inline constexpr bool kZVRendererNadirFixDefault = false;
// Every slider's middle position.
inline constexpr uint16_t kZVRendererSliderDefaultValue = 128;

// The key's boolean value, or `fallback` when `options` is not a dictionary or lacks the key.
bool ZVRendererOptionBool(const platform::Value& options, std::string_view key, bool fallback);
// Whether the dictionary holds the key at all.
bool ZVRendererOptionPresent(const platform::Value& options, std::string_view key);
// The key's unsigned value, capped at 65535, or 128 when absent.
uint16_t ZVRendererOptionSliderValue(const platform::Value& options, std::string_view key);
// The size under kZVWindowSizeKey, when the dictionary holds one.
std::optional<platform::Size> ZVRendererOptionWindowSize(const platform::Value& options);
