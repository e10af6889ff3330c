/*
 * Runs H.264 access units from a libx264 encoder through ZVVideoDecoder and checks the frames,
 * times, rotations and sessions that result. The fixture gives each test its own decoder with a
 * FrameCollector attached; stream() encodes the units, and decode() hands one over and blocks
 * until its completion has run. Frame counts are therefore read straight after decode(), except
 * with B-frames, where some output arrives only on reset. Many expectations depend on which units
 * carry SPS and PPS, which follows from the gop argument.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "ZelvoSDK/Camera/Streaming/LTP/StreamTestSupport.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVH264Parser.h"
#include "tools/StreamFixtures/H264StreamMaker.h"

namespace {

using platform::media::SampleBufferPtr;
using platform::media::Time;
using zelvo::fixtures::H264AccessUnit;
using zelvo::fixtures::H264StreamMaker;
using zelvo::fixtures::H264StreamSettings;
using zelvo::streamtest::FrameCollector;

class ZVVideoDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so no body meets the
    // null decoder_ and frames_.
    if (!H264StreamMaker::encoderAvailable()) GTEST_SKIP() << "no libx264 in this libavcodec";
    decoder_ = ZVVideoDecoder::create();
    frames_ = std::make_shared<FrameCollector>();
    decoder_->attachOutput(frames_);
  }

  // `gop` is the distance between key frames: 6 frames with a gop of 3 put them at units 0 and 3.
  // A failed encode is recorded with EXPECT, since ASSERT cannot be used in a function that
  // returns a value, and yields an empty vector.
  static std::vector<H264AccessUnit> stream(int width, int height, int frames, int gop, int64_t firstPts = 900000) {
    H264StreamSettings settings = H264StreamSettings::sized(width, height, frames, gop);
    settings.firstPts = firstPts;
    auto units = H264StreamMaker::encode(settings);
    EXPECT_TRUE(units);
    return units.value_or(std::vector<H264AccessUnit>{});
  }

  // Decodes one unit and waits for its completion.
  void decode(const H264AccessUnit& unit, int64_t pts, uint64_t rotation = 0) {
    auto block = ZVBlockBuffer::blockBufferWithIdentifier(static_cast<int32_t>(blocks_++), unit.bytes.size());
    block->write(unit.bytes.data(), unit.bytes.size());
    std::promise<void> done;
    // The callback captures `done` from this stack frame, so the function must not return before
    // it has run. A completion that never came would hang the test here.
    decoder_->processBuffer(block, ZVVideoFrameDescriptor{pts, rotation}, [&] { done.set_value(); });
    done.get_future().wait();
  }

  std::shared_ptr<ZVVideoDecoder> decoder_;
  std::shared_ptr<FrameCollector> frames_;
  int blocks_ = 0;
};

TEST_F(ZVVideoDecoderTest, DecodesEachUnitIntoATwoVuyFrameWithItsTimingAndRotation) {
  std::vector<std::string> told;
  decoder_->addPropertyObserver([&](std::string_view key) { told.emplace_back(key); });
  const auto units = stream(160, 96, 6, 3);
  ASSERT_EQ(units.size(), 6u);
  // The fixture is what the camera sends: four-byte start codes, SPS and PPS with every IDR.
  for (const H264AccessUnit& unit : units) {
    ASSERT_GE(unit.bytes.size(), 4u);
    EXPECT_EQ(platform::Bytes(unit.bytes.begin(), unit.bytes.begin() + 4), (platform::Bytes{0, 0, 0, 1}));
    bool sps = false, pps = false;
    uint64_t at = 0, location = 0, length = 0;
    uint8_t type = 0;
    // `location` counts from the pointer passed in, not from the start of the unit, so `at`
    // advances by location + length. With a four-byte start code and a 3-byte NAL unit, that is 4
    // + 3 = 7, where the next start code begins.
    while (ZVH264Parser::findNextNalUnit(unit.bytes.data() + at, unit.bytes.size() - at, &location, &length, &type)) {
      sps = sps || type == ZVH264Parser::kNalUnitTypeSPS;
      pps = pps || type == ZVH264Parser::kNalUnitTypePPS;
      at += location + length;
    }
    EXPECT_EQ(sps && pps, unit.keyFrame);
  }
  // Only the third unit is rotated, so a rotation that leaked into a neighbouring frame would
  // show.
  for (size_t i = 0; i < units.size(); ++i) decode(units[i], units[i].pts, i == 2 ? 90 : 0);
  const auto frames = frames_->frames();
  ASSERT_EQ(frames.size(), 6u);
  for (size_t i = 0; i < frames.size(); ++i) {
    const SampleBufferPtr& f = frames[i];
    ASSERT_TRUE(f->imageBuffer());
    EXPECT_EQ(f->imageBuffer()->pixelFormatType(), platform::media::kPixelFormatType422YpCbCr8);
    EXPECT_EQ(f->formatDescription()->dimensions(), (platform::media::VideoDimensions{160, 96}));
    EXPECT_EQ(f->presentationTimeStamp(), Time::make(units[i].pts, 90000));
    EXPECT_EQ(f->duration(), Time::make(3003, 90000));
    EXPECT_FALSE(f->decodeTimeStamp().isValid());
    // Starts as the opposite of the expected mode, so the check below passes only if attachment()
    // wrote to it.
    platform::media::AttachmentMode mode = platform::media::AttachmentMode::ShouldNotPropagate;
    const platform::Value* rotation = f->attachment(kZVSampleAttachmentKey_VideoFrameRotation, &mode);
    ASSERT_TRUE(rotation);
    EXPECT_EQ(rotation->toUInt64(), i == 2 ? 90u : 0u);
    EXPECT_EQ(mode, platform::media::AttachmentMode::ShouldPropagate);
  }
  // stream() starts at 900000 by default, and 900000 / 90000 = 10 seconds.
  EXPECT_DOUBLE_EQ(frames[0]->presentationTimeStamp().seconds(), 10.0);
  EXPECT_EQ(decoder_->videoDimensions(), (ZVVideoDimensions{160, 96}));
  // Units 0 and 3 both bring parameter sets, yet the unchanged size is announced once.
  EXPECT_EQ(std::count(told.begin(), told.end(), "videoDimensions"), 1);
}

TEST_F(ZVVideoDecoderTest, AMissingPTSIsAnInvalidTime) {
  const auto units = stream(64, 64, 1, 1);
  decode(units[0], -1);
  const auto frames = frames_->frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_FALSE(frames[0]->presentationTimeStamp().isValid());
}

TEST_F(ZVVideoDecoderTest, FramesBeforeTheFirstParameterSetsProduceNothing) {
  const auto units = stream(64, 64, 6, 3);
  // Units 1 and 2 depend on the parameter sets of unit 0, which is withheld. Unit 3 is the next
  // key frame, so only units 3 and 4 give frames.
  decode(units[1], units[1].pts);
  decode(units[2], units[2].pts);
  EXPECT_TRUE(frames_->frames().empty());
  decode(units[3], units[3].pts);
  decode(units[4], units[4].pts);
  EXPECT_EQ(frames_->frames().size(), 2u);
}

TEST_F(ZVVideoDecoderTest, AResolutionChangeMakesANewSession) {
  const auto small = stream(64, 64, 2, 2);
  const auto large = stream(128, 96, 2, 2);
  decode(small[0], 0);
  decode(small[1], 3003);
  decoder_->waitForQueuedBuffers();
  const auto first = decoder_->decompressionSession();
  ASSERT_TRUE(first);
  decode(large[0], 6006);
  decoder_->waitForQueuedBuffers();
  EXPECT_NE(decoder_->decompressionSession(), first);
  // The replaced session must be invalidated, not merely swapped out.
  EXPECT_FALSE(first->isValid());
  decode(large[1], 9009);
  ASSERT_EQ(frames_->frames().size(), 4u);
  EXPECT_EQ(frames_->frames()[2]->imageBuffer()->width(), 128);
  EXPECT_EQ(decoder_->videoDimensions(), (ZVVideoDimensions{128, 96}));
  // The same sequence again keeps the session.
  const auto second = decoder_->decompressionSession();
  // A key frame repeating the current parameter sets must not cause a rebuild.
  decode(large[0], 12012);
  decoder_->waitForQueuedBuffers();
  EXPECT_EQ(decoder_->decompressionSession(), second);
}

TEST_F(ZVVideoDecoderTest, ResetEndsTheSessionUntilTheNextParameterSets) {
  const auto units = stream(64, 64, 4, 2);
  decode(units[0], 0);
  // Unit 1 would have decoded without this reset; the count stays at 1 until unit 2, the next key
  // frame.
  decoder_->reset();
  decode(units[1], 3003);  // a P-frame without a session
  EXPECT_EQ(frames_->frames().size(), 1u);
  decode(units[2], 6006);
  decode(units[3], 9009);
  EXPECT_EQ(frames_->frames().size(), 3u);
}

TEST_F(ZVVideoDecoderTest, BFramesKeepTheirOwnTimesAndResetDeliversTheHeldBackOnes) {
  H264StreamSettings settings = H264StreamSettings::sized(96, 64, 20, 10);
  settings.bFrames = 2;
  const auto units = H264StreamMaker::encode(settings);
  ASSERT_TRUE(units);
  ASSERT_EQ(units->size(), 20u);
  for (const H264AccessUnit& unit : *units) decode(unit, unit.pts, 90);
  const size_t beforeReset = frames_->frames().size();
  // The decoder is still holding frames back for reordering, so fewer than 20 are out.
  EXPECT_LT(beforeReset, 20u);
  decoder_->reset();
  decoder_->waitForQueuedBuffers();
  const auto frames = frames_->frames();
  ASSERT_EQ(frames.size(), 20u);
  std::vector<int64_t> shown;
  for (const H264AccessUnit& unit : *units) shown.push_back(unit.pts);
  // Units come in coding order, where a P-frame precedes the B-frames shown before it. Frames are
  // expected in display order, hence the sort.
  std::sort(shown.begin(), shown.end());
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i]->presentationTimeStamp(), Time::make(shown[i], 90000)) << i;
    const platform::Value* rotation = frames[i]->attachment(kZVSampleAttachmentKey_VideoFrameRotation);
    ASSERT_TRUE(rotation);
    EXPECT_EQ(rotation->toUInt64(), 90u);
  }
  EXPECT_FALSE(decoder_->decompressionSession());
}

TEST_F(ZVVideoDecoderTest, OutputsAreKeptOnceAndTheCompletionAlwaysRuns) {
  decoder_->attachOutput(frames_);
  decoder_->attachOutput(nullptr);
  EXPECT_EQ(decoder_->numberOfOutputs(), 1u);
  // A collector that was never attached must leave the list alone: outputs are matched by
  // identity, not type.
  decoder_->detachOutput(std::make_shared<FrameCollector>());
  EXPECT_EQ(decoder_->numberOfOutputs(), 1u);
  decoder_->detachOutput(frames_);
  EXPECT_EQ(decoder_->numberOfOutputs(), 0u);
  const auto units = stream(64, 64, 1, 1);
  decode(units[0], 0);  // decoded with no one to tell; the completion still runs
  // 0x65 & 0x1F = 5, an IDR slice header followed by junk. With the output detached, the point is
  // that decode() returns at all.
  H264AccessUnit garbage{platform::Bytes{0, 0, 0, 1, 0x65, 0x11, 0x22, 0x33}, 0, false};
  decode(garbage, 0);
  // Too short to hold a NAL unit, so there is nothing to decode, but the completion is still due.
  decode(H264AccessUnit{platform::Bytes{1, 2, 3}, 0, false}, 0);
  EXPECT_TRUE(frames_->frames().empty());
}

}  // namespace
