#pragma once
// The nadir shear search: on a strip read back from across the seam of the two EAC tracks (4-byte
// pixels, channel bytes 0 … 2 used), it finds feature rows on the left side, matches each against
// the right side of the strip up to kSearchRange rows lower, and turns the matched offsets into
// kSampleCount samples over the strip's height. Also the fix-texture values the samples become.
// Class operations only; each works on the record and strip it is given, so any thread may call
// them on its own record. Every read of the strip is checked against its size.

#include <array>
#include <cstdint>
#include <span>

class ZVNadirPointSearch {
 public:
  static constexpr int kSampleCount = 40;
  static constexpr int kSearchRange = 80;
  static constexpr int kMargin = 8;
  static constexpr int kMaxPoints = 64;
  // What offsetForBestMatch answers when no offset matches.
  static constexpr int32_t kNoMatch = 255;
  // What SDContrast answers where it measures nothing.
  static constexpr int32_t kNoContrast = INT32_MIN;

  // A read-back strip. Unusable (every measure answers nothing) when its bytes are too few for
  // its size or a pixel has fewer than three bytes.
  struct Strip {
    std::span<const uint8_t> bytes;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 4;
    int bytesPerRow = 0;
    bool usable() const;
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint8_t at(int x, int y, int channel) const {
      return bytes[static_cast<size_t>(y) * static_cast<size_t>(bytesPerRow) +
                   static_cast<size_t>(x) * static_cast<size_t>(bytesPerPixel) + static_cast<size_t>(channel)];
    }
  };

  // The working record of one search. Points move together in the four point arrays.
  struct PointRecord {
    std::array<int32_t, kMaxPoints> rows{};
    std::array<int32_t, kMaxPoints> scores{};
    std::array<int32_t, kMaxPoints> offsets{};
    std::array<int32_t, kMaxPoints> contrasts{};
    std::array<int32_t, kSampleCount> sampleRows{};
    std::array<int32_t, kSampleCount> samples{};
    std::array<int32_t, kSampleCount> scratch{};
  };

  // One frame: the record zeroed, the points found between columns kMargin and width − 1 −
  // kMargin, outliers suppressed and the samples resampled over the strip's height. A strip of 12
  // rows or fewer, or one without features, gives zero samples.
  static PointRecord processStrip(const Strip& strip);

  // Measures.
  // Integer mean of one channel over the 9 × 9 block centred on (x, y), pixels outside left out.
  static int32_t blockavg(const Strip& strip, int channel, int x, int y);
  // The largest over the channels of 10·log2((max + 3)² / (min + 3)²) of the block means at
  // (x, y) and (x, y + 8).
  static int32_t largestChannelDiffOfBlockavg(const Strip& strip, int x, int y);
  // The spread of the per-row sums of square-rooted channel bytes over rows y − 4 … y + 4.
  static int32_t SDContrast(const Strip& strip, int x, int y);
  // The mean squared difference of the 17 × 17 neighbourhoods of (x1, y1) and (x2, y2 + offset),
  // over the pairs that lie inside the strip; −1 when none does.
  static int32_t sqrdiff(const Strip& strip, int x1, int x2, int y1, int y2, int offset);
  // The offset 0 … 79 of the best match of row y, or kNoMatch when none fits or the best is no
  // better than three quarters of the worst.
  static int32_t offsetForBestMatch(const Strip& strip, int x1, int x2, int y);
  // Integer square root, capped at 65535.
  static uint32_t sqrt32(uint64_t value);

  // The point search: returns the number of points, end points at rows 0 and H − 1 included.
  static int findPOI(PointRecord& record, const Strip& strip, int x1, int x2);
  static void replaceSmallestValueInPoints(PointRecord& record, int32_t y, int32_t diff);
  // Inserts points into gaps wider than max(1, height / 20) rows until none is left or the record
  // is full.
  static void fillGaps(PointRecord& record, int& count, int height);
  static void suppressOutliers(PointRecord& record, int count);
  static void resample(PointRecord& record, int count, int frameHeight);
  static void bubbleSort(PointRecord& record, int n);
  static void pointRemove(PointRecord& record, int i, int& count);
  // Inserts at slot i between its neighbours; nothing into a full record or at an end.
  static bool pointInsert(PointRecord& record, int i, int& count);

  // Offered for tuning, not used by a frame.
  static void smooth(PointRecord& record, int& count);
  static void smoothResampled(PointRecord& record, int count);
  static void drawdot(std::span<uint8_t> bytes, int width, int height, int bytesPerPixel, int bytesPerRow, int x,
                      int y, int size, uint8_t red, uint8_t green, uint8_t blue);

  // The fix values of a measured frame, blended into the previous frame's: 15 % of the new value
  // (samples as a share of kSearchRange, clamped to 0 … 1) and 85 % of the old.
  static void processNadirOffsetsUInt(std::span<uint16_t> fix, std::span<const int32_t> samples);
  // The fix values of a stored frame, unblended: samples as a share of `searchRange`, clamped to
  // 0 … 1; all zero for a range of 0.
  static void processNadirOffsetsFloat(std::span<uint16_t> fix, std::span<const float> samples, uint32_t searchRange);
};
