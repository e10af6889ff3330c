#include "OmniraKit/Seams/ZVSeamSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"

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
  std::vector<int32_t> seam(static_cast<size_t>(width), 0);
  if (!usableMap(costs, width, height, maxDy) || startX < 0 || startX >= width || targetX < 0 ||
      targetX >= width || startY < 0 || startY >= height || targetY < 0 || targetY >= height)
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
        edgeCost(dy, static_cast<float>(width), static_cast<float>(height));

  // The start cell's own cost is never counted: the first column may only come from it.
  previous[static_cast<size_t>(startY)] = 0.0;
  const int endX = targetX > startX ? targetX : targetX + width;
  for (int j = startX + 1; j <= endX; ++j) {
    const int jj = wrap(j, width);
    int32_t* pred = predecessor.data() + static_cast<size_t>(jj) * static_cast<size_t>(height);
    for (int y = 0; y < height; ++y) {
      const int lo = std::max(-maxDy, -y);
      const int hi = std::min(maxDy, height - 1 - y);
      double best = kInfinity;
      int bestDy = kNoPredecessorDy;
      // Upward from the smallest dy, replacing only on a strictly smaller candidate: ties keep
      // the upper row.
      for (int dy = lo; dy <= hi; ++dy) {
        const double candidate = edges[static_cast<size_t>(dy + maxDy)] + previous[static_cast<size_t>(y + dy)];
        if (candidate < best) {
          best = candidate;
          bestDy = dy;
        }
      }
      pred[y] = y + bestDy;
      current[static_cast<size_t>(y)] = best + costs[static_cast<size_t>(jj) + static_cast<size_t>(y) * width];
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

std::vector<int32_t> ZVSeamSearch::computeShortestCircularPath(std::span<const double> costs, int width, int height,
                                                               int maxDy) {
  if (width <= 0) return {};
  if (!usableMap(costs, width, height, maxDy)) return std::vector<int32_t>(static_cast<size_t>(width), 0);

  // Two full turns side by side, pinned to the top and to the bottom row.
  std::vector<int32_t> top, bottom;
  {
    auto queue = platform::DispatchQueue::createConcurrent("Test Dispatch");
    platform::DispatchGroup group;
    group.async(queue, [&] { top = computeShortestPath(costs, width, height, 0, 0, 0, 0, maxDy); });
    group.async(queue, [&] { bottom = computeShortestPath(costs, width, height, 0, height - 1, 0, height - 1, maxDy); });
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
    seam = computeShortestPath(costs, width, height, last, top[static_cast<size_t>(last)], first,
                               top[static_cast<size_t>(first)], maxDy);
    std::copy(top.begin() + first, top.begin() + last + 1, seam.begin() + first);
  } else {
    const int row = (top[static_cast<size_t>(closest)] + bottom[static_cast<size_t>(closest)]) / 2;
    seam = computeShortestPath(costs, width, height, closest, row, closest, row, maxDy);
  }
  return seam;
}
