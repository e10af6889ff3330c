/*
 * Splits a multi-card reply into its cards and runs the single-card parser on each, joining the
 * results in card order. The total claimed by all cards is checked first, so a reply that is too
 * long fails before an item is made.
 */
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListMultiCardParser.h"

#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListStandardParser.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

bool ZVCameraMediaListMultiCardParser::mediaItemsFromJSON(const platform::Value& json, uint64_t,
                                                          std::vector<ZVCameraMediaPtr>& outArray,
                                                          std::set<std::string>* outUnsupportedFields,
                                                          platform::ErrorPtr* outError) const {
  const platform::Value::Array* cards = json.arrayPtr();
  if (!cards) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Roll, ZVSDKLogLevelError, "JSON media provided is not an array.");
    if (outError) *outError = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, std::string("JSON input is invalid"));
    return false;
  }
  // The bound holds for the reply as a whole, not card by card.
  uint64_t claimed = 0;
  // Two cards claiming 300,000 items each would pass one by one; their sum of 600,000 is refused
  // here.
  for (const platform::Value& entry : *cards) claimed += ZVCameraMediaListStandardParser::claimedItemCount(entry);
  if (claimed > ZVCameraMediaListStandardParser::kMaxItemsPerReply) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Roll, ZVSDKLogLevelError, "JSON media provided claims too many items.");
    if (outError) *outError = ZVCameraMediaListStandardParser::tooLongError();
    return false;
  }
  if (outError) *outError = nullptr;
  const ZVCameraMediaListStandardParser card;
  for (size_t i = 0; i < cards->size(); ++i) {
    std::vector<ZVCameraMediaPtr> media;
    std::set<std::string> unsupportedFields;
    // Each card parses into its own fresh vector, so chapters are matched within a card and not
    // across cards.
    if (!card.mediaItemsFromJSON((*cards)[i], i == 0 ? 0 : 1, media, &unsupportedFields, outError)) return false;
    outArray.insert(outArray.end(), media.begin(), media.end());
    if (outUnsupportedFields) *outUnsupportedFields = std::move(unsupportedFields);
    if (i + 1 == cards->size()) return true;
  }
  // Reached only for an empty array, since the last card returns from inside the loop; the error
  // was already cleared above.
  return false;
}
