// A span of telemetry time in seconds, as the timeline hands out its payloads' segments.
#pragma once

class ZVMFTimeRange {
 public:
  ZVMFTimeRange() = default;
  ZVMFTimeRange(double start, double duration) : start(start), duration(duration) {}
  virtual ~ZVMFTimeRange() = default;

  int MakeRange(double s, double d) {
    start = s;
    duration = d;
    return 0;
  }

  double start = 0;
  double duration = 0;
};
