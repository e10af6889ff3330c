/*
 * Lets a caller read one camera offload status without knowing the camera's message type. The
 * converter turns a message into a dictionary; the caller looks an entry up by key, then compares
 * its number with the enumeration that goes with that key or passes it to that enumeration's name
 * function. Nothing in the types ties a key to its enumeration, so the pairing rests on the shared
 * name prefix. Check that an entry is present before reading it, because 0 is a real value in
 * every enumeration here.
 */
#pragma once
// The camera's media offload state as the SDK reports it: a dictionary of number objects under
// the "ZVMediaOffload…Key" texts, converted from the camera's offload status message, with the
// SDK's enumerations of its values and a name function for each. An entry is present only when
// the message had the field and its value maps; the "CSIError" values stand for the camera's 127.
// Stateless: any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// A forward declaration is enough for the pointer parameter below and keeps the message's own
// header out of every includer; code that reads the message's fields needs the full definition.
class VORP_NotifyQVTStatus;

// Each key's text is its own name, and lookups go by that text, so changing it breaks readers that
// spell the key out. The views point at string literals and so stay valid for the whole run.
inline constexpr std::string_view ZVMediaOffloadDeviceManagerActiveKey = "ZVMediaOffloadDeviceManagerActiveKey";
inline constexpr std::string_view ZVMediaOffloadDeviceManagerEnabledKey = "ZVMediaOffloadDeviceManagerEnabledKey";
inline constexpr std::string_view ZVMediaOffloadDeviceManagerStateKey = "ZVMediaOffloadDeviceManagerStateKey";
inline constexpr std::string_view ZVMediaOffloadDeviceManagerCategoryKey = "ZVMediaOffloadDeviceManagerCategoryKey";
inline constexpr std::string_view ZVMediaOffloadDeviceManagerSubcategoryKey =
    "ZVMediaOffloadDeviceManagerSubcategoryKey";
// The entry holds a number from ZVMediaOffloadDeviceManagerError, not an error object.
inline constexpr std::string_view ZVMediaOffloadDeviceManagerErrorKey = "ZVMediaOffloadDeviceManagerErrorKey";
inline constexpr std::string_view ZVMediaOffloadWirelessOffloadManagerStateKey =
    "ZVMediaOffloadWirelessOffloadManagerStateKey";
inline constexpr std::string_view ZVMediaOffloadWirelessOffloadManagerCategoryKey =
    "ZVMediaOffloadWirelessOffloadManagerCategoryKey";
inline constexpr std::string_view ZVMediaOffloadWirelessOffloadManagerSubcategoryKey =
    "ZVMediaOffloadWirelessOffloadManagerSubcategoryKey";
inline constexpr std::string_view ZVMediaOffloadWirelessOffloadManagerErrorKey =
    "ZVMediaOffloadWirelessOffloadManagerErrorKey";
inline constexpr std::string_view ZVMediaOffloadCameraHubStateKey = "ZVMediaOffloadCameraHubStateKey";
inline constexpr std::string_view ZVMediaOffloadCameraHubCategoryKey = "ZVMediaOffloadCameraHubCategoryKey";
inline constexpr std::string_view ZVMediaOffloadCameraHubSubcategoryKey = "ZVMediaOffloadCameraHubSubcategoryKey";
inline constexpr std::string_view ZVMediaOffloadCameraHubErrorKey = "ZVMediaOffloadCameraHubErrorKey";
// Authorization has a state key only, with no category, subcategory or error beside it; its
// failures are values of the state itself.
inline constexpr std::string_view ZVMediaOffloadAuthorizationStateKey = "ZVMediaOffloadAuthorizationStateKey";

// The numbers are the SDK's own and can differ from the camera's: the camera's 127 is 5 here.
// Convert a raw camera number rather than casting it to this type.
enum ZVMediaOffloadDeviceManagerState : uint64_t {
  ZVMediaOffloadDeviceManagerStateInactive = 0,
  ZVMediaOffloadDeviceManagerStateProvisioning = 1,
  ZVMediaOffloadDeviceManagerStateAuthorizing = 2,
  ZVMediaOffloadDeviceManagerStateAuthorized = 3,
  ZVMediaOffloadDeviceManagerStateSetupComplete = 4,
  ZVMediaOffloadDeviceManagerStateCSIError = 5,
};
// The enumerators 0 to 4 carry bare numbers as names, while 5 is the CSI error and not a sixth
// category.
enum ZVMediaOffloadDeviceManagerCategory : uint64_t {
  ZVMediaOffloadDeviceManagerCategory0 = 0,
  ZVMediaOffloadDeviceManagerCategory1 = 1,
  ZVMediaOffloadDeviceManagerCategory2 = 2,
  ZVMediaOffloadDeviceManagerCategory3 = 3,
  ZVMediaOffloadDeviceManagerCategory4 = 4,
  ZVMediaOffloadDeviceManagerCategoryCSIError = 5,
};
// Laid out like the category enumeration, but a separate type. Unscoped enumerators convert
// silently to uint64_t, so subcategory 2 handed to the category name function compiles and comes
// back as category 2.
enum ZVMediaOffloadDeviceManagerSubcategory : uint64_t {
  ZVMediaOffloadDeviceManagerSubcategory0 = 0,
  ZVMediaOffloadDeviceManagerSubcategory1 = 1,
  ZVMediaOffloadDeviceManagerSubcategory2 = 2,
  ZVMediaOffloadDeviceManagerSubcategory3 = 3,
  ZVMediaOffloadDeviceManagerSubcategory4 = 4,
  ZVMediaOffloadDeviceManagerSubcategoryCSIError = 5,
};
enum ZVMediaOffloadDeviceManagerError : uint64_t {
  ZVMediaOffloadDeviceManagerError0 = 0,
  ZVMediaOffloadDeviceManagerError1 = 1,
  ZVMediaOffloadDeviceManagerError2 = 2,
  ZVMediaOffloadDeviceManagerError3 = 3,
  ZVMediaOffloadDeviceManagerError4 = 4,
  ZVMediaOffloadDeviceManagerErrorCSIError = 5,
};
// The numbers do not follow the progress of an offload: Exit is 2 but Idle is 5. Failures are
// scattered too, at 1, 11, 16 and 17, so test for named values and not for a range.
enum ZVMediaOffloadWirelessOffloadManagerState : uint64_t {
  ZVMediaOffloadWirelessOffloadManagerStateInitializing = 0,
  ZVMediaOffloadWirelessOffloadManagerStateError = 1,
  ZVMediaOffloadWirelessOffloadManagerStateExit = 2,
  ZVMediaOffloadWirelessOffloadManagerStateCsiSubscribe = 3,
  ZVMediaOffloadWirelessOffloadManagerStateCsiUnsubscribe = 4,
  ZVMediaOffloadWirelessOffloadManagerStateIdle = 5,
  ZVMediaOffloadWirelessOffloadManagerStatePreFlightCheck = 6,
  ZVMediaOffloadWirelessOffloadManagerStateEntered = 7,
  ZVMediaOffloadWirelessOffloadManagerStateNotEntered = 8,
  ZVMediaOffloadWirelessOffloadManagerStateCancelled = 9,
  ZVMediaOffloadWirelessOffloadManagerStateConnectingToNetwork = 10,
  ZVMediaOffloadWirelessOffloadManagerStateFailed = 11,
  ZVMediaOffloadWirelessOffloadManagerStateOffloadingQvt = 12,
  ZVMediaOffloadWirelessOffloadManagerStateOffloadingHrb = 13,
  ZVMediaOffloadWirelessOffloadManagerStateCompleteStayOn = 14,
  ZVMediaOffloadWirelessOffloadManagerStateCompleteTurnOff = 15,
  ZVMediaOffloadWirelessOffloadManagerStateInvalid = 16,
  ZVMediaOffloadWirelessOffloadManagerStateCsiErr = 17,
};
// The only value is the CSI error, and it is 0. A present entry of 0 therefore reports an error
// here, whereas 0 in the device manager's category is an ordinary category.
enum ZVMediaOffloadWirelessOffloadManagerCategory : uint64_t {
  ZVMediaOffloadWirelessOffloadManagerCategoryCSIError = 0,
};
enum ZVMediaOffloadWirelessOffloadManagerSubcategory : uint64_t {
  ZVMediaOffloadWirelessOffloadManagerSubcategoryCSIError = 0,
};
// Success is a value of its own, so a present error entry does not mean failure; compare it with 0
// first.
enum ZVMediaOffloadWirelessOffloadManagerError : uint64_t {
  ZVMediaOffloadWirelessOffloadManagerErrorSuccess = 0,
  ZVMediaOffloadWirelessOffloadManagerErrorCannotOpenMessageQueue = 1,
  ZVMediaOffloadWirelessOffloadManagerErrorCannotAllocateMemory = 2,
  ZVMediaOffloadWirelessOffloadManagerErrorMessageReceiptFailure = 3,
  ZVMediaOffloadWirelessOffloadManagerErrorCannotParseMessage = 4,
  ZVMediaOffloadWirelessOffloadManagerCannotSubscribe = 5,
  ZVMediaOffloadWirelessOffloadManagerErrorInvalidEvent = 6,
  ZVMediaOffloadWirelessOffloadManagerErrorCannotStart = 7,
  ZVMediaOffloadWirelessOffloadManagerErrorCannotSetupNetwork = 8,
  ZVMediaOffloadWirelessOffloadManagerErrorCannotSetupNetworkOwnership = 9,
  ZVMediaOffloadWirelessOffloadManagerErrorNetworkTimeout = 10,
  ZVMediaOffloadWirelessOffloadManagerErrorNetworkConnectionLost = 11,
  ZVMediaOffloadWirelessOffloadManagerErrorStorageCardRemoved = 12,
  ZVMediaOffloadWirelessOffloadManagerErrorNotEnoughStorageCardSpace = 13,
  ZVMediaOffloadWirelessOffloadManagerErrorNoNewMedia = 14,
  ZVMediaOffloadWirelessOffloadManagerErrorStorageCardPreFlightCheckFailed = 15,
  ZVMediaOffloadWirelessOffloadManagerErrorNewMediaCheckFailed = 16,
  // Unlike the other CSI error values, this one keeps the camera's 127. The numbers 17 to 126 have
  // no enumerator, so 20, for example, has no name.
  ZVMediaOffloadWirelessOffloadManagerErrorCSIError = 127,
};
// Error at 8 and the CSI error at 9 are distinct values, so a check for failure has to cover both.
enum ZVMediaOffloadCameraHubState : uint64_t {
  ZVMediaOffloadCameraHubStateInactive = 0,
  ZVMediaOffloadCameraHubStateInternetCheck = 1,
  ZVMediaOffloadCameraHubStateInternetConnected = 2,
  ZVMediaOffloadCameraHubStateCredentialCheck = 3,
  ZVMediaOffloadCameraHubStateEntitlementOk = 4,
  ZVMediaOffloadCameraHubStateUploading = 5,
  ZVMediaOffloadCameraHubStateUploadingComplete = 6,
  ZVMediaOffloadCameraHubStateShuttingDown = 7,
  ZVMediaOffloadCameraHubStateError = 8,
  ZVMediaOffloadCameraHubStateCSIError = 9,
};
enum ZVMediaOffloadCameraHubCategory : uint64_t {
  ZVMediaOffloadCameraHubCategory0 = 0,
  ZVMediaOffloadCameraHubCategory1 = 1,
  ZVMediaOffloadCameraHubCategory2 = 2,
  ZVMediaOffloadCameraHubCategory3 = 3,
  ZVMediaOffloadCameraHubCategory4 = 4,
  ZVMediaOffloadCameraHubCategoryCSIError = 5,
};
enum ZVMediaOffloadCameraHubSubcategory : uint64_t {
  ZVMediaOffloadCameraHubSubcategory0 = 0,
  ZVMediaOffloadCameraHubSubcategory1 = 1,
  ZVMediaOffloadCameraHubSubcategory2 = 2,
  ZVMediaOffloadCameraHubSubcategory3 = 3,
  ZVMediaOffloadCameraHubSubcategory4 = 4,
  ZVMediaOffloadCameraHubSubcategoryCSIError = 5,
};
enum ZVMediaOffloadCameraHubError : uint64_t {
  ZVMediaOffloadCameraHubError0 = 0,
  ZVMediaOffloadCameraHubError1 = 1,
  ZVMediaOffloadCameraHubError2 = 2,
  ZVMediaOffloadCameraHubError3 = 3,
  ZVMediaOffloadCameraHubError4 = 4,
  ZVMediaOffloadCameraHubErrorCSIError = 5,
};
// Has no CSI error value, unlike the other enumerations. Unknown is a reported value of 0, which
// differs from the entry being absent.
enum ZVMediaOffloadAuthorizationState : uint64_t {
  ZVMediaOffloadAuthorizationStateUnknown = 0,
  ZVMediaOffloadAuthorizationStateAuthorized = 1,
  ZVMediaOffloadAuthorizationStateNotAuthorized = 2,
  ZVMediaOffloadAuthorizationStateBusy = 3,
  // From here to 6 the values are errors; NotAuthorized and Busy, at 2 and 3, lie outside that
  // range.
  ZVMediaOffloadAuthorizationStateErrorNetwork = 4,
  ZVMediaOffloadAuthorizationStateErrorCloud = 5,
  ZVMediaOffloadAuthorizationStateErrorAuthFailed = 6,
};

// The enumerator's name for a known value, none otherwise.
std::optional<std::string_view> NSStringFromZVMediaOffloadDeviceManagerState(uint64_t value);
// Takes a plain uint64_t, so a number from the dictionary goes in without a cast, and the compiler
// cannot notice a function that does not match the key.
std::optional<std::string_view> NSStringFromZVMediaOffloadDeviceManagerCategory(uint64_t value);
std::optional<std::string_view> NSStringFromZVMediaOffloadDeviceManagerSubcategory(uint64_t value);
std::optional<std::string_view> NSStringFromZVMediaOffloadDeviceManagerError(uint64_t value);
// The same number names different things per function: 5 is Idle here but the CSI error for the
// device manager's state.
std::optional<std::string_view> NSStringFromZVMediaOffloadWirelessOffloadManagerState(uint64_t value);
// Only 0 has a name here, and likewise for the subcategory below.
std::optional<std::string_view> NSStringFromZVMediaOffloadWirelessOffloadManagerCategory(uint64_t value);
std::optional<std::string_view> NSStringFromZVMediaOffloadWirelessOffloadManagerSubcategory(uint64_t value);
std::optional<std::string_view> NSStringFromZVMediaOffloadWirelessOffloadManagerError(uint64_t value);
std::optional<std::string_view> NSStringFromZVMediaOffloadCameraHubState(uint64_t value);
std::optional<std::string_view> NSStringFromZVMediaOffloadCameraHubCategory(uint64_t value);
std::optional<std::string_view> NSStringFromZVMediaOffloadCameraHubSubcategory(uint64_t value);
std::optional<std::string_view> NSStringFromZVMediaOffloadCameraHubError(uint64_t value);
std::optional<std::string_view> NSStringFromZVMediaOffloadAuthorizationState(uint64_t value);

// Groups two static functions and holds no state; the dictionary itself is the value passed
// around, so the description takes it as an argument.
class ZVMediaOffloadState {
 public:
  ZVMediaOffloadState() = delete;

  // The state dictionary of a message (empty when no field maps); null for no message.
  static platform::Value convertVORP_NotifyQVTStatusToDictionary(const VORP_NotifyQVTStatus* status);
  // "<ZVMediaOffloadState: <address>, enabled: 1, active: 0, deviceManagerState: <name>, …>", an
  // absent entry or unknown value as "(null)".
  static std::string description(const platform::Value& state);
};
