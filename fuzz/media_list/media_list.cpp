// The camera's media lists read by both list parsers, over any JSON the camera might send.
// Promises: a list is either refused with error 9 (or, for an empty array of cards, without an
// error) or gives items whose folder and name can name a file, every group with between one and
// 9,999 members that point back at it, and chapters only of two digits.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaGroup.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListMultiCardParser.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListStandardParser.h"
#include "ZelvoSDK/classes/Models/Values/ZVMediaFileName.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "fuzz/support/FuzzCheck.h"

namespace {

void checkItem(const ZVCameraMediaPtr& item) {
  FUZZ_CHECK(item != nullptr);
  FUZZ_CHECK(item->type != ZVCameraMediaTypeNone);
  if (item->chapter()) FUZZ_CHECK(item->chapter()->size() >= 2);
  if (const auto group = std::dynamic_pointer_cast<ZVCameraMediaGroup>(item)) {
    FUZZ_CHECK(!group->groupItems.empty() && group->groupItems.size() <= ZVCameraMediaGroup::kMaxMembers);
    for (const auto& member : group->groupItems) {
      FUZZ_CHECK(member->groupParent.lock() == group);
      FUZZ_CHECK(member->groupItems.empty());
      checkItem(member);
    }
    return;
  }
  FUZZ_CHECK(item->folder && ZVMediaFileName::isUsable(*item->folder));
  FUZZ_CHECK(item->name && ZVMediaFileName::isUsable(*item->name));
}

void parse(const ZVCameraMediaListParser& parser, const platform::Value& json) {
  std::vector<ZVCameraMediaPtr> media;
  std::set<std::string> unsupported;
  platform::ErrorPtr error;
  if (parser.mediaItemsFromJSON(json, 0, media, &unsupported, &error)) {
    FUZZ_CHECK(!error);
  } else if (error) {
    FUZZ_CHECK(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
  }
  for (const auto& item : media) checkItem(item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto json = platform::Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;
  parse(ZVCameraMediaListStandardParser(), *json);
  parse(ZVCameraMediaListMultiCardParser(), *json);
  return 0;
}
