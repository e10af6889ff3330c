#pragma once
// The one factory of the camera SDK's own errors, and the mapping of the errors and result codes
// of the layers underneath (URL loading, Bluetooth, the camera's protobuf replies) onto them.
// Stateless: every function may be called from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

inline constexpr std::string_view ZVSDKErrorDomain = "com.zelvo.sdk";
inline constexpr std::string_view ZVSDKNetworkManagementErrorDomain = "com.zelvo.sdk.networkmanagement";
inline constexpr std::string_view ZVSDKNetworkFirmwareUpdateErrorDomain = "com.zelvo.sdk.network.firmware.update";
inline constexpr std::string_view ZVSDKCameraLiveStreamErrorDomain = "com.zelvo.sdk.camera.live.stream";
inline constexpr std::string_view ZVSDKWiFiHotspotErrorDomain = "com.zelvo.sdk.wifihotspot";

inline constexpr std::string_view kZVSDKErrorDeveloperMessageKey = "com.zelvo.sdk.error.developer.message.key";
inline constexpr std::string_view kZVSDKErrorDeveloperDataKey = "com.zelvo.sdk.error.developer.data.key";

// Codes of ZVSDKErrorDomain.
enum ZVSDKErrorCode : int64_t {
  ZVSDKErrorCodeReserved = 0,
  ZVSDKErrorCodeUnknown = 1,
  ZVSDKErrorCodeNetwork = 2,
  ZVSDKErrorCodeTimeout = 3,
  ZVSDKErrorCodeInvalidRequest = 4,
  ZVSDKErrorCodeRequestFailed = 5,
  ZVSDKErrorCodeCancelled = 6,
  ZVSDKErrorCodeUnsupported = 7,
  ZVSDKErrorCodeInvalidState = 8,
  ZVSDKErrorCodeInvalidData = 9,
  ZVSDKErrorCodeInvalidParameter = 10,
  ZVSDKErrorCodeConnectionRequestError = 11,
  ZVSDKErrorCodeRequestRequiresNetworkInterfaceChange = 12,
  ZVSDKErrorCodeDeviceNotReady = 13,
  ZVSDKErrorCodeDeviceAnalyticsNotReady = 14,
  ZVSDKErrorCodeDeviceAnalyticsCacheFull = 15,
  ZVSDKErrorCodeLegacyAccessoryNotAttached = 16,
  ZVSDKErrorCodeLegacyAccessoryBusy = 17,
  ZVSDKErrorCodePairingError = 18,
  ZVSDKErrorCodePairingCancelled = 19,
  ZVSDKErrorCodePairingCodeInvalid = 20,
  ZVSDKErrorCodePairingNotEnabled = 21,
  ZVSDKErrorCodePairingBluetoothNotAvailable = 22,
  ZVSDKErrorCodePairingWiFiNotAvailable = 23,
};

class ZVSDKError {
 public:
  using Message = std::optional<std::string>;

  static std::string_view errorDomain() { return ZVSDKErrorDomain; }

  // The designated factory. The caller's user info (a dictionary or null) comes first; the
  // message, the underlying error and the code's localized description are then set over it.
  static platform::ErrorPtr errorWithCode(int64_t code, const platform::Value& userInfo, const Message& message,
                                          const platform::ErrorPtr& underlyingError);
  static platform::ErrorPtr errorWithCode(int64_t code, const Message& message);
  static platform::ErrorPtr errorWithCode(int64_t code, const Message& message, const platform::ErrorPtr& underlyingError);
  // Developer data (null for none) goes under kZVSDKErrorDeveloperDataKey.
  static platform::ErrorPtr errorWithCodeMessageData(int64_t code, const Message& message, const platform::Value& data);
  // The same error with `data` under kZVSDKErrorDeveloperDataKey: how a response that fails
  // keeps what it got (a response carries data or an error, never both). Null stays null.
  static platform::ErrorPtr errorByAddingDeveloperData(const platform::ErrorPtr& error, const platform::Value& data);
  static platform::ErrorPtr unknownErrorWithMessage(const Message& message);
  static platform::ErrorPtr unsupportedErrorWithMessage(const Message& message);

  // The code's text in the SDK's "ZVSDKError" string table; the key itself when the table lacks
  // it, and empty for a code without a key.
  static std::string localizedDescriptionWithErrorCode(int64_t code);

  // A message the host application may translate in its main bundle's default table; the key
  // itself when it has no translation.
  static std::string mainBundleLocalizedString(std::string_view key);

  // URL-loading and Bluetooth errors become SDK errors over them; null gives null, and an error of
  // any other domain comes back as the same object.
  static bool errorIsNetworkError(const platform::ErrorPtr& error);
  static platform::ErrorPtr errorWithNetworkError(const platform::ErrorPtr& error);
  static bool errorIsBluetoothError(const platform::ErrorPtr& error);
  static platform::ErrorPtr errorWithBluetoothError(const platform::ErrorPtr& error);

  // Result and state codes of the camera's protobuf replies (EnumResultGeneric, EnumProvisioning,
  // VORP_EnumOTAError, EnumPairBtcStatus, EnumConnectBtcStatus); null for success and for values
  // that name no failure.
  static platform::ErrorPtr errorWithProtoBufGenericResult(int32_t result);
  static platform::ErrorPtr errorWithNetworkProvisioningState(int32_t state);
  static platform::ErrorPtr networkProvisioningErrorWithCode(int64_t code);
  static platform::ErrorPtr errorWithOTAErrorCode(int32_t otaError);
  static platform::ErrorPtr networkFirmwareUpdateErrorWithCode(int64_t code);
  static platform::ErrorPtr errorWithPairBTCStatus(int32_t status);
  static platform::ErrorPtr errorWithConnectBTCStatus(int32_t status);
};
