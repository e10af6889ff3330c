// JSON text from outside (settings files, the camera's replies, the daemon's frames) into Value.
// What reads as JSON writes back as JSON, and that text reads back as the same value.

#include <cstddef>
#include <cstdint>

#include "fuzz/support/FuzzCheck.h"
#include "platform/foundation/Value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto value = platform::Value::fromJSON(platform::ByteView(data, size));
  if (!value) return 0;
  (void)value->description();
  const auto text = value->toJSON();
  FUZZ_CHECK(text);
  const auto again = platform::Value::fromJSON(*text);
  FUZZ_CHECK(again && *again == *value);
  FUZZ_CHECK(value->toJSON(true));
  return 0;
}
