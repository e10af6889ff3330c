/*
 * Translates flat mode numbers to mode types by position in a table: the number minus the first
 * flat value is the index. Numbers in the range that have no mode type hold an explicit unknown
 * entry, which keeps the later rows in their places.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeTypeMap.h"

#include <iterator>

namespace {

// Must equal the flat value of the table's first row; changing one without the other shifts every
// lookup.
constexpr int32_t kFirstFlatValue = 4;

// Flat values 4 to 27 in order.
constexpr ZVCameraModeType kFlatModes[] = {
    ZVCameraModeType_Playback,         // 4
    ZVCameraModeType_Settings,         // 5
    ZVCameraModeType_Unknown,          // 6
    ZVCameraModeType_Unknown,          // 7
    ZVCameraModeType_Unknown,          // 8
    ZVCameraModeType_Unknown,          // 9
    ZVCameraModeType_Unknown,          // 10
    ZVCameraModeType_Unknown,          // 11
    ZVCameraModeType_Video,            // 12
    ZVCameraModeType_VideoTimeLapse,   // 13
    ZVCameraModeType_Unknown,          // 14
    ZVCameraModeType_VideoLooping,     // 15
    ZVCameraModeType_Unknown,          // 16
    ZVCameraModeType_PhotoSingle,      // 17
    ZVCameraModeType_PhotoNight,       // 18
    ZVCameraModeType_PhotoBurst,       // 19
    ZVCameraModeType_PhotoTimeLapse,   // 20
    ZVCameraModeType_PhotoNightLapse,  // 21
    ZVCameraModeType_Unknown,          // 22
    ZVCameraModeType_Broadcast,        // 23
    ZVCameraModeType_VideoZipflow,     // 24
    ZVCameraModeType_Trillowen,        // 25
    ZVCameraModeType_NightLapseVideo,  // 26
    ZVCameraModeType_SlomoVideo,       // 27
};

}  // namespace

ZVCameraModeType ZVCameraModeTypeMap::modeTypeByFlatValue(int32_t flatValue) {
  // Worked in 64 bits because subtracting 4 from the lowest 32-bit values would overflow. For
  // example, 12 gives index 8, plain video; 3 gives -1 and 28 gives 24, both outside the 24 rows
  // and so unknown.
  const int64_t index = int64_t{flatValue} - kFirstFlatValue;
  if (index < 0 || index >= static_cast<int64_t>(std::size(kFlatModes))) return ZVCameraModeType_Unknown;
  return kFlatModes[index];
}
