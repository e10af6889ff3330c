#pragma once
// Error values in the manner of Foundation: a domain, a signed code and a user-info dictionary
// that may hold a localized description and an underlying error. Immutable once made; shared
// as ErrorPtr, where null means success.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

class Error;
using ErrorPtr = std::shared_ptr<const Error>;

inline constexpr std::string_view kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr std::string_view kUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr std::string_view kFailingURLStringErrorKey = "NSErrorFailingURLStringKey";

// URL loading.
inline constexpr std::string_view kURLErrorDomain = "NSURLErrorDomain";
enum URLErrorCode : int64_t {
  kURLErrorUnknown = -1,
  kURLErrorCancelled = -999,
  kURLErrorBadURL = -1000,
  kURLErrorTimedOut = -1001,
  kURLErrorUnsupportedURL = -1002,
  kURLErrorCannotFindHost = -1003,
  kURLErrorCannotConnectToHost = -1004,
  kURLErrorNetworkConnectionLost = -1005,
  kURLErrorDNSLookupFailed = -1006,
  kURLErrorHTTPTooManyRedirects = -1007,
  kURLErrorResourceUnavailable = -1008,
  kURLErrorNotConnectedToInternet = -1009,
  kURLErrorBadServerResponse = -1011,
  kURLErrorUserCancelledAuthentication = -1012,
  kURLErrorUserAuthenticationRequired = -1013,
  kURLErrorZeroByteResource = -1014,
  kURLErrorCannotDecodeRawData = -1015,
  kURLErrorCannotDecodeContentData = -1016,
  kURLErrorCannotParseResponse = -1017,
  kURLErrorRequestBodyStreamExhausted = -1021,
  kURLErrorFileDoesNotExist = -1100,
  kURLErrorDataLengthExceedsMaximum = -1103,
  kURLErrorCannotCreateFile = -3000,
  kURLErrorCannotWriteToFile = -3003,
  kURLErrorCannotCloseFile = -3004,
};

// Bluetooth.
inline constexpr std::string_view kBluetoothErrorDomain = "CBErrorDomain";
enum BluetoothErrorCode : int64_t {
  kBluetoothErrorUnknown = 0,
  kBluetoothErrorInvalidParameters = 1,
  kBluetoothErrorInvalidHandle = 2,
  kBluetoothErrorNotConnected = 3,
  kBluetoothErrorOutOfSpace = 4,
  kBluetoothErrorOperationCancelled = 5,
  kBluetoothErrorConnectionTimeout = 6,
  kBluetoothErrorPeripheralDisconnected = 7,
  kBluetoothErrorUUIDNotAllowed = 8,
  kBluetoothErrorAlreadyAdvertising = 9,
  kBluetoothErrorConnectionFailed = 10,
};
inline constexpr std::string_view kBluetoothATTErrorDomain = "CBATTErrorDomain";

// Files and the operating system.
inline constexpr std::string_view kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr std::string_view kPOSIXErrorDomain = "NSPOSIXErrorDomain";

class Error {
 public:
  // `userInfo` is a dictionary or null.
  Error(std::string domain, int64_t code, Value userInfo = {});

  static ErrorPtr make(std::string domain, int64_t code, Value userInfo = {});
  // An error of the POSIX domain for `errnum`, with strerror's text as its description.
  static ErrorPtr fromErrno(int errnum, std::string_view context = {});

  const std::string& domain() const { return domain_; }
  int64_t code() const { return code_; }
  // The user-info dictionary, or null when the error has none.
  const Value& userInfo() const { return userInfo_; }
  const Value* userInfoValue(std::string_view key) const;

  // The description under kLocalizedDescriptionKey, else a generic sentence naming domain and code.
  std::string localizedDescription() const;
  ErrorPtr underlyingError() const;

  bool is(std::string_view domain, int64_t code) const { return domain_ == domain && code_ == code; }
  std::string description() const;

 private:
  std::string domain_;
  int64_t code_;
  Value userInfo_;
};

// The error's description for a log line; "(null)" for none.
std::string describeError(const ErrorPtr& error);

}  // namespace platform
