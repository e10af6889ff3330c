/*
 * Checks how SDK errors are built and how errors and status codes from other sources are turned
 * into them. The factory tests look at domain, code and the exact keys and order of the user info.
 * The mapping tests run tables through the URL loading, Bluetooth, protobuf, pairing, provisioning
 * and firmware update conversions, where a null result means that there is no error to report.
 * Provisioning and update failures come in two layers, a general SDK error on top of a specific
 * underlying one.
 */
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using platform::Error;
using platform::ErrorPtr;
using platform::Value;

namespace {

// Returns nullopt when the key is absent, which keeps a missing message distinct from an empty
// one.
std::optional<std::string> developerMessage(const ErrorPtr& error) {
  const Value* message = error->userInfoValue(kZVSDKErrorDeveloperMessageKey);
  if (!message) return std::nullopt;
  return message->string();
}

// Keys come back in stored order, so comparing the list checks the order and the absence of extra
// entries as well. User info that is not a dictionary gives an empty list.
std::vector<std::string> userInfoKeys(const ErrorPtr& error) {
  std::vector<std::string> keys;
  if (const auto* info = error->userInfo().dictionaryPtr()) {
    for (const auto& [key, value] : *info) keys.push_back(key.string());
  }
  return keys;
}

}  // namespace

TEST(ZVSDKError, CallerUserInfoComesFirstThenMessageUnderlyingErrorAndDescription) {
  const auto cause = Error::make("other.domain", 42);
  const Value given = Value::dictionary({
      {Value("first"), Value(1)},
      {Value(kZVSDKErrorDeveloperMessageKey), Value("from the caller")},
      {Value(kZVSDKErrorDeveloperDataKey), Value("data")},
  });

  const auto error = ZVSDKError::errorWithCode(ZVSDKErrorCodeTimeout, given, "replaced", cause);

  EXPECT_EQ(error->domain(), ZVSDKErrorDomain);
  EXPECT_EQ(error->code(), 3);
  // The message key keeps its second place although its value is replaced, so the factory
  // overwrites the entry instead of appending another. The underlying error and the description
  // are added after the caller's own keys.
  EXPECT_EQ(userInfoKeys(error),
            (std::vector<std::string>{"first", std::string(kZVSDKErrorDeveloperMessageKey),
                                      std::string(kZVSDKErrorDeveloperDataKey), std::string(platform::kUnderlyingErrorKey),
                                      std::string(platform::kLocalizedDescriptionKey)}));
  EXPECT_EQ(developerMessage(error), "replaced");
  EXPECT_EQ(error->underlyingError(), cause);
  EXPECT_EQ(error->localizedDescription(), "The operation timed out.");
}

TEST(ZVSDKError, CallerMessageStaysWhenNoneIsGiven) {
  const Value given = Value::dictionary({{Value(kZVSDKErrorDeveloperMessageKey), Value("from the caller")}});
  // A nullopt message means leave the caller's message alone, not clear it, and a null cause adds
  // no underlying error.
  const auto error = ZVSDKError::errorWithCode(ZVSDKErrorCodeTimeout, given, std::nullopt, nullptr);
  EXPECT_EQ(developerMessage(error), "from the caller");
  EXPECT_EQ(error->underlyingError(), nullptr);
}

// The user info is null and not an empty dictionary. Code 0 does have a text when it is looked up
// directly, but the error made from it does not carry that text.
TEST(ZVSDKError, ReservedCodeWithoutMessageCarriesNoUserInfo) {
  const auto error = ZVSDKError::errorWithCode(ZVSDKErrorCodeReserved, std::nullopt);
  EXPECT_EQ(error->domain(), ZVSDKErrorDomain);
  EXPECT_EQ(error->code(), 0);
  EXPECT_TRUE(error->userInfo().isNull());
}

TEST(ZVSDKError, UnsupportedCarriesExactlyMessageAndDescription) {
  const auto error = ZVSDKError::errorWithCode(ZVSDKErrorCodeUnsupported, "command not supported");
  // Comparing the full key list proves that no empty entries are stored for the data and the cause
  // that were not given.
  EXPECT_EQ(userInfoKeys(error), (std::vector<std::string>{std::string(kZVSDKErrorDeveloperMessageKey),
                                                           std::string(platform::kLocalizedDescriptionKey)}));
  EXPECT_EQ(developerMessage(error), "command not supported");
  EXPECT_EQ(error->localizedDescription(), "The operation is not supported.");
  EXPECT_EQ(ZVSDKError::unsupportedErrorWithMessage("x")->code(), ZVSDKErrorCodeUnsupported);
  EXPECT_EQ(ZVSDKError::unknownErrorWithMessage("x")->code(), ZVSDKErrorCodeUnknown);
}

TEST(ZVSDKError, DeveloperDataGoesUnderItsKey) {
  const auto error = ZVSDKError::errorWithCodeMessageData(ZVSDKErrorCodeInvalidData, "bad", Value::array({Value(1)}));
  const Value* data = error->userInfoValue(kZVSDKErrorDeveloperDataKey);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(*data, Value::array({Value(1)}));
  // A null value counts as no data, so the key is left out and not stored with a null under it.
  EXPECT_EQ(ZVSDKError::errorWithCodeMessageData(ZVSDKErrorCodeInvalidData, "bad", Value())
                ->userInfoValue(kZVSDKErrorDeveloperDataKey),
            nullptr);
}

// Every key the factory looks up has a text in the string table, so no user sees a raw key.
TEST(ZVSDKError, EveryCodeHasATextInTheStringTable) {
  for (int64_t code = 0; code <= 23; ++code) {
    SCOPED_TRACE(code);
    const std::string text = ZVSDKError::localizedDescriptionWithErrorCode(code);
    EXPECT_FALSE(text.empty());
    // Searching backwards from position 0 can match only at the very start, so npos means that the
    // text does not begin with the key prefix. A failed lookup would show up as the key itself.
    EXPECT_EQ(text.rfind("sdk.error.code.", 0), std::string::npos) << text;
  }
  for (int64_t code = 0; code <= 8; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ZVSDKError::networkProvisioningErrorWithCode(code)->localizedDescription().rfind("sdk.", 0),
              std::string::npos);
  }
  // Starts at 1 because code 0 gives no error object at all here, and there would be nothing to
  // dereference. The provisioning loop above can start at 0.
  for (int64_t code = 1; code <= 12; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ZVSDKError::networkFirmwareUpdateErrorWithCode(code)->localizedDescription().rfind("sdk.", 0),
              std::string::npos);
  }
}

// The codes are the first ones past each range: 24 and -1 for the SDK, 9 for provisioning and 13
// for firmware updates. An error is still created for an unknown code, only without user info.
TEST(ZVSDKError, CodeWithoutKeyHasNoDescription) {
  EXPECT_EQ(ZVSDKError::localizedDescriptionWithErrorCode(24), "");
  EXPECT_EQ(ZVSDKError::localizedDescriptionWithErrorCode(-1), "");
  const auto error = ZVSDKError::errorWithCode(99, std::nullopt);
  EXPECT_TRUE(error->userInfo().isNull());
  EXPECT_TRUE(ZVSDKError::networkProvisioningErrorWithCode(9)->userInfo().isNull());
  EXPECT_TRUE(ZVSDKError::networkFirmwareUpdateErrorWithCode(13)->userInfo().isNull());
}

// Several source codes share one SDK code, such as an unreachable host and a disconnected
// peripheral, both 2, so the mapping cannot be reversed. The original stays available as the
// underlying error. A URL domain error with code 0 is still converted, to 2, and not passed
// through.
TEST(ZVSDKError, URLLoadingAndBluetoothErrorsMapOntoSDKCodes) {
  struct Case {
    std::string_view domain;
    int64_t code;
    int64_t sdkCode;
  };
  const Case cases[] = {
      {platform::kURLErrorDomain, platform::kURLErrorBadServerResponse, 9},
      {platform::kURLErrorDomain, platform::kURLErrorUnsupportedURL, 7},
      {platform::kURLErrorDomain, platform::kURLErrorTimedOut, 3},
      {platform::kURLErrorDomain, platform::kURLErrorBadURL, 4},
      {platform::kURLErrorDomain, platform::kURLErrorCancelled, 6},
      {platform::kURLErrorDomain, platform::kURLErrorUnknown, 1},
      {platform::kURLErrorDomain, platform::kURLErrorCannotFindHost, 2},
      {platform::kURLErrorDomain, 0, 2},
      {platform::kBluetoothErrorDomain, platform::kBluetoothErrorUnknown, 1},
      {platform::kBluetoothErrorDomain, platform::kBluetoothErrorInvalidParameters, 10},
      {platform::kBluetoothErrorDomain, platform::kBluetoothErrorInvalidHandle, 4},
      {platform::kBluetoothErrorDomain, platform::kBluetoothErrorNotConnected, 2},
      {platform::kBluetoothErrorDomain, platform::kBluetoothErrorOutOfSpace, 8},
      {platform::kBluetoothErrorDomain, platform::kBluetoothErrorOperationCancelled, 6},
      {platform::kBluetoothErrorDomain, platform::kBluetoothErrorConnectionTimeout, 3},
      {platform::kBluetoothErrorDomain, platform::kBluetoothErrorPeripheralDisconnected, 2},
      {platform::kBluetoothErrorDomain, platform::kBluetoothErrorUUIDNotAllowed, 8},
      {platform::kBluetoothErrorDomain, platform::kBluetoothErrorConnectionFailed, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.domain) + " " + std::to_string(c.code));
    const auto cause = Error::make(std::string(c.domain), c.code);
    // The domain alone decides which of the two mappings applies and which predicate has to answer
    // true.
    const bool bluetooth = c.domain == platform::kBluetoothErrorDomain;
    EXPECT_EQ(ZVSDKError::errorIsNetworkError(cause), !bluetooth);
    EXPECT_EQ(ZVSDKError::errorIsBluetoothError(cause), bluetooth);

    const auto mapped = bluetooth ? ZVSDKError::errorWithBluetoothError(cause) : ZVSDKError::errorWithNetworkError(cause);
    EXPECT_EQ(mapped->domain(), ZVSDKErrorDomain);
    EXPECT_EQ(mapped->code(), c.sdkCode);
    EXPECT_EQ(mapped->underlyingError(), cause);
    // The mappings add no developer message of their own; the details are found in the underlying
    // error.
    EXPECT_EQ(developerMessage(mapped), std::nullopt);

    // Each mapping passes the other one's errors through.
    const auto untouched = bluetooth ? ZVSDKError::errorWithNetworkError(cause) : ZVSDKError::errorWithBluetoothError(cause);
    EXPECT_EQ(untouched, cause);
  }
}

TEST(ZVSDKError, ForeignAndAbsentErrorsPassThroughTheMappings) {
  // The number -1001 means a timeout in the URL loading domain. Under another domain it must stay
  // unmapped, which shows that the domain is checked before the code.
  const auto foreign = Error::make("some.other.domain", -1001);
  EXPECT_EQ(ZVSDKError::errorWithNetworkError(foreign), foreign);
  EXPECT_EQ(ZVSDKError::errorWithBluetoothError(foreign), foreign);
  EXPECT_EQ(ZVSDKError::errorWithNetworkError(nullptr), nullptr);
  EXPECT_EQ(ZVSDKError::errorWithBluetoothError(nullptr), nullptr);
  EXPECT_FALSE(ZVSDKError::errorIsNetworkError(nullptr));
}

// A row without an SDK code expects a null error. That holds for success and also for values
// outside the enumeration, so a caller cannot tell the two apart from the result. Where values
// share an SDK code, as 4 and 5 both give 10, only the developer message keeps them distinct.
TEST(ZVSDKError, ProtobufResultAndPairingCodesMapOntoSDKErrors) {
  struct Case {
    const char* what;
    std::function<ErrorPtr(int32_t)> map;
    int32_t value;
    std::optional<int64_t> sdkCode;
    const char* message;
  };
  // Taking the address into an auto variable works only while these functions have no overloads.
  // Adding one would require a cast here.
  const auto generic = &ZVSDKError::errorWithProtoBufGenericResult;
  const auto pair = &ZVSDKError::errorWithPairBTCStatus;
  const auto connect = &ZVSDKError::errorWithConnectBTCStatus;
  const Case cases[] = {
      {"result unknown", generic, 0, 1, "BLE Response unknown error"},
      {"result success", generic, 1, std::nullopt, ""},
      {"result ill formed", generic, 2, 9, "BLE Response invalid format error"},
      {"result not supported", generic, 3, 7, "BLE Response not supported error"},
      {"result out of bounds", generic, 4, 10, "BLE Response out-of-bounds error"},
      {"result invalid argument", generic, 5, 10, "BLE Response invalid argument error"},
      {"result outside the enumeration", generic, 6, std::nullopt, ""},
      {"result negative", generic, -1, std::nullopt, ""},
      {"pair success", pair, 1, std::nullopt, ""},
      {"pair timeout", pair, 2, 3, "Pairing timed out."},
      {"pair stopped", pair, 3, 6, "Pairing cancelled."},
      {"pair outside", pair, 0, std::nullopt, ""},
      {"connect success", connect, 1, std::nullopt, ""},
      {"connect failed", connect, 2, 11, "BTC Connection Failed."},
      {"connect never paired", connect, 3, 18, "Cannot connect BTC, device not paired"},
      {"connect outside", connect, 4, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto error = c.map(c.value);
    // Null is the expected result for these rows, and the checks further down dereference the
    // error, so the loop moves on.
    if (!c.sdkCode) {
      EXPECT_EQ(error, nullptr);
      continue;
    }
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), ZVSDKErrorDomain);
    EXPECT_EQ(error->code(), *c.sdkCode);
    EXPECT_EQ(developerMessage(error), c.message);
  }
}

// The codes are not a fixed offset from the states, because states 2, 5 and 6 produce no error:
// state 3 gives code 2, state 4 gives 3, and states 7 to 11 give 4 to 8. Values outside the range,
// such as 12 and -1, fall back to code 0 and still produce an error, unlike the protobuf and
// pairing mappings, which return null.
TEST(ZVSDKError, ProvisioningStatesBecomeConnectionErrorsOverProvisioningErrors) {
  // state → provisioning error code; none where the state is no failure.
  const std::pair<int32_t, std::optional<int64_t>> cases[] = {
      {0, 0}, {1, 1}, {2, std::nullopt}, {3, 2}, {4, 3}, {5, std::nullopt}, {6, std::nullopt},
      {7, 4}, {8, 5}, {9, 6}, {10, 7}, {11, 8}, {12, 0}, {-1, 0},
  };
  for (const auto& [state, provisioningCode] : cases) {
    SCOPED_TRACE(state);
    const auto error = ZVSDKError::errorWithNetworkProvisioningState(state);
    if (!provisioningCode) {
      EXPECT_EQ(error, nullptr);
      continue;
    }
    // An assertion is used instead of an expectation because the lines below dereference the
    // pointer.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), ZVSDKErrorDomain);
    EXPECT_EQ(error->code(), ZVSDKErrorCodeConnectionRequestError);
    // The host's main bundle has no translation here, so the key itself is the text.
    EXPECT_EQ(developerMessage(error), "Failed to connect to AP");
    // The outer error says that the connection request failed; the reason sits one level down, in
    // a domain of its own.
    const auto underlying = error->underlyingError();
    ASSERT_NE(underlying, nullptr);
    EXPECT_EQ(underlying->domain(), ZVSDKNetworkManagementErrorDomain);
    EXPECT_EQ(underlying->code(), *provisioningCode);
    // The underlying error has just a description. The developer message is found on the outer
    // error only.
    EXPECT_EQ(userInfoKeys(underlying), (std::vector<std::string>{std::string(platform::kLocalizedDescriptionKey)}));
  }
  // State 8 maps to provisioning code 5, whose text is about the password, so a shift in the table
  // would show up here as the wrong sentence.
  EXPECT_EQ(ZVSDKError::errorWithNetworkProvisioningState(8)->underlyingError()->localizedDescription(),
            "The network password was not accepted.");
}

// Update codes 1 to 12 are carried over unchanged into the underlying error, without the
// renumbering that provisioning states go through.
TEST(ZVSDKError, UpdateErrorsBecomeRequestFailuresOverFirmwareUpdateErrors) {
  for (int32_t ota : {0, 13, -1}) {
    SCOPED_TRACE(ota);
    // Values outside 1 to 12 give null here. The direct factory differs for 13: it returns an
    // error without user info, as tested above.
    EXPECT_EQ(ZVSDKError::errorWithOTAErrorCode(ota), nullptr);
  }
  for (int32_t ota = 1; ota <= 12; ++ota) {
    SCOPED_TRACE(ota);
    const auto error = ZVSDKError::errorWithOTAErrorCode(ota);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), ZVSDKErrorCodeRequestFailed);
    EXPECT_EQ(developerMessage(error), "Failed to update firmware");
    const auto underlying = error->underlyingError();
    ASSERT_NE(underlying, nullptr);
    EXPECT_EQ(underlying->domain(), ZVSDKNetworkFirmwareUpdateErrorDomain);
    EXPECT_EQ(underlying->code(), ota);
  }
  // Code 0 yields no error from the direct factory either, whereas the provisioning factory does
  // build one for 0.
  EXPECT_EQ(ZVSDKError::networkFirmwareUpdateErrorWithCode(0), nullptr);
}
