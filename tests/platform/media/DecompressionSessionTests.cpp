/*
 * Feeds H.264 access units made by libx264 through a decompression session and compares the
 * pictures with FFmpeg's decode of the same units. Each Annex B unit is split into NAL units,
 * rewritten with length prefixes, wrapped in a sample buffer and decoded, while the handler's
 * calls are gathered in a vector. The session itself is built from the SPS and PPS found in a
 * stream's first unit, so that unit has to carry both. The last test needs no encoder and checks
 * which parameter sets a format description accepts.
 */
#include "platform/media/DecompressionSession.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <map>
#include <optional>
#include <vector>

#include "tools/StreamFixtures/FFmpegReferenceDecoder.h"
#include "tools/StreamFixtures/H264StreamMaker.h"

namespace platform::media {
namespace {

using zelvo::fixtures::FFmpegReferenceDecoder;
using zelvo::fixtures::H264AccessUnit;
using zelvo::fixtures::H264StreamMaker;
using zelvo::fixtures::H264StreamSettings;

// The NAL units of an Annex B access unit (test-side reading, independent of the SDK's).
std::vector<Bytes> nalUnits(const Bytes& au) {
  // Each entry is the offset just past a 00 00 01. A four-byte start code matches on its last
  // three bytes: 00 00 00 01 67 matches at i = 1 and gives start 4. Writing the bound as i + 3 <=
  // size keeps the unsigned arithmetic from wrapping on inputs shorter than three bytes.
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= au.size(); ++i) {
    if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) starts.push_back(i + 3);
  }
  std::vector<Bytes> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    // A unit runs up to the next start code, or to the end of the data for the last one. Trimming
    // zeros loses nothing, because an H.264 NAL unit may not end in a zero byte.
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : au.size();
    while (end > starts[k] && au[end - 1] == 0) --end;  // the zero of a four-byte start code
    units.emplace_back(au.begin() + starts[k], au.begin() + end);
  }
  return units;
}

// Each unit gets its size as four big-endian bytes in front, so a 5-byte unit starts with 00 00 00
// 05. The width has to agree with the length size of 4 that descriptionOf passes.
Bytes lengthPrefixed(const std::vector<Bytes>& units) {
  Bytes out;
  for (const Bytes& u : units) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(u.size() >> shift));
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

// Returns null unless the unit holds both parameter sets; if one occurs twice, the last is used.
// The NAL type is the low five bits of the first byte, so 0x67 gives 7 (SPS) and 0x68 gives 8
// (PPS).
VideoFormatDescriptionPtr descriptionOf(const H264AccessUnit& unit) {
  std::optional<Bytes> sps, pps;
  for (const Bytes& u : nalUnits(unit.bytes)) {
    if ((u[0] & 0x1F) == 7) sps = u;
    if ((u[0] & 0x1F) == 8) pps = u;
  }
  if (!sps || !pps) return nullptr;
  // The SPS goes first: the reverse order is refused, as the format description test at the end
  // shows.
  const std::array<ByteView, 2> sets{ByteView(*sps), ByteView(*pps)};
  return VideoFormatDescription::createFromH264ParameterSets(sets, 4);
}

// One call of the output handler. Holding the image keeps its buffer out of the pool, so how long
// a Decoded lives decides when the buffer can be reused.
struct Decoded {
  int32_t status;
  uint32_t flags;
  PixelBufferPtr image;
  Time pts;
};

class DecompressionSessionTest : public ::testing::Test {
 protected:
  // Skipping here keeps the test body from running with no units. The third unit must carry its
  // own SPS and PPS too, since one test builds a description from it.
  void SetUp() override {
    if (!H264StreamMaker::encoderAvailable()) GTEST_SKIP() << "no libx264 in this libavcodec";
    units_ = *H264StreamMaker::encode(H264StreamSettings::sized(96, 64, 4, 2));
    ASSERT_EQ(units_.size(), 4u);
  }

  // Returns what the handler received during this one call. With reordered streams that may be
  // pictures of earlier units, or none. The status returned by decodeFrame goes to result, apart
  // from the status each handler call brings.
  std::vector<Decoded> decode(DecompressionSession& session, const H264AccessUnit& unit, int32_t* result = nullptr) {
    const Bytes data = lengthPrefixed(nalUnits(unit.bytes));
    const BlockBufferPtr block = BlockBuffer::createWithBytes(data);
    // The unit's pts in 90 kHz ticks is the time that the tests expect back in Decoded::pts.
    const SampleTimingInfo timing{Time::make(3003, 90000), Time::make(unit.pts, 90000), Time::invalid()};
    const size_t size = data.size();
    const SampleBufferPtr sample =
        SampleBuffer::create(block, session.formatDescription(), 1, std::span(&timing, 1), std::span(&size, 1));
    std::vector<Decoded> out;
    // The handler writes into a local vector by reference, so its calls have to be over when this
    // function returns.
    const int32_t status = session.decodeFrame(*sample, 0, [&](int32_t s, uint32_t f, const PixelBufferPtr& image, Time pts, Time) {
      out.push_back(Decoded{s, f, image, pts});
    });
    if (result) *result = status;
    return out;
  }

  std::vector<H264AccessUnit> units_;
  // Width and height are 0, and the pictures still come out in the size of the stream, as the
  // first test checks with 96 x 64.
  PixelBufferAttributes destination_{kPixelFormatType422YpCbCr8, 0, 0, true, true};
};

TEST_F(DecompressionSessionTest, EachSampleGivesItsPictureBeforeTheCallReturns) {
  auto session = DecompressionSession::create(descriptionOf(units_[0]), destination_);
  ASSERT_TRUE(session);
  // Bare addresses, so that the list holds no reference. The vector named out ends with each round
  // and lets its picture go, which is what allows the second decode to get the first buffer again.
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
  // The third unit belongs to the same stream, so its parameter sets describe the same sequence;
  // the stream below differs in width, 128 against 96.
  EXPECT_TRUE(session->canAcceptFormatDescription(*descriptionOf(units_[2])));
  const auto other = H264StreamMaker::encode(H264StreamSettings::sized(128, 64, 1, 1));
  ASSERT_TRUE(other);
  EXPECT_FALSE(session->canAcceptFormatDescription(*descriptionOf(other->front())));
}

TEST_F(DecompressionSessionTest, BadDataIsReportedToTheHandlerAndAnInvalidatedSessionRefuses) {
  auto session = DecompressionSession::create(descriptionOf(units_[0]), destination_);
  ASSERT_TRUE(session);
  // A start code followed by 0x65, whose low five bits give type 5, an IDR slice, and then bytes
  // that make no slice. nalUnits cuts out the 7 bytes from 0x65 to 0x13; the zero before 0x13
  // stays because only trailing zeros are trimmed. The handler must still be called once, with the
  // dropped flag and no image.
  H264AccessUnit garbage{Bytes{0, 0, 0, 1, 0x65, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x13}, 0, false};
  const std::vector<Decoded> out = decode(*session, garbage);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FALSE(out[0].image);
  EXPECT_TRUE(out[0].flags & DecompressionSession::kDecodeInfoFrameDropped);

  // After this the handler is not called at all, so the returned status is the only sign of the
  // refusal.
  session->invalidate();
  int32_t status = 0;
  EXPECT_TRUE(decode(*session, units_[0], &status).empty());
  EXPECT_EQ(status, kDecompressionInvalidSessionErr);
}

// The luma bytes of a UYVY picture (every second byte), row by row.
Bytes lumaOf(const uint8_t* pixels, int width, int height, size_t bytesPerRow) {
  // Taking the stride as a parameter leaves row padding out of the result, so a packed reference
  // and a padded pixel buffer can be compared directly.
  Bytes luma;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * bytesPerRow;
    for (int x = 0; x < width; ++x) luma.push_back(row[2 * x + 1]);
  }
  return luma;
}

TEST_F(DecompressionSessionTest, BFramesComeOutWithTheirOwnTimesAndTheLastOnesAreDrained) {
  H264StreamSettings settings = H264StreamSettings::sized(128, 96, 60, 30);
  settings.bFrames = 2;
  const auto units = H264StreamMaker::encode(settings);
  ASSERT_TRUE(units);
  ASSERT_EQ(units->size(), 60u);
  // The stream really is reordered: some unit is shown before one decoded ahead of it.
  bool reordered = false;
  // One step back in pts is enough. Units decoded in the order 0, 3, 1, 2 show it at the third,
  // where 1 < 3.
  for (size_t i = 1; i < units->size(); ++i) reordered |= (*units)[i].pts < (*units)[i - 1].pts;
  ASSERT_TRUE(reordered);

  // Keyed by pts because the session's pictures are looked up by their time further down. Sixty
  // frames and sixty keys together prove that no two frames share a pts.
  std::map<int64_t, Bytes> reference;
  // The reference takes its scaler flags and thread type from the session, so both sides convert
  // and decode with the same settings.
  const int64_t referenceCount = FFmpegReferenceDecoder::decodeAccessUnits(
      *units, DecompressionSession::scalerFlags(), DecompressionSession::threadType(),
      [&](const zelvo::fixtures::ReferenceFrame& f) {
        reference[f.pts] = lumaOf(f.pixels, f.width, f.height, static_cast<size_t>(f.width) * 2);
      });
  ASSERT_EQ(referenceCount, 60);
  ASSERT_EQ(reference.size(), 60u);

  auto session = DecompressionSession::create(descriptionOf(units->front()), destination_);
  ASSERT_TRUE(session);
  std::vector<Decoded> out;
  for (const H264AccessUnit& unit : *units) {
    // The temporary vector lives until the loop ends, so its elements can be moved from. Calls
    // that bring no picture are left out, so that out counts pictures only.
    for (Decoded& d : decode(*session, unit)) {
      if (d.image) out.push_back(std::move(d));
    }
  }
  EXPECT_LT(out.size(), 60u);  // the reordering delay holds the last ones back
  // Delivers the held pictures into the same vector before it returns, so they follow the earlier
  // ones and the order check below covers the join as well.
  ASSERT_EQ(session->finishDelayedFrames([&](int32_t s, uint32_t f, const PixelBufferPtr& image, Time pts, Time) {
    out.push_back(Decoded{s, f, image, pts});
  }), 0);
  ASSERT_EQ(out.size(), 60u);
  // Starts below zero so that a first picture with pts 0 passes the strict comparison.
  int64_t previous = -1;
  for (const Decoded& d : out) {
    ASSERT_EQ(d.status, 0);
    ASSERT_TRUE(d.image);
    ASSERT_EQ(d.pts.timescale(), 90000);
    const int64_t pts = d.pts.value();
    EXPECT_GT(pts, previous) << "pictures come out in display order";
    previous = pts;
    const auto expected = reference.find(pts);
    ASSERT_NE(expected, reference.end()) << "no picture has pts " << pts;
    // Only luma is compared here; the next test compares chroma too.
    EXPECT_EQ(lumaOf(d.image->baseAddress(), 128, 96, d.image->bytesPerRow()), expected->second) << "pts " << pts;
  }

  // Drained, the session starts afresh at the next IDR.
  std::vector<Decoded> again = decode(*session, units->front());
  // The reordering delay may hold back even a single IDR picture, so the session is drained again
  // to get it out.
  session->finishDelayedFrames([&](int32_t s, uint32_t f, const PixelBufferPtr& image, Time pts, Time) {
    again.push_back(Decoded{s, f, image, pts});
  });
  std::erase_if(again, [](const Decoded& d) { return !d.image; });
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].pts, Time::make(units->front().pts, 90000));
  EXPECT_EQ(lumaOf(again[0].image->baseAddress(), 128, 96, again[0].image->bytesPerRow()), reference[units->front().pts]);
}

// What the webcam shows must not change with the conversion code: every byte of every picture
// equals FFmpeg's decode converted by libswscale with the session's flags, at the sizes cameras
// send and at awkward ones (widths off the macroblock grid, the smallest heights).
TEST_F(DecompressionSessionTest, PicturesAreByteIdenticalToLibswscalesConversion) {
  struct Size {
    int width, height, frames;
  };
  // 176 x 144 is 11 x 9 whole macroblocks, while 98 is six macroblocks and 2 pixels, 130 is eight
  // and 2, and 1080 is 67 and a half. The widths are all even because two pixels share one chroma
  // pair in this format.
  const Size sizes[] = {{1920, 1080, 2}, {176, 144, 4}, {98, 8, 3}, {130, 10, 3}, {64, 16, 3}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    H264StreamSettings settings = H264StreamSettings::sized(size.width, size.height, size.frames, 2);
    settings.crf = 30;
    const auto units = H264StreamMaker::encode(settings);
    ASSERT_TRUE(units);
    std::vector<Bytes> reference;
    FFmpegReferenceDecoder::decodeAccessUnits(*units, DecompressionSession::scalerFlags(), DecompressionSession::threadType(),
                                              [&](const zelvo::fixtures::ReferenceFrame& f) {
                                                // The reference is packed at two bytes a pixel with
                                                // no padding, so row y starts at y * row there.
                                                reference.emplace_back(f.pixels, f.pixels + size_t(f.width) * 2 * f.height);
                                              });
    ASSERT_EQ(reference.size(), units->size());
    auto session = DecompressionSession::create(descriptionOf(units->front()), destination_);
    ASSERT_TRUE(session);
    for (size_t i = 0; i < units->size(); ++i) {
      // Exactly one picture per call is required, which is what lets index i name the same picture
      // on both sides.
      const std::vector<Decoded> out = decode(*session, (*units)[i]);
      ASSERT_EQ(out.size(), 1u);
      ASSERT_TRUE(out[0].image);
      const PixelBuffer& image = *out[0].image;
      ASSERT_EQ(image.width(), size.width);
      ASSERT_EQ(image.height(), size.height);
      const size_t row = size_t(size.width) * 2;
      for (int y = 0; y < size.height; ++y) {
        // Compares the visible bytes only. At width 98 that is 196 bytes of a row, while the
        // buffer's own rows are padded up to a multiple of 64, here 256.
        ASSERT_EQ(0, std::memcmp(image.baseAddress() + y * image.bytesPerRow(), reference[i].data() + y * row, row))
            << "picture " << i << " row " << y;
      }
    }
  }
}

TEST(VideoFormatDescriptionTest, NeedsAnSPSThenPPSAndAKnownLengthSize) {
  const Bytes sps{0x67, 0x42, 0xC0, 0x1E, 0x95};
  const Bytes pps{0x68, 0xCE, 0x3C, 0x80};
  struct Case {
    std::vector<Bytes> sets;
    int lengthSize;
    bool made;
  };
  // More than one PPS may follow the SPS. Swapped order, a missing PPS, an empty set and a length
  // size of 3 are each refused with the same error, while sizes 2 and 4 both pass.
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
  // Both sides are separate objects, so equality goes by content. The length size is part of it,
  // as the next check shows.
  EXPECT_TRUE(VideoFormatDescription::createFromH264ParameterSets(a, 4)->equals(*VideoFormatDescription::createFromH264ParameterSets(a, 4)));
  EXPECT_FALSE(VideoFormatDescription::createFromH264ParameterSets(a, 4)->equals(*VideoFormatDescription::createFromH264ParameterSets(a, 2)));
}

}  // namespace
}  // namespace platform::media
