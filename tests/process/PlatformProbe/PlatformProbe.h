#pragma once
// A second shared library of ours, as small as can be: it links the platform library the way every
// deliverable does and reports the process-wide objects it reaches, so that a test can compare
// them with what the test program and the camera SDK reach.

namespace platform {
class Clock;
class DispatchQueue;
class UserDefaults;
}  // namespace platform

struct PlatformProbeObjects {
  const platform::DispatchQueue* mainQueue;
  const platform::Clock* clock;
  const platform::UserDefaults* defaults;
};

PlatformProbeObjects platformProbeObjects();
