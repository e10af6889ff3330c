#pragma once
// Reads one storage card's media list ({"id": card, "unsupported_fields": "a,b", "media": [{"d":
// folder, "fs": [entries]}]}) into media items and groups, then folds the chapter of every video
// that is the only part of its recording. Stateless; any thread.

#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListParser.h"

struct ZVCameraMediaListComponents;

class ZVCameraMediaListStandardParser : public ZVCameraMediaListParser {
 public:
  // At most this many items, group members counted one each, in one reply: a group entry is a few
  // bytes that can claim 9,999 members, so a small hostile reply could otherwise make millions
  // of objects. A 1 TB card, the largest a camera takes, holds about 250,000 photos of 4 MB.
  static constexpr uint64_t kMaxItemsPerReply = 500'000;

  // SDK error 9 "JSON input is invalid" for JSON that is not an object, "Missing card ID" for a
  // list without a card id, "Media list too long" for one that claims more than
  // kMaxItemsPerReply items (checked before any item is made). Entries that no naming scheme
  // accepts are left out.
  bool mediaItemsFromJSON(const platform::Value& json, uint64_t storageSource, std::vector<ZVCameraMediaPtr>& outArray,
                          std::set<std::string>* outUnsupportedFields, platform::ErrorPtr* outError) const override;

  // A video (type 2) keeps its chapter only when another item in the same folder with the same file
  // number and another name has one too: a lone chapter 00 or 01 reads as an unchaptered video.
  static void processChapteredVideos(std::vector<ZVCameraMediaPtr>& media);

  // How many items one card's list claims at most: one per file entry, a group entry's member
  // range (at most 9,999) instead. Read without making anything, so that a list too long is
  // refused at once.
  static uint64_t claimedItemCount(const platform::Value& json);
  // SDK error 9 "Media list too long".
  static platform::ErrorPtr tooLongError();

  // The entry as read from one file entry of a folder.
  static ZVCameraMediaListComponents componentsFromEntry(const platform::Value& entry, uint64_t storageSource,
                                                         const std::string& cardId, const std::optional<std::string>& folder);
};
