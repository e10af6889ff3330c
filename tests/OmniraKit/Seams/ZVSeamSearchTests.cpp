#include "OmniraKit/Seams/ZVSeamSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

int wrap(int x, int w) { return ((x % w) + w) % w; }

// A deterministic map of cell costs in [0, 1).
std::vector<double> randomCosts(int width, int height, uint32_t seed) {
  std::vector<double> costs(static_cast<size_t>(width * height));
  uint32_t x = seed * 2654435761u + 1u;
  for (double& c : costs) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<double>(x % 10000) / 10000.0;
  }
  return costs;
}

// The total the search minimises for a walk: rows[k] is the row at column start + k, with the
// pinned start at k = 0 (its own cost not counted) and the pinned target last.
double walkCost(const std::vector<double>& costs, int width, int height, int startX, const std::vector<int>& rows) {
  double total = 0;
  for (size_t k = 1; k < rows.size(); ++k) {
    const int x = wrap(startX + static_cast<int>(k), width);
    total += ZVSeamSearch::edgeCost(rows[k] - rows[k - 1], static_cast<float>(width), static_cast<float>(height)) +
             costs[static_cast<size_t>(x + rows[k] * width)];
  }
  return total;
}

// Every walk between the pinned ends, tried.
double exhaustiveBest(const std::vector<double>& costs, int width, int height, int startX, int startY, int targetX,
                      int targetY, int maxDy) {
  const int endX = targetX > startX ? targetX : targetX + width;
  const int steps = endX - startX;
  std::vector<int> rows(static_cast<size_t>(steps + 1));
  rows[0] = startY;
  double best = std::numeric_limits<double>::infinity();
  std::function<void(int)> extend = [&](int k) {
    if (k == steps) {
      if (std::abs(targetY - rows[static_cast<size_t>(k - 1)]) > maxDy) return;
      rows[static_cast<size_t>(k)] = targetY;
      best = std::min(best, walkCost(costs, width, height, startX, rows));
      return;
    }
    for (int y = 0; y < height; ++y) {
      if (std::abs(y - rows[static_cast<size_t>(k - 1)]) > maxDy) continue;
      rows[static_cast<size_t>(k)] = y;
      extend(k + 1);
    }
  };
  extend(1);
  return best;
}

// The seam read as a walk from the start column to the target column.
std::vector<int> walkOf(const std::vector<int32_t>& seam, int width, int startX, int targetX) {
  const int endX = targetX > startX ? targetX : targetX + width;
  std::vector<int> rows;
  for (int x = startX; x <= endX; ++x) rows.push_back(seam[static_cast<size_t>(wrap(x, width))]);
  return rows;
}

void expectClosed(const std::vector<int32_t>& seam, int height, int maxDy) {
  const int width = static_cast<int>(seam.size());
  for (int x = 0; x < width; ++x) {
    ASSERT_GE(seam[static_cast<size_t>(x)], 0);
    ASSERT_LT(seam[static_cast<size_t>(x)], height);
    const int next = seam[static_cast<size_t>(wrap(x + 1, width))];
    EXPECT_LE(std::abs(next - seam[static_cast<size_t>(x)]), maxDy) << "between column " << x << " and the next";
  }
}

}  // namespace

TEST(ZVSeamSearch, CellCostsAndRowChangeCostHaveTheirFixedValues) {
  struct Case {
    double cost;
    float cellCost;
  };
  for (const Case& c : {Case{0.3, 0.00014648f}, Case{0.6, 0.00029297f}, Case{1.0, 0.00046347f}, Case{0.0, 0.0f}}) {
    EXPECT_NEAR(ZVSeamSearch::applyScaledLossToCost(c.cost, 1024), c.cellCost, 5e-9) << c.cost;
  }
  // Up to the threshold the loss is linear, past it the square-root arm.
  EXPECT_FLOAT_EQ(ZVSeamSearch::applyScaledLossToCost(0.6, 1024), 0.6f / 2048.0f);
  EXPECT_FLOAT_EQ(ZVSeamSearch::huber1(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(ZVSeamSearch::huber1(4.0f), 3.0f);

  EXPECT_NEAR(ZVSeamSearch::edgeCost(5, 1024, 148), 4.3828e-4, 5e-8);
  EXPECT_NEAR(ZVSeamSearch::edgeCost(1, 1024, 148), 1.7531e-5, 5e-9);
  EXPECT_EQ(ZVSeamSearch::edgeCost(-3, 1024, 148), ZVSeamSearch::edgeCost(3, 1024, 148));
  EXPECT_EQ(ZVSeamSearch::edgeCost(0, 1024, 148), 0.0);
}

TEST(ZVSeamSearch, CostMapTexelsGiveCellCostsOfTheirFirstChannel) {
  const int width = 4, height = 2;
  std::vector<uint8_t> texels(static_cast<size_t>(width * height * 8), 0xEE);
  const uint16_t values[] = {0, 65535, 19661, 39321, 100, 200, 300, 65000};
  for (int i = 0; i < width * height; ++i) std::memcpy(texels.data() + 8 * i, &values[i], 2);
  const std::vector<double> costs = ZVSeamSearch::costsFromCostMapTexels(texels, width, height);
  ASSERT_EQ(costs.size(), 8u);
  for (int i = 0; i < width * height; ++i)
    EXPECT_EQ(costs[static_cast<size_t>(i)], ZVSeamSearch::applyScaledLossToCost(values[i] / 65535.0, width)) << i;
  texels.pop_back();
  EXPECT_TRUE(ZVSeamSearch::costsFromCostMapTexels(texels, width, height).empty());
}

TEST(ZVSeamSearch, OpenSeamIsTheCheapestWalkBetweenItsPinnedEnds) {
  struct Case {
    int width, height, startX, startY, targetX, targetY, maxDy;
  };
  const Case cases[] = {
      {6, 6, 0, 0, 0, 0, 2},   // a full turn pinned to the top row
      {6, 6, 0, 5, 0, 5, 1},   // a full turn pinned to the last row
      {8, 5, 1, 2, 6, 4, 2},   // no wrap
      {8, 5, 5, 0, 2, 3, 5},   // round the end of the ring
      {7, 6, 3, 2, 3, 2, 1},   // a full turn from an inner column
  };
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      const auto costs = randomCosts(c.width, c.height, seed + 17u * static_cast<uint32_t>(c.startX));
      const auto seam = ZVSeamSearch::computeShortestPath(costs, c.width, c.height, c.startX, c.startY, c.targetX,
                                                          c.targetY, c.maxDy);
      ASSERT_EQ(seam.size(), static_cast<size_t>(c.width));
      const auto rows = walkOf(seam, c.width, c.startX, c.targetX);
      EXPECT_EQ(rows.front(), c.startY);
      EXPECT_EQ(rows.back(), c.targetY);
      for (size_t k = 1; k < rows.size(); ++k) EXPECT_LE(std::abs(rows[k] - rows[k - 1]), c.maxDy);
      const double best =
          exhaustiveBest(costs, c.width, c.height, c.startX, c.startY, c.targetX, c.targetY, c.maxDy);
      EXPECT_NEAR(walkCost(costs, c.width, c.height, c.startX, rows), best, 1e-12)
          << "start " << c.startX << " target " << c.targetX << " seed " << seed;
    }
  }
}

TEST(ZVSeamSearch, OpenSeamLeavesColumnsItDoesNotPassAtRowZero) {
  std::vector<double> costs(8 * 6, 1.0);
  const auto seam = ZVSeamSearch::computeShortestPath(costs, 8, 6, 2, 4, 5, 4, 2);
  EXPECT_EQ(seam, (std::vector<int32_t>{0, 0, 4, 4, 4, 4, 0, 0}));
}

TEST(ZVSeamSearch, EqualCandidatesGoToTheSmallestRowChange) {
  // From row 2 the walk may pass column 1 at row 1 or row 3 for the same cost: the upper row wins.
  const int width = 4, height = 5;
  std::vector<double> costs(static_cast<size_t>(width * height), 1.0);
  costs[1 + 1 * width] = 0.0;
  costs[1 + 3 * width] = 0.0;
  const auto seam = ZVSeamSearch::computeShortestPath(costs, width, height, 0, 2, 2, 2, 1);
  EXPECT_EQ(seam[1], 1);
  EXPECT_EQ(seam[0], 2);
  EXPECT_EQ(seam[2], 2);
}

TEST(ZVSeamSearch, FirstColumnComesOnlyFromTheStartRow) {
  const int width = 4, height = 20;
  const std::vector<double> costs(static_cast<size_t>(width * height), 0.5);
  // Five rows away from the start in the next column is reachable, ten rows is not: that seam
  // answers all zero instead of walking through unreachable cells.
  EXPECT_EQ(ZVSeamSearch::computeShortestPath(costs, width, height, 0, 0, 1, 5, 5),
            (std::vector<int32_t>{0, 5, 0, 0}));
  EXPECT_EQ(ZVSeamSearch::computeShortestPath(costs, width, height, 0, 0, 1, 10, 5),
            (std::vector<int32_t>(4, 0)));
}

TEST(ZVSeamSearch, UnusableInputGivesRowZeroEverywhere) {
  const std::vector<double> costs(16, 0.5);
  EXPECT_EQ(ZVSeamSearch::computeShortestPath(costs, 4, 8, 0, 0, 0, 0, 5), std::vector<int32_t>(4, 0));  // too few
  EXPECT_EQ(ZVSeamSearch::computeShortestPath(costs, 4, 4, 4, 0, 0, 0, 5), std::vector<int32_t>(4, 0));
  EXPECT_EQ(ZVSeamSearch::computeShortestPath(costs, 4, 4, 0, -1, 0, 0, 5), std::vector<int32_t>(4, 0));
  EXPECT_EQ(ZVSeamSearch::computeShortestCircularPath(costs, 4, 8, 5), std::vector<int32_t>(4, 0));
  EXPECT_TRUE(ZVSeamSearch::computeShortestCircularPath(costs, 0, 4, 5).empty());
}

// The four ways the top-pinned and bottom-pinned turns can agree.
TEST(ZVSeamSearch, ClosedSeamFollowsHowThePinnedTurnsAgree) {
  struct Case {
    const char* name;
    int width, height;
    std::function<double(int x, int y)> cost;
    int agreeFrom, agreeTo;  // the columns where the pinned turns agree (none: −1)
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      // Never: the top turn dips to row 5 over columns 3 … 5, so they come closest first at
      // column 3, and the ring is solved from there at (5 + 100) / 2 = 52, truncated.
      {"never", 8, 101, [](int x, int y) { return x >= 3 && x <= 5 && y < 5 ? 1.0 : 0.0; }, -1, -1,
       std::vector<int32_t>(8, 52)},
      // From column 1 to the end both lie on the one cheap row: solved from column 2 at that row.
      {"to the end", 8, 11, [](int, int y) { return y == 5 ? 0.0 : 1.0; }, 1, 7, std::vector<int32_t>(8, 5)},
      // Columns 3 … 5 only: kept, and the rest of the ring solved between their ends.
      {"inner run", 16, 11, [](int x, int y) { return x >= 3 && x <= 5 ? (y == 5 ? 0.0 : 1.0) : 0.5; }, 3, 5,
       std::vector<int32_t>(16, 5)},
      // Column 4 only: a full turn pinned to the top turn's row there.
      {"single column", 16, 11, [](int x, int y) { return x == 4 ? (y == 5 ? 0.0 : 1.0) : 0.5; }, 4, 4,
       std::vector<int32_t>(16, 5)},
  };
  for (const Case& c : cases) {
    std::vector<double> costs(static_cast<size_t>(c.width * c.height));
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) costs[static_cast<size_t>(x + y * c.width)] = c.cost(x, y);
    const auto top = ZVSeamSearch::computeShortestPath(costs, c.width, c.height, 0, 0, 0, 0, 5);
    const auto bottom = ZVSeamSearch::computeShortestPath(costs, c.width, c.height, 0, c.height - 1, 0, c.height - 1, 5);
    for (int x = 0; x < c.width; ++x)
      EXPECT_EQ(top[static_cast<size_t>(x)] == bottom[static_cast<size_t>(x)], x >= c.agreeFrom && x <= c.agreeTo)
          << c.name << ": the fixture's turns at column " << x;
    EXPECT_EQ(ZVSeamSearch::computeShortestCircularPath(costs, c.width, c.height, 5), c.expected) << c.name;
  }
}

TEST(ZVSeamSearch, ClosedSeamClosesAndKeepsTheTopTurnOnTheAgreementRun) {
  int runsSeen = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const int width = 64, height = 24;
    // A cheap band that wanders, so that the two turns meet on it for part of the ring.
    auto costs = randomCosts(width, height, seed);
    for (int x = 0; x < width; ++x) {
      const int band = 10 + static_cast<int>(6 * std::sin(x * 0.3 + seed));
      for (int y = 0; y < height; ++y)
        if (std::abs(y - band) <= 1 && (x + static_cast<int>(seed)) % 64 < 40) costs[static_cast<size_t>(x + y * width)] *= 0.01;
    }
    const auto seam = ZVSeamSearch::computeShortestCircularPath(costs, width, height, ZVSeamSearch::kMaxDy);
    ASSERT_EQ(seam.size(), static_cast<size_t>(width));
    expectClosed(seam, height, ZVSeamSearch::kMaxDy);

    const auto top = ZVSeamSearch::computeShortestPath(costs, width, height, 0, 0, 0, 0, ZVSeamSearch::kMaxDy);
    const auto bottom =
        ZVSeamSearch::computeShortestPath(costs, width, height, 0, height - 1, 0, height - 1, ZVSeamSearch::kMaxDy);
    int first = 0;
    while (first < width && top[static_cast<size_t>(first)] != bottom[static_cast<size_t>(first)]) ++first;
    if (first == width) continue;
    ++runsSeen;
    for (int x = first; x < width && top[static_cast<size_t>(x)] == bottom[static_cast<size_t>(x)]; ++x)
      EXPECT_EQ(seam[static_cast<size_t>(x)], top[static_cast<size_t>(x)]) << "seed " << seed << " column " << x;
  }
  EXPECT_GT(runsSeen, 0);
}

TEST(ZVSeamSearch, ClosedSeamOfAFullSizeMapClosesWithinFiveRows) {
  const auto costs = randomCosts(1024, 148, 99);
  const auto seam = ZVSeamSearch::computeShortestCircularPath(costs, 1024, 148, ZVSeamSearch::kMaxDy);
  ASSERT_EQ(seam.size(), 1024u);
  expectClosed(seam, 148, ZVSeamSearch::kMaxDy);
}
