/*
 * String constants for usage tracking, shared so that the sender and anything that compares names
 * use one spelling. WebCameraPreview sends three of them: one when its view loads, then one for
 * whether the camera could be added.
 */
#pragma once
// The names and properties of the usage events the program tracks.

#include <string_view>

inline constexpr std::string_view kEventConnectionInvalidated = "connection has been invalidated";
inline constexpr std::string_view kEventConnectionInterrupted = "connection has been Interuppted";
inline constexpr std::string_view kEventDaemonNotInstalled = "Webcam Daemon not installed";
inline constexpr std::string_view kEventRNDISInfo = "RNDIS Info";
inline constexpr std::string_view kEventRNDISInfoCameraIPKey = "camera-ip";
inline constexpr std::string_view kEventImportMedia = "Import Media";
inline constexpr std::string_view kEventLivePreviewStarted = "Live Preview Started";
inline constexpr std::string_view kEventLivePreviewAddedCamera = "Live Preview added Camera";
inline constexpr std::string_view kEventLivePreviewCouldNotAddCamera = "Live Preview Could not add Camera";
