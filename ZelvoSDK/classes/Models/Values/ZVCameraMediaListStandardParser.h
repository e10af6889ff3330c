#pragma once
// Reads one storage card's media list ({"id": card, "unsupported_fields": "a,b", "media": [{"d":
// folder, "fs": [entries]}]}) into media items and groups, then folds the chapter of every video
// that is the only part of its recording. Stateless; any thread.

#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListParser.h"

struct ZVCameraMediaListComponents;

class ZVCameraMediaListStandardParser : public ZVCameraMediaListParser {
 public:
  // SDK error 9 "JSON input is invalid" for JSON that is not an object, "Missing card ID" for a
  // list without a card id. Entries that no naming scheme accepts are left out.
  bool mediaItemsFromJSON(const platform::Value& json, uint64_t storageSource, std::vector<ZVCameraMediaPtr>& outArray,
                          std::set<std::string>* outUnsupportedFields, platform::ErrorPtr* outError) const override;

  // A video (type 2) keeps its chapter only when another item in the same folder with the same file
  // number and another name has one too: a lone chapter 00 or 01 reads as an unchaptered video.
  static void processChapteredVideos(std::vector<ZVCameraMediaPtr>& media);

  // The entry as read from one file entry of a folder.
  static ZVCameraMediaListComponents componentsFromEntry(const platform::Value& entry, uint64_t storageSource,
                                                         const std::string& cardId, const std::optional<std::string>& folder);
};
