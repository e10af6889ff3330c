/*
 * Hands out plain pointers to the process-wide platform objects this library reaches, without
 * passing on ownership.
 */
#include "PlatformProbe.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"

PlatformProbeObjects platformProbeObjects() {
  return {platform::DispatchQueue::main().get(), platform::Clock::current().get(),
          &platform::UserDefaults::standard()};
}
