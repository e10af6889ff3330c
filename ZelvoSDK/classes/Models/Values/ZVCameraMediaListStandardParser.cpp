/*
 * Walks a card's folders and file entries, reads each entry into plain components and hands these
 * to the media factory, which may decline an entry. The size of the list is worked out from the
 * JSON alone before that walk, because a single group entry can stand for thousands of members.
 * Chapters are settled last, over the finished array, since the other part of a recording may come
 * later in the list. No state is kept between calls; results go out through the caller's array,
 * set and error.
 */
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListStandardParser.h"

#include <array>
#include <chrono>
#include <limits>
#include <map>
#include <utility>

#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaGroup.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListComponents.h"
#include "ZelvoSDK/classes/Utilities/IntegerText.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

namespace {

// Each of these gets a value in an entry's derivative sizes, whether or not the camera sent it.
constexpr std::array<std::string_view, 7> kDerivativeSizeKeys = {
    ZVCameraMediaKeyLRVSize,
    ZVCameraMediaKeyLRVSize_ZVS0059,
    ZVCameraMediaKeyMRVSize,
    ZVCameraMediaKeyDerivativeExtremeQualitySize,
    ZVCameraMediaKeyDerivativeHighQualitySize,
    ZVCameraMediaKeyDerivativeMediumQualitySize,
    ZVCameraMediaKeyDerivativeLowQualitySize,
};

// Only the boolean properties. "hc" and "hi" hold a count and an array, so they are read
// separately and must not be added here, where they would be stored as booleans.
constexpr std::array<std::string_view, 6> kOptionalFlags = {
    ZVCameraMediaOptionalPropertyClip,      ZVCameraMediaOptionalPropertyRaw,       ZVCameraMediaOptionalPropertyWDR,
    ZVCameraMediaOptionalPropertyEIS,       ZVCameraMediaOptionalPropertyTranscode, ZVCameraMediaOptionalPropertyCadrixAudio,
};

// The integer a number or a numeric string stands for; 0 for anything else.
int64_t integerValue(const platform::Value* value) {
  if (!value) return 0;
  if (const std::string* text = value->stringPtr()) return integerValueOfText(*text);
  return value->isNumber() ? value->toInt64() : 0;
}

// Returns false so that a caller can report and leave in one statement; a null `error` just drops
// the message.
bool fail(platform::ErrorPtr* error, const char* message) {
  if (error) *error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, std::string(message));
  return false;
}

// Seconds since 1970 as a date; none for 0 or less, and for times past what a date holds here
// (about the year 2262).
std::optional<platform::Date> dateFromSeconds(int64_t seconds) {
  constexpr int64_t kLatest = 9'000'000'000;
  if (seconds <= 0 || seconds > kLatest) return std::nullopt;
  return platform::Date(std::chrono::seconds(seconds));
}

}  // namespace

// Copies what the entry says without judging it: a missing name, folder or group id stays empty,
// and a missing number becomes 0. Whether the result is a usable item is decided by the media
// factory.
ZVCameraMediaListComponents ZVCameraMediaListStandardParser::componentsFromEntry(
    const platform::Value& entry, uint64_t storageSource, const std::string& cardId,
    const std::optional<std::string>& folder) {
  ZVCameraMediaListComponents components;
  components.storageSource = storageSource;
  components.cardId = cardId;
  components.folder = folder;
  components.name = jsonStringForKey(&entry, ZVCameraMediaKeyName);
  if (const auto missing = jsonArrayForKey(&entry, ZVCameraMediaKeyMissing)) {
    for (uint64_t i = 0; i < missing->size(); ++i) {
      // Elements that give no text are skipped, so this list can be shorter than the camera's
      // array.
      if (auto text = jsonStringAt(&*missing, i)) components.missingMedia.push_back(std::move(*text));
    }
  }
  components.groupId = jsonStringForKey(&entry, ZVCameraMediaKeyGroup);
  components.firstGroupMember = integerValue(jsonObjectForKey(&entry, ZVCameraMediaKeyBegin));
  components.lastGroupMember = integerValue(jsonObjectForKey(&entry, ZVCameraMediaKeyLast));
  components.size = integerValue(jsonObjectForKey(&entry, ZVCameraMediaKeySize));

  for (std::string_view key : kDerivativeSizeKeys) {
    // A key without a text is stored as 0 and not left out, so a reader can't tell an absent
    // derivative from one of size 0.
    const auto text = jsonStringForKey(&entry, key);
    components.derivativeSizes.set(platform::Value(key), platform::Value(text ? integerValueOfText(*text) : int64_t{0}));
  }

  const platform::Value* modify = jsonObjectForKey(&entry, ZVCameraMediaKeyModifyTime);
  const platform::Value* create = jsonObjectForKey(&entry, ZVCameraMediaKeyCreateTime);
  components.modifyDate = dateFromSeconds(integerValue(modify));
  // The fallback depends on the key being absent, not on its value: a "cre" of 0 gives no creation
  // date even when "mod" is valid.
  components.createDate = dateFromSeconds(integerValue(create ? create : modify));

  // Without both ends of the range the type stays 0, whatever "t" says. An absent or unknown "t"
  // also leaves 0.
  if (components.firstGroupMember != 0 && components.lastGroupMember != 0) {
    const auto kind = jsonStringForKey(&entry, ZVCameraMediaKeyGroupType);
    if (kind == ZVCameraMediaKeyGroupTypeBurstValue) {
      components.groupType = ZVCameraMediaTypeBurst;
    } else if (kind == ZVCameraMediaKeyGroupTypeTimelapseValue) {
      components.groupType = ZVCameraMediaTypeTimeLapse;
    } else if (kind == ZVCameraMediaKeyGroupTypeContinuousShotValue) {
      components.groupType = ZVCameraMediaTypeContinuousShot;
    }
  }

  platform::Dictionary optionalFields;
  for (std::string_view key : kOptionalFlags) {
    // The flag is set only when the key is present, which keeps "not reported" distinct from
    // "reported as false".
    if (jsonObjectForKey(&entry, key)) optionalFields.set(platform::Value(key), platform::Value(jsonBoolForKey(&entry, key)));
  }
  if (const platform::Value* count = jsonObjectForKey(&entry, ZVCameraMediaOptionalPropertyHighlightCount)) {
    optionalFields.set(platform::Value(ZVCameraMediaOptionalPropertyHighlightCount), platform::Value(integerValue(count)));
  }
  if (const auto tags = jsonArrayForKey(&entry, ZVCameraMediaOptionalPropertyHighlightTags)) {
    platform::Value::Array numbers;
    // An element that is neither a number nor a string becomes 0 instead of being dropped, so the
    // tags keep their number and positions.
    for (const platform::Value& tag : *tags->arrayPtr()) numbers.emplace_back(integerValue(&tag));
    if (!numbers.empty()) {
      optionalFields.set(platform::Value(ZVCameraMediaOptionalPropertyHighlightTags), platform::Value(std::move(numbers)));
    }
  }
  // Left unset when nothing was found, so an entry has either no dictionary or one with content.
  if (!optionalFields.empty()) components.optionalFields = std::move(optionalFields);

  // These maps are keyed by member number, so they are read only for an entry with a group id.
  if (components.groupId) {
    if (const platform::Value* counts = jsonDictionaryForKey(&entry, ZVCameraMediaKeyGroupTagoraCount)) {
      components.groupHighlightCounts = *counts->dictionaryPtr();
    }
    if (const platform::Value* tags = jsonDictionaryForKey(&entry, ZVCameraMediaKeyGroupTagoraTags)) {
      components.groupHighlightTags = *tags->dictionaryPtr();
    }
  }
  return components;
}

bool ZVCameraMediaListStandardParser::mediaItemsFromJSON(const platform::Value& json, uint64_t storageSource,
                                                         std::vector<ZVCameraMediaPtr>& outArray,
                                                         std::set<std::string>* outUnsupportedFields,
                                                         platform::ErrorPtr* outError) const {
  if (!json.isDictionary()) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Roll, ZVSDKLogLevelError, "JSON media provided is not a dictionary.");
    return fail(outError, "JSON input is invalid");
  }
  const auto cardId = jsonStringForKey(&json, ZVCameraMediaKeyCardId);
  if (!cardId) return fail(outError, "Missing card ID");

  // Splits at commas without trimming: "a,b" gives "a" (comma at 1, next start 2) and then "b". An
  // empty piece is inserted as an empty string. The set is filled before the length check, so it
  // can hold fields even when the parse then fails.
  if (const auto unsupported = jsonStringForKey(&json, ZVCameraMediaKeyUnsupportedFields); unsupported && outUnsupportedFields) {
    size_t start = 0;
    while (true) {
      const size_t comma = unsupported->find(',', start);
      outUnsupportedFields->insert(unsupported->substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }

  // Must stay ahead of the loop below, since making the items is the cost this limit bounds.
  if (claimedItemCount(json) > kMaxItemsPerReply) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Roll, ZVSDKLogLevelError, "JSON media provided claims too many items.");
    if (outError) *outError = tooLongError();
    return false;
  }

  if (const auto folders = jsonArrayForKey(&json, ZVCameraMediaKeyMedia)) {
    for (const platform::Value& folderEntry : *folders->arrayPtr()) {
      const auto folder = jsonStringForKey(&folderEntry, ZVCameraMediaKeyDirectory);
      const auto files = jsonArrayForKey(&folderEntry, ZVCameraMediaKeyFileSystem);
      // A folder without a file array is passed over and the rest of the list is still read.
      if (!files) continue;
      for (const platform::Value& entry : *files->arrayPtr()) {
        if (auto media = ZVCameraMedia::mediaWithComponents(componentsFromEntry(entry, storageSource, *cardId, folder))) {
          outArray.push_back(std::move(media));
        }
      }
    }
  }
  // Works on the whole of `outArray`, so items the caller already had in it are examined too. It
  // has to follow the loop: run earlier, it could miss a part listed later.
  processChapteredVideos(outArray);
  if (outError) *outError = nullptr;
  return true;
}

// Sums over the same folders and files that the parse walks. It is an upper bound: missing members
// are not subtracted, and entries the factory would decline still count.
uint64_t ZVCameraMediaListStandardParser::claimedItemCount(const platform::Value& json) {
  uint64_t count = 0;
  const auto folders = jsonArrayForKey(&json, ZVCameraMediaKeyMedia);
  if (!folders) return 0;
  for (const platform::Value& folderEntry : *folders->arrayPtr()) {
    const auto files = jsonArrayForKey(&folderEntry, ZVCameraMediaKeyFileSystem);
    if (!files) continue;
    for (const platform::Value& entry : *files->arrayPtr()) {
      const int64_t first = integerValue(jsonObjectForKey(&entry, ZVCameraMediaKeyBegin));
      const int64_t last = integerValue(jsonObjectForKey(&entry, ZVCameraMediaKeyLast));
      uint64_t members = 1;
      // A range with a zero end, or one that runs backwards, counts as a single item.
      if (first != 0 && last != 0 && last >= first) {
        // Subtracting as unsigned avoids signed overflow at extreme values. The full 64-bit range
        // wraps to a span of 0, which is why 0 is capped like an oversized span. An ordinary range
        // of 3 to 12 gives 10.
        const uint64_t span = static_cast<uint64_t>(last) - static_cast<uint64_t>(first) + 1;
        members = span == 0 || span > static_cast<uint64_t>(ZVCameraMediaGroup::kMaxMembers)
                      ? static_cast<uint64_t>(ZVCameraMediaGroup::kMaxMembers)
                      : span;
      }
      count += members;
    }
  }
  return count;
}

platform::ErrorPtr ZVCameraMediaListStandardParser::tooLongError() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, std::string("Media list too long"));
}

// Two passes: the first records all chaptered names, the second clears chapters. In a single pass,
// clearing one part could hide it from its partner.
void ZVCameraMediaListStandardParser::processChapteredVideos(std::vector<ZVCameraMediaPtr>& media) {
  // Per folder and file number, the names of the items that have a chapter.
  std::map<std::pair<std::string, std::string>, std::set<std::string>> chaptered;
  const auto keyOf = [](const ZVCameraMedia& item) {
    // The placeholders only let the key be built from empty fields; both uses below check folder
    // and file number first.
    return std::make_pair(item.folder.value_or(std::string(1, '\0')), item.fileId.value_or(std::string(1, '\0')));
  };
  for (const auto& item : media) {
    // Items of every type are recorded, so a video's partner need not be a video. Names form a
    // set, so the same item listed twice counts once.
    if (item && item->chapter() && item->fileId && item->folder) chaptered[keyOf(*item)].insert(item->name.value_or(""));
  }
  for (const auto& item : media) {
    if (!item || item->type != ZVCameraMediaTypeVideo || !item->chapter()) continue;
    bool partner = false;
    if (item->fileId && item->folder) {
      const auto& names = chaptered[keyOf(*item)];
      const std::string own = item->name.value_or("");
      // With names A and B under one key both videos keep their chapters; with A alone its chapter
      // is cleared.
      partner = names.size() > 1 || (names.size() == 1 && !names.contains(own));
    }
    // Also reached by a video without a folder or file number, which can't be matched and so loses
    // its chapter.
    if (!partner) item->setChapter(std::nullopt);
  }
}
