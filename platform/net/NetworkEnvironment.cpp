/*
 * Keeps one process-wide pair of network sources behind a mutex and hands out shared pointers to
 * them. An empty slot is filled with the system's source when it is next asked for, so installing
 * null just empties the slot.
 */
#include "platform/net/NetworkEnvironment.h"

#include <mutex>

#include "platform/net/NetlinkNetworkChangeSource.h"
#include "platform/net/SystemNetworkInterfaceSource.h"

namespace platform {

namespace {

struct Installed {
  std::mutex mutex;
  std::shared_ptr<NetworkInterfaceSource> interfaces;
  std::shared_ptr<NetworkChangeSource> changes;
};

Installed& installed() {
  // A function-local static is built once, even when several threads arrive here together.
  static Installed state;
  return state;
}

}  // namespace

std::shared_ptr<NetworkInterfaceSource> NetworkEnvironment::interfaceSource() {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  if (!state.interfaces) state.interfaces = std::make_shared<SystemNetworkInterfaceSource>();
  return state.interfaces;
}

std::shared_ptr<NetworkChangeSource> NetworkEnvironment::changeSource() {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  if (!state.changes) state.changes = NetlinkNetworkChangeSource::shared();
  return state.changes;
}

void NetworkEnvironment::install(std::shared_ptr<NetworkInterfaceSource> interfaces,
                                 std::shared_ptr<NetworkChangeSource> changes) {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  // Callers that already hold the previous source keep it through their own shared pointer; later
  // requests get the new one.
  state.interfaces = std::move(interfaces);
  state.changes = std::move(changes);
}

void NetworkEnvironment::reset() { install(nullptr, nullptr); }

}  // namespace platform
