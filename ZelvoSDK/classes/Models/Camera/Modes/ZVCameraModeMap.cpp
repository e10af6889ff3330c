/*
 * Turns the texts of a mode map entry into the SDK's numbers. cameraModeMapWithType looks each of
 * its three texts up in a table of its own and copies the two camera numbers unchanged. A text
 * that cannot be resolved does not reject the entry: it becomes 0, and the mapper's comparisons
 * decide what follows from that.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeMap.h"

#include <utility>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeTypes.h"

namespace {

constexpr std::pair<std::string_view, uint64_t> kMappingTypes[] = {
    {"read", ZVCameraModeMappingType_Read},
    {"write", ZVCameraModeMappingType_Write},
    {"read_write", ZVCameraModeMappingType_ReadWrite},
};

// These names are not the path segments of ZVCameraModeGroup: the segment "multi_shot" is not
// found here and gives 0.
constexpr std::pair<std::string_view, uint64_t> kGroupTypes[] = {
    {"video", ZVCameraModeGroupType_Video},        {"photo", ZVCameraModeGroupType_Photo},
    {"multishot", ZVCameraModeGroupType_MultiShot}, {"setup", ZVCameraModeGroupType_Setup},
    {"playback", ZVCameraModeGroupType_Playback},  {"unknown", ZVCameraModeGroupType_Unknown},
};

// Names have to match exactly: "looping" gives VideoLooping, while "video_looping" is not listed
// and gives 0.
constexpr std::pair<std::string_view, uint64_t> kModeTypes[] = {
    {"video", ZVCameraModeType_Video},
    {"video_time_lapse", ZVCameraModeType_VideoTimeLapse},
    {"video_plus_photo", ZVCameraModeType_VideoPlusPhoto},
    {"looping", ZVCameraModeType_VideoLooping},
    {"photo", ZVCameraModeType_PhotoSingle},
    {"photo_continuous", ZVCameraModeType_PhotoContinuous},
    {"night", ZVCameraModeType_PhotoNight},
    {"self_timer", ZVCameraModeType_PhotoSelfTimer},
    {"burst", ZVCameraModeType_PhotoBurst},
    {"photo_time_lapse", ZVCameraModeType_PhotoTimeLapse},
    {"photo_night_lapse", ZVCameraModeType_PhotoNightLapse},
    {"settings", ZVCameraModeType_Settings},
    {"playback", ZVCameraModeType_Playback},
    {"video_zipflow", ZVCameraModeType_VideoZipflow},
    {"unknown", ZVCameraModeType_Unknown},
};

// An absent name, an unlisted name and "unknown" all give 0, so a caller cannot tell them apart.
uint64_t lookUp(const ZVCameraModeMap::NameTable& table, std::optional<std::string_view> name) {
  if (!name) return 0;
  const auto found = table.find(*name);
  return found != table.end() ? found->second : 0;
}

}  // namespace

const ZVCameraModeMap::NameTable& ZVCameraModeMap::modeMapTypes() {
  // Built once on the first call, even when several threads make it together. The keys are views,
  // not copies; they view string literals, which outlive the table, and a new key must do the
  // same.
  static const NameTable table(std::begin(kMappingTypes), std::end(kMappingTypes));
  return table;
}

const ZVCameraModeMap::NameTable& ZVCameraModeMap::cameraModeGroups() {
  static const NameTable table(std::begin(kGroupTypes), std::end(kGroupTypes));
  return table;
}

const ZVCameraModeMap::NameTable& ZVCameraModeMap::cameraModes() {
  static const NameTable table(std::begin(kModeTypes), std::end(kModeTypes));
  return table;
}

ZVCameraModeMap ZVCameraModeMap::cameraModeMapWithType(std::optional<std::string_view> type, uint64_t modeValue,
                                                       uint64_t submodeValue,
                                                       std::optional<std::string_view> VORPModeGroupKey,
                                                       std::optional<std::string_view> VORPModeKey) {
  ZVCameraModeMap map;
  // A type such as "readwrite" is not listed and gives 0, which is neither read nor write, so the
  // mapper enters that map in neither of its tables.
  map.modeMappingtype_ = lookUp(modeMapTypes(), type);
  map.cameraModeValue_ = modeValue;
  map.cameraSubModeValue_ = submodeValue;
  map.VORPModeGroupKey_ = lookUp(cameraModeGroups(), VORPModeGroupKey);
  map.VORPModeKey_ = lookUp(cameraModes(), VORPModeKey);
  return map;
}
