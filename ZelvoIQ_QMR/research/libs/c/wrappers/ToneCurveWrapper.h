#pragma once
// Hands the library's tuned tone curves to the spherical renderer. Stateless; any thread.

#include <cstdint>

// A tone curve the receiver does not own.
struct ToneCurveData {
  const uint16_t* toneCurve;
  int size;
};

class ToneCurveWrapper {
 public:
  // n = 1..9 gives curve n − 1; any other n a null curve. The size is 1024 either way.
  static ToneCurveData getToneCurveDataWith(uint64_t n);
};
