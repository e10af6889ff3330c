#pragma once
// The warp seam search: the cheapest seam through a cost map of W columns (positions round the
// seam ring, a column index wrapping modulo W) by H rows (displacement hypotheses), one row per
// column, neighbouring columns differing by at most maxDy rows. The cell costs and the row-change
// cost are fixed so that stored warp files keep their meaning. Class operations only, safe from
// any thread; the closed search runs its two pinned searches side by side on a queue of its own
// and returns when both are done.

#include <cstdint>
#include <span>
#include <vector>

class ZVSeamSearch {
 public:
  // The row change the renderer allows between neighbouring columns.
  static constexpr int kMaxDy = 5;

  // The robust part of the cell cost: x up to 1, then growing as the square root.
  static float huber1(float x);
  static float scaledLossFunctionForVal(float val, float thresholdSq, float scaleFactor);
  // A normalised cost v (0 … 1) as a cell cost: v / (2·width) up to 0.6, then the square-root arm.
  static float applyScaledLossToCost(double cost, int width);
  // The cost of a row change dy between neighbouring columns of a width × height map.
  static double edgeCost(int dy, float width, float height);

  // The cell costs of a cost map read back from the GPU: texel i (row-major) is 8 bytes at byte
  // 8·i, its first native 16-bit value the normalised cost. Empty when the bytes are too few.
  static std::vector<double> costsFromCostMapTexels(std::span<const uint8_t> texels, int width, int height);

  // An open seam from the pinned cell (startX, startY) forward round the ring to the pinned cell
  // (targetX, targetY): a full turn when the two columns are equal. `costs` holds width·height
  // values, row-major. The answer has one row per column; columns the seam does not pass keep
  // row 0, and so does every column when the input is unusable (a map smaller than its size, an
  // end outside it) or the target cannot be reached within maxDy per column.
  static std::vector<int32_t> computeShortestPath(std::span<const double> costs, int width, int height, int startX,
                                                  int startY, int targetX, int targetY, int maxDy);

  // The closed seam: the last column joins the first within maxDy rows. Two full turns, pinned to
  // the top and to the bottom row, are solved side by side; where they agree on a run of columns
  // that run is kept from the top one and the rest of the ring is solved again between its ends,
  // else the ring is solved again from the column where they come closest, at their mean row.
  // This closing step is a heuristic: the answer is closed and cheap, not always the cheapest.
  static std::vector<int32_t> computeShortestCircularPath(std::span<const double> costs, int width, int height,
                                                          int maxDy);
};
