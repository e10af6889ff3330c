#include "platform/media/DecompressionSession.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "tools/StreamFixtures/H264StreamMaker.h"

namespace platform::media {
namespace {

using zelvo::fixtures::H264AccessUnit;
using zelvo::fixtures::H264StreamMaker;
using zelvo::fixtures::H264StreamSettings;

// The NAL units of an Annex B access unit (test-side reading, independent of the SDK's).
std::vector<Bytes> nalUnits(const Bytes& au) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= au.size(); ++i) {
    if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) starts.push_back(i + 3);
  }
  std::vector<Bytes> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : au.size();
    while (end > starts[k] && au[end - 1] == 0) --end;  // the zero of a four-byte start code
    units.emplace_back(au.begin() + starts[k], au.begin() + end);
  }
  return units;
}

Bytes lengthPrefixed(const std::vector<Bytes>& units) {
  Bytes out;
  for (const Bytes& u : units) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(u.size() >> shift));
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

VideoFormatDescriptionPtr descriptionOf(const H264AccessUnit& unit) {
  std::optional<Bytes> sps, pps;
  for (const Bytes& u : nalUnits(unit.bytes)) {
    if ((u[0] & 0x1F) == 7) sps = u;
    if ((u[0] & 0x1F) == 8) pps = u;
  }
  if (!sps || !pps) return nullptr;
  const std::array<ByteView, 2> sets{ByteView(*sps), ByteView(*pps)};
  return VideoFormatDescription::createFromH264ParameterSets(sets, 4);
}

struct Decoded {
  int32_t status;
  uint32_t flags;
  PixelBufferPtr image;
  Time pts;
};

class DecompressionSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!H264StreamMaker::encoderAvailable()) GTEST_SKIP() << "no libx264 in this libavcodec";
    units_ = *H264StreamMaker::encode(H264StreamSettings::sized(96, 64, 4, 2));
    ASSERT_EQ(units_.size(), 4u);
  }

  std::vector<Decoded> decode(DecompressionSession& session, const H264AccessUnit& unit, int32_t* result = nullptr) {
    const Bytes data = lengthPrefixed(nalUnits(unit.bytes));
    const BlockBufferPtr block = BlockBuffer::createWithBytes(data);
    const SampleTimingInfo timing{Time::make(3003, 90000), Time::make(unit.pts, 90000), Time::invalid()};
    const size_t size = data.size();
    const SampleBufferPtr sample =
        SampleBuffer::create(block, session.formatDescription(), 1, std::span(&timing, 1), std::span(&size, 1));
    std::vector<Decoded> out;
    const int32_t status = session.decodeFrame(*sample, 0, [&](int32_t s, uint32_t f, const PixelBufferPtr& image, Time pts, Time) {
      out.push_back(Decoded{s, f, image, pts});
    });
    if (result) *result = status;
    return out;
  }

  std::vector<H264AccessUnit> units_;
  PixelBufferAttributes destination_{kPixelFormatType422YpCbCr8, 0, 0, true, true};
};

TEST_F(DecompressionSessionTest, EachSampleGivesItsPictureBeforeTheCallReturns) {
  auto session = DecompressionSession::create(descriptionOf(units_[0]), destination_);
  ASSERT_TRUE(session);
  std::vector<PixelBuffer*> images;
  for (const H264AccessUnit& unit : units_) {
    const std::vector<Decoded> out = decode(*session, unit);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].status, 0);
    ASSERT_TRUE(out[0].image);
    EXPECT_EQ(out[0].image->width(), 96);
    EXPECT_EQ(out[0].image->height(), 64);
    EXPECT_EQ(out[0].image->pixelFormatType(), kPixelFormatType422YpCbCr8);
    EXPECT_EQ(out[0].pts, Time::make(unit.pts, 90000));
    images.push_back(out[0].image.get());
  }
  // Released images come back from the pool.
  EXPECT_EQ(images[1], images[0]);
}

TEST_F(DecompressionSessionTest, AcceptsTheSameSequenceOnly) {
  auto session = DecompressionSession::create(descriptionOf(units_[0]), destination_);
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->canAcceptFormatDescription(*descriptionOf(units_[2])));
  const auto other = H264StreamMaker::encode(H264StreamSettings::sized(128, 64, 1, 1));
  ASSERT_TRUE(other);
  EXPECT_FALSE(session->canAcceptFormatDescription(*descriptionOf(other->front())));
}

TEST_F(DecompressionSessionTest, BadDataIsReportedToTheHandlerAndAnInvalidatedSessionRefuses) {
  auto session = DecompressionSession::create(descriptionOf(units_[0]), destination_);
  ASSERT_TRUE(session);
  H264AccessUnit garbage{Bytes{0, 0, 0, 1, 0x65, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x13}, 0, false};
  const std::vector<Decoded> out = decode(*session, garbage);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FALSE(out[0].image);
  EXPECT_TRUE(out[0].flags & DecompressionSession::kDecodeInfoFrameDropped);

  session->invalidate();
  int32_t status = 0;
  EXPECT_TRUE(decode(*session, units_[0], &status).empty());
  EXPECT_EQ(status, kDecompressionInvalidSessionErr);
}

TEST(VideoFormatDescriptionTest, NeedsAnSPSThenPPSAndAKnownLengthSize) {
  const Bytes sps{0x67, 0x42, 0xC0, 0x1E, 0x95};
  const Bytes pps{0x68, 0xCE, 0x3C, 0x80};
  struct Case {
    std::vector<Bytes> sets;
    int lengthSize;
    bool made;
  };
  const Case cases[] = {
      {{sps, pps}, 4, true}, {{sps, pps, pps}, 2, true}, {{pps, sps}, 4, false},
      {{sps}, 4, false},     {{sps, pps}, 3, false},     {{Bytes{}, pps}, 4, false},
  };
  for (const Case& c : cases) {
    std::vector<ByteView> views(c.sets.begin(), c.sets.end());
    int32_t status = 0;
    const auto d = VideoFormatDescription::createFromH264ParameterSets(views, c.lengthSize, &status);
    EXPECT_EQ(d != nullptr, c.made);
    EXPECT_EQ(status, c.made ? 0 : kFormatDescriptionInvalidParameterErr);
  }
  const std::array<ByteView, 2> a{ByteView(sps), ByteView(pps)};
  EXPECT_TRUE(VideoFormatDescription::createFromH264ParameterSets(a, 4)->equals(*VideoFormatDescription::createFromH264ParameterSets(a, 4)));
  EXPECT_FALSE(VideoFormatDescription::createFromH264ParameterSets(a, 4)->equals(*VideoFormatDescription::createFromH264ParameterSets(a, 2)));
}

}  // namespace
}  // namespace platform::media
