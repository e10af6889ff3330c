/*
 * Checks the search that measures how far the right side of a strip is moved down against its left
 * side. findPOI picks rows, finds the offset of each and fills wide gaps; resample turns such
 * points into evenly spaced samples, and the two processNadirOffsets functions turn samples into
 * 16-bit fix values. The steps share a PointRecord of parallel arrays, while the number of valid
 * points is held by the caller and passed along. Strips with a known shift and records written by
 * hand let the tests check one step at a time.
 */
#include "OmniraKit/Seams/ZVNadirPointSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "OmniraKit/Seams/ShearedStripPattern.h"

using Search = ZVNadirPointSearch;

namespace {

// A strip of 4-byte pixels whose rows carry a texture of their own: the left half shows row
// pattern(y), the right half pattern(y − shift), so the right side is the left one moved `shift`
// rows down. Rows are padded to a pitch of 256 bytes, as the read-back buffer is.
struct StripFixture {
  int width, height, pitch;
  std::vector<uint8_t> bytes;
  Search::Strip strip() const { return {bytes, width, height, 4, pitch}; }
};

StripFixture shearedStrip(int width, int height, int shift) {
  // Rounds the row up to a multiple of 256: 96 pixels take 384 bytes and get a pitch of 512. Code
  // that confuses width × 4 with the pitch therefore reads the wrong rows.
  StripFixture f{width, height, (width * 4 + 255) / 256 * 256, {}};
  f.bytes.assign(static_cast<size_t>(f.pitch * height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c)
        f.bytes[static_cast<size_t>(y * f.pitch + x * 4 + c)] = shearedStripChannel(x, y, width, shift, c);
  return f;
}

// Two plain halves without row padding. The fourth byte of each pixel stays 0, as the loop fills
// three channels only.
StripFixture flatStrip(int width, int height, uint8_t left, uint8_t right) {
  StripFixture f{width, height, width * 4, {}};
  f.bytes.assign(static_cast<size_t>(f.pitch * height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) f.bytes[static_cast<size_t>(y * f.pitch + x * 4 + c)] = x < width / 2 ? left : right;
  return f;
}

// Points without given contrasts get 100, for tests in which contrast plays no part.
Search::PointRecord recordOf(const std::vector<int32_t>& rows, const std::vector<int32_t>& offsets,
                             const std::vector<int32_t>& contrasts = {}) {
  Search::PointRecord r;
  for (size_t i = 0; i < rows.size(); ++i) {
    r.rows[i] = rows[i];
    r.offsets[i] = offsets[i];
    r.contrasts[i] = contrasts.empty() ? 100 : contrasts[i];
  }
  return r;
}

}  // namespace

TEST(ZVNadirPointSearch, ShearedStripGivesItsShiftBetweenTheFirstAndLastPoints) {
  const int shift = 20;
  const auto f = shearedStrip(96, 400, shift);
  Search::PointRecord record;
  // The columns mirror each other: 8 from the left edge, and 87, which is 8 from the last column,
  // 95.
  const int count = Search::findPOI(record, f.strip(), 8, 96 - 9);
  ASSERT_GE(count, 4);
  // The first and last points are pinned to the strip's first and last rows, so the found points
  // lie between two ends whose offset is 0.
  EXPECT_EQ(record.rows[0], 0);
  EXPECT_EQ(record.rows[static_cast<size_t>(count - 1)], 399);
  int matched = 0;
  for (int k = 1; k < count - 1; ++k) {
    // Found points carry the shift; points filled into gaps carry it or, next to an end, 0.
    const int32_t o = record.offsets[static_cast<size_t>(k)];
    EXPECT_TRUE(o == shift || o == 0) << "point " << k << " at row " << record.rows[static_cast<size_t>(k)];
    matched += o == shift;
    // No gap may be wider than a twentieth of the height, here 20 rows.
    EXPECT_LE(record.rows[static_cast<size_t>(k + 1)] - record.rows[static_cast<size_t>(k)], 400 / 20);
  }
  // Without this the loop would also pass if all the points carried 0.
  EXPECT_GT(matched, 10);

  const auto result = Search::processStrip(f.strip());
  EXPECT_EQ(result.samples[20], shift);
  EXPECT_EQ(result.sampleRows[20], 400 * 20 / 39);
  EXPECT_EQ(result.samples[0], 0);
  EXPECT_EQ(result.samples[39], 0);  // the end point's row lies in no segment
}

TEST(ZVNadirPointSearch, ShortOrFeaturelessStripsGiveZeroSamples) {
  for (int height : {1, 5, 12}) {
    const auto f = shearedStrip(96, height, 3);
    Search::PointRecord record;
    EXPECT_EQ(Search::findPOI(record, f.strip(), 8, 87), 0) << height;
    const auto result = Search::processStrip(f.strip());
    for (int32_t s : result.samples) EXPECT_EQ(s, 0) << height;
  }
  const auto flat = flatStrip(96, 300, 90, 90);
  for (int32_t s : Search::processStrip(flat.strip()).samples) EXPECT_EQ(s, 0);
  // Too few bytes for its size: nothing is read.
  auto cut = shearedStrip(96, 300, 3);
  // The last row needs its pixels but not its padding, so 299 × 512 + 384 = 153,472 bytes would be
  // enough. This leaves one less.
  cut.bytes.resize(static_cast<size_t>(299 * cut.pitch + 96 * 4 - 1));
  for (int32_t s : Search::processStrip(cut.strip()).samples) EXPECT_EQ(s, 0);
}

TEST(ZVNadirPointSearch, StripsOfThirteenToNineteenRowsFinish) {
  // Here a twentieth of the height is 0 rows: the gaps are filled down to one row.
  int withPoints = 0;
  // 13 / 20 is 0 in whole numbers, and a gap between two different rows is never below 1, so
  // filling towards a limit of 0 could not end.
  for (int height = 13; height <= 19; ++height) {
    const auto f = shearedStrip(96, height, 1);
    Search::PointRecord record;
    const int count = Search::findPOI(record, f.strip(), 8, 87);
    EXPECT_LE(count, Search::kMaxPoints) << height;
    // A height may give no points at all; the check after the loop makes sure that this does not
    // happen for every one of them.
    if (count == 0) continue;
    ++withPoints;
    EXPECT_EQ(count, height) << "one point per row";
    Search::processStrip(f.strip());
  }
  EXPECT_GT(withPoints, 0);
}

TEST(ZVNadirPointSearch, GapFillingStopsAtOneRowOrAFullRecord) {
  // Spreads the rows so that the first is 0 and the last exactly height - 1, whatever the rounding
  // between them.
  auto spaced = [](int count, int height) {
    std::vector<int32_t> rows;
    for (int i = 0; i < count; ++i) rows.push_back(i * (height - 1) / (count - 1));
    return rows;
  };
  // Rows 0 to 39 leave no room between them, so new points can go only between 39 and 99999 until
  // the record holds its 64.
  std::vector<int32_t> crowded;
  for (int i = 0; i < 40; ++i) crowded.push_back(i);
  crowded.push_back(99999);
  struct Case {
    const char* name;
    int height;
    std::vector<int32_t> rows;
    int limit;  // the widest gap left, unless the record fills
    int expectedCount;
  };
  // For the tall strip the limit is 1000 / 20 = 50. Halving 999 rows four times leaves gaps of
  // about 62, a fifth time about 31, and 32 gaps have 33 points.
  const Case cases[] = {
      {"tall strip", 1000, spaced(2, 1000), 50, 33},
      {"15 rows: one row apart", 15, spaced(2, 15), 1, 15},
      {"full record", 100000, spaced(64, 100000), -1, 64},
      {"fills up", 100000, crowded, -1, 64},
  };
  for (const Case& c : cases) {
    Search::PointRecord record;
    std::copy(c.rows.begin(), c.rows.end(), record.rows.begin());
    int count = static_cast<int>(c.rows.size());
    Search::fillGaps(record, count, c.height);
    EXPECT_EQ(count, c.expectedCount) << c.name;
    for (int k = 0; k + 1 < count; ++k) {
      // Rows must rise strictly: two points on one row would leave a segment of length 0 between
      // them.
      EXPECT_LT(record.rows[static_cast<size_t>(k)], record.rows[static_cast<size_t>(k + 1)]) << c.name;
      if (c.limit > 0)
        EXPECT_LE(record.rows[static_cast<size_t>(k + 1)] - record.rows[static_cast<size_t>(k)], c.limit) << c.name;
    }
  }
}

TEST(ZVNadirPointSearch, InsertedPointsTakeTheMeanOfTwoNonZeroNeighbours) {
  // The later position is filled first, so that index 1 still names the same place afterwards.
  // Between rows 10 and 30 the new point gets row 20 and offset (8 + 13) / 2 = 10; between offsets
  // 0 and 8 it gets 0, since one neighbour has none.
  auto record = recordOf({0, 10, 30, 50}, {0, 8, 13, 0}, {5, 6, 7, 8});
  int count = 4;
  ASSERT_TRUE(Search::pointInsert(record, 2, count));  // between 8 and 13
  ASSERT_TRUE(Search::pointInsert(record, 1, count));  // between 0 and 8
  EXPECT_EQ(count, 6);
  EXPECT_EQ(std::vector<int32_t>(record.rows.begin(), record.rows.begin() + 6), (std::vector<int32_t>{0, 5, 10, 20, 30, 50}));
  EXPECT_EQ(std::vector<int32_t>(record.offsets.begin(), record.offsets.begin() + 6), (std::vector<int32_t>{0, 0, 8, 10, 13, 0}));
  // Inserted points have contrast 0, as nothing was measured there; the 8 at the end shows that
  // the old contrasts moved along with their rows.
  EXPECT_EQ(record.contrasts[1], 0);
  EXPECT_EQ(record.contrasts[3], 0);
  EXPECT_EQ(record.contrasts[5], 8);
  Search::pointRemove(record, 1, count);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(record.rows[1], 10);
  EXPECT_EQ(record.offsets[4], 0);
}

TEST(ZVNadirPointSearch, BestMatchIsRejectedWhenNoBetterThanThreeQuartersOfTheWorst) {
  // A flat left side against a flat right side matches every offset equally: rejected.
  const auto flat = flatStrip(96, 200, 40, 200);
  // The difference is a mean per pixel with the channels added up: 200 - 40 = 160, squared 25,600,
  // times three 76,800. No sum over the block appears in it, so blocks cut at an edge stay
  // comparable.
  EXPECT_EQ(Search::sqrdiff(flat.strip(), 8, 87, 50, 50, 10), 3 * 160 * 160);
  EXPECT_EQ(Search::offsetForBestMatch(flat.strip(), 8, 87, 50), Search::kNoMatch);
  // The sheared strip matches at its shift.
  const auto sheared = shearedStrip(96, 300, 33);
  // With a shift of 33 the left and right blocks show the same pattern rows, so the difference is
  // exactly 0.
  EXPECT_EQ(Search::sqrdiff(sheared.strip(), 8, 87, 100, 100, 33), 0);
  EXPECT_EQ(Search::offsetForBestMatch(sheared.strip(), 8, 87, 100), 33);
  // No offset fits in a strip too short below the row.
  EXPECT_EQ(Search::offsetForBestMatch(sheared.strip(), 8, 87, 290), Search::kNoMatch);
  // Columns past either edge are left out rather than read.
  EXPECT_EQ(Search::sqrdiff(flat.strip(), 0, 95, 50, 50, 0), 3 * 160 * 160);
}

TEST(ZVNadirPointSearch, MeasuresLeaveOutPixelsOutsideTheStrip) {
  const auto flat = flatStrip(20, 20, 30, 30);
  // At the corner most of the block lies outside. The mean is still 30 because it divides by the
  // pixels that were read, and a block with none gives 0 instead of dividing by zero.
  EXPECT_EQ(Search::blockavg(flat.strip(), 0, 0, 0), 30);
  EXPECT_EQ(Search::blockavg(flat.strip(), 1, 19, 19), 30);
  EXPECT_EQ(Search::blockavg(flat.strip(), 0, 100, 100), 0);
  EXPECT_EQ(Search::largestChannelDiffOfBlockavg(flat.strip(), 5, 5), 0);
  EXPECT_EQ(Search::SDContrast(flat.strip(), 5, 5), 0);
  // A position too near the edge, or outside the strip, needs its own value because 0 is a real
  // result for a flat area, as the check before shows.
  EXPECT_EQ(Search::SDContrast(flat.strip(), 5, 3), Search::kNoContrast);
  EXPECT_EQ(Search::SDContrast(flat.strip(), 5, 30), Search::kNoContrast);

  // Green means 0 and 54 (eight rows of 61 in nine) over the two blocks: 10·log2(57² / 3²) = 84.
  StripFixture step = flatStrip(20, 40, 0, 0);
  // Starting at row 9 leaves one dark row in the second block: 61 × 8 / 9 = 54.2, taken as 54.
  for (int y = 9; y < 40; ++y)
    for (int x = 0; x < 20; ++x) step.bytes[static_cast<size_t>(y * step.pitch + x * 4 + 1)] = 61;
  // The 3 added to both means keeps the division defined when one is 0. 57² / 3² is 361, and ten
  // times its base-2 logarithm is 84.96, cut to 84.
  EXPECT_EQ(Search::largestChannelDiffOfBlockavg(step.strip(), 10, 4), 84);
}

TEST(ZVNadirPointSearch, IntegerSquareRootIsCapped) {
  struct Case {
    uint64_t value;
    uint32_t root;
  };
  // 4294836225 is 65535², and one less must already give 65534, so the root is rounded down. The
  // true root of 2^40 is 1,048,576, which is held at 65535.
  for (const Case& c : {Case{0, 0}, Case{15, 3}, Case{16, 4}, Case{4294836225ull, 65535}, Case{1ull << 40, 65535},
                        Case{4294836224ull, 65534}})
    EXPECT_EQ(Search::sqrt32(c.value), c.root) << c.value;
}

TEST(ZVNadirPointSearch, WeakOutliersTakeTheirNeighboursMean) {
  struct Case {
    const char* name;
    std::vector<int32_t> offsets, contrasts, expected;
  };
  // A point is replaced only if it stands out from both neighbours and its contrast is weak beside
  // theirs: 10 against 100 is weak, 60 is not. The dip becomes (30 + 20) / 2 = 25. In the last
  // case the second point becomes (0 + 5) / 2 = 2, so the third, 5, now lies between 2 and 6.
  const Case cases[] = {
      {"weak peak", {0, 10, 30, 10, 0}, {0, 100, 10, 100, 0}, {0, 10, 10, 10, 0}},
      {"strong peak", {0, 10, 30, 10, 0}, {0, 100, 60, 100, 0}, {0, 10, 30, 10, 0}},
      {"weak dip", {0, 30, 4, 20, 0}, {0, 100, 10, 100, 0}, {0, 30, 25, 20, 0}},
      // The third point is compared with the second's new offset, so it is no longer a dip.
      {"in order", {0, 40, 5, 6, 5}, {100, 1, 1, 100, 100}, {0, 2, 5, 6, 5}},
  };
  for (const Case& c : cases) {
    auto record = recordOf({0, 10, 20, 30, 40}, c.offsets, c.contrasts);
    Search::suppressOutliers(record, 5);
    EXPECT_EQ(std::vector<int32_t>(record.offsets.begin(), record.offsets.begin() + 5), c.expected) << c.name;
  }
}

TEST(ZVNadirPointSearch, ResamplingInterpolatesBetweenPointsAndLeavesTheEndsAtZero) {
  auto record = recordOf({0, 100, 300, 399}, {0, 20, 40, 0});
  Search::resample(record, 4, 400);
  struct Case {
    int sample, row, offset;
  };
  // Sample i stands for row 400 × i / 39. Row 51 lies in the first segment, which gives 0 although
  // its far end carries 20. Row 205 gives 20 + 20 × 105 / 200 = 30. At row 307 the change of -40 ×
  // 7 / 99 is cut to -2 before it is added, hence 38. Sample 39 would be row 400, past the last
  // point, so both its fields stay 0.
  for (const Case& c : {Case{5, 51, 0}, Case{10, 102, 20}, Case{20, 205, 30}, Case{30, 307, 38}, Case{39, 0, 0}}) {
    EXPECT_EQ(record.sampleRows[static_cast<size_t>(c.sample)], c.row) << c.sample;
    EXPECT_EQ(record.samples[static_cast<size_t>(c.sample)], c.offset) << c.sample;
  }
}

TEST(ZVNadirPointSearch, FixValuesBlendFifteenPercentOfEachFrame) {
  std::vector<uint16_t> fix(40, 0);
  const std::vector<int32_t> forty(40, 40);
  Search::processNadirOffsetsUInt(fix, forty);
  // 40 is half of the 80-row range, so the target is 32,767.5 and 15 percent of it is 4915.
  EXPECT_EQ(fix[0], 4915);
  Search::processNadirOffsetsUInt(fix, forty);
  // The second frame keeps 85 percent of the stored value: 4915 × 0.85 + 4915.05 = 9092.8, cut to
  // 9092.
  EXPECT_EQ(fix[39], 9092);
  // Samples outside the search range count as its ends.
  std::vector<uint16_t> ends(2, 0);
  // 500 counts as 80 and gives 15 percent of 65535, which is 9830; -7 counts as 0.
  Search::processNadirOffsetsUInt(ends, std::vector<int32_t>{500, -7});
  EXPECT_EQ(ends, (std::vector<uint16_t>{9830, 0}));
}

TEST(ZVNadirPointSearch, StoredSamplesBecomeFixValuesOfTheirRange) {
  struct Case {
    float sample;
    uint32_t range;
    uint16_t fix;
  };
  const Case cases[] = {{40.0f, 80, 32767}, {80.0f, 80, 65535}, {200.0f, 80, 65535}, {-3.0f, 80, 0},
                        {10.0f, 20, 32767}, {40.0f, 0, 0},      {NAN, 80, 0}};
  for (const Case& c : cases) {
    // The 1234 must vanish completely: unlike the function above, this one overwrites the stored
    // value without blending. A range of 0 and a sample of NaN both have to end as 0.
    std::vector<uint16_t> fix(1, 1234);
    Search::processNadirOffsetsFloat(fix, std::vector<float>{c.sample}, c.range);
    EXPECT_EQ(fix[0], c.fix) << c.sample << " of " << c.range;
  }
}

TEST(ZVNadirPointSearch, TuningHelpersSmoothAndDraw) {
  auto record = recordOf({0, 10, 20, 30}, {1, 9, 30, 12});
  int count = 4;
  Search::smooth(record, count);
  EXPECT_EQ(count, 5);
  // A point is added one row after the last, repeating its offset of 12. The first offset becomes
  // 0, and the 30 that stood out becomes 10, the whole part of (9 + 12) / 2.
  EXPECT_EQ(record.rows[4], 31);
  EXPECT_EQ(std::vector<int32_t>(record.offsets.begin(), record.offsets.begin() + 5),
            (std::vector<int32_t>{0, 9, 10, 12, 12}));

  Search::PointRecord samples;
  const std::vector<int32_t> in = {0, 2, 9, 9, 30, 9, 9, 0};
  std::copy(in.begin(), in.end(), samples.samples.begin());
  Search::smoothResampled(samples, 8);
  // Three-wide means of the non-zero samples, then five-wide ones; 2 and less is none.
  EXPECT_EQ(std::vector<int32_t>(samples.samples.begin(), samples.samples.begin() + 8),
            (std::vector<int32_t>{0, 0, 7, 10, 12, 10, 6, 0}));

  std::vector<uint8_t> pixels(4 * 4 * 4, 0);
  // A dot of size 3 reaches one pixel to each side of its centre, so at the corner just 2 × 2
  // pixels remain. Writing the others would land before the buffer or in the wrong row.
  Search::drawdot(pixels, 4, 4, 4, 16, 0, 0, 3, 1, 2, 3);
  int painted = 0;
  for (int i = 0; i < 16; ++i) painted += pixels[static_cast<size_t>(i * 4)] == 1;
  EXPECT_EQ(painted, 4);  // the 3 × 3 dot clipped at the corner
  Search::drawdot(pixels, 4, 4, 4, 16, 3, 3, 1, 9, 9, 9);
  // The last pixel has index 15 and shows the third colour value, while its left neighbour stays
  // 0, so a dot of size 1 covers a single pixel.
  EXPECT_EQ(pixels[static_cast<size_t>(15 * 4 + 2)], 9);
  EXPECT_EQ(pixels[static_cast<size_t>(14 * 4 + 2)], 0);
}
