#pragma once
// Reads the media lists of several storage cards, a JSON array of single-card lists: the first
// card's items get storage source 0, every later card's 1. Stateless; any thread.

#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListParser.h"

class ZVCameraMediaListMultiCardParser : public ZVCameraMediaListParser {
 public:
  // The cards' items in card order, and the last card's unsupported fields (replacing what the
  // set held). SDK error 9 "JSON input is invalid" for JSON that is not an array; a card that
  // fails stops the parse with its error, leaving the earlier cards' items appended. An empty
  // array fails without an error. `storageSource` is not used: the cards' order decides.
  bool mediaItemsFromJSON(const platform::Value& json, uint64_t storageSource, std::vector<ZVCameraMediaPtr>& outArray,
                          std::set<std::string>* outUnsupportedFields, platform::ErrorPtr* outError) const override;
};
