#include "zelvo-lib-quicktime64/QuickTime64TimeCodeUtilities.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// The frame number of a total, or none when it does not fit the 32 bits the time code counts in.
std::optional<uint32_t> FrameNumber(double total) {
  if (!(total < 4294967296.0)) return std::nullopt;
  return total > 0 ? static_cast<uint32_t>(std::trunc(total)) : 0;
}

// The nominal frames per second of a frame rate, and the scale that maps its frames to them
// (rates above 60 count at 60).
void NominalRate(uint32_t sampleDuration, uint32_t timeScale, uint32_t& nominal, double& scale) {
  const double rate = static_cast<double>(timeScale) / sampleDuration;
  const struct {
    double below;
    uint32_t nominal;
    double actual;
  } table[] = {{12.01, 12, 0},  {15.01, 15, 0},  {24.01, 24, 0},   {25.01, 25, 0},   {30.01, 30, 0},
               {48.01, 48, 0},  {50.01, 50, 0},  {60.01, 60, 0},   {80.01, 60, 80},  {90.01, 60, 90},
               {100.01, 60, 100}, {120.01, 60, 120}, {240.01, 60, 240}};
  for (const auto& row : table) {
    if (rate < row.below) {
      nominal = row.nominal;
      scale = row.actual ? 60.0 / row.actual : 1.0;
      return;
    }
  }
  // In 64 bits: the sum overflows 32 for the largest time scales, and c (so the nominal rate
  // everything is divided by) would come out 0. Rates this high make c at least 241.
  const uint64_t c = (uint64_t{timeScale} + sampleDuration - 1) / sampleDuration;
  nominal = c < 61 ? static_cast<uint32_t>(c) : 60;
  scale = c < 61 ? 1.0 : 60.0 / static_cast<double>(c);
}

}  // namespace

std::string QuickTime64TimeCodeUtilities::GetTimeCode(uint32_t sampleDuration, uint32_t timeScale, uint32_t frameOffset,
                                                      bool dropFrame, uint32_t hours, uint32_t minutes, uint32_t seconds,
                                                      uint32_t frames, char separator) {
  if (sampleDuration == 0) return {};
  uint32_t h = 0;
  double l = 1.0;
  NominalRate(sampleDuration, timeScale, h, l);
  const double f = frames + static_cast<double>(h) * (seconds + 60.0 * minutes);
  uint64_t H = 0, M = 0, S = 0, F = 0;
  if (dropFrame) {
    // Two frame numbers a minute are dropped at 30 nominal frames a second, four at 60 (59.94),
    // except in every tenth minute.
    const bool sixty = h == 60 && l == 1.0;
    const uint32_t drop = sixty ? 4 : 2;
    const uint32_t perHour = sixty ? 60 * 3600 - 4 * 54 : 107892;
    const auto number = FrameNumber(l * (static_cast<double>(hours) * perHour + frameOffset + f -
                                         static_cast<double>(drop) * (static_cast<double>(minutes) - minutes / 10)));
    if (!number) return {};
    const uint32_t n = *number;
    H = n / perHour;
    uint32_t r = n % perHour;
    uint64_t s0 = r / h;
    F = r % h;
    M = (s0 / 60) % 60;
    S = s0 % 60;
    F += drop * (M - M / 10);
    while (F >= h) {
      F -= h;
      if (S < 59) {
        S += 1;
      } else {
        M += 1;
        S -= 59;
        if (M % 10 != 0) F += drop;
      }
    }
  } else {
    const auto number = FrameNumber(l * (static_cast<double>(hours) * h * 3600 + frameOffset + f));
    if (!number) return {};
    const uint32_t n = *number;
    H = (n / h / 3600) % 24;
    M = (n / h / 60) % 60;
    S = (n / h) % 60;
    F = n % h;
  }
  if (H > 24 || M > 60 || S > 60 || F > h) return {};
  char text[64];
  int length = std::snprintf(text, sizeof text, "%02llu%c%02llu%c%02llu%c", static_cast<unsigned long long>(H), separator,
                             static_cast<unsigned long long>(M), separator, static_cast<unsigned long long>(S), separator);
  std::string result(text, static_cast<size_t>(length));
  if (F <= 999999) {
    int width = F <= 99 ? 2 : F <= 999 ? 3 : F <= 9999 ? 4 : F <= 99999 ? 5 : 6;
    std::snprintf(text, sizeof text, "%0*llu", width, static_cast<unsigned long long>(F));
    result += text;
  }
  return result;
}
