// A user-defaults file as found on disk (edited by hand, cut short by a crash). Promises: loading
// never fails the program, what loads is kept through a save and a reload, and a file that is not
// a JSON object is kept aside rather than overwritten.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/support/FuzzCheck.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
  static const fs::path path = [] {
    char name[] = "/tmp/zelvo-fuzz-defaults-XXXXXX";
    FUZZ_CHECK(mkdtemp(name) != nullptr);
    return fs::path(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path file = folder() / "zelvo.json";
  fs::remove(file);
  fs::remove(fs::path(file) += ".damaged");
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto parsed = platform::Value::fromJSON(platform::ByteView(data, size));
  const bool isObject = parsed && parsed->isDictionary();

  platform::UserDefaults defaults(file);
  (void)defaults.boolForKey("ZVLoggingEnabled");
  (void)defaults.integerForKey("ZVLogLevel");
  (void)defaults.stringForKey("ZVSettingsCache");
  FUZZ_CHECK(fs::exists(fs::path(file) += ".damaged") == !isObject);

  defaults.set("fuzz.marker", platform::Value(int64_t{7}));
  FUZZ_CHECK(defaults.synchronize());
  platform::UserDefaults reloaded(file);
  FUZZ_CHECK(reloaded.integerForKey("fuzz.marker") == 7);
  if (isObject) {
    for (const auto& [key, value] : *parsed->dictionaryPtr()) {
      if (!key.isString() || key.string() == "fuzz.marker") continue;
      FUZZ_CHECK(reloaded.object(key.string()) == defaults.object(key.string()));
    }
  }
  return 0;
}
