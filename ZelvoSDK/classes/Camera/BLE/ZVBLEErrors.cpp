/*
 * Builds the BLE protocol's failures by pairing an SDK error code with a message. Several failures
 * share a code: broken framing, short replies, bad JSON and bad protobuf are all invalid data, so
 * code that branches on the code alone cannot tell them apart. Two factories also attach values
 * describing the failure.
 */
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"

#include <string>

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

using platform::ErrorPtr;
using platform::Value;

ErrorPtr ZVBLEErrors::responseDataInvalid() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, "BLE Response data is invalid.");
}

ErrorPtr ZVBLEErrors::responseTimedOut() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeTimeout, "BLE Response timed out.");
}

ErrorPtr ZVBLEErrors::invalidPeripheral() {
  // The text is also what gets looked up for localization, so rewording it changes the lookup.
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState,
                                   ZVSDKError::mainBundleLocalizedString("cant' start request becasue invalid peripheral"));
}

ErrorPtr ZVBLEErrors::invalidRequest() {
  // Shares its code with parameterTooLong and responseInvalidParameter, so the code does not show
  // whether the request was refused locally or by the camera.
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "BLE request can't be sent in this form");
}

ErrorPtr ZVBLEErrors::parameterTooLong(uint64_t length, uint64_t limit) {
  // Only reports; the caller compares. A length of 300 against a limit of 255 yields the data
  // {length: 300, limit: 255}.
  return ZVSDKError::errorWithCodeMessageData(
      ZVSDKErrorCodeInvalidParameter, "BLE request parameter too long",
      Value::dictionary({{Value("length"), Value(length)}, {Value("limit"), Value(limit)}}));
}

ErrorPtr ZVBLEErrors::requestCancelled() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeCancelled, "BLE request cancelled");
}

ErrorPtr ZVBLEErrors::responseTooShort() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, "Could not serialize BLE response data");
}

ErrorPtr ZVBLEErrors::responseInvalidParameter() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "BLE response invalid parameter");
}

ErrorPtr ZVBLEErrors::responseError() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, "BLE Response error");
}

ErrorPtr ZVBLEErrors::responseUnknownStatus(uint8_t status) {
  // Has the same code as responseError; the message and the attached byte set it apart. The cast
  // widens the byte so it is stored as a number: status 7 is kept as 7.
  return ZVSDKError::errorWithCodeMessageData(ZVSDKErrorCodeNetwork, "BLE Response unknown status",
                                              Value(static_cast<uint64_t>(status)));
}

ErrorPtr ZVBLEErrors::invalidJSONData() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, "Invalid JSON data");
}

ErrorPtr ZVBLEErrors::invalidProtobuf() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, ZVSDKError::mainBundleLocalizedString("Invalid protobuf"));
}

ErrorPtr ZVBLEErrors::alreadyListening() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState, ZVSDKError::mainBundleLocalizedString("Already listening for an event."));
}
