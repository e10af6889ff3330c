#pragma once
// One entry of the camera's media list as read, before a naming scheme has said what it is: where
// it lies, its size and dates, its optional flags and, for a group entry, the numbered range of
// members it stands for. A plain value (copies are deep), built on one thread and handed on.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

struct ZVCameraMediaListComponents {
  uint64_t storageSource = 0;
  std::optional<std::string> cardId;
  std::optional<std::string> folder;
  std::optional<std::string> name;
  // Bytes; for a group entry, of all members together.
  int64_t size = 0;
  std::optional<platform::Date> createDate;
  std::optional<platform::Date> modifyDate;
  // The optional flags and highlight values under the ZVCameraMediaOptionalProperty keys; none
  // when the entry has none.
  std::optional<platform::Dictionary> optionalFields;
  std::optional<std::string> groupId;
  uint64_t groupType = 0;
  // Member numbers of a group, first and last inclusive.
  int64_t firstGroupMember = 0;
  int64_t lastGroupMember = 0;
  // Decimal texts of the member numbers missing from the card.
  std::vector<std::string> missingMedia;
  // Per member number (decimal text): highlight count, highlight tags.
  std::optional<platform::Dictionary> groupHighlightCounts;
  std::optional<platform::Dictionary> groupHighlightTags;
  // The derivative sizes under the derivative size keys.
  platform::Dictionary derivativeSizes;
};
