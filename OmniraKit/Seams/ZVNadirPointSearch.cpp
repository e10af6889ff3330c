/*
 * Measures how far image features shift downward between the left and right side of a strip, and
 * turns the shifts into evenly spaced samples and 16-bit fix values. processStrip drives a search:
 * findPOI picks rows by colour change, sharpens their position by contrast, matches them across
 * the strip and fills wide gaps; suppressOutliers then corrects weak points and resample
 * interpolates. The steps share one PointRecord, whose point arrays must stay sorted by row and
 * move together, with an end point in the first and last used slot. The record has to start
 * zeroed, because the end points' offsets are never written during the search.
 */
#include "OmniraKit/Seams/ZVNadirPointSearch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBlockHalf = 4;
constexpr int kMatchHalf = 8;
// The smallest height at which the scan in findPOI has a row to visit: it starts at 4 and needs 4
// < height − 8.
constexpr int kMinStripHeight = 13;
constexpr int kCandidateStep = 8;
// On the scale of largestChannelDiffOfBlockavg, 6 means the brighter block mean plus 3 is at least
// about 1.23 times the darker one plus 3.
constexpr int kMinScore = 6;
// Slots 1 … 62 hold candidates; 0 and the one after the last take the end points.
constexpr int kMaxCandidates = 62;
constexpr int kRefineRows = 15;
constexpr int kClosePairRows = 8;

const std::array<double, 256>& squareRoots() {
  static const std::array<double, 256> roots = [] {
    std::array<double, 256> r{};
    for (int i = 0; i < 256; ++i) r[static_cast<size_t>(i)] = std::sqrt(static_cast<double>(i));
    return r;
  }();
  return roots;
}

size_t slot(int i) { return static_cast<size_t>(i); }

}  // namespace

// The last row needs no padding: 10 pixels of 4 bytes in 3 rows of 64 bytes need 2 · 64 + 40 = 168
// bytes. The other methods index the bytes on the strength of this check.
bool ZVNadirPointSearch::Strip::usable() const {
  if (width <= 0 || height <= 0 || bytesPerPixel < 3 || bytesPerRow < width * bytesPerPixel) return false;
  const size_t needed = static_cast<size_t>(height - 1) * static_cast<size_t>(bytesPerRow) +
                        static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
  return bytes.size() >= needed;
}

// Dividing by the pixels actually inside keeps the mean unbiased at the border: around (0, 0) only
// 5 × 5 = 25 pixels count.
int32_t ZVNadirPointSearch::blockavg(const Strip& strip, int channel, int x, int y) {
  if (!strip.usable() || channel < 0 || channel >= strip.bytesPerPixel) return 0;
  int sum = 0, count = 0;
  for (int yy = y - kBlockHalf; yy <= y + kBlockHalf; ++yy)
    for (int xx = x - kBlockHalf; xx <= x + kBlockHalf; ++xx)
      if (strip.contains(xx, yy)) {
        sum += strip.at(xx, yy, channel);
        ++count;
      }
  return count == 0 ? 0 : sum / count;
}

// Compares two blocks 8 rows apart, so a horizontal edge between them scores high. Adding 3 keeps
// the ratio finite for black and damps differences in dark areas. Means of 17 and 5 give 20² / 8²
// = 6.25, and 10 · log2 of that truncates to 26. Equal means give 0, and no score is negative.
int32_t ZVNadirPointSearch::largestChannelDiffOfBlockavg(const Strip& strip, int x, int y) {
  int32_t largest = 0;
  for (int c = 0; c < 3; ++c) {
    const int a = blockavg(strip, c, x, y);
    const int b = blockavg(strip, c, x, y + 2 * kBlockHalf);
    const double p = static_cast<double>((std::max(a, b) + 3) * (std::max(a, b) + 3));
    const double q = static_cast<double>((std::min(a, b) + 3) * (std::min(a, b) + 3));
    const auto score = static_cast<int32_t>(10.0 * std::log(p / q) / std::log(2.0));
    largest = c == 0 ? score : std::max(largest, score);
  }
  return largest;
}

// Sums each row of the block per channel, then takes the standard deviation of those sums between
// rows, with the three channels' variances added. Detail that varies only along a row therefore
// adds little, while horizontal edges count strongly. Rows below the strip are left out, so at y =
// height − 1 five rows are compared.
int32_t ZVNadirPointSearch::SDContrast(const Strip& strip, int x, int y) {
  if (!strip.usable() || y < kBlockHalf) return kNoContrast;
  const auto& roots = squareRoots();
  std::array<std::array<double, 3>, 2 * kBlockHalf + 1> rowSums{};
  int n = 0;
  for (int yy = y - kBlockHalf; yy <= y + kBlockHalf; ++yy) {
    if (yy < 0 || yy >= strip.height) continue;
    auto& sums = rowSums[slot(n++)];
    for (int xx = x - kBlockHalf; xx <= x + kBlockHalf; ++xx)
      if (strip.contains(xx, yy))
        for (int c = 0; c < 3; ++c) sums[slot(c)] += roots[strip.at(xx, yy, c)];
  }
  if (n == 0) return kNoContrast;
  double spread = 0.0;
  for (int c = 0; c < 3; ++c) {
    double mean = 0.0;
    for (int r = 0; r < n; ++r) mean += rowSums[slot(r)][slot(c)];
    mean /= n;
    for (int r = 0; r < n; ++r) {
      const double d = rowSums[slot(r)][slot(c)] - mean;
      spread += d * d;
    }
  }
  return static_cast<int32_t>(std::sqrt(spread / n));
}

// The error is averaged over the pixel pairs that exist, so windows cut off by the border stay
// comparable with whole ones. Three channels give at most 3 · 255² = 195075, which fits the result
// type.
int32_t ZVNadirPointSearch::sqrdiff(const Strip& strip, int x1, int x2, int y1, int y2, int offset) {
  if (!strip.usable()) return -1;
  int64_t sum = 0, pairs = 0;
  for (int dy = -kMatchHalf; dy <= kMatchHalf; ++dy) {
    const int ya = y1 + dy, yb = y2 + offset + dy;
    if (ya < 0 || ya >= strip.height || yb < 0 || yb >= strip.height) continue;
    for (int dx = -kMatchHalf; dx <= kMatchHalf; ++dx) {
      const int xa = x1 + dx, xb = x2 + dx;
      if (xa < 0 || xa >= strip.width || xb < 0 || xb >= strip.width) continue;
      for (int c = 0; c < 3; ++c) {
        const int d = static_cast<int>(strip.at(xa, ya, c)) - static_cast<int>(strip.at(xb, yb, c));
        sum += d * d;
      }
      ++pairs;
    }
  }
  return pairs == 0 ? -1 : static_cast<int32_t>(sum / pairs);
}

int32_t ZVNadirPointSearch::offsetForBestMatch(const Strip& strip, int x1, int x2, int y) {
  int32_t best = kNoMatch;
  int64_t smallest = 0, largest = 0;
  for (int o = 0; o < kSearchRange; ++o) {
    // Only offsets whose right-hand window lies wholly inside the strip vertically are tried; for
    // y = 4 the first is 5.
    if (!(y + o > kMatchHalf && y + o + kMatchHalf < strip.height)) continue;
    const int32_t error = sqrdiff(strip, x1, x2, y, y, o);
    if (error < 0) continue;
    if (best == kNoMatch) {
      best = o;
      smallest = largest = error;
      continue;
    }
    // Strictly smaller, so of equal errors the smallest offset wins.
    if (error < smallest) {
      smallest = error;
      best = o;
    }
    largest = std::max<int64_t>(largest, error);
  }
  // A best error close to the worst means the match is ambiguous: with a worst error of 100 the
  // best may be at most 75. A single fitting offset is therefore rejected unless its error is 0.
  if (best == kNoMatch || (3 * largest) / 4 < smallest) return kNoMatch;
  return best;
}

// The double result is only a first guess; the two loops settle it on the largest root whose
// square does not exceed the value, so 600 gives 24.
uint32_t ZVNadirPointSearch::sqrt32(uint64_t value) {
  if (value >= 65535ull * 65535ull) return 65535;
  auto root = static_cast<uint64_t>(std::sqrt(static_cast<double>(value)));
  while (root * root > value) --root;
  while ((root + 1) * (root + 1) <= value) ++root;
  return static_cast<uint32_t>(root);
}

// Expects slots 1 to 62 to be filled. A newcomer must beat the lowest score outright, and it takes
// over that slot, which breaks the row order until bubbleSort runs.
void ZVNadirPointSearch::replaceSmallestValueInPoints(PointRecord& record, int32_t y, int32_t diff) {
  int smallest = 1;
  for (int i = 2; i <= kMaxCandidates; ++i)
    if (record.scores[slot(i)] < record.scores[slot(smallest)]) smallest = i;
  if (diff > record.scores[slot(smallest)]) {
    record.rows[slot(smallest)] = y;
    record.scores[slot(smallest)] = diff;
  }
}

// Swaps all four arrays together, so a point keeps its score, offset and contrast.
void ZVNadirPointSearch::bubbleSort(PointRecord& record, int n) {
  n = std::clamp(n, 0, kMaxPoints);
  for (int pass = 0; pass + 1 < n; ++pass)
    for (int i = 0; i + 1 < n - pass; ++i)
      if (record.rows[slot(i)] > record.rows[slot(i + 1)]) {
        std::swap(record.rows[slot(i)], record.rows[slot(i + 1)]);
        std::swap(record.scores[slot(i)], record.scores[slot(i + 1)]);
        std::swap(record.offsets[slot(i)], record.offsets[slot(i + 1)]);
        std::swap(record.contrasts[slot(i)], record.contrasts[slot(i + 1)]);
      }
}

// Closes the hole by shifting later points down. A caller looping over slots finds the next point
// at the same index i.
void ZVNadirPointSearch::pointRemove(PointRecord& record, int i, int& count) {
  if (i < 0 || i >= count || count > kMaxPoints) return;
  for (int k = i; k + 1 < count; ++k) {
    record.rows[slot(k)] = record.rows[slot(k + 1)];
    record.scores[slot(k)] = record.scores[slot(k + 1)];
    record.offsets[slot(k)] = record.offsets[slot(k + 1)];
    record.contrasts[slot(k)] = record.contrasts[slot(k + 1)];
  }
  --count;
}

bool ZVNadirPointSearch::pointInsert(PointRecord& record, int i, int& count) {
  if (count >= kMaxPoints || i <= 0 || i >= count) return false;
  for (int k = count; k > i; --k) {
    record.rows[slot(k)] = record.rows[slot(k - 1)];
    record.scores[slot(k)] = record.scores[slot(k - 1)];
    record.offsets[slot(k)] = record.offsets[slot(k - 1)];
    record.contrasts[slot(k)] = record.contrasts[slot(k - 1)];
  }
  // After the shift the old neighbours sit at i − 1 and i + 1. Offsets 20 and 31 give 25, but a
  // zero on either side gives 0 instead of half the other value.
  const int32_t above = record.offsets[slot(i - 1)], below = record.offsets[slot(i + 1)];
  record.rows[slot(i)] = (record.rows[slot(i - 1)] + record.rows[slot(i + 1)]) / 2;
  record.offsets[slot(i)] = above != 0 && below != 0 ? (above + below) / 2 : 0;
  record.scores[slot(i)] = 0;
  record.contrasts[slot(i)] = 0;
  ++count;
  return true;
}

void ZVNadirPointSearch::fillGaps(PointRecord& record, int& count, int height) {
  // At least one row: a limit of 0 would split a gap of one row for ever.
  const int limit = std::max(1, height / 20);
  int j = 0;
  while (j + 1 < count) {
    // After an insertion j stays put, so the upper half of the gap is checked again. With a height
    // of 200 the limit is 10, and a gap from 0 to 40 gains 20, then 10, then 30. In a full record
    // pointInsert fails and the scan moves on, so upper gaps are served first.
    if (record.rows[slot(j + 1)] - record.rows[slot(j)] > limit && pointInsert(record, j + 1, count)) continue;
    ++j;
  }
}

int ZVNadirPointSearch::findPOI(PointRecord& record, const Strip& strip, int x1, int x2) {
  const int height = strip.height;
  if (!strip.usable() || height < kMinStripHeight) return 0;

  int n = 0;
  // The scan leaves out the last 8 rows: a strip of 100 rows is tested at 4, 12 and so on up to
  // 84.
  for (int y = kBlockHalf; y < height - kMargin; y += kCandidateStep) {
    const int32_t score = largestChannelDiffOfBlockavg(strip, x1, y);
    if (score < kMinScore) continue;
    if (n < kMaxCandidates) {
      ++n;
      record.rows[slot(n)] = y;
      record.scores[slot(n)] = score;
    } else {
      replaceSmallestValueInPoints(record, y, score);
    }
  }
  if (n == 0) return 0;
  // Contrasts are taken before sorting, so that bubbleSort carries them along with their rows.
  for (int k = 1; k <= n; ++k) record.contrasts[slot(k)] = SDContrast(strip, x1, record.rows[slot(k)]);

  record.rows[0] = 0;
  record.scores[0] = record.contrasts[0] = 0;
  record.rows[slot(n + 1)] = height - 1;
  record.scores[slot(n + 1)] = record.contrasts[slot(n + 1)] = 0;
  int count = n + 2;
  // Candidates lie strictly between row 0 and row height − 1, so the end points stay in the first
  // and last slot.
  bubbleSort(record, count);

  // Each candidate moves down to the row of most contrast within the next 15.
  for (int k = 1; k <= n; ++k) {
    int32_t best = record.contrasts[slot(k)];
    int32_t bestRow = record.rows[slot(k)];
    // Candidates start at least 8 rows apart but look 15 rows ahead, so those at 20 and 28 can
    // both settle on 35. That is why close points are thinned out afterwards.
    for (int step = 1; step <= kRefineRows; ++step) {
      const int32_t contrast = SDContrast(strip, x1, record.rows[slot(k)] + step);
      if (contrast > best) {
        best = contrast;
        bestRow = record.rows[slot(k)] + step;
      }
    }
    // Written only after the loop, because every step is counted from the original row.
    record.rows[slot(k)] = bestRow;
    record.contrasts[slot(k)] = best;
  }

  // Of two points closer than 8 rows the one of less contrast goes (the later one on a tie); an
  // end point never goes.
  for (int j = 1; j < count - 1; ++j) {
    if (record.rows[slot(j + 1)] >= record.rows[slot(j)] + kClosePairRows) continue;
    const bool nextIsEnd = j + 1 == count - 1;
    // The end point's contrast is 0 and would lose most comparisons, so nextIsEnd makes the
    // candidate go instead.
    const bool removeFirst = nextIsEnd || record.contrasts[slot(j)] < record.contrasts[slot(j + 1)];
    pointRemove(record, removeFirst ? j : j + 1, count);
  }

  // k advances only when a point is kept, as a removal moves the next point into slot k.
  for (int k = 1; k <= count - 2;) {
    const int32_t offset = offsetForBestMatch(strip, x1, x2, record.rows[slot(k)]);
    if (offset == kNoMatch) {
      pointRemove(record, k, count);
      continue;
    }
    record.offsets[slot(k)] = offset;
    const int64_t here = std::max<int32_t>(0, record.contrasts[slot(k)]);
    // Clamped at 0, since kNoContrast would make the product negative and the unsigned cast would
    // turn it into a huge value.
    const int64_t there = std::max<int32_t>(0, SDContrast(strip, x2, record.rows[slot(k)] + offset));
    // The geometric mean of both sides' contrast: 30 and 20 give 24, and a side without contrast
    // makes the point count for nothing.
    record.contrasts[slot(k)] = static_cast<int32_t>(sqrt32(static_cast<uint64_t>(here * there)));
    ++k;
  }

  // Inserted points carry contrast 0, so suppressOutliers treats them as weak beside any neighbour
  // that has contrast.
  fillGaps(record, count, height);
  return count;
}

void ZVNadirPointSearch::suppressOutliers(PointRecord& record, int count) {
  if (count < 3) return;
  auto& o = record.offsets;
  const auto& c = record.contrasts;
  for (int j = 1; j <= count - 2; ++j) {
    // Weak means less than half the neighbours' mean contrast. With contrasts 20, 8, 16 and
    // offsets 10, 40, 14, 32 < 36 holds and 40 becomes 12. Corrections happen in place, so a
    // corrected offset is the left neighbour for the next point.
    const bool weak = 4 * static_cast<int64_t>(c[slot(j)]) <
                      static_cast<int64_t>(c[slot(j - 1)]) + static_cast<int64_t>(c[slot(j + 1)]);
    const int32_t mean = (o[slot(j - 1)] + o[slot(j + 1)]) / 2;
    if (weak && o[slot(j)] > o[slot(j - 1)] && o[slot(j)] > o[slot(j + 1)]) o[slot(j)] = mean;
    if (weak && o[slot(j)] < o[slot(j - 1)] && o[slot(j)] < o[slot(j + 1)]) o[slot(j)] = mean;
  }
}

void ZVNadirPointSearch::resample(PointRecord& record, int count, int frameHeight) {
  count = std::min(count, kMaxPoints);
  for (int s = 0; s < kSampleCount; ++s) {
    int r = frameHeight * s / (kSampleCount - 1);
    if (r == frameHeight) r = frameHeight - 1;
    record.sampleRows[slot(s)] = 0;
    record.samples[slot(s)] = 0;
    for (int j = 0; j + 1 < count; ++j) {
      const int32_t top = record.rows[slot(j)], bottom = record.rows[slot(j + 1)];
      // The half-open test gives a row at most one segment and skips segments of zero length, so
      // the division below never meets bottom == top.
      if (!(top <= r && r < bottom)) continue;
      record.sampleRows[slot(s)] = r;
      if (j > 0) {
        const int64_t a = record.offsets[slot(j)], b = record.offsets[slot(j + 1)];
        // Between rows 40 and 60 with offsets 10 and 20, row 55 gives 10 + 10 · 15 / 20 = 17.
        // Samples above the first found point keep 0.
        record.samples[slot(s)] = static_cast<int32_t>(a + (b - a) * (r - top) / (bottom - top));
      }
      break;
    }
  }
}

ZVNadirPointSearch::PointRecord ZVNadirPointSearch::processStrip(const Strip& strip) {
  PointRecord record;
  // The margin equals the half width of the match window, so the windows around both columns stay
  // inside a strip at least 17 pixels wide.
  const int count = findPOI(record, strip, kMargin, strip.width - 1 - kMargin);
  suppressOutliers(record, count);
  resample(record, count, strip.height);
  return record;
}

// Each call on a record with room appends a copy of the last point one row lower and raises the
// caller's count.
void ZVNadirPointSearch::smooth(PointRecord& record, int& count) {
  if (count <= 0 || count > kMaxPoints) return;
  if (count < kMaxPoints) {
    record.rows[slot(count)] = record.rows[slot(count - 1)] + 1;
    record.scores[slot(count)] = record.scores[slot(count - 1)];
    record.offsets[slot(count)] = record.offsets[slot(count - 1)];
    record.contrasts[slot(count)] = record.contrasts[slot(count - 1)];
    ++count;
  }
  auto& o = record.offsets;
  for (int j = 1; j + 1 < count; ++j) {
    const bool peak = o[slot(j)] > o[slot(j - 1)] && o[slot(j)] > o[slot(j + 1)];
    const bool dip = o[slot(j)] < o[slot(j - 1)] && o[slot(j)] < o[slot(j + 1)];
    if (peak || dip) o[slot(j)] = (o[slot(j - 1)] + o[slot(j + 1)]) / 2;
  }
  for (int j = 0; j < count; ++j)
    if (o[slot(j)] <= 2) o[slot(j)] = 0;
}

void ZVNadirPointSearch::smoothResampled(PointRecord& record, int count) {
  count = std::clamp(count, 0, kSampleCount);
  auto& s = record.samples;
  auto& scratch = record.scratch;
  auto clearSmall = [&] {
    for (int i = 0; i < count; ++i)
      if (s[slot(i)] <= 2) s[slot(i)] = 0;
  };
  // Done first, so that offsets of 2 or less count as zero and are not averaged themselves.
  clearSmall();
  for (int i = 1; i + 1 < count; ++i)
    if (s[slot(i)] != 0) scratch[slot(i)] = (s[slot(i - 1)] + s[slot(i)] + s[slot(i + 1)]) / 3;
  // Averages are collected in scratch and copied back afterwards, so each one is built from
  // neighbours this pass has not changed.
  std::copy_n(scratch.begin(), count, s.begin());
  for (int i = 2; i + 2 < count; ++i)
    if (s[slot(i)] != 0)
      scratch[slot(i)] = (s[slot(i - 2)] + s[slot(i - 1)] + s[slot(i)] + s[slot(i + 1)] + s[slot(i + 2)]) / 5;
  std::copy_n(scratch.begin(), count, s.begin());
  clearSmall();
}

void ZVNadirPointSearch::drawdot(std::span<uint8_t> bytes, int width, int height, int bytesPerPixel, int bytesPerRow,
                                 int x, int y, int size, uint8_t red, uint8_t green, uint8_t blue) {
  const Strip strip{bytes, width, height, bytesPerPixel, bytesPerRow};
  if (!strip.usable()) return;
  // Halving drops the remainder, so sizes 4 and 5 both paint 5 × 5 pixels and size 1 paints one.
  const int half = size / 2;
  for (int yy = y - half; yy <= y + half; ++yy)
    for (int xx = x - half; xx <= x + half; ++xx) {
      if (!strip.contains(xx, yy)) continue;
      uint8_t* pixel = bytes.data() + static_cast<size_t>(yy) * static_cast<size_t>(bytesPerRow) +
                       static_cast<size_t>(xx) * static_cast<size_t>(bytesPerPixel);
      pixel[0] = red;
      pixel[1] = green;
      pixel[2] = blue;
    }
}

void ZVNadirPointSearch::processNadirOffsetsUInt(std::span<uint16_t> fix, std::span<const int32_t> samples) {
  const size_t n = std::min(fix.size(), samples.size());
  for (size_t i = 0; i < n; ++i) {
    const float v = static_cast<float>(std::clamp(samples[i], 0, kSearchRange)) / static_cast<float>(kSearchRange);
    // Both shares are truncated, and their sum cannot exceed 65535. A sample of 40 contributes
    // 4915; over a previous value of 10000 the result is 4915 + 8500 = 13415.
    const auto measured = static_cast<uint16_t>(std::trunc(0.15f * v * 65535.0f));
    fix[i] = static_cast<uint16_t>(std::trunc(static_cast<float>(measured) + 0.85f * static_cast<float>(fix[i])));
  }
}

void ZVNadirPointSearch::processNadirOffsetsFloat(std::span<uint16_t> fix, std::span<const float> samples,
                                                  uint32_t searchRange) {
  const size_t n = std::min(fix.size(), samples.size());
  for (size_t i = 0; i < n; ++i) {
    // Written as a negated comparison so that NaN also ends up as 0 and never reaches the integer
    // cast.
    if (searchRange == 0 || !(samples[i] > 0.0f)) {
      fix[i] = 0;
      continue;
    }
    const float range = static_cast<float>(searchRange);
    // Samples beyond the range saturate at 1; 20 in a range of 80 gives 0.25, stored as 16383.
    const float share = std::min(samples[i], range) / range;
    fix[i] = static_cast<uint16_t>(std::trunc(share * 65535.0f));
  }
}
