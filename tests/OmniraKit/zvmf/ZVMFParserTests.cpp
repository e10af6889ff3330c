/*
 * Steps a parser through small payloads built in memory and checks where it lands, what it reports
 * there and which result it gives. Payloads are put together from items, nests, streams and
 * devices, then handed to a Parsed, whose state carries the position, nest level, device count and
 * captured device ID and name. A successful move changes that state and the accessors describe the
 * item last reached, so the order of calls within a test matters. As results, a bare 1 is expected
 * for a refused argument and a bare 2 for broken structure, though IsValidSize answers 2 for a
 * null state as well.
 */
#include "OmniraKit/zvmf/ZVMFParser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "OmniraKit/zvmf/ZVMFTestSupport.h"

namespace {

using namespace zvmftest;

constexpr uint32_t kOK = ZVMF_RESULT_OK;

// A device with two streams, the usual shape of one payload.
Bytes twoStreams() {
  // The walk test lists these ten items in this order, and other tests rely on ACCL ending the
  // first stream, so a change here alters their expected values.
  return device({
      item("DVID", 'L', 4, 1, be32(0x1001)),
      item("DVNM", 'c', 6, 1, text("Camera")),
      stream({
          item("STNM", 'c', 5, 1, text("accel")),
          item("SCAL", 's', 2, 1, be16(10)),
          samples("ACCL", 's', 6, be16s({1, 2, 3, 4, 5, 6})),
      }),
      stream({
          item("TSMP", 'L', 4, 1, be32(100)),
          samples("GYRO", 's', 6, be16s({7, 8, 9})),
      }),
  });
}

// `depth` nests inside a device, the innermost holding one item.
Bytes nested(int depth) {
  Bytes inner = item("DATA", 'L', 4, 1, be32(7));
  // Wraps from the inside out: a depth of 2 gives a device holding NEST, holding NEST, holding
  // DATA.
  for (int i = 0; i < depth; ++i) inner = nest("NEST", {inner});
  return device({inner});
}

// A key holds its first character in the lowest byte, so "ACCL" is 0x4C434341 and the shifts give
// the letters back in reading order.
std::string keyText(uint32_t k) {
  return std::string{char(k), char(k >> 8), char(k >> 16), char(k >> 24)};
}

// Validation must leave the position at the start whether it passes or fails, so that a caller can
// go on to walk the payload.
TEST(ZVMFParserTest, ValidateChecksTheStructureFromThePosition) {
  struct Case {
    const char* name;
    Bytes payload;
    uint32_t descend;
    uint32_t expected;
  };
  const Bytes whole = twoStreams();
  // The pairs differ in one thing each. Bad bytes after a complete device are tolerated, while the
  // same kind of bytes inside it fail, but only when descending. Zero words between items count as
  // padding. Sizes are held against the enclosing nest or the payload, so an item claiming 20
  // bytes with none behind it fails.
  const std::vector<Case> cases = {
      {"a device", whole, ZVMF_DESCEND, kOK},
      {"first item not a device", stream({item("ACCL", 's', 2, 1, be16(1))}), ZVMF_DESCEND, 2},
      {"trailing garbage after a device", cat({twoStreams(), Bytes{0xFF, 0xFE, 0xFD, 0xFC, 0x01}}),
       ZVMF_DESCEND, kOK},
      {"garbage inside a device", device({item("DVID", 'L', 4, 1, be32(1)), text("--!-")}),
       ZVMF_DESCEND, 2},
      {"garbage inside, not descending", device({item("DVID", 'L', 4, 1, be32(1)), text("--!-")}),
       ZVMF_THIS_LEVEL, kOK},
      {"an item longer than its nest", device({item("ACCL", 's', 2, 10, {})}), ZVMF_DESCEND, 2},
      {"a device longer than the payload", Bytes(whole.begin(), whole.end() - 8),
       ZVMF_DESCEND, 2},
      {"zero words padding a nest",
       device({item("DVID", 'L', 4, 1, be32(1)), Bytes(8, 0), item("DVNM", 'c', 1, 1, text("x"))}),
       ZVMF_DESCEND, kOK},
      {"sixteen levels", nested(16), ZVMF_DESCEND, kOK},
      {"a seventeenth level", nested(17), ZVMF_DESCEND, 2},
  };
  for (const Case& c : cases) {
    Parsed p(c.payload);
    EXPECT_EQ(ZVMF_Validate(p.state(), c.descend), c.expected) << c.name;
    EXPECT_EQ(p->position, 0u) << c.name;
  }
  EXPECT_EQ(ZVMF_Validate(nullptr, ZVMF_DESCEND), 1u);
}

TEST(ZVMFParserTest, ValidateCountsTheDevicesItChecked) {
  // Two devices lie side by side in one payload, and both must be counted.
  Parsed p(cat({twoStreams(), device({item("DVID", 'L', 4, 1, be32(2))})}));
  ASSERT_EQ(ZVMF_Validate(p.state(), ZVMF_DESCEND), kOK);
  EXPECT_EQ(p->deviceCount, 2u);
}

TEST(ZVMFParserTest, StepsThroughEveryItemAndLevel) {
  Parsed p(twoStreams());
  // A fresh parser already stands on the first item, so that is recorded before the first step;
  // the loop would otherwise miss DEVC.
  std::vector<std::pair<std::string, uint32_t>> walked = {{keyText(ZVMF_Key(p.state())), 0}};
  uint32_t result;
  while ((result = ZVMF_Next(p.state(), ZVMF_DESCEND)) == kOK)
    walked.emplace_back(keyText(ZVMF_Key(p.state())), ZVMF_NestLevel(p.state()));
  // The loop ends on any result but success, so this tells a clean end of the payload from a
  // structure error.
  EXPECT_EQ(result, uint32_t{ZVMF_RESULT_BUFFER_END});
  // Items directly in a device are at level 0 like the device itself, and items in a stream are at
  // level 1. A nest's own header has the level of its parent's items, which is why STRM shows 0.
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"DEVC", 0}, {"DVID", 0}, {"DVNM", 0}, {"STRM", 0}, {"STNM", 1},
      {"SCAL", 1}, {"ACCL", 1}, {"STRM", 0}, {"TSMP", 1}, {"GYRO", 1}};
  EXPECT_EQ(walked, expected);
  // The ID and name were captured as the walk passed DVID and DVNM, and they stay available after
  // the end is reached.
  EXPECT_EQ(ZVMF_DeviceID(p.state()), 0x1001u);
  char name[32];
  ASSERT_EQ(ZVMF_DeviceName(p.state(), name, sizeof name), kOK);
  EXPECT_STREQ(name, "Camera");
}

// ACCL is the last item of the first stream. Without descending, the step must not run on into the
// second STRM, and the refused step must leave the parser where it was.
TEST(ZVMFParserTest, SteppingAtOneLevelStopsAtTheLastItem) {
  Parsed p(twoStreams());
  p.find("ACCL");
  const uint32_t position = p->position;
  EXPECT_EQ(ZVMF_Next(p.state(), ZVMF_THIS_LEVEL), uint32_t{ZVMF_RESULT_LAST_ITEM});
  EXPECT_EQ(p->position, position);
  EXPECT_EQ(ZVMF_Key(p.state()), key("ACCL"));
}

TEST(ZVMFParserTest, KeysAreLettersDigitsAndSpaces) {
  for (const auto& [k, expected] : std::vector<std::pair<std::string, uint32_t>>{
           {"AB-C", 2}, {"AB C", kOK}, {"ab12", kOK}, {"AB.C", 2}}) {
    Parsed p(device({item(k, 'L', 4, 1, be32(1))}));
    // The new parser stands on DEVC, so this step is the one that lands on the item and checks its
    // key.
    EXPECT_EQ(ZVMF_Next(p.state(), ZVMF_DESCEND), expected) << k;
  }
}

// Both depths get as far as level 16. With 16 nests that is the DATA item, and the walk ends
// normally; with 17 it is the header of the innermost NEST, and opening it fails with 2.
TEST(ZVMFParserTest, NestsOpenUpToSixteenLevels) {
  for (int depth : {16, 17}) {
    Parsed p(nested(depth));
    uint32_t result;
    uint32_t deepest = 0;
    while ((result = ZVMF_Next(p.state(), ZVMF_DESCEND)) == kOK)
      deepest = std::max(deepest, ZVMF_NestLevel(p.state()));
    EXPECT_EQ(deepest, 16u) << depth;
    EXPECT_EQ(result, depth == 16 ? uint32_t{ZVMF_RESULT_BUFFER_END} : 2u) << depth;
  }
}

TEST(ZVMFParserTest, DevicesAreSteppedOverAtTheTopLevel) {
  // The second device is larger than the first: it is measured against the payload, not the first.
  const Bytes big = device({item("DVID", 'L', 4, 1, be32(2)), samples("ACCL", 's', 2, be16s({1, 2, 3, 4}))});
  Parsed p(cat({device({item("DVID", 'L', 4, 1, be32(1))}), big, device({})}));
  // Siblings with the same key are counted from the current item, here three devices, one of them
  // empty.
  EXPECT_EQ(ZVMF_PayloadSampleCount(p.state()), 3u);
  ASSERT_EQ(ZVMF_FindNext(p.state(), key("DEVC"), ZVMF_THIS_LEVEL), kOK);
  ASSERT_EQ(ZVMF_FindNext(p.state(), key("DEVC"), ZVMF_THIS_LEVEL), kOK);
  EXPECT_EQ(ZVMF_FindNext(p.state(), key("DEVC"), ZVMF_THIS_LEVEL), uint32_t{ZVMF_RESULT_NOT_FOUND});
  // At the top level there is no enclosing nest, so stepping off the last device gives the buffer
  // end and not the last-item result that a stream gives.
  ASSERT_EQ(ZVMF_Next(p.state(), ZVMF_THIS_LEVEL), uint32_t{ZVMF_RESULT_BUFFER_END});
}

// Cuts two payloads laid end to end at every length, so that the end falls in headers, data and
// padding alike.
TEST(ZVMFParserTest, TruncatedPayloadsAreNeverReadPastTheirEnd) {
  const Bytes whole = cat({twoStreams(), twoStreams()});
  for (size_t length = 1; length < whole.size(); ++length) {
    Parsed p(Bytes(whole.begin(), whole.begin() + length));
    // The result is ignored, as many cuts are invalid; the steps below must keep within the
    // payload all the same.
    ZVMF_Validate(p.state(), ZVMF_DESCEND);
    // The uncut payload has 20 items, so 64 steps cover the walk and still end the loop if a step
    // were to stop advancing.
    for (int steps = 0; steps < 64; ++steps) {
      const uint32_t size = ZVMF_RawDataSize(p.state());
      if (size) {
        const auto* data = reinterpret_cast<const uint8_t*>(ZVMF_RawData(p.state()));
        // Measured against the length in bytes, since the buffer's word count is rounded up and
        // may cover up to three bytes that were not given.
        EXPECT_LE(data + size, reinterpret_cast<const uint8_t*>(p->buffer) + length) << length;
      }
      // Called for the reads they make; with a cut payload there is no single right answer to
      // compare with.
      ZVMF_Type(p.state());
      ZVMF_PayloadSampleCount(p.state());
      if (ZVMF_Next(p.state(), ZVMF_DESCEND) != kOK) break;
    }
  }
}

TEST(ZVMFParserTest, AnItemCutByTheEndOfThePayloadHasNoData) {
  const Bytes whole = device({item("DVID", 'L', 4, 1, be32(1)), samples("ACCL", 's', 2, be16s({1, 2, 3}))});
  // The last item's third value is cut in two: the payload is not a whole number of words.
  Parsed p(Bytes(whole.begin(), whole.end() - 3));
  // The count rounds up: 33 bytes left of 36 still make 9 words. By words alone the cut item would
  // seem whole, so the missing bytes show only in the byte count.
  EXPECT_EQ(p->bufferWords, (whole.size() - 3 + 3) / 4);
  p.find("ACCL");
  // The reported size is 0 rather than the part that remains, so a caller gets no data from a
  // partial item.
  EXPECT_EQ(ZVMF_RawDataSize(p.state()), 0u);
  EXPECT_EQ(ZVMF_Next(p.state(), ZVMF_DESCEND), 2u);
}

TEST(ZVMFParserTest, DeviceNamesKeepThirtyOneCharacters) {
  Parsed p(device({item("DVNM", 'c', 40, 1, text("0123456789012345678901234567890123456789"))}));
  p.find("DVNM");
  // The stored name has room for 32 bytes, 31 characters and the terminator, so the 40-character
  // name is cut.
  EXPECT_STREQ(p->deviceName, "0123456789012345678901234567890");
  char name[32];
  // A 31-byte buffer has no room for the terminator and is refused, not given a shorter name.
  EXPECT_EQ(ZVMF_DeviceName(p.state(), name, 31), 1u);
  EXPECT_EQ(ZVMF_DeviceName(p.state(), name, 32), kOK);
  EXPECT_STREQ(name, p->deviceName);
  EXPECT_EQ(ZVMF_DeviceName(p.state(), nullptr, 32), 1u);
}

// Stepping onto an item that is cut short succeeds, but its value must not be taken as the
// device's name or ID, which keep their empty values.
TEST(ZVMFParserTest, ATruncatedDeviceItemIsNotCaptured) {
  for (const char* k : {"DVNM", "DVID"}) {
    const Bytes whole = device({item(k, 'c', 8, 1, text("ABCDEFGH"))});
    Parsed p(Bytes(whole.begin(), whole.end() - 2));
    EXPECT_EQ(ZVMF_Next(p.state(), ZVMF_DESCEND), kOK) << k;
    EXPECT_EQ(ZVMF_Key(p.state()), key(k));
    EXPECT_STREQ(p->deviceName, "") << k;
    EXPECT_EQ(ZVMF_DeviceID(p.state()), 0u) << k;
  }
}

TEST(ZVMFParserTest, InitBindsAndResets) {
  const Payload payload(Bytes(8, 0));
  ZVMF_PARSER_STATE state{};
  // Five bytes take two words, and the exact byte count is kept beside the rounded one.
  EXPECT_EQ(ZVMF_Init(&state, payload.words(), 5), kOK);
  EXPECT_EQ(state.bufferWords, 2u);
  EXPECT_EQ(state.bufferBytes, 5u);
  EXPECT_EQ(ZVMF_Init(&state, payload.words(), 0), 1u);
  EXPECT_EQ(ZVMF_Init(&state, payload.words(), -4), 1u);
  EXPECT_EQ(ZVMF_Init(&state, nullptr, 8), 1u);
  EXPECT_EQ(ZVMF_Init(nullptr, payload.words(), 8), 1u);

  Parsed p(twoStreams());
  p.find("GYRO");
  ZVMF_PARSER_STATE copy;
  ASSERT_EQ(ZVMF_CopyState(p.state(), &copy), kOK);
  // Reset returns to the start and clears what was captured, but keeps the buffer bound. The copy
  // taken before it still stands on GYRO, so the two states move independently.
  ASSERT_EQ(ZVMF_ResetState(p.state()), kOK);
  EXPECT_EQ(p->position, 0u);
  EXPECT_EQ(p->nestLevel, 0u);
  EXPECT_EQ(p->deviceId, 0u);
  EXPECT_EQ(p->bufferWords, copy.bufferWords);
  EXPECT_EQ(ZVMF_Key(&copy), key("GYRO"));
  EXPECT_EQ(ZVMF_CopyState(nullptr, &copy), 1u);
  EXPECT_EQ(ZVMF_ResetState(nullptr), 1u);
}

TEST(ZVMFParserTest, ACompressedItemReportsItsInnerHeader) {
  // The data of a '#' item begins with the type, struct size and repeat of the samples it holds.
  // The accessors report these, here 's', 2 and 7, in place of the stored '#', 1 and 8.
  Parsed p(device({item("ACCL", '#', 1, 8, cat({Bytes{'s', 2}, be16(7), be32(0)})),
                   item("GYRO", '#', 1, 2, Bytes{'s', 2})}));
  p.find("ACCL");
  EXPECT_EQ(ZVMF_Type(p.state()), uint32_t{'s'});
  EXPECT_EQ(ZVMF_StructSize(p.state()), 2u);
  EXPECT_EQ(ZVMF_Repeat(p.state()), 7u);
  // The raw size stays that of the stored bytes, 8, and not the 2 * 7 = 14 of the inner header.
  EXPECT_EQ(ZVMF_RawDataSize(p.state()), 8u);
  // An inner header cut short is not one: the stored header stands.
  p.find("GYRO");
  EXPECT_EQ(ZVMF_Type(p.state()), uint32_t{'#'});
  EXPECT_EQ(ZVMF_Repeat(p.state()), 2u);
}

TEST(ZVMFParserTest, FindNextNeverMatchesTheCurrentItem) {
  Parsed p(device({stream({item("ACCL", 'L', 4, 1, be32(1)), item("ACCL", 'L', 4, 1, be32(2)),
                           item("ACCL", 'L', 4, 1, be32(3))})}));
  p.find("ACCL");
  // Reads the current item's value, the one thing that tells the three ACCL items apart.
  const auto value = [&] { return dataWord(p.state()); };
  EXPECT_EQ(value(), 1u);
  ASSERT_EQ(ZVMF_FindNext(p.state(), key("ACCL"), ZVMF_THIS_LEVEL), kOK);
  EXPECT_EQ(value(), 2u);
  ASSERT_EQ(ZVMF_FindNext(p.state(), key("ACCL"), ZVMF_DESCEND), kOK);
  EXPECT_EQ(value(), 3u);
  // A search that finds nothing must put the parser back, so position and level are held against
  // this snapshot.
  const ZVMF_PARSER_STATE before = *p.state();
  EXPECT_EQ(ZVMF_FindNext(p.state(), key("ACCL"), ZVMF_DESCEND), uint32_t{ZVMF_RESULT_NOT_FOUND});
  EXPECT_EQ(p->position, before.position);
  EXPECT_EQ(p->nestLevel, before.nestLevel);
  EXPECT_EQ(ZVMF_FindNext(nullptr, key("ACCL"), ZVMF_DESCEND), uint32_t{ZVMF_RESULT_NOT_FOUND});
}

TEST(ZVMFParserTest, FindPrevGivesTheEarliestMatchOfTheNest) {
  Parsed p(device({stream({item("SCAL", 'L', 4, 1, be32(1)), item("STNM", 'c', 1, 1, text("a")),
                           item("SCAL", 'L', 4, 1, be32(2)), samples("ACCL", 's', 2, be16s({1}))})}));
  p.find("ACCL");
  ASSERT_EQ(ZVMF_FindPrev(p.state(), key("SCAL"), ZVMF_THIS_LEVEL), kOK);
  // The search starts from the head of the nest and not backwards from ACCL, so it finds the SCAL
  // holding 1, although the one holding 2 is nearer.
  EXPECT_EQ(dataWord(p.state()), 1u);
  // The level's count is as it was at the first item, so stepping on walks the rest of the nest.
  std::vector<std::string> rest;
  while (ZVMF_Next(p.state(), ZVMF_THIS_LEVEL) == kOK) rest.push_back(keyText(ZVMF_Key(p.state())));
  EXPECT_EQ(rest, (std::vector<std::string>{"STNM", "SCAL", "ACCL"}));
  EXPECT_EQ(ZVMF_Next(p.state(), ZVMF_THIS_LEVEL), uint32_t{ZVMF_RESULT_LAST_ITEM});
}

TEST(ZVMFParserTest, FindPrevClimbsOnlyWhenAskedTo) {
  Parsed p(device({stream({item("TYPE", 'c', 2, 1, text("lB")),
                           nest("INNR", {item("STNM", 'c', 1, 1, text("a")), item("DATA", 'L', 4, 1, be32(5))})})}));
  p.find("DATA");
  // TYPE is in the stream at level 1 and DATA in the nest inside it at level 2, so TYPE can be
  // found only by climbing one level.
  EXPECT_EQ(ZVMF_NestLevel(p.state()), 2u);
  const uint32_t position = p->position;
  EXPECT_EQ(ZVMF_FindPrev(p.state(), key("TYPE"), ZVMF_THIS_LEVEL), uint32_t{ZVMF_RESULT_NOT_FOUND});
  EXPECT_EQ(p->position, position);
  // A flag of 2 does not climb either; of the values tried here, ZVMF_DESCEND alone does.
  EXPECT_EQ(ZVMF_FindPrev(p.state(), key("TYPE"), 2), uint32_t{ZVMF_RESULT_NOT_FOUND});
  ASSERT_EQ(ZVMF_FindPrev(p.state(), key("TYPE"), ZVMF_DESCEND), kOK);
  EXPECT_EQ(ZVMF_NestLevel(p.state()), 1u);
  // After the climb the state belongs to the outer level: stepping gives INNR, the last item of
  // the stream, and then stops there.
  ASSERT_EQ(ZVMF_Next(p.state(), ZVMF_THIS_LEVEL), kOK);
  EXPECT_EQ(ZVMF_Key(p.state()), key("INNR"));
  EXPECT_EQ(ZVMF_Next(p.state(), ZVMF_THIS_LEVEL), uint32_t{ZVMF_RESULT_LAST_ITEM});

  // Items directly in a device are at level 0, where there is no nest to search.
  Parsed top(twoStreams());
  top.find("DVNM");
  EXPECT_EQ(ZVMF_FindPrev(top.state(), key("DVID"), ZVMF_DESCEND), uint32_t{ZVMF_RESULT_NOT_FOUND});
}

TEST(ZVMFParserTest, SeekToSamplesFindsTheStreamsDataItem) {
  struct Case {
    const char* name;
    Bytes stream;
    uint32_t expected;
    // Key of the current item after the call, checked for failures too.
    const char* lands;
  };
  // A stream that ends in a data item is the plain case. When it ends in a reserved key such as
  // TSMP, a repeated item or a nest before it is still found; with neither, the search fails and
  // leaves the parser on the last item. As the check is by key, it does not say which of the two
  // ACCL items was reached.
  const std::vector<Case> cases = {
      {"data item last", stream({item("STNM", 'c', 1, 1, text("a")), item("SCAL", 's', 2, 1, be16(1)),
                                 samples("ACCL", 's', 2, be16s({1, 2}))}),
       kOK, "ACCL"},
      {"reserved item last", stream({item("STNM", 'c', 1, 1, text("a")), item("TSMP", 'L', 4, 1, be32(1))}),
       uint32_t{ZVMF_RESULT_NOT_FOUND}, "TSMP"},
      {"data items repeated", stream({item("STNM", 'c', 1, 1, text("a")), item("ACCL", 's', 2, 1, be16(1)),
                                      item("ACCL", 's', 2, 1, be16(2)), item("TSMP", 'L', 4, 1, be32(1))}),
       kOK, "ACCL"},
      {"a nest inside", stream({item("STNM", 'c', 1, 1, text("a")), nest("INNR", {item("DATA", 'L', 4, 1, be32(5))}),
                                item("TSMP", 'L', 4, 1, be32(1))}),
       kOK, "INNR"},
  };
  for (const Case& c : cases) {
    Parsed p(device({item("DVID", 'L', 4, 1, be32(1)), c.stream}));
    // The search starts from the STRM header itself, not from an item inside it.
    p.find("STRM");
    EXPECT_EQ(ZVMF_SeekToSamples(p.state()), c.expected) << c.name;
    EXPECT_EQ(keyText(ZVMF_Key(p.state())), c.lands) << c.name;
  }
}

TEST(ZVMFParserTest, PayloadSampleCount) {
  // Three ways to arrive at a count: one item of 1600 bytes in 4-byte samples gives 400, three
  // single-sample items with the same key give 3, and a lone item with a repeat of 0 still gives
  // 1.
  Parsed p(device({stream({samples("ACCL", 'L', 4, Bytes(1600, 1))}),
                   stream({item("GYRO", 's', 2, 1, be16(1)), item("GYRO", 's', 2, 1, be16(2)),
                           item("GYRO", 's', 2, 1, be16(3))}),
                   stream({item("EMPT", 'L', 4, 0, {})})}));
  p.find("ACCL");
  EXPECT_EQ(ZVMF_PayloadSampleCount(p.state()), 400u);
  p.find("GYRO");
  EXPECT_EQ(ZVMF_PayloadSampleCount(p.state()), 3u);
  p.find("EMPT");
  EXPECT_EQ(ZVMF_PayloadSampleCount(p.state()), 1u);
  EXPECT_EQ(ZVMF_PayloadSampleCount(nullptr), 0u);
}

TEST(ZVMFParserTest, ReservedKeys) {
  for (const char* k : {"DEVC", "DVID", "DVNM", "STRM", "TYPE", "SCAL", "TSMP", "TICK", "TOCK",
                        "EMPT", "RMRK", "STNM", "SIUN", "UNIT"})
    EXPECT_EQ(ZVMF_Reserved(key(k)), uint32_t{ZVMF_RESULT_RESERVED_KEY}) << k;
  // Keys that the parser leaves to the caller as data. The match is case-sensitive, so "devc" is
  // not reserved although "DEVC" is.
  for (const char* k : {"STMP", "TIMO", "MTRX", "ORIN", "ORIO", "ACCL", "devc"})
    EXPECT_EQ(ZVMF_Reserved(key(k)), kOK) << k;
}

TEST(ZVMFParserTest, SizeofType) {
  // Each string lists type letters that share one size. Letters without a fixed size, '#' and '?'
  // among them, give 0.
  const std::vector<std::pair<std::string, uint32_t>> sizes = {
      {"bBc", 1}, {"sS", 2}, {"lLfFq", 4}, {"jJdQ", 8}, {"GU", 16}, {"?#xz", 0}};
  for (const auto& [types, size] : sizes)
    for (char t : types) EXPECT_EQ(ZVMF_SizeofType(t), size) << t;
  // Checked apart because a zero character would end the string literals above.
  EXPECT_EQ(ZVMF_SizeofType(0), 0u);
}

TEST(ZVMFParserTest, MissingStateAndPositionsAtTheEnd) {
  // The answer for a missing state depends on the function: searches say not found, ZVMF_Type
  // gives 255, and the plain accessors give 0 or null.
  EXPECT_EQ(ZVMF_Next(nullptr, ZVMF_DESCEND), 1u);
  EXPECT_EQ(ZVMF_FindPrev(nullptr, key("SCAL"), ZVMF_DESCEND), uint32_t{ZVMF_RESULT_NOT_FOUND});
  EXPECT_EQ(ZVMF_SeekToSamples(nullptr), uint32_t{ZVMF_RESULT_NOT_FOUND});
  EXPECT_EQ(IsValidSize(nullptr, 0), 2u);
  EXPECT_EQ(ZVMF_Key(nullptr), 0u);
  EXPECT_EQ(ZVMF_Type(nullptr), 255u);
  EXPECT_EQ(ZVMF_StructSize(nullptr), 0u);
  EXPECT_EQ(ZVMF_Repeat(nullptr), 0u);
  EXPECT_EQ(ZVMF_RawData(nullptr), nullptr);
  EXPECT_EQ(ZVMF_RawDataSize(nullptr), 0u);
  EXPECT_EQ(ZVMF_NestLevel(nullptr), 0u);
  EXPECT_EQ(ZVMF_DeviceID(nullptr), 0u);

  Parsed p(twoStreams());
  // The size is in words and leaves out the two header words, so from position 0 the largest that
  // fits is the word count less 2.
  EXPECT_EQ(IsValidSize(p.state(), p->bufferWords - 2), kOK);
  EXPECT_EQ(IsValidSize(p.state(), p->bufferWords - 1), 2u);
  // Puts the position just past the last word, where there is no header to read; the accessors
  // must answer as they do for a missing state.
  p->position = p->bufferWords;
  EXPECT_EQ(ZVMF_Key(p.state()), 0u);
  EXPECT_EQ(ZVMF_Type(p.state()), 255u);
  EXPECT_EQ(ZVMF_RawDataSize(p.state()), 0u);
  EXPECT_EQ(ZVMF_Next(p.state(), ZVMF_DESCEND), uint32_t{ZVMF_RESULT_BUFFER_END});
  EXPECT_EQ(ZVMF_FindNext(p.state(), key("ACCL"), ZVMF_DESCEND), uint32_t{ZVMF_RESULT_NOT_FOUND});
}

}  // namespace
