// The camera's sensor lists (HTTP control API JSON): scan pages, whitelist pages and single
// whitelisted sensors. Promises: a scan page is whole or absent, with an error when absent; a
// whitelist page never holds more devices than its list; a failed device always has an error;
// descriptions of whatever was parsed hold no control characters.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorParser.h"
#include "fuzz/support/FuzzCheck.h"

namespace {

bool printable(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto value = platform::Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  const platform::Value::Array* list = nullptr;
  if (const platform::Value* devices = value->find("device_array")) list = devices->arrayPtr();

  platform::ErrorPtr error;
  auto scan = ZVBLESensorParser::parseScanResponseWithDictionary(*value, &error);
  FUZZ_CHECK(scan ? !error : error != nullptr);
  if (scan) {
    FUZZ_CHECK(list && scan->devices().size() == list->size());
    FUZZ_CHECK(printable(scan->description()));
  }

  error = nullptr;
  auto whitelist = ZVBLESensorParser::parseWhitelistResponseWithDictionary(*value, &error);
  FUZZ_CHECK(whitelist || error);
  if (whitelist) {
    FUZZ_CHECK(list && whitelist->devices().size() <= list->size());
    FUZZ_CHECK(whitelist->devices().size() == list->size() || error);
    FUZZ_CHECK(printable(whitelist->description()));
  }

  error = nullptr;
  auto sensor = ZVBLESensorParser::parseWhitelistDeviceWithDictionary(*value, &error);
  FUZZ_CHECK(sensor ? !error : error != nullptr);
  if (sensor) FUZZ_CHECK(printable(sensor->description()));
  return 0;
}
