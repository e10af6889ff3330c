// The camera's reports that commands and the preset parser read: two preset reports in a row
// (the first byte tells where the second begins), the offload status and the mobile offload
// state replies, and the preset creation reply. Whatever the bytes, nothing crashes, and a
// report that does not parse leaves the remembered presets as they were.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMediaOffloadGetStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadGetStateCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVCreatePresetCommand.h"
#include "ZelvoSDK/classes/Models/Camera/Presets/ZVCameraPresetDataParser.h"
#include "fuzz/support/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const platform::ByteView input(data + 1, size - 1);
  const size_t split = std::min<size_t>(data[0], input.size());

  ZVCameraPresetDataParser parser;
  for (const platform::ByteView report : {input.subspan(0, split), input.subspan(split)}) {
    const ZVCameraPresetGroups before = parser.presetGroups();
    platform::ErrorPtr error;
    const auto groups = parser.presetGroupsWithData(report, {}, &error);
    if (!groups) {
      FUZZ_CHECK(error != nullptr);
      FUZZ_CHECK(ZVCameraPresetGroup::sameGroups(parser.presetGroups(), before));
      continue;
    }
    FUZZ_CHECK(ZVCameraPresetGroup::sameGroups(parser.presetGroups(), *groups));
    for (const auto& group : *groups) {
      (void)group->description();
      for (const auto& preset : group->presets()) (void)preset->title().text();
    }
  }

  const auto reply = std::make_shared<ZVCommandResponse>(platform::Value(platform::Bytes(input.begin(), input.end())));
  const auto status = ZVMediaOffloadGetStatusCommand::processResponse(reply);
  FUZZ_CHECK(status->error() || status->data().isDictionary());
  const auto state = ZVMobileOffloadGetStateCommand::processBLEResponse(reply);
  FUZZ_CHECK(state->error() || state->data().isObject());
  platform::ErrorPtr error;
  const platform::Value identifier = ZVCreatePresetCommand::parseCreateResponseData(reply->data(), &error);
  FUZZ_CHECK(identifier.isNull() == (error != nullptr));
  return 0;
}
