/*
 * Builds the SDK's errors and translates foreign ones into them. Most factories pick an SDK code
 * and end in the four-argument errorWithCode(), which assembles the user info from the developer
 * message, the underlying error and a localized description. URL and Bluetooth errors pass through
 * a mapping switch and stay attached as the underlying error; provisioning and firmware failures
 * attach a side-domain error in the same way. Descriptions come from key tables indexed by code
 * and are looked up in the SDK's resource bundle.
 */
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

#include <array>

#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"
#include "platform/foundation/Bundle.h"

using platform::ErrorPtr;
using platform::Value;

namespace {

constexpr std::string_view kStringTable = "ZVSDKError";

// Indexed by code. The keys are part of the string table's contract, spelling included.
constexpr std::array<std::string_view, 24> kSDKErrorKeys = {
    "sdk.error.code.reserverd",
    "sdk.error.code.unknown",
    "sdk.error.code.network",
    "sdk.error.code.timeout",
    "sdk.error.code.invalid.request",
    "sdk.error.code.request.failed",
    "sdk.error.code.cancelled",
    "sdk.error.code.unsupported",
    "sdk.error.code.invalid.state",
    "sdk.error.code.invalid.data",
    "sdk.error.code.invalid.parameter",
    "sdk.error.code.connection.request.error",
    "sdk.error.code.request.requires.network.interface.change",
    "sdk.error.code.device.not.ready",
    "sdk.error.code.device.analytics.not.ready",
    "sdk.error.code.device.analytics.cache.full",
    "sdk.error.code.device.legacy.morvek.not.attached",
    "sdk.error.code.device.legacy.morvek.busy",
    "sdk.error.code.pairing.error",
    "sdk.error.code.pairing.canceled",
    "sdk.error.code.pairing.code.invalid",
    "sdk.error.code.pairing.not.enabled",
    "sdk.error.code.pairing.bluetooth.not.available",
    "sdk.error.code.pairing.wifi.not.available",
};

// Indexed by the code that errorWithNetworkProvisioningState() picks, not by the raw state: state
// 4 becomes code 3, the canceled-by-user key. The order of the entries must therefore stay in step
// with that switch.
constexpr std::array<std::string_view, 9> kProvisioningErrorKeys = {
    "sdk.error.code.network.provisioning.unknown",
    "sdk.error.code.network.provisioning.never.started",
    "sdk.error.code.network.provisioning.aborted.by.system",
    "sdk.error.code.network.provisioning.canceled.by.user",
    "sdk.error.code.network.provisioning.failed.to.associate",
    "sdk.error.code.network.provisioning.authentication.failed",
    "sdk.error.code.network.provisioning.eula.blocking",
    "sdk.error.code.network.provisioning.no.internet",
    "sdk.error.code.network.provisioning.unsupported.network",
};

// Indexed by code; code 0 names no error.
constexpr std::array<std::string_view, 13> kFirmwareUpdateErrorKeys = {
    "",
    "sdk.error.code.network.firmware.update.csi.fail",
    "sdk.error.code.network.firmware.update.unzip.fail",
    "sdk.error.code.network.firmware.update.header.request.fail",
    "sdk.error.code.network.firmware.update.download.fail",
    "sdk.error.code.network.firmware.update.network.fail",
    "sdk.error.code.network.firmware.update.ping.fail",
    "sdk.error.code.network.firmware.update.curl.fail",
    "sdk.error.code.network.firmware.update.sha.fail",
    "sdk.error.code.network.firmware.update.file.size",
    "sdk.error.code.network.firmware.update.threading.error",
    "sdk.error.code.network.firmware.update.firmware.not.found",
    "sdk.error.code.network.firmware.update.firmware.mismatched",
};

// A code outside the table, negative ones included, gives an empty key. sdkText() turns that into
// empty text, and the error is then built without a description from the table.
template <size_t N>
std::string_view keyForCode(const std::array<std::string_view, N>& keys, int64_t code) {
  if (code < 0 || static_cast<uint64_t>(code) >= N) return {};
  return keys[static_cast<size_t>(code)];
}

// A key of the SDK's table; without the resource bundle the key stands for its text.
std::string sdkText(std::string_view key) {
  if (key.empty()) return {};
  auto bundle = ZVUtilities::frameworkBundle();
  if (!bundle) return std::string(key);
  return bundle->localizedString(key, {}, kStringTable);
}


// An error of a side domain whose user info holds only its localized description.
ErrorPtr describedError(std::string_view domain, int64_t code, std::string_view key) {
  std::string text = sdkText(key);
  Value userInfo;
  // Without text the user info stays null rather than holding an empty description.
  if (!text.empty()) userInfo = Value::dictionary({{Value(platform::kLocalizedDescriptionKey), Value(std::move(text))}});
  return platform::Error::make(std::string(domain), code, std::move(userInfo));
}

// Null and errors of another domain come back untouched, so callers needn't check the domain
// first. A match is wrapped: a timed-out URL error becomes ZVSDKErrorCodeTimeout with the original
// as its underlying error.
ErrorPtr mapPlatformError(const ErrorPtr& error, std::string_view domain, int64_t (*sdkCode)(int64_t)) {
  if (!error || error->domain() != domain) return error;
  return ZVSDKError::errorWithCode(sdkCode(error->code()), Value(), std::nullopt, error);
}

int64_t sdkCodeForURLError(int64_t code) {
  switch (code) {
    case platform::kURLErrorBadServerResponse: return ZVSDKErrorCodeInvalidData;
    case platform::kURLErrorUnsupportedURL: return ZVSDKErrorCodeUnsupported;
    case platform::kURLErrorTimedOut: return ZVSDKErrorCodeTimeout;
    case platform::kURLErrorBadURL: return ZVSDKErrorCodeInvalidRequest;
    case platform::kURLErrorCancelled: return ZVSDKErrorCodeCancelled;
    case platform::kURLErrorUnknown: return ZVSDKErrorCodeUnknown;
    // URL codes without a case of their own count as a network failure, so an unlisted code still
    // maps to an SDK code.
    default: return ZVSDKErrorCodeNetwork;
  }
}

// Several Bluetooth codes share one SDK code, so the exact cause has to be read from the
// underlying error: a handle that is not connected and a peripheral that disconnected both give
// ZVSDKErrorCodeNetwork.
int64_t sdkCodeForBluetoothError(int64_t code) {
  switch (code) {
    case platform::kBluetoothErrorUnknown: return ZVSDKErrorCodeUnknown;
    case platform::kBluetoothErrorInvalidParameters: return ZVSDKErrorCodeInvalidParameter;
    case platform::kBluetoothErrorInvalidHandle: return ZVSDKErrorCodeInvalidRequest;
    case platform::kBluetoothErrorNotConnected: return ZVSDKErrorCodeNetwork;
    case platform::kBluetoothErrorOutOfSpace: return ZVSDKErrorCodeInvalidState;
    case platform::kBluetoothErrorOperationCancelled: return ZVSDKErrorCodeCancelled;
    case platform::kBluetoothErrorConnectionTimeout: return ZVSDKErrorCodeTimeout;
    case platform::kBluetoothErrorPeripheralDisconnected: return ZVSDKErrorCodeNetwork;
    case platform::kBluetoothErrorUUIDNotAllowed: return ZVSDKErrorCodeInvalidState;
    default: return ZVSDKErrorCodeNetwork;
  }
}

}  // namespace

ErrorPtr ZVSDKError::errorWithCode(int64_t code, const Value& userInfo, const Message& message,
                                   const ErrorPtr& underlyingError) {
  platform::Dictionary info;
  // The given entries go in first, so the message, underlying error and description set below take
  // precedence over entries with the same keys. The caller's own dictionary is not changed.
  if (const auto* given = userInfo.dictionaryPtr()) info = *given;
  if (message) info.set(Value(kZVSDKErrorDeveloperMessageKey), Value(*message));
  if (underlyingError) info.set(Value(platform::kUnderlyingErrorKey), Value::object(underlyingError));
  // The reserved code takes no description from the table; one given in userInfo stays.
  if (code != ZVSDKErrorCodeReserved) {
    std::string description = localizedDescriptionWithErrorCode(code);
    if (!description.empty()) info.set(Value(platform::kLocalizedDescriptionKey), Value(std::move(description)));
  }
  Value infoValue;
  // With nothing to carry, the user info is a null value and not an empty dictionary.
  if (!info.empty()) infoValue = Value(std::move(info));
  return platform::Error::make(std::string(errorDomain()), code, std::move(infoValue));
}

ErrorPtr ZVSDKError::errorWithCode(int64_t code, const Message& message) {
  return errorWithCode(code, Value(), message, nullptr);
}

ErrorPtr ZVSDKError::errorWithCode(int64_t code, const Message& message, const ErrorPtr& underlyingError) {
  return errorWithCode(code, Value(), message, underlyingError);
}

ErrorPtr ZVSDKError::errorWithCodeMessageData(int64_t code, const Message& message, const Value& data) {
  Value userInfo;
  // Null data is left out here, whereas errorByAddingDeveloperData() sets whatever it is given.
  if (!data.isNull()) userInfo = Value::dictionary({{Value(kZVSDKErrorDeveloperDataKey), data}});
  return errorWithCode(code, userInfo, message, nullptr);
}

// Builds a new error with the same domain and code, so it also suits errors from outside the SDK's
// domain. Developer data already present is replaced.
ErrorPtr ZVSDKError::errorByAddingDeveloperData(const ErrorPtr& error, const Value& data) {
  if (!error) return nullptr;
  // An error without a user-info dictionary starts from an empty one, as the next line needs a
  // dictionary to write to.
  Value userInfo = error->userInfo().dictionaryPtr() ? error->userInfo() : Value(platform::Dictionary());
  userInfo.dictionaryPtr()->set(Value(kZVSDKErrorDeveloperDataKey), data);
  return platform::Error::make(error->domain(), error->code(), std::move(userInfo));
}

ErrorPtr ZVSDKError::unknownErrorWithMessage(const Message& message) {
  return errorWithCode(ZVSDKErrorCodeUnknown, message);
}

ErrorPtr ZVSDKError::unsupportedErrorWithMessage(const Message& message) {
  return errorWithCode(ZVSDKErrorCodeUnsupported, message);
}

// Empty for a code without a table entry. When the resource bundle is absent, the result is the
// key itself.
std::string ZVSDKError::localizedDescriptionWithErrorCode(int64_t code) {
  return sdkText(keyForCode(kSDKErrorKeys, code));
}

bool ZVSDKError::errorIsNetworkError(const ErrorPtr& error) {
  return error && error->domain() == platform::kURLErrorDomain;
}

ErrorPtr ZVSDKError::errorWithNetworkError(const ErrorPtr& error) {
  return mapPlatformError(error, platform::kURLErrorDomain, sdkCodeForURLError);
}

bool ZVSDKError::errorIsBluetoothError(const ErrorPtr& error) {
  return error && error->domain() == platform::kBluetoothErrorDomain;
}

ErrorPtr ZVSDKError::errorWithBluetoothError(const ErrorPtr& error) {
  return mapPlatformError(error, platform::kBluetoothErrorDomain, sdkCodeForBluetoothError);
}

// 0 is a failure here, while errorWithOTAErrorCode() takes 0 as no error. A result without a case
// gives null, just as success does.
ErrorPtr ZVSDKError::errorWithProtoBufGenericResult(int32_t result) {
  switch (result) {
    case 0: return errorWithCode(ZVSDKErrorCodeUnknown, "BLE Response unknown error");
    case 2: return errorWithCode(ZVSDKErrorCodeInvalidData, "BLE Response invalid format error");
    case 3: return errorWithCode(ZVSDKErrorCodeUnsupported, "BLE Response not supported error");
    case 4: return errorWithCode(ZVSDKErrorCodeInvalidParameter, "BLE Response out-of-bounds error");
    case 5: return errorWithCode(ZVSDKErrorCodeInvalidParameter, "BLE Response invalid argument error");
    default: return nullptr;  // 1 is success
  }
}

// States and provisioning codes run in the same order, but the non-failure states 2, 5 and 6 have
// no code, so the distance grows: state 3 is code 2 and state 7 is code 4. An unlisted state
// becomes code 0, the unknown key.
ErrorPtr ZVSDKError::errorWithNetworkProvisioningState(int32_t state) {
  int64_t code;
  switch (state) {
    case 2:  // started
    case 5:  // success, new access point
    case 6:  // success, known access point
      return nullptr;
    case 1: code = 1; break;
    case 3: code = 2; break;
    case 4: code = 3; break;
    case 7: code = 4; break;
    case 8: code = 5; break;
    case 9: code = 6; break;
    case 10: code = 7; break;
    case 11: code = 8; break;
    default: code = 0; break;
  }
  // The outer error carries only the general SDK code; the precise reason is in the underlying
  // one. State 8, for example, becomes code 5 there, the authentication-failed key.
  return errorWithCode(ZVSDKErrorCodeConnectionRequestError, mainBundleLocalizedString("Failed to connect to AP"),
                       networkProvisioningErrorWithCode(code));
}

// A code outside 0 to 8 still gives an error, but one without a description.
ErrorPtr ZVSDKError::networkProvisioningErrorWithCode(int64_t code) {
  return describedError(ZVSDKNetworkManagementErrorDomain, code, keyForCode(kProvisioningErrorKeys, code));
}

ErrorPtr ZVSDKError::errorWithOTAErrorCode(int32_t otaError) {
  // The limits match the keys at indexes 1 to 12 of kFirmwareUpdateErrorKeys. A further code needs
  // both a new key and a higher limit here, or it is reported as no error.
  if (otaError < 1 || otaError > 12) return nullptr;
  return errorWithCode(ZVSDKErrorCodeRequestFailed, mainBundleLocalizedString("Failed to update firmware"),
                       networkFirmwareUpdateErrorWithCode(otaError));
}

ErrorPtr ZVSDKError::networkFirmwareUpdateErrorWithCode(int64_t code) {
  // Code 0 names no error and gives null. A code past the table, such as 13, still gives an error,
  // without a description.
  if (code == 0) return nullptr;
  return describedError(ZVSDKNetworkFirmwareUpdateErrorDomain, code, keyForCode(kFirmwareUpdateErrorKeys, code));
}

// Null covers every status other than 2 and 3, so by itself it doesn't tell that pairing
// succeeded.
ErrorPtr ZVSDKError::errorWithPairBTCStatus(int32_t status) {
  switch (status) {
    case 2: return errorWithCode(ZVSDKErrorCodeTimeout, "Pairing timed out.");
    case 3: return errorWithCode(ZVSDKErrorCodeCancelled, "Pairing cancelled.");
    default: return nullptr;
  }
}

// These status numbers differ from those of errorWithPairBTCStatus(): 3 means not paired here but
// cancelled there, so a status must go to the method that matches its source.
ErrorPtr ZVSDKError::errorWithConnectBTCStatus(int32_t status) {
  switch (status) {
    case 3: return errorWithCode(ZVSDKErrorCodePairingError, "Cannot connect BTC, device not paired");
    case 2: return errorWithCode(ZVSDKErrorCodeConnectionRequestError, "BTC Connection Failed.");
    default: return nullptr;
  }
}

// Looks in the application's main bundle, unlike sdkText(), which uses the SDK's own bundle and
// table. Without a main bundle the key is returned, which works because the keys used here are
// readable English sentences.
std::string ZVSDKError::mainBundleLocalizedString(std::string_view key) {
  auto bundle = platform::Bundle::main();
  if (!bundle) return std::string(key);
  return bundle->localizedString(key);
}
