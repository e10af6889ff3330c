#pragma once
// The SDK-wide kinds of modes and mode groups, whatever numbering a camera uses for them.
// Any other number may occur (a camera's description can name it); it names no kind.

#include <cstdint>

enum ZVCameraModeType : uint64_t {
  ZVCameraModeType_Unknown = 0,
  ZVCameraModeType_Video = 1,
  ZVCameraModeType_VideoTimeLapse = 2,
  ZVCameraModeType_VideoPlusPhoto = 3,
  ZVCameraModeType_VideoLooping = 4,
  ZVCameraModeType_PhotoSingle = 5,
  ZVCameraModeType_PhotoContinuous = 6,
  ZVCameraModeType_PhotoNight = 7,
  ZVCameraModeType_PhotoSelfTimer = 8,
  ZVCameraModeType_PhotoBurst = 9,
  ZVCameraModeType_PhotoTimeLapse = 10,
  ZVCameraModeType_PhotoNightLapse = 11,
  ZVCameraModeType_Settings = 12,
  ZVCameraModeType_Playback = 13,
  ZVCameraModeType_Broadcast = 14,
  ZVCameraModeType_VideoZipflow = 15,
  ZVCameraModeType_Trillowen = 16,
  ZVCameraModeType_NightLapseVideo = 17,
  ZVCameraModeType_SlomoVideo = 18,
};

enum ZVCameraModeGroupType : uint64_t {
  ZVCameraModeGroupType_Unknown = 0,
  ZVCameraModeGroupType_Video = 1,
  ZVCameraModeGroupType_Photo = 2,
  ZVCameraModeGroupType_MultiShot = 3,
  ZVCameraModeGroupType_Setup = 4,
  ZVCameraModeGroupType_Playback = 5,
};
