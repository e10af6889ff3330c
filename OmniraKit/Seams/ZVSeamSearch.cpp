#include "OmniraKit/Seams/ZVSeamSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"

// Wider vectors where the processor has them, chosen at load time (ThreadSanitizer's run-time
// cannot resolve the clones before it is set up).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define ZELVO_SEAM_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZELVO_SEAM_CLONES
#endif

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The predecessor of a cell no finite path reaches.
constexpr int kNoPredecessorDy = -666;

int wrap(int column, int width) {
  const int m = column % width;
  return m < 0 ? m + width : m;
}

bool usableMap(std::span<const double> costs, int width, int height, int maxDy) {
  return width > 0 && height > 0 && maxDy >= 0 &&
         costs.size() >= static_cast<size_t>(width) * static_cast<size_t>(height);
}

// The best way into row y of a column from the previous one: the cheapest of edge cost plus the
// previous column's accumulated cost over the row changes that stay inside the map, with the
// change. Changes run upward from the smallest, each replacing only a strictly smaller candidate,
// so ties keep the smallest dy (the upper row).
inline void relaxRow(const double* previous, const double* edges, int maxDy, int height, int y, double& best,
                     double& bestDy) {
  best = kInfinity;
  bestDy = kNoPredecessorDy;
  const int lo = std::max(-maxDy, -y), hi = std::min(maxDy, height - 1 - y);
  for (int dy = lo; dy <= hi; ++dy) {
    const double candidate = edges[dy + maxDy] + previous[y + dy];
    if (candidate < best) {
      best = candidate;
      bestDy = dy;
    }
  }
}

// The same for every row of a column. Rows far enough from the edges that every change fits go
// through one branch-free loop with the renderer's row change fixed, which runs in vector lanes;
// wider ones where the processor has them (adds and compares only, so every clone gives the same
// values).
ZELVO_SEAM_CLONES
void relaxColumn(const double* __restrict previous, const double* __restrict edges, int maxDy, int height,
                 double* __restrict best, double* __restrict bestDy) {
  constexpr int D = ZVSeamSearch::kMaxDy;
  int innerBegin = 0, innerEnd = 0;
  if (maxDy == D && height > 2 * D) {
    innerBegin = D;
    innerEnd = height - D;
    for (int y = innerBegin; y < innerEnd; ++y) {
      double b = kInfinity, d = kNoPredecessorDy;
      for (int k = 0; k <= 2 * D; ++k) {
        const double candidate = edges[k] + previous[y + k - D];
        const bool better = candidate < b;
        b = better ? candidate : b;
        d = better ? static_cast<double>(k - D) : d;
      }
      best[y] = b;
      bestDy[y] = d;
    }
  }
  for (int y = 0; y < height; ++y) {
    if (y == innerBegin && innerEnd > innerBegin) y = innerEnd;
    if (y >= height) break;
    relaxRow(previous, edges, maxDy, height, y, best[y], bestDy[y]);
  }
}

// The row-major costs column by column; false when there is no memory for them.
bool transposed(std::span<const double> costs, int width, int height, std::vector<double>& byColumn) {
  try {
    byColumn.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      byColumn[static_cast<size_t>(x) * static_cast<size_t>(height) + static_cast<size_t>(y)] =
          costs[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width)];
  return true;
}

// An open seam over costs stored column by column (cell (x, y) at x·height + y, so that a
// column is read in one run), for ends already checked.
std::vector<int32_t> openSeam(const std::vector<double>& byColumn, int width, int height, int startX, int startY,
                              int targetX, int targetY, int maxDy) {
  std::vector<int32_t> seam(static_cast<size_t>(width), 0);
  if (startX < 0 || startX >= width || targetX < 0 || targetX >= width || startY < 0 || startY >= height ||
      targetY < 0 || targetY >= height)
    return seam;

  // Per column, only the previous column's accumulated costs are needed; the predecessors are
  // kept for every cell, column by column, for the walk back.
  std::vector<int32_t> predecessor;
  std::vector<double> previous, current;
  try {
    predecessor.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    previous.assign(static_cast<size_t>(height), kInfinity);
    current.assign(static_cast<size_t>(height), kInfinity);
  } catch (const std::bad_alloc&) {
    return seam;
  }
  std::vector<double> edges(static_cast<size_t>(2 * maxDy + 1));
  for (int dy = -maxDy; dy <= maxDy; ++dy)
    edges[static_cast<size_t>(dy + maxDy)] =
        ZVSeamSearch::edgeCost(dy, static_cast<float>(width), static_cast<float>(height));

  // The start cell's own cost is never counted: the first column may only come from it.
  previous[static_cast<size_t>(startY)] = 0.0;
  std::vector<double> best(static_cast<size_t>(height));
  std::vector<double> bestDy(static_cast<size_t>(height));
  const int endX = targetX > startX ? targetX : targetX + width;
  for (int j = startX + 1; j <= endX; ++j) {
    const int jj = wrap(j, width);
    relaxColumn(previous.data(), edges.data(), maxDy, height, best.data(), bestDy.data());
    int32_t* pred = predecessor.data() + static_cast<size_t>(jj) * static_cast<size_t>(height);
    const double* column = byColumn.data() + static_cast<size_t>(jj) * static_cast<size_t>(height);
    for (int y = 0; y < height; ++y) {
      pred[y] = y + static_cast<int32_t>(bestDy[static_cast<size_t>(y)]);
      current[static_cast<size_t>(y)] = best[static_cast<size_t>(y)] + column[y];
    }
    previous.swap(current);
  }

  // Walk back from the pinned target. A walk that meets a cell no finite path reaches (an
  // unreachable target) gives up with the all-zero answer.
  std::vector<int32_t> walked(static_cast<size_t>(width), 0);
  int y = targetY;
  walked[static_cast<size_t>(wrap(endX, width))] = y;
  for (int x = endX; x >= startX + 1; --x) {
    y = predecessor[static_cast<size_t>(wrap(x, width)) * static_cast<size_t>(height) + static_cast<size_t>(y)];
    if (y < 0 || y >= height) return seam;
    walked[static_cast<size_t>(wrap(x - 1, width))] = y;
  }
  return walked;
}

}  // namespace

float ZVSeamSearch::huber1(float x) { return x <= 1.0f ? x : 2.0f * std::sqrt(x) - 1.0f; }

float ZVSeamSearch::scaledLossFunctionForVal(float val, float thresholdSq, float scaleFactor) {
  return huber1(val / thresholdSq) * thresholdSq * scaleFactor;
}

float ZVSeamSearch::applyScaledLossToCost(double cost, int width) {
  return scaledLossFunctionForVal(static_cast<float>(cost), 0.6f, 1.0f / (2.0f * static_cast<float>(width)));
}

double ZVSeamSearch::edgeCost(int dy, float width, float height) {
  const float s = (width * 0.049999997f) / height;
  const double sd = s;
  return (0.15 / static_cast<double>(width)) * sd * sd * static_cast<double>(dy) * static_cast<double>(dy);
}

std::vector<double> ZVSeamSearch::costsFromCostMapTexels(std::span<const uint8_t> texels, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (texels.size() / 8 < n) return {};
  std::vector<double> costs(n);
  for (size_t i = 0; i < n; ++i) {
    uint16_t value;
    std::memcpy(&value, texels.data() + 8 * i, sizeof value);
    costs[i] = applyScaledLossToCost(static_cast<double>(value) / 65535.0, width);
  }
  return costs;
}

std::vector<int32_t> ZVSeamSearch::computeShortestPath(std::span<const double> costs, int width, int height,
                                                       int startX, int startY, int targetX, int targetY, int maxDy) {
  if (width <= 0) return {};
  if (!usableMap(costs, width, height, maxDy)) return std::vector<int32_t>(static_cast<size_t>(width), 0);
  std::vector<double> byColumn;
  if (!transposed(costs, width, height, byColumn)) return std::vector<int32_t>(static_cast<size_t>(width), 0);
  return openSeam(byColumn, width, height, startX, startY, targetX, targetY, maxDy);
}

std::vector<int32_t> ZVSeamSearch::computeShortestCircularPath(std::span<const double> costs, int width, int height,
                                                               int maxDy) {
  if (width <= 0) return {};
  if (!usableMap(costs, width, height, maxDy)) return std::vector<int32_t>(static_cast<size_t>(width), 0);

  std::vector<double> byColumn;
  if (!transposed(costs, width, height, byColumn)) return std::vector<int32_t>(static_cast<size_t>(width), 0);

  // Two full turns side by side, pinned to the top and to the bottom row.
  std::vector<int32_t> top, bottom;
  {
    auto queue = platform::DispatchQueue::createConcurrent("Test Dispatch");
    platform::DispatchGroup group;
    group.async(queue, [&] { top = openSeam(byColumn, width, height, 0, 0, 0, 0, maxDy); });
    group.async(queue, [&] { bottom = openSeam(byColumn, width, height, 0, height - 1, 0, height - 1, maxDy); });
    group.wait();
  }

  // The first run of columns where the two agree, and the column where they come closest.
  int first = -1, last = -1, closest = 0;
  int smallest = std::numeric_limits<int>::max();
  bool runEnded = false;
  for (int i = 0; i < width; ++i) {
    const int d = top[static_cast<size_t>(i)] - bottom[static_cast<size_t>(i)];
    if (d == 0 && first < 0) {
      first = i;
    } else if (first >= 0 && !runEnded && d != 0) {
      last = i - 1;
      runEnded = true;
    } else if (std::abs(d) < smallest) {
      smallest = std::abs(d);
      closest = i;
    }
  }

  std::vector<int32_t> seam;
  if (last >= 0) {
    // Keep the top seam on the run and close the ring round the rest of it.
    seam = openSeam(byColumn, width, height, last, top[static_cast<size_t>(last)], first,
                    top[static_cast<size_t>(first)], maxDy);
    std::copy(top.begin() + first, top.begin() + last + 1, seam.begin() + first);
  } else {
    const int row = (top[static_cast<size_t>(closest)] + bottom[static_cast<size_t>(closest)]) / 2;
    seam = openSeam(byColumn, width, height, closest, row, closest, row, maxDy);
  }
  return seam;
}
