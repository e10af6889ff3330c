/*
 * Computes the share from presentation times, then extrapolates a frame total from that share and
 * the frames done.
 */
#include "OmniraKit/Export/ZVExportProgress.h"

#include <limits>

double ZVExportProgress::percent(const Time& startingPresentationTime, const Time& latestPresentationTime,
                                 const Time& exportDuration, bool finished) {
  if (finished) return 1;
  if (!startingPresentationTime.isValid() || !latestPresentationTime.isValid()) return 0;
  const double share = (latestPresentationTime - startingPresentationTime).seconds() / exportDuration.seconds();
  // Written as a negation so that a NaN share, as from 0 / 0, also gives 0.
  if (!(share > 0)) return 0;
  return share > 0.99 ? 0.99 : share;
}

int32_t ZVExportProgress::totalFrames(double percent, int32_t current, int32_t guessedTotal) {
  if (percent > 0 && current > 0) {
    // 30 frames at a share of 0.25 give 120.
    const double total = current / percent;
    return total < 2147483647.0 ? static_cast<int32_t>(total) : std::numeric_limits<int32_t>::max();
  }
  return guessedTotal;
}
