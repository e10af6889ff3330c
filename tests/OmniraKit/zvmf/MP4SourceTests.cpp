/*
 * Builds small MP4 movies in memory, writes them to a test folder, opens them through the
 * MP4Source functions and compares what comes back with what was built. A MovieSpec describes the
 * tracks, buildMovie turns it into file bytes plus the expected payload offsets, and the fixture's
 * open() writes and opens those bytes. Sources obtained from open() are closed in TearDown, while
 * a test that calls an opener directly has to close a successful result itself. Several tests look
 * at source fields such as payloadOffsets, chunkMap and filePosition, so they depend on the
 * reader's internal state as well as its functions.
 */
#include "OmniraKit/zvmf/MP4Source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "OmniraKit/zvmf/MP4TestFile.h"
#include "platform/foundation/TestFolder.h"

namespace {

using namespace zvmftest;

// Passed by open() to select the track: the handler type first, then the format of the sample
// description. A track must match both to be read.
constexpr uint32_t kMeta = ZVMF_MakeKey('m', 'e', 't', 'a');
constexpr uint32_t kZvmd = ZVMF_MakeKey('z', 'v', 'm', 'd');

class MP4SourceTest : public ::testing::Test {
 protected:
  // The counter gives each call its own file name, so a test can open a second movie while the
  // source of an earlier one still has its file open.
  std::string write(const Bytes& file) {
    const auto path = folder_.write("movie" + std::to_string(++files_) + ".mp4",
                                    std::string(file.begin(), file.end()));
    return path.string();
  }
  // Opens the movie's telemetry track; released at the end of the test.
  MP4Source* open(const Bytes& file) {
    MP4Source* s = OpenMP4Source(write(file).c_str(), kMeta, kZvmd);
    // A failed open goes back to the caller as null and is not recorded, so sources_ holds only
    // pointers that need closing.
    if (s) sources_.push_back(s);
    return s;
  }
  // A movie of `count` telemetry payloads of `size` bytes, one per chunk.
  MP4Source* openPayloads(size_t count, size_t size) {
    MovieSpec spec;
    spec.tracks[0].payloads = payloads(count, size);
    return open(buildMovie(spec).file);
  }
  // Runs before the fixture's members are destroyed, so the sources are closed while folder_ still
  // exists.
  void TearDown() override {
    for (MP4Source* s : sources_) CloseSource(s);
  }

  // Every payload of `source` is where the movie put it and reads back as written.
  void expectPayloads(MP4Source* source, const Movie& movie, const std::vector<Bytes>& expected) {
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(GetNumberPayloads(source), expected.size());
    // One buffer serves the whole loop: each GetPayload call takes the previous one over and
    // returns the one to use next. Only the last result is therefore freed.
    uint32_t* buffer = nullptr;
    for (uint32_t i = 0; i < expected.size(); ++i) {
      // The first index of movie.payloadOffsets is the track, the second the payload; this helper
      // checks track 0 only.
      EXPECT_EQ(source->payloadOffsets[i], movie.payloadOffsets[0][i]) << i;
      ASSERT_EQ(GetPayloadSize(source, i), expected[i].size()) << i;
      buffer = GetPayload(source, buffer, i);
      ASSERT_NE(buffer, nullptr) << i;
      const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
      EXPECT_EQ(Bytes(bytes, bytes + expected[i].size()), expected[i]) << i;
    }
    FreePayload(buffer);
  }

  platform::testing::TestFolder folder_;
  int files_ = 0;
  std::vector<MP4Source*> sources_;
};

TEST_F(MP4SourceTest, OnePayloadPerChunk) {
  MovieSpec spec;
  spec.tracks[0].payloads = payloads(120, 24);
  const Movie movie = buildMovie(spec);
  MP4Source* s = open(movie.file);
  expectPayloads(s, movie, spec.tracks[0].payloads);
  // With one payload in each chunk, the chunk offsets are already the payload offsets, and the
  // source is expected to hold no map.
  EXPECT_EQ(s->chunkMap, nullptr);
}

TEST_F(MP4SourceTest, SeveralPayloadsPerChunkThroughStcoAndCo64) {
  for (bool co64 : {false, true}) {
    MovieSpec spec;
    TelemetrySpec& t = spec.tracks[0];
    // The sizes differ so that a wrong size shows up as a wrong offset: the second payload of each
    // chunk starts 12, 8 and 4 bytes after its chunk. The distinct fill bytes reveal a payload
    // read from another's place.
    t.payloads = {Bytes(12, 1), Bytes(20, 2), Bytes(8, 3), Bytes(16, 4), Bytes(4, 5), Bytes(28, 6)};
    t.chunks = {2, 2, 2};
    // An entry is first chunk, samples per chunk, description index. It holds until the next
    // entry's first chunk, so this single one covers all three chunks.
    t.stsc = {{1, 2, 1}};
    t.co64 = co64;
    const Movie movie = buildMovie(spec);
    SCOPED_TRACE(co64 ? "co64" : "stco");
    expectPayloads(open(movie.file), movie, t.payloads);
  }
}

TEST_F(MP4SourceTest, EveryEntryOfTheChunkMapCountsForBothOffsetTables) {
  for (bool co64 : {false, true}) {
    MovieSpec spec;
    TelemetrySpec& t = spec.tracks[0];
    t.payloads = payloads(9, 10);
    t.chunks = {2, 2, 3, 1, 1};
    // Chunks 1 and 2 hold two payloads, chunk 3 holds three, chunks 4 and 5 one each: 2 + 2 + 3 +
    // 1 + 1 = 9. The sum must match the payload count and the layout in t.chunks.
    t.stsc = {{1, 2, 1}, {3, 3, 1}, {4, 1, 1}};
    t.co64 = co64;
    const Movie movie = buildMovie(spec);
    SCOPED_TRACE(co64 ? "co64" : "stco");
    expectPayloads(open(movie.file), movie, t.payloads);
  }
}

TEST_F(MP4SourceTest, PayloadsPastTheLastChunkFollowDirectly) {
  MovieSpec spec;
  TelemetrySpec& t = spec.tracks[0];
  t.payloads = payloads(5, 8);
  t.chunks = {2, 3};
  t.stsc = {{1, 2, 1}};  // says two per chunk: the fifth payload has no chunk of its own
  const Movie movie = buildMovie(spec);
  MP4Source* s = open(movie.file);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(GetNumberPayloads(s), 5u);
  EXPECT_EQ(s->payloadOffsets[2], movie.payloadOffsets[0][2]);
  // Two chunks of two cover indexes 0 to 3. Index 4 is placed by adding the 8 bytes of payload 3
  // to that payload's offset.
  EXPECT_EQ(s->payloadOffsets[4], s->payloadOffsets[3] + 8);
}

TEST_F(MP4SourceTest, AConstantSampleSize) {
  MovieSpec spec;
  TelemetrySpec& t = spec.tracks[0];
  t.payloads = payloads(50, 4096);
  // The sample size table then states 4096 once for the whole track, so GetPayloadSize has to
  // answer for each index without a per-sample entry.
  t.constantSize = 4096;
  const Movie movie = buildMovie(spec);
  MP4Source* s = open(movie.file);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->sampleCount, 50u);
  for (uint32_t i = 0; i < 50; ++i) EXPECT_EQ(GetPayloadSize(s, i), 4096u);
  expectPayloads(s, movie, t.payloads);
}

TEST_F(MP4SourceTest, ATelemetryTrackOfAnotherDescriptionIsIgnored) {
  MovieSpec spec;
  spec.tracks[0].payloads = payloads(3, 8);
  spec.tracks[0].format = "abcd";
  // The only telemetry track has the wrong format, so there is nothing to read and the open itself
  // fails.
  EXPECT_EQ(open(buildMovie(spec).file), nullptr);

  // With a second track of the right description, that one is read.
  TelemetrySpec second;
  second.payloads = payloads(4, 12);
  spec.tracks.push_back(second);
  const Movie movie = buildMovie(spec);
  MP4Source* s = open(movie.file);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(GetNumberPayloads(s), 4u);
  EXPECT_EQ(s->payloadOffsets[0], movie.payloadOffsets[1][0]);
}

TEST_F(MP4SourceTest, FilesThatAreNotMoviesFailToOpen) {
  MovieSpec spec;
  spec.tracks[0].payloads = payloads(3, 8);
  const Bytes good = buildMovie(spec).file;
  Bytes notFirst = good;
  // Bytes 0 to 3 of an atom are its size and 4 to 7 its type, so this renames the first atom and
  // leaves its length intact.
  std::copy_n("free", 4, notFirst.begin() + 4);
  // This atom and the next are appended after a complete movie: a good moov earlier in the file
  // must not be enough for the open to succeed.
  const Bytes badType = cat({good, be32(8), Bytes{'b', 'a', 0x01, 'd'}});
  const Bytes tooLong = cat({good, be32(4096), text("free")});
  // A track without payloads has tables of count 0.
  MovieSpec noPayloads = spec;
  noPayloads.tracks[0].payloads.clear();

  for (const auto& [name, file] : std::vector<std::pair<std::string, Bytes>>{
           {"63 bytes", Bytes(good.begin(), good.begin() + 63)},
           {"first atom not ftyp", notFirst},
           {"an atom type that is not a code", badType},
           {"an atom longer than the file", tooLong},
           {"tables of count 0", buildMovie(noPayloads).file},
       }) {
    EXPECT_EQ(open(file), nullptr) << name;
  }
  EXPECT_EQ(OpenMP4Source(write(Bytes(good.begin(), good.begin() + 63)).c_str(), kMeta, kZvmd), nullptr);
  EXPECT_EQ(OpenMP4SourceUDTA(write(Bytes(good.begin(), good.begin() + 63)).c_str()), nullptr);
  EXPECT_EQ(OpenMP4Source((folder_.path() / "missing.mp4").c_str(), kMeta, kZvmd), nullptr);
  EXPECT_EQ(OpenMP4SourceUDTA((folder_.path() / "missing.mp4").c_str()), nullptr);
  // The unaltered movie opens, which ties the failures above to the change made in each file.
  EXPECT_NE(open(good), nullptr);
}

TEST_F(MP4SourceTest, SixtyFourBitAtomSizes) {
  MovieSpec spec;
  spec.tracks[0].payloads = payloads(4, 16);
  const Movie movie = buildMovie(spec);
  // The same movie with its moov, the last atom, behind a 64-bit size.
  size_t at = 0;
  size_t last = 0;
  // Walks the top-level atoms by their 32-bit big-endian sizes; when the loop ends, `last` is the
  // start of the final atom.
  while (at + 8 <= movie.file.size()) {
    last = at;
    at += uint32_t(movie.file[at]) << 24 | uint32_t(movie.file[at + 1]) << 16 | uint32_t(movie.file[at + 2]) << 8 |
          movie.file[at + 3];
  }
  const Bytes moovBody(movie.file.begin() + last + 8, movie.file.end());
  // Only bytes from `last` on move when the header grows. The payloads lie before it, so the
  // offsets recorded in `movie` remain valid for the new file.
  const Bytes file = cat({Bytes(movie.file.begin(), movie.file.begin() + last), atom64("moov", moovBody)});
  expectPayloads(open(file), movie, spec.tracks[0].payloads);
}

TEST_F(MP4SourceTest, PayloadTimesAndDuration) {
  MovieSpec spec;
  TelemetrySpec& t = spec.tracks[0];
  t.payloads = payloads(10, 8);
  // Nine payloads of 1000 ticks and one of 500 make 9500 ticks, or 9.5 seconds at 1000 ticks per
  // second.
  t.stts = {{9, 1000}, {1, 500}};
  MP4Source* s = open(buildMovie(spec).file);
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(GetDuration(s), 9.5f);
  double start = 0, end = 0;
  ASSERT_EQ(GetPayloadTime(s, 3, &start, &end), 0u);
  EXPECT_DOUBLE_EQ(start, 3.0);
  EXPECT_DOUBLE_EQ(end, 4.0);
  ASSERT_EQ(GetPayloadTime(s, 9, &start, &end), 0u);
  EXPECT_DOUBLE_EQ(start, 9.0);
  EXPECT_DOUBLE_EQ(end, 9.5);  // never past the track's duration
  int32_t rs = 0, re = 0, den = 0;
  ASSERT_EQ(GetPayloadRationalTime(s, 9, &rs, &re, &den), 0u);
  EXPECT_EQ(rs, 9000);
  EXPECT_EQ(re, 9500);
  EXPECT_EQ(den, 1000);
  double offset = -1;
  ASSERT_EQ(GetEditListOffset(s, &offset), 0u);
  EXPECT_EQ(offset, 0.0);

  uint32_t num = 0, denominator = 0;
  // The test sets no video values, so 90 frames at 30000/1001 are what buildMovie supplies by
  // default.
  EXPECT_EQ(GetVideoFrameRateAndCount(s, &num, &denominator), 90u);
  EXPECT_EQ(num, 30000u);
  EXPECT_EQ(denominator, 1001u);
}

TEST_F(MP4SourceTest, AnEmptyEditShiftsPayloadTimes) {
  MovieSpec spec;
  TelemetrySpec& t = spec.tracks[0];
  t.payloads = payloads(4, 8);
  // A media time of -1 marks an empty edit. Its length is in the movie's timescale of 600, so 600
  // units delay the track by one second.
  t.edits = {{600, -1}};
  MP4Source* s = open(buildMovie(spec).file);
  ASSERT_NE(s, nullptr);
  double seconds = 0;
  ASSERT_EQ(GetEditListOffset(s, &seconds), 0u);
  EXPECT_DOUBLE_EQ(seconds, 1.0);
  int32_t num = 0, den = 0;
  ASSERT_EQ(GetEditListOffsetRationalTime(s, &num, &den), 0u);
  EXPECT_EQ(num, 600);
  EXPECT_EQ(den, 600);
  double start = 0, end = 0;
  ASSERT_EQ(GetPayloadTime(s, 0, &start, &end), 0u);
  EXPECT_DOUBLE_EQ(start, 1.0);
  EXPECT_DOUBLE_EQ(end, 2.0);
  ASSERT_EQ(GetPayloadTime(s, 3, &start, &end), 0u);
  EXPECT_DOUBLE_EQ(end, 5.0);
  int32_t rs = 0, re = 0, rd = 0;
  ASSERT_EQ(GetPayloadRationalTime(s, 3, &rs, &re, &rd), 0u);
  // The offset is converted from the movie's timescale to the track's: 600/600 becomes 1000 ticks,
  // added to payload 3's own start of 3000.
  EXPECT_EQ(rs, 4000);
  EXPECT_EQ(re, 5000);

  // An edit that starts the media half a second in, in the track's own timescale.
  spec.tracks[0].edits = {{1200, 500}};
  MP4Source* shifted = open(buildMovie(spec).file);
  ASSERT_NE(shifted, nullptr);
  ASSERT_EQ(GetEditListOffset(shifted, &seconds), 0u);
  EXPECT_DOUBLE_EQ(seconds, -0.5);
  ASSERT_EQ(GetPayloadTime(shifted, 1, &start, &end), 0u);
  // Payload 1 starts at 1.0 in the media, less the 0.5 skipped. The edit's length of 1200 does not
  // enter into the offset.
  EXPECT_DOUBLE_EQ(start, 0.5);

  // Edits of the other tracks leave the telemetry's alone.
  spec.tracks[0].edits = {};
  TelemetrySpec other;
  other.handler = "soun";
  other.payloads = payloads(1, 4);
  other.edits = {{600, -1}};
  spec.tracks.push_back(other);
  MP4Source* unshifted = open(buildMovie(spec).file);
  ASSERT_NE(unshifted, nullptr);
  ASSERT_EQ(GetEditListOffset(unshifted, &seconds), 0u);
  EXPECT_DOUBLE_EQ(seconds, 0.0);
}

TEST_F(MP4SourceTest, TimesAreUnknownWithoutTheTracksTimeTable) {
  MovieSpec spec;
  spec.tracks[0].payloads = payloads(2, 8);
  // Without a timescale, ticks cannot be turned into seconds. The movie still opens, but the time
  // calls return 1 and leave the caller's values as they were, hence the sevens.
  spec.tracks[0].timescale = 0;
  MP4Source* s = open(buildMovie(spec).file);
  ASSERT_NE(s, nullptr);
  double start = 7, end = 7;
  EXPECT_EQ(GetPayloadTime(s, 0, &start, &end), 1u);
  EXPECT_EQ(start, 7.0);
  int32_t rs = 7, re = 7, rd = 7;
  EXPECT_EQ(GetPayloadRationalTime(s, 0, &rs, &re, &rd), 1u);
  EXPECT_EQ(rs, 7);
  EXPECT_EQ(GetPayloadTime(nullptr, 0, &start, &end), 1u);
  EXPECT_EQ(GetEditListOffset(nullptr, &start), 1u);
  uint32_t num = 3, den = 3;
  EXPECT_EQ(GetVideoFrameRateAndCount(nullptr, &num, &den), 0u);
  EXPECT_EQ(num, 3u);
}

TEST_F(MP4SourceTest, GetPayloadReleasesTheBufferItCannotFill) {
  MP4Source* s = openPayloads(3, 8);
  ASSERT_NE(s, nullptr);
  uint32_t* buffer = GetPayload(s, nullptr, 0);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(s->filePosition, s->payloadOffsets[0] + 8);
  // Given to a read that cannot be done, the buffer is released (the sanitizer sees a leak if not).
  EXPECT_EQ(GetPayload(s, buffer, 3), nullptr);
  // The buffer comes from malloc because GetPayload releases it, even when there is no source.
  EXPECT_EQ(GetPayload(nullptr, static_cast<uint32_t*>(std::malloc(4)), 0), nullptr);
  EXPECT_EQ(GetPayloadSize(s, 3), 0u);
  EXPECT_EQ(GetPayloadSize(nullptr, 0), 0u);
  EXPECT_EQ(GetNumberPayloads(nullptr), 0u);
  FreePayload(nullptr);
  CloseSource(nullptr);
}

TEST_F(MP4SourceTest, LongSeekNeverPassesTheEndOfTheFile) {
  MP4Source* s = openPayloads(3, 8);
  ASSERT_NE(s, nullptr);
  uint32_t* buffer = GetPayload(s, nullptr, 0);
  ASSERT_NE(buffer, nullptr);
  FreePayload(buffer);
  const uint64_t at = s->filePosition;
  // The argument is a distance from the current position, not an absolute offset, so 0 changes
  // nothing.
  LongSeek(s, 0);
  EXPECT_EQ(s->filePosition, at);
  LongSeek(s, 4);
  EXPECT_EQ(s->filePosition, at + 4);
  EXPECT_EQ(uint64_t(ftello(s->file)), at + 4);
  // Adding this to the current position would overflow 64 bits; filePosition is expected to stop
  // at fileSize instead of wrapping round.
  LongSeek(s, UINT64_MAX);
  EXPECT_EQ(s->filePosition, s->fileSize);
  EXPECT_EQ(uint64_t(ftello(s->file)), at + 4);  // the file itself is not moved
  LongSeek(nullptr, 4);
}

TEST_F(MP4SourceTest, TheUserDataPayload) {
  MovieSpec spec;
  spec.tracks[0].payloads = payloads(2, 8);
  const Bytes klv = device({item("DVID", 'L', 4, 1, be32(1))});
  // A user-data item whose code is not letters comes first and is passed over whole.
  spec.userData = cat({atom("\xA9xyz", text("0123456789abcdef0123")), atom("ZVMF", klv)});
  const Bytes file = buildMovie(spec).file;
  MP4Source* s = OpenMP4SourceUDTA(write(file).c_str());
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(GetNumberPayloads(s), 1u);
  // The payload is the content of the ZVMF atom without its header.
  EXPECT_EQ(GetPayloadSize(s, 0), klv.size());
  EXPECT_FLOAT_EQ(GetDuration(s), 1.0f);
  uint32_t* buffer = GetPayload(s, nullptr, 0);
  ASSERT_NE(buffer, nullptr);
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
  EXPECT_EQ(Bytes(bytes, bytes + klv.size()), klv);
  FreePayload(buffer);
  CloseSource(s);

  spec.userData = atom("\xA9xyz", text("abcd"));
  MP4Source* none = OpenMP4SourceUDTA(write(buildMovie(spec).file).c_str());
  // A movie without the ZVMF item still opens here, with no payloads, whereas OpenMP4Source
  // returns null when it finds no matching track. It therefore still has to be closed.
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(GetNumberPayloads(none), 0u);
  CloseSource(none);
}

}  // namespace

namespace {

// A telemetry track of a single payload: its one time-to-sample entry times it, wherever the
// table says it lasts.
TEST_F(MP4SourceTest, OnePayloadTakesItsEntrysDelta) {
  // With 500 ticks skipped, 1000 gives -0.5 to 0.5 and 250 gives -0.5 to -0.25. The second case
  // shows that times before zero are kept negative, not clamped.
  for (uint32_t delta : {1000u, 250u}) {
    MovieSpec spec;
    spec.tracks[0].payloads = payloads(1, 16);
    spec.tracks[0].stts = {{1, delta}};
    spec.tracks[0].edits = {{300, 500}};  // half a second of the track skipped (timescale 1000)
    MP4Source* s = open(buildMovie(spec).file);
    ASSERT_NE(s, nullptr);
    double start = -1, end = -1;
    ASSERT_EQ(GetPayloadTime(s, 0, &start, &end), 0u) << delta;
    EXPECT_DOUBLE_EQ(start, -0.5) << delta;
    EXPECT_DOUBLE_EQ(end, delta / 1000.0 - 0.5) << delta;
    int32_t rs = 0, re = 0, den = 0;
    ASSERT_EQ(GetPayloadRationalTime(s, 0, &rs, &re, &den), 0u) << delta;
    EXPECT_EQ(rs, -500) << delta;
    EXPECT_EQ(re, static_cast<int32_t>(delta) - 500) << delta;
  }
}

// A constant-size sample table claiming more samples than the file could hold is not believed:
// the open fails at once instead of allocating for them.
TEST_F(MP4SourceTest, AConstantSizeCountBeyondTheFileIsRefused) {
  MovieSpec spec;
  TelemetrySpec& t = spec.tracks[0];
  t.payloads = payloads(4, 64);
  t.constantSize = 64;
  Bytes file = buildMovie(spec).file;
  ASSERT_NE(open(file), nullptr);
  // The count follows the version, flags and size words of the 20-byte stsz.
  const Bytes type = text("stsz");
  auto at = std::search(file.begin(), file.end(), type.begin(), type.end());
  ASSERT_NE(at, file.end());
  const auto count = static_cast<size_t>(at - file.begin()) + 4 + 8;
  // 0x40000000 samples of 64 bytes come to 2^36, which is 0 in 32-bit arithmetic, so a wrapped
  // product would look small enough. The last value is the smallest count that exceeds the file:
  // for 1000 bytes it is 16, or 1024 bytes.
  for (uint32_t claimed : {0x40000000u, 0xFFFFFFFFu, uint32_t(file.size() / 64 + 1)}) {
    // Writes the count big-endian, highest byte first, replacing all four bytes so that nothing
    // remains of the previous claim.
    for (int b = 0; b < 4; ++b) file[count + b] = uint8_t(claimed >> (24 - 8 * b));
    EXPECT_EQ(open(file), nullptr) << claimed;
  }

  // The fuzzer's movie that made the index allocate without bound.
  std::ifstream in(std::string(ZELVO_FUZZ_DIR) + "/zvmf/corpus/zvmf_stsz_constant_count_oom.bin", std::ios::binary);
  const Bytes reproducer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be read gives empty bytes, which would also fail to open and let the
  // check below pass without testing anything.
  ASSERT_FALSE(reproducer.empty());
  EXPECT_EQ(open(reproducer), nullptr);
}

}  // namespace
