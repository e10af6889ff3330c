/*
 * Checks how video packets are gathered into units and handed to a decoder, and how the rotation
 * filter supplies the angle attached to them. A packet that starts a PES takes a block from the
 * filter's pool, continuation packets append to it, and the next start or an end-of-frame boundary
 * hands the unit on. The block returns to the pool when the decoder lets go of it, so a decoder
 * that keeps its units eventually leaves the filter without blocks. Drops, oversized units and
 * resets throw the partial unit away, and later continuation packets are lost until a new start.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/Filters/ZVDemuxVideoFilter.h"

#include <gtest/gtest.h>

#include <future>

#include "ZelvoSDK/Camera/Streaming/LTP/StreamTestSupport.h"
#include "ZelvoSDK/Utilities/ManualClockTest.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVLTPConfiguration.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/Filters/ZVDemuxVideoRotationFilter.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemux.h"

namespace {

using zelvo::streamtest::RecordingDecoder;
using zelvo::streamtest::TSPacketSpec;
using zelvo::streamtest::tsPacket;
using zelvo::streamtest::videoPacket;

platform::Bytes bytesOf(uint8_t value, size_t count) { return platform::Bytes(count, value); }
platform::Bytes joined(platform::Bytes first, const platform::Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

class ZVDemuxVideoFilterTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    makeFilter(false);
  }
  // The slice setting lives in the shared configuration, so it is put back here to keep a test
  // that turned it on from affecting the next one.
  void TearDown() override {
    ZVLTPConfiguration::sharedInstance().setVideoStreamWithMultipleVCLSlices(false);
    ManualClockTest::TearDown();
  }
  // The setting is written before the filter is created so that the new filter starts under it.
  // The decoder is replaced as well, which leaves no units recorded from the earlier filter.
  void makeFilter(bool multipleSlices) {
    ZVLTPConfiguration::sharedInstance().setVideoStreamWithMultipleVCLSlices(multipleSlices);
    filter_ = ZVDemuxVideoFilter::primaryDemuxVideoFilter();
    decoder_ = std::make_shared<RecordingDecoder>();
    filter_->setDecoder(decoder_);
  }
  // The packet bytes die when this helper returns, so a unit the decoder receives later has to
  // hold its own copy of the payload.
  void packet(const platform::Bytes& payload, std::optional<uint64_t> pts, bool start) {
    const platform::Bytes p = videoPacket(payload, pts, start);
    filter_->processTSPacket(ZVTSPacket(p.data(), 188));
  }
  // Feeds on another thread, moving the clock past every pool wait it meets.
  void feedWaiting(const std::function<void()>& feed) {
    auto done = std::async(std::launch::async, feed);
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      if (clock_->pendingCount() > 0) clock_->advance(ZVBlockBufferPool::kWaitTimeout);
    }
    // Besides passing on an exception from the feed, this guarantees the other thread's work is
    // complete before the test reads the filter and the decoder.
    done.get();
  }
  // Counts the blocks the pool has listed and not lent out. Comparing the result with kBufferCount
  // therefore detects a block that was never given back, and it needs at least one block to have
  // been requested first.
  size_t freeBlocks() {
    size_t n = 0;
    for (const auto& b : filter_->blockBufferPool()->outputBuffers()) n += b->isInFlight() ? 0 : 1;
    return n;
  }

  std::shared_ptr<ZVDemuxVideoFilter> filter_;
  std::shared_ptr<RecordingDecoder> decoder_;
};

TEST_F(ZVDemuxVideoFilterTest, APESStartEndsTheUnitAndABoundaryHandsItOn) {
  EXPECT_EQ(filter_->pid(), 4113);
  EXPECT_EQ(filter_->pts(), ZV_PTS_INVALID_VALUE);
  packet(bytesOf(1, 100), 1000, true);
  packet(bytesOf(2, 184), {}, false);
  packet(bytesOf(3, 50), 4003, true);
  // Only the first unit is out: the start with 4003 closed it at 100 + 184 = 284 bytes, and its
  // own 50 bytes are still being gathered.
  ASSERT_EQ(decoder_->units.size(), 1u);
  EXPECT_EQ(decoder_->units[0].bytes, joined(bytesOf(1, 100), bytesOf(2, 184)));
  EXPECT_EQ(decoder_->units[0].descriptor.presentationTimeStamp, 1000);
  // The filter already reports the time of the unit being filled, not that of the unit just
  // delivered.
  EXPECT_EQ(filter_->pts(), 4003u);
  // End of frame: handed on at once, without waiting for the next PES start.
  filter_->handleSegmentBoundary(ZVLTPStreamChangeEndOfFrame);
  ASSERT_EQ(decoder_->units.size(), 2u);
  EXPECT_EQ(decoder_->units[1].bytes, bytesOf(3, 50));
  EXPECT_EQ(decoder_->units[1].descriptor.presentationTimeStamp, 4003);
  EXPECT_EQ(filter_->pts(), ZV_PTS_INVALID_VALUE);
  EXPECT_EQ(freeBlocks(), ZVDemuxVideoFilter::kBufferCount);
}

TEST_F(ZVDemuxVideoFilterTest, WithoutMultipleSlicesEveryPESStartBeginsAUnitAndAMissingPTSIsMinusOne) {
  packet(bytesOf(1, 10), 1000, true);
  // The same PTS as before does not join the packets in this mode; the start flag alone separates
  // them.
  packet(bytesOf(2, 10), 1000, true);
  packet(bytesOf(3, 10), {}, true);
  filter_->handleSegmentBoundary(ZVLTPStreamChangeEndOfFrame);
  ASSERT_EQ(decoder_->units.size(), 3u);
  EXPECT_EQ(decoder_->units[2].descriptor.presentationTimeStamp, -1);
}

TEST_F(ZVDemuxVideoFilterTest, WithMultipleSlicesTheSlicesOfOnePictureFormOneUnit) {
  makeFilter(true);
  EXPECT_TRUE(filter_->videoStreamWithMultipleVCLSlices());
  packet(bytesOf(1, 10), 1000, true);
  packet(bytesOf(2, 10), 1000, true);
  packet(bytesOf(3, 10), {}, true);
  // Only a start with a different PTS ends the picture. The repeated 1000 and the missing PTS both
  // continue it, so the first unit holds 30 bytes and the 4003 packet opens the second.
  packet(bytesOf(4, 10), 4003, true);
  ASSERT_EQ(decoder_->units.size(), 1u);
  platform::Bytes expected;
  for (uint8_t v : {1, 2, 3}) {
    const auto part = bytesOf(v, 10);
    expected.insert(expected.end(), part.begin(), part.end());
  }
  EXPECT_EQ(decoder_->units[0].bytes, expected);
  EXPECT_EQ(filter_->pts(), 4003u);
}

TEST_F(ZVDemuxVideoFilterTest, ADropDiscardsThePartialUnitAndLaterPacketsAreLostUntilAStart) {
  packet(bytesOf(1, 100), 1000, true);
  // The drop flag outweighs the boundary: the 100 bytes gathered so far are discarded, not
  // delivered, and their block goes back to the pool.
  filter_->handleSegmentBoundary(ZVLTPStreamChangeDropped | ZVLTPStreamChangeNewSegment);
  EXPECT_TRUE(decoder_->units.empty());
  EXPECT_EQ(freeBlocks(), ZVDemuxVideoFilter::kBufferCount);
  packet(bytesOf(2, 100), {}, false);  // "buffer is null": lost
  packet(bytesOf(3, 100), 7006, true);
  filter_->handleSegmentBoundary(ZVLTPStreamChangeEndOfFrame);
  ASSERT_EQ(decoder_->units.size(), 1u);
  EXPECT_EQ(decoder_->units[0].bytes, bytesOf(3, 100));
  filter_->handleSegmentBoundary(ZVLTPStreamChangeEndOfFrame);  // nothing held: nothing happens
  EXPECT_EQ(decoder_->units.size(), 1u);
}

TEST_F(ZVDemuxVideoFilterTest, UnitsGrowPastTheirFirstBlockSize) {
  packet(bytesOf(1, 100), 1000, true);
  // The unit reaches 100 + 100 * 184 = 18500 bytes, several pages more than its start needed, so
  // the block has to be enlarged with its contents kept.
  for (int i = 0; i < 100; ++i) packet(bytesOf(static_cast<uint8_t>(i), 184), {}, false);
  filter_->handleSegmentBoundary(ZVLTPStreamChangeEndOfFrame);
  ASSERT_EQ(decoder_->units.size(), 1u);
  EXPECT_EQ(decoder_->units[0].bytes.size(), 100u + 100 * 184);
  // This is offset 18316, the first byte of the last packet, which shows that growth did not shift
  // or overwrite the tail.
  EXPECT_EQ(decoder_->units[0].bytes[100 + 99 * 184], 99);
}

TEST_F(ZVDemuxVideoFilterTest, AUnitPastTheLargestSizeIsDroppedAndTheNextUnitIsDeliveredIntact) {
  packet(bytesOf(1, 100), 1000, true);
  // Continuation packets up to the largest unit still fit; one more takes it past.
  const platform::Bytes continuation = videoPacket(bytesOf(2, 184), {}, false);
  // The division rounds down, so the loop stops with fewer than 184 bytes to spare and the next
  // full packet cannot fit.
  for (uint64_t i = 0; i < (kZVDemuxMaximumUnitSize - 100) / 184; ++i) {
    filter_->processTSPacket(ZVTSPacket(continuation.data(), 188));
  }
  EXPECT_EQ(filter_->droppedPacketCount(), 0u);
  packet(bytesOf(3, 184), {}, false);
  // The overflow is counted once and frees the block at once, without waiting for the next start.
  EXPECT_EQ(filter_->droppedPacketCount(), 1u);
  EXPECT_EQ(freeBlocks(), ZVDemuxVideoFilter::kBufferCount);
  packet(bytesOf(4, 184), {}, false);  // still the dropped unit's: lost
  packet(bytesOf(5, 100), 4003, true);
  packet(bytesOf(6, 184), {}, false);
  filter_->handleSegmentBoundary(ZVLTPStreamChangeEndOfFrame);
  ASSERT_EQ(decoder_->units.size(), 1u);
  EXPECT_EQ(decoder_->units[0].bytes, joined(bytesOf(5, 100), bytesOf(6, 184)));
  EXPECT_EQ(decoder_->units[0].descriptor.presentationTimeStamp, 4003);
  // The packet that arrived between the overflow and the new start was lost without raising the
  // count again.
  EXPECT_EQ(filter_->droppedPacketCount(), 1u);
}

TEST_F(ZVDemuxVideoFilterTest, RejectedPacketsAreCountedAndIgnored) {
  TSPacketSpec hostile;
  hostile.pusi = true;
  // An adaptation field of 200 bytes cannot fit in a packet of 188, so the packet is refused
  // before its start flag can open a unit.
  hostile.adaptationLength = 200;
  const platform::Bytes p = tsPacket(hostile);
  filter_->processTSPacket(ZVTSPacket(p.data(), 188));
  EXPECT_EQ(filter_->droppedPacketCount(), 1u);
  EXPECT_EQ(filter_->pts(), ZV_PTS_INVALID_VALUE);
}

TEST_F(ZVDemuxVideoFilterTest, AStalledDecoderHoldsBackTheStreamAfterTenUnits) {
  decoder_->stalled = true;
  // Each start hands on the unit before it, so after ten starts the decoder holds nine blocks and
  // the filter fills the tenth.
  for (uint64_t i = 0; i < 10; ++i) packet(bytesOf(1, 10), 1000 + i, true);
  // The tenth unit is still being filled; the eleventh start hands it on and then finds no block.
  feedWaiting([&] { packet(bytesOf(2, 10), 2000, true); });
  EXPECT_EQ(decoder_->unitCount(), 10u);
  packet(bytesOf(3, 10), {}, false);  // no block: lost
  decoder_->releaseHeld();
  EXPECT_EQ(freeBlocks(), ZVDemuxVideoFilter::kBufferCount);
  // With blocks available again, a fresh start is enough to recover; nothing from the packets
  // marked 2 and 3 appears in the unit it opens.
  packet(bytesOf(4, 10), 3000, true);
  filter_->handleSegmentBoundary(ZVLTPStreamChangeEndOfFrame);
  ASSERT_EQ(decoder_->unitCount(), 11u);
  EXPECT_EQ(decoder_->units[10].bytes, bytesOf(4, 10));
}

TEST_F(ZVDemuxVideoFilterTest, WithoutADecoderBlocksComeBackAtOnce) {
  filter_->setDecoder(nullptr);
  // Twenty-five starts need more blocks than the pool has, so they succeed without a wait only if
  // each finished unit frees its block.
  for (uint64_t i = 0; i < 25; ++i) packet(bytesOf(1, 10), i, true);
  filter_->handleSegmentBoundary(ZVLTPStreamChangeEndOfFrame);
  EXPECT_EQ(clock_->pendingCount(), 0u);  // never waited for a block
  EXPECT_EQ(freeBlocks(), ZVDemuxVideoFilter::kBufferCount);
}

TEST_F(ZVDemuxVideoFilterTest, ResetDropsThePartialUnitAndFreesThePool) {
  packet(bytesOf(1, 10), 1000, true);
  filter_->reset();
  EXPECT_EQ(filter_->pts(), ZV_PTS_INVALID_VALUE);
  EXPECT_EQ(freeBlocks(), ZVDemuxVideoFilter::kBufferCount);
  // Had reset kept the partial unit, this boundary would deliver it.
  filter_->handleSegmentBoundary(ZVLTPStreamChangeEndOfFrame);
  EXPECT_TRUE(decoder_->units.empty());
}

TEST_F(ZVDemuxVideoFilterTest, UnitsCarryTheRotationCurrentAtTheirHandOff) {
  auto rotation = std::make_shared<ZVDemuxVideoRotationFilter>();
  filter_->setVideoFrameRotationProvider(rotation);
  TSPacketSpec r;
  r.pid = kZVRotationPID;
  r.pusi = true;
  // The PES length counts three header bytes and the payload, so 5 leaves two bytes for the angle:
  // 0x005A is 90.
  r.body = zelvo::streamtest::pesHeader({}, 5);
  r.body.push_back(0x00);
  r.body.push_back(0x5A);
  const platform::Bytes p = tsPacket(r);
  packet(bytesOf(1, 10), 1000, true);
  // The angle arrives after the unit has begun but before it is handed on, and the unit still
  // carries it.
  rotation->processTSPacket(ZVTSPacket(p.data(), 188));
  filter_->handleSegmentBoundary(ZVLTPStreamChangeEndOfFrame);
  ASSERT_EQ(decoder_->units.size(), 1u);
  EXPECT_EQ(decoder_->units[0].descriptor.rotation, 90u);
}

TEST(ZVDemuxVideoRotationFilterTest, KeepsValidRotationsOnly) {
  struct Case {
    platform::Bytes payload;
    uint64_t before;
    uint64_t after;
  };
  // A payload of exactly two bytes is read with the high byte first, so 0x01 0x0E is 270. An
  // unsupported angle resets the value to 0, while a payload of the wrong size leaves the old
  // value in place.
  const Case cases[] = {
      {{0x00, 0x5A}, 0, 90},
      {{0x01, 0x0E}, 0, 270},
      {{0x00, 0x2D}, 90, 0},      // 45 is no rotation
      {{0x00, 0xB4, 0x00}, 90, 90},  // three bytes: unchanged
  };
  for (const Case& c : cases) {
    ZVDemuxVideoRotationFilter filter;
    EXPECT_EQ(filter.pid(), 513);
    if (c.before != 0) {
      // The starting angle is set through a real packet that carries 90, so 90 is the only nonzero
      // value a case can use for before. The fields are filled by position and depend on their
      // order in TSPacketSpec.
      const platform::Bytes set = tsPacket(TSPacketSpec{513, true, false, true, {}, [] {
                                                          auto b = zelvo::streamtest::pesHeader({}, 5);
                                                          b.push_back(0x00);
                                                          b.push_back(0x5A);
                                                          return b;
                                                        }()});
      filter.processTSPacket(ZVTSPacket(set.data(), 188));
    }
    ASSERT_EQ(filter.rotation(), c.before);
    platform::Bytes body = zelvo::streamtest::pesHeader({}, static_cast<uint16_t>(3 + c.payload.size()));
    body.insert(body.end(), c.payload.begin(), c.payload.end());
    const platform::Bytes p = tsPacket(TSPacketSpec{513, true, false, true, {}, body});
    filter.processTSPacket(ZVTSPacket(p.data(), 188));
    // A drop concerns video data and must not disturb the angle last received.
    filter.handleSegmentBoundary(ZVLTPStreamChangeDropped);
    EXPECT_EQ(filter.rotation(), c.after);
  }
}

}  // namespace
