// Stream sample rates measured over hand-built movies: from the sample counters against the
// payload times, from timestamps whose unit is found, and the first and last sample times.

#include "OmniraKit/zvmf/ZVMFSampleRate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OmniraKit/zvmf/MP4TestFile.h"
#include "platform/foundation/TestFolder.h"

namespace {

using namespace zvmftest;

constexpr uint32_t kAccl = ZVMF_MakeKey('A', 'C', 'C', 'L');

// A device with an accelerometer stream of `samples` samples and its counters.
Bytes accelPayload(uint32_t tsmp, std::optional<uint64_t> stmp, uint16_t samples, float timo = 0.5f) {
  Bytes children = cat({item("TSMP", 'L', 4, 1, be32(tsmp))});
  if (stmp) children = cat({children, item("STMP", 'J', 8, 1, be64(*stmp))});
  children = cat({children, item("TIMO", 'f', 4, 1, bef(timo)), item("ACCL", 's', 6, samples, Bytes(samples * 6u, 0))});
  const Bytes strm = item("STRM", 0, 4, uint16_t(children.size() / 4), children);
  const Bytes body = cat({item("DVID", 'L', 4, 1, be32(1)), strm});
  return item("DEVC", 0, 4, uint16_t(body.size() / 4), body);
}

class ZVMFSampleRateTest : public ::testing::Test {
 protected:
  // Payloads of 5 s each; `edit` may damage the file first.
  MP4Source* open(std::vector<Bytes> payloads, const std::function<void(Movie&)>& edit = {}) {
    MovieSpec spec;
    // A closing empty entry, so that a single payload has a known duration too.
    spec.tracks[0].stts = {{uint32_t(payloads.size()), 5000}, {0, 0}};
    spec.tracks[0].payloads = std::move(payloads);
    Movie movie = buildMovie(spec);
    if (edit) edit(movie);
    const Bytes& file = movie.file;
    const auto path = folder_.write("m" + std::to_string(++files_) + ".mp4", std::string(file.begin(), file.end()));
    source_ = OpenMP4Source(path.c_str(), ZVMF_MakeKey('m', 'e', 't', 'a'), ZVMF_MakeKey('z', 'v', 'm', 'd'));
    return source_;
  }
  void TearDown() override { CloseSource(source_); }

  platform::testing::TestFolder folder_;
  MP4Source* source_ = nullptr;
  int files_ = 0;
};

TEST_F(ZVMFSampleRateTest, CountersOverPayloadTimes) {
  MP4Source* s = open({accelPayload(400, std::nullopt, 200), accelPayload(2400, std::nullopt, 200)});
  ASSERT_NE(s, nullptr);
  double first = 99, last = 99;
  EXPECT_DOUBLE_EQ(GetZVMFSampleRate(s, kAccl, 0, &first, &last), 220.0);
  EXPECT_DOUBLE_EQ(first, -0.5);  // the first payload's start minus TIMO
  EXPECT_NEAR(last, 9.5, 1e-6);
}

TEST_F(ZVMFSampleRateTest, TimestampsInMicroseconds) {
  MP4Source* s = open({accelPayload(400, 1000000, 200), accelPayload(2400, 10000000, 200)});
  ASSERT_NE(s, nullptr);
  double first = 99, last = 99;
  EXPECT_NEAR(GetZVMFSampleRate(s, kAccl, 0, &first, &last), 2000.0 / 9.0, 1e-9);
  // The stream is the earliest in its payload: its first sample is at its own start, less TIMO.
  EXPECT_NEAR(first, -0.5, 1e-9);
  EXPECT_NEAR(last, -0.5 + 2200.0 / (2000.0 / 9.0), 1e-9);
}

TEST_F(ZVMFSampleRateTest, ASinglePayloadLeavesTheTimesAlone) {
  MP4Source* s = open({accelPayload(200, std::nullopt, 200)});
  ASSERT_NE(s, nullptr);
  double first = 99, last = 99;
  EXPECT_DOUBLE_EQ(GetZVMFSampleRate(s, kAccl, 0, &first, &last), 40.0);
  EXPECT_EQ(first, 99);
  EXPECT_EQ(last, 99);
}

TEST_F(ZVMFSampleRateTest, AnAbsentKeyOrSourceGivesZero) {
  MP4Source* s = open({accelPayload(200, std::nullopt, 200)});
  double first = 99, last = 99;
  EXPECT_EQ(GetZVMFSampleRate(s, ZVMF_MakeKey('G', 'Y', 'R', 'O'), 0, &first, &last), 0.0);
  EXPECT_EQ(first, 99);
  EXPECT_EQ(GetZVMFSampleRate(nullptr, kAccl, 0, &first, &last), 0.0);
}

TEST_F(ZVMFSampleRateTest, LeastSquaresOverCumulativeCounts) {
  MP4Source* s = open({accelPayload(200, std::nullopt, 200), accelPayload(400, std::nullopt, 200),
                       accelPayload(600, std::nullopt, 200)});
  ASSERT_NE(s, nullptr);
  // Counts 200, 400, 600 at 5, 10 and 15 s: without TSMP the rate would come from the counters.
  EXPECT_NEAR(GetZVMFSampleRate(s, kAccl, 0, nullptr, nullptr), 40.0, 1e-9);
}

// A last payload that cannot be read is passed over: the rate and the times come from the last
// one that can, and nothing is read from the buffer the failed read released.
TEST_F(ZVMFSampleRateTest, AnUnreadableLastPayloadIsPassedOver) {
  const auto pastTheEnd = [](Movie& movie) {
    // The last chunk offset of the telemetry track, moved beyond the end of the file.
    const Bytes stco = text("stco");
    const auto at = std::search(movie.file.begin(), movie.file.end(), stco.begin(), stco.end());
    ASSERT_NE(at, movie.file.end());
    const auto entry = at + 8 + 4 * std::ptrdiff_t(movie.payloadOffsets[0].size());
    const Bytes far = be32(0x7FFFFFF0);
    std::copy(far.begin(), far.end(), entry);
  };
  struct Case {
    const char* name;
    Bytes last;
    std::function<void(Movie&)> edit;
  };
  const Case cases[] = {
      {"empty last payload", {}, {}},
      {"last payload past the end of the file", accelPayload(4400, std::nullopt, 200), pastTheEnd},
  };
  for (const Case& c : cases) {
    MP4Source* s = open({accelPayload(400, std::nullopt, 200), accelPayload(2400, std::nullopt, 200), c.last}, c.edit);
    ASSERT_NE(s, nullptr) << c.name;
    ASSERT_EQ(GetNumberPayloads(s), 3u) << c.name;
    double first = 99, last = 99;
    EXPECT_DOUBLE_EQ(GetZVMFSampleRate(s, kAccl, 0, &first, &last), 220.0) << c.name;
    EXPECT_DOUBLE_EQ(first, -0.5) << c.name;
    EXPECT_NEAR(last, 9.5, 1e-6) << c.name;
    EXPECT_NEAR(GetZVMFSampleRate(s, kAccl, 1, nullptr, nullptr), 40.0, 1e-9) << c.name;
    CloseSource(s);
    source_ = nullptr;
  }
}

}  // namespace
