#pragma once
// Turns the camera's decoded media-list JSON into media items: the strategy a media-list command
// hands its reply to (the single-card and the multi-card list layouts each have one). Stateless
// between calls; any thread.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class ZVCameraMediaListParser {
 public:
  virtual ~ZVCameraMediaListParser() = default;

  // Appends the items of `json` to `outArray` and the list fields the camera says it does not
  // supply to `outUnsupportedFields` (when given). False, with SDK error 9 in `outError` (when
  // given), for JSON of the wrong layout.
  virtual bool mediaItemsFromJSON(const platform::Value& json, uint64_t storageSource,
                                  std::vector<ZVCameraMediaPtr>& outArray, std::set<std::string>* outUnsupportedFields,
                                  platform::ErrorPtr* outError) const = 0;
};

using ZVCameraMediaListParserPtr = std::shared_ptr<const ZVCameraMediaListParser>;
