// The parts of a camera description that become value objects: the camera info with its firmware
// version, the modes and mode groups of all three numberings, the mode maps and the mode mapper
// over them. Promises: every mode a group holds refers to that group; the mapper translates a
// mode into itself or into a mode of the other side; a version's file name holds only letters,
// digits and single dots; ordering versions is symmetric.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraDefaultModePrecedenceProvider.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroupsJSONParserV1.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroupsJSONParserV2.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeMapper.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeMapsJSONParser.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModesJSONParser.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoJSONParser.h"
#include "fuzz/support/FuzzCheck.h"

namespace {

using ModeGroups = ZVCameraModeGroupsJSONParser::ModeGroups;

void checkGroups(const ModeGroups& groups) {
  for (const auto& group : groups) {
    for (const auto& mode : group->modes()) FUZZ_CHECK(mode->modeGroup() == group);
  }
}

bool holds(const ModeGroups& groups, const ZVCameraModeMapper::Mode& mode) {
  for (const auto& group : groups) {
    for (const auto& held : group->modes()) {
      if (held == mode) return true;
    }
  }
  return false;
}

void checkVersion(const ZVVersion& version) {
  if (const auto name = version.fileNameVersionString()) {
    char previous = '.';
    for (const char c : *name) {
      FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '.');
      FUZZ_CHECK(!(c == '.' && previous == '.'));
      previous = c;
    }
  }
  const ZVVersion reference("KN3.21.01.40.07");
  const auto forward = version.compare(reference);
  const auto backward = reference.compare(version);
  FUZZ_CHECK((forward < 0) == (backward > 0) && (forward == 0) == (backward == 0));
  (void)version.description();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto document = platform::Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!document) return 0;

  const auto info = ZVCameraInfoJSONParser().infoWithJSONObject(*document);
  (void)info->description();
  if (info->version()) checkVersion(*info->version());

  const auto modes = ZVCameraModesJSONParser().modesWithJSONObject(*document);
  const auto flatGroups = ZVCameraModeGroupsJSONParserV2().modeGroupsWithJSONObject(*document, &modes);
  for (const auto& mode : modes) FUZZ_CHECK(!mode->modeGroup() || holds(flatGroups, mode));

  const auto original = ZVCameraModeGroupsJSONParserV1().modeGroupsWithJSONObject(*document, nullptr);
  const auto mapped = ZVCameraModeGroupsJSONParserV1().modeGroupsWithJSONObject(*document, nullptr);
  checkGroups(original);
  const auto mapper = ZVCameraModeMapper::modeMapperWithMaps(
      ZVCameraModeMapsJSONParser().modeMapsWithJSONObject(*document), original, mapped,
      std::make_shared<ZVCameraDefaultModePrecedenceProvider>());
  checkGroups(mapped);
  for (const auto& group : original) {
    for (const auto& mode : group->modes()) {
      const auto sdkMode = mapper->sdkModeForOriginalMode(mode);
      FUZZ_CHECK(sdkMode == mode || holds(mapped, sdkMode));
    }
  }
  for (const auto& group : mapped) {
    for (const auto& mode : group->modes()) {
      const auto cameraMode = mapper->originalModeForSdkMode(mode);
      FUZZ_CHECK(cameraMode == mode || holds(original, cameraMode));
    }
  }
  (void)mapper->description();
  return 0;
}
