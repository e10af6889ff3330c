#pragma once
// A message bus of the test's own: a dbus-daemon with a minimal configuration (anyone on it may
// own any name and call anything), listening in a private folder, stopped with the object. The
// BlueZ tests run the scripted BlueZ and the backend on it, never on the machine's system bus.

#include <string>
#include <sys/types.h>

#include "support/TestTools.h"

namespace ble_test {

class PrivateDBusDaemon {
 public:
  // Starts the daemon; address() is empty when it could not start (no dbus-daemon installed).
  PrivateDBusDaemon();
  ~PrivateDBusDaemon();
  PrivateDBusDaemon(const PrivateDBusDaemon&) = delete;
  PrivateDBusDaemon& operator=(const PrivateDBusDaemon&) = delete;

  const std::string& address() const { return address_; }

 private:
  testsupport::TemporaryFolder folder_;
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace ble_test
