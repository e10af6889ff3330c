/*
 * Checks reply dictionaries key by key and builds immutable sensor objects from them. Small
 * readers return nullopt for a missing key or a wrong kind, so each parser gathers its fields
 * first and then tests them together. Both page parsers start with pageHead() and walk its device
 * array; they differ in what a bad device does: the scan page is dropped, the whitelist page is
 * cut short. Errors go out through an optional pointer that is written only on failure.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorParser.h"

#include <optional>
#include <string>

#include "ZelvoSDK/classes/Utilities/JSONSafety.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

constexpr std::string_view kScanResultsError = "Error parsing scan results";
constexpr std::string_view kWhitelistSensorError = "Error parsing whitelist sensor";

// A caller that passes no error pointer still learns of the failure from the null result or, for a
// cut whitelist page, not at all.
void fail(platform::ErrorPtr* error, std::string_view key) {
  if (error) {
    *error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, ZVSDKError::mainBundleLocalizedString(key));
  }
}

// Bool is left out on purpose of the check: a JSON true must not pass as a count or an address
// type. flag() admits it separately.
bool isNumber(const platform::Value& value) {
  switch (value.type()) {
    case platform::Value::Type::Int32:
    case platform::Value::Type::Int64:
    case platform::Value::Type::UInt64:
    case platform::Value::Type::Float:
    case platform::Value::Type::Double: return true;
    default: return false;
  }
}

// nullopt stands for both a missing key and a value that is not a number, so a real 0 stays
// distinct from no value.
std::optional<int64_t> integer(const platform::Value& dictionary, std::string_view key) {
  const platform::Value* value = jsonObjectForKey(&dictionary, key);
  if (!value || !isNumber(*value)) return std::nullopt;
  return value->toInt64();
}

// Counts and identifiers of a page: numbers that are not negative.
std::optional<uint64_t> count(const platform::Value& dictionary, std::string_view key) {
  auto value = integer(dictionary, key);
  // The sign is tested before the cast, since -1 would otherwise become 18446744073709551615. Zero
  // is accepted.
  if (!value || *value < 0) return std::nullopt;
  return static_cast<uint64_t>(*value);
}

// An empty string counts as present; only a missing key or a value that is not text gives nullopt.
std::optional<std::string> text(const platform::Value& dictionary, std::string_view key) {
  const platform::Value* value = jsonObjectForKey(&dictionary, key);
  const std::string* string = value ? value->stringPtr() : nullptr;
  return string ? std::optional<std::string>(*string) : std::nullopt;
}

std::optional<bool> flag(const platform::Value& dictionary, std::string_view key) {
  const platform::Value* value = jsonObjectForKey(&dictionary, key);
  // The kind is checked before the conversion, so a missing key or a text value gives nullopt and
  // is not mistaken for false.
  if (!value || !(isNumber(*value) || value->type() == platform::Value::Type::Bool)) return std::nullopt;
  return jsonBoolForKey(&dictionary, key);
}

// Returns the array as a value of its own, without checking its elements.
std::optional<platform::Value> array(const platform::Value& dictionary, std::string_view key) {
  const platform::Value* value = jsonObjectForKey(&dictionary, key);
  if (!value || !value->arrayPtr()) return std::nullopt;
  return *value;
}

// The page keys both lists share.
struct PageHead {
  uint64_t resultId = 0;
  uint64_t total = 0;
  // Taken from "index_count", not from the length of the device array.
  uint64_t count = 0;
  uint64_t index = 0;
  // Borrowed from the parsed dictionary, so a PageHead must not outlive it.
  const platform::Value::Array* devices = nullptr;
};

// Requires all five keys but does not compare them: an "index_count" of 3 beside an array of two
// devices is accepted.
std::optional<PageHead> pageHead(const platform::Value& dictionary) {
  if (!dictionary.dictionaryPtr()) return std::nullopt;
  const auto resultId = count(dictionary, "list_id");
  const auto total = count(dictionary, "total");
  const auto current = count(dictionary, "index_count");
  const auto index = count(dictionary, "index");
  const platform::Value* devices = jsonObjectForKey(&dictionary, "device_array");
  if (!resultId || !total || !current || !index || !devices || !devices->arrayPtr()) return std::nullopt;
  // The four numbers share one type and are filled by position, so a swapped pair would still
  // compile.
  return PageHead{*resultId, *total, *current, *index, devices->arrayPtr()};
}

// The two profile arrays are optional: when one is missing or is not an array, nullopt is passed
// on and the device still counts as good. The other four fields are required.
std::shared_ptr<const ZVBLESensorScanResult> scanResult(const platform::Value& device) {
  const auto name = text(device, "name");
  const auto address = text(device, "address");
  const auto addressType = integer(device, "address_type");
  const auto rssi = integer(device, "rssi");
  if (!name || !address || !addressType || !rssi) return nullptr;
  return std::make_shared<const ZVBLESensorScanResult>(*name, *address, *addressType, *rssi,
                                                       array(device, "profile_uuid16"), array(device, "profile_uuid128"));
}

}  // namespace

// All or nothing: with three devices and a bad second one, the first is discarded too. An empty
// device array is no failure and gives a page without devices.
std::shared_ptr<const ZVBLESensorScanResponse> ZVBLESensorParser::parseScanResponseWithDictionary(
    const platform::Value& dictionary, platform::ErrorPtr* error) {
  const auto head = pageHead(dictionary);
  if (!head) {
    fail(error, kScanResultsError);
    return nullptr;
  }
  ZVBLESensorScanResponse::Devices devices;
  for (const platform::Value& element : *head->devices) {
    auto device = scanResult(element);
    if (!device) {
      fail(error, kScanResultsError);
      return nullptr;
    }
    devices.push_back(std::move(device));
  }
  return std::make_shared<const ZVBLESensorScanResponse>(head->resultId, head->total, head->count, head->index,
                                                         std::move(devices));
}

// A non-null page does not mean success, so callers must look at the error as well. With three
// devices where the second lacks "connected", the page holds only the first, while its total,
// count and index stay as the camera sent them.
std::shared_ptr<const ZVBLESensorWhitelistResponse> ZVBLESensorParser::parseWhitelistResponseWithDictionary(
    const platform::Value& dictionary, platform::ErrorPtr* error) {
  const auto head = pageHead(dictionary);
  if (!head) {
    fail(error, kScanResultsError);
    return nullptr;
  }
  ZVBLESensorWhitelistResponse::Devices devices;
  for (const platform::Value& element : *head->devices) {
    auto device = parseWhitelistDeviceWithDictionary(element, error);
    // The device parser has already set the error, so leaving the loop is enough to report it.
    if (!device) break;
    devices.push_back(std::move(device));
  }
  return std::make_shared<const ZVBLESensorWhitelistResponse>(head->resultId, head->total, head->count, head->index,
                                                              std::move(devices));
}

// Serves both single devices and the elements of a whitelist page. On success the error is left
// untouched, so a caller that tests it must start with a null one.
std::shared_ptr<const ZVBLEPairedSensor> ZVBLESensorParser::parseWhitelistDeviceWithDictionary(
    const platform::Value& dictionary, platform::ErrorPtr* error) {
  const auto name = text(dictionary, "name");
  const auto address = text(dictionary, "address");
  const auto pinProtected = flag(dictionary, "mitm_paired");
  const auto connected = flag(dictionary, "connected");
  const auto autoConnect = flag(dictionary, "auto_connect");
  if (!name || !address || !pinProtected || !connected || !autoConnect) {
    fail(error, kWhitelistSensorError);
    return nullptr;
  }
  return std::make_shared<const ZVBLEPairedSensor>(*name, *address, *pinProtected, *connected, *autoConnect);
}
