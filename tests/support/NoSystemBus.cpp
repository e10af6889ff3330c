// Compiled into every test binary: a central made without a backend of the test's own talks to
// BlueZ on the bus named here, which does not exist, so no test ever reaches the machine's
// system bus (programs a test starts inherit it too). A test that wants BlueZ starts a private
// bus and points a backend at it.
#include <cstdlib>

namespace {

const bool kNoSystemBus = [] {
  setenv("ZELVO_BLUETOOTH_BUS_ADDRESS", "unix:path=/dev/null/no-bus", 0);
  return true;
}();

}  // namespace
