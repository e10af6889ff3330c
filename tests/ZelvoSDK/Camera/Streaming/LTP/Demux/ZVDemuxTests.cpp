/*
 * Checks how a payload is cut into 188-byte packets and shared out among filters registered by
 * PID. Recording filters stand in for the real ones, so each test feeds bytes or stream changes to
 * the demux and then looks at what each filter received. Packets go to the filter of their own
 * PID, while stream changes name a program number that is first mapped to a video PID. Damaged or
 * incomplete packets are counted as dropped and do not disturb their neighbours.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemux.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/Camera/Streaming/LTP/StreamTestSupport.h"

namespace {

using zelvo::streamtest::RecordingFilter;
using zelvo::streamtest::TSPacketSpec;
using zelvo::streamtest::tsPacket;

// The marker is the first byte after the four-byte header, so a test can find it at index 4 of a
// recorded packet and tell packets of one PID apart.
platform::Bytes packetOn(uint16_t pid, uint8_t marker = 0) {
  TSPacketSpec spec;
  spec.pid = pid;
  spec.body = {marker};
  return tsPacket(spec);
}

class ZVDemuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    primary_ = std::make_shared<RecordingFilter>(kZVPrimaryVideoPID);
    secondary_ = std::make_shared<RecordingFilter>(kZVSecondaryVideoPID);
    rotation_ = std::make_shared<RecordingFilter>(kZVRotationPID);
    for (const auto& f : {primary_, secondary_, rotation_}) demux_.attachFilter(f);
  }
  void feed(const platform::Bytes& payload) { demux_.processPayload(payload.data(), payload.size()); }

  ZVDemux demux_;
  std::shared_ptr<RecordingFilter> primary_, secondary_, rotation_;
};

TEST_F(ZVDemuxTest, RoutesEachPacketByItsPID) {
  platform::Bytes payload;
  // PID 0 has no filter here. Its explicit type keeps all list elements alike, without which the
  // loop's list would not compile.
  for (uint16_t pid : {kZVPrimaryVideoPID, kZVSecondaryVideoPID, uint16_t{0}, kZVPrimaryVideoPID, kZVRotationPID}) {
    const auto p = packetOn(pid);
    payload.insert(payload.end(), p.begin(), p.end());
  }
  feed(payload);
  EXPECT_EQ(primary_->packets.size(), 2u);
  EXPECT_EQ(secondary_->packets.size(), 1u);
  EXPECT_EQ(rotation_->packets.size(), 1u);
  EXPECT_EQ(demux_.droppedPacketCount(), 0u);  // a PID without a filter is no fault
  // An empty payload is accepted and delivers nothing.
  feed({});
  EXPECT_EQ(primary_->packets.size(), 2u);
}

TEST_F(ZVDemuxTest, ABadSyncByteSkipsOnlyItsPacket) {
  platform::Bytes payload;
  for (int i = 0; i < 7; ++i) {
    auto p = packetOn(kZVPrimaryVideoPID, static_cast<uint8_t>(i));
    if (i == 2) p[0] = 0x00;
    payload.insert(payload.end(), p.begin(), p.end());
  }
  feed(payload);
  ASSERT_EQ(primary_->packets.size(), 6u);
  // Packet 2 was skipped, so the third one recorded carries marker 3. The demux keeps stepping by
  // 188 bytes and does not search for the next sync byte.
  EXPECT_EQ(primary_->packets[2][4], 3);
  EXPECT_EQ(demux_.droppedPacketCount(), 1u);
}

TEST_F(ZVDemuxTest, ARemainderShorterThanAPacketIsDroppedNotRead) {
  platform::Bytes payload = packetOn(kZVPrimaryVideoPID);
  const platform::Bytes second = packetOn(kZVPrimaryVideoPID);
  payload.insert(payload.end(), second.begin(), second.begin() + 100);
  // Only the bytes handed over exist: the copy ends where the payload ends.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[payload.size()]);
  std::copy(payload.begin(), payload.end(), exact.get());
  demux_.processPayload(exact.get(), payload.size());
  EXPECT_EQ(primary_->packets.size(), 1u);
  // Of the 288 bytes, the first 188 form a packet and the remaining 100 count as one drop.
  EXPECT_EQ(demux_.droppedPacketCount(), 1u);
}

TEST_F(ZVDemuxTest, ChangesGoToTheProgramsFilterAndDropsToEveryFilter) {
  demux_.streamWithProgramNumber(2, ZVLTPStreamChangeEndOfFrame);
  EXPECT_TRUE(primary_->boundaries.empty());
  // Program 2 belongs to the secondary video PID, so the primary filter hears nothing of this
  // change.
  EXPECT_EQ(secondary_->boundaries, std::vector<ZVLTPStreamChange>{4});
  demux_.streamWithProgramNumber(0, ZVLTPStreamChangeNewSegment);
  EXPECT_EQ(primary_->boundaries, std::vector<ZVLTPStreamChange>{1});
  // The value 9 is 1 plus 8. The change 1 on its own reached just one filter above, so it is the
  // added 8 that sends this one to all three, whichever program it names.
  demux_.streamWithProgramNumber(1, 9);
  EXPECT_EQ(primary_->boundaries.back(), 9u);
  EXPECT_EQ(secondary_->boundaries.back(), 9u);
  EXPECT_EQ(rotation_->boundaries, std::vector<ZVLTPStreamChange>{9});
}

TEST_F(ZVDemuxTest, ProgramNumbersMapToVideoPIDs) {
  // Programs 0 and 1 share the primary video PID, and 2 and 3 share the secondary one.
  EXPECT_EQ(ZVDemux::pidFromLTPProgramNumber(0), 4113);
  EXPECT_EQ(ZVDemux::pidFromLTPProgramNumber(1), 4113);
  EXPECT_EQ(ZVDemux::pidFromLTPProgramNumber(2), 4129);
  EXPECT_EQ(ZVDemux::pidFromLTPProgramNumber(3), 4129);
}

TEST_F(ZVDemuxTest, ASecondFilterForAPIDReplacesTheFirstAndDetachRemovesIt) {
  auto replacement = std::make_shared<RecordingFilter>(kZVPrimaryVideoPID);
  demux_.attachFilter(replacement);
  feed(packetOn(kZVPrimaryVideoPID));
  // A PID holds one filter at a time, so the replaced filter no longer sees any packets.
  EXPECT_TRUE(primary_->packets.empty());
  EXPECT_EQ(replacement->packets.size(), 1u);
  EXPECT_EQ(demux_.filterForPID(kZVPrimaryVideoPID), replacement);
  demux_.detachFilter(primary_);  // removes whatever is held under its PID
  EXPECT_FALSE(demux_.filterForPID(kZVPrimaryVideoPID));
  // Null filters are ignored in both calls; the test only needs them to return.
  demux_.attachFilter(nullptr);
  demux_.detachFilter(nullptr);
}

TEST_F(ZVDemuxTest, ResetReachesEveryFilter) {
  demux_.reset();
  EXPECT_EQ(primary_->resets + secondary_->resets + rotation_->resets, 3);
}

}  // namespace
