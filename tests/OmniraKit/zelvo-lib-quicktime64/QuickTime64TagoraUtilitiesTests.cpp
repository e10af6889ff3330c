/*
 * Checks that trimming a movie to a window of seconds also trims its tags, which are stored in
 * milliseconds. Tags outside the window are dropped and the others are moved so that the window's
 * start becomes 0. The same rule is tried on the plain tag list, on TPLK entries nested in a
 * telemetry payload, and on a user data atom holding both. Payloads are built by hand from the
 * small helpers, so expected byte positions can be computed; trimming must keep a payload's
 * length.
 */
#include <gtest/gtest.h>

#include "ZelvoMetadata/support/MovieFixtures.h"
#include "zelvo-lib-quicktime64/QuickTime64TagoraUtilities.h"

using namespace MovaraQuickTime64Atom;
using testsupport::BigEndian32;
using testsupport::Concat;

namespace {

// Builds one item: a 4-byte key, type, size, big-endian repeat, then the data padded with zeros to
// a multiple of four. The padding is not counted in the header: 5 data bytes take 8, making an
// item of 16.
std::vector<uint8_t> Item(const char (&key)[5], uint8_t type, uint8_t size, uint16_t repeat, const std::vector<uint8_t>& data) {
  auto bytes = Concat({std::vector<uint8_t>(key, key + 4), {type, size, static_cast<uint8_t>(repeat >> 8), static_cast<uint8_t>(repeat)}, data});
  bytes.resize(8 + (data.size() + 3) / 4 * 4, 0);
  return bytes;
}

// Nine words, 36 bytes: three times 10 apart, which trimming moves, and six values made from the
// tag, which it must not touch.
std::vector<uint8_t> Entry(uint32_t time, uint32_t tag) {
  std::vector<uint8_t> entry = Concat({BigEndian32(time), BigEndian32(time + 10), BigEndian32(time + 20)});
  for (uint32_t i = 0; i < 6; ++i) entry = Concat({entry, BigEndian32(tag * 100 + i)});
  return entry;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST(TrimTpmkTagoras, KeepsTheWindowBothEndsIncluded) {
  ZelvoTagoraTagAtom tags;
  tags.SetTags({999, 1000, 2500, 5000, 5001});
  // The window is 1000 to 5000 ms. 999 and 5001 fall just outside; 1000 becomes 0 and 5000 becomes
  // 4000.
  ASSERT_EQ(QuickTime64TagoraUtilities::TrimTpmkTagoras(&tags, 1.0, 5.0), 0u);
  EXPECT_EQ(tags.Tags(), (std::vector<uint32_t>{0, 1500, 4000}));
}

TEST(TrimTpmkTagoras, AtMostAHundredTags) {
  std::set<uint32_t> many;
  for (uint32_t i = 0; i < 150; ++i) many.insert(1000 + i * 10);
  ZelvoTagoraTagAtom tags;
  tags.SetTags(many);
  EXPECT_EQ(tags.Count(), 100u);
  // The atom read from a file may carry more tags than the tree keeps.
  std::set<uint32_t> window;
  for (uint32_t i = 0; i < 150; ++i) window.insert(i);
  ASSERT_EQ(tags.SetTags(window), 0u);
  ASSERT_EQ(QuickTime64TagoraUtilities::TrimTpmkTagoras(&tags, 0, 1000), 0u);
  EXPECT_EQ(tags.Tags().size(), 100u);
  // Of 0 to 149, all inside the window, the first hundred remain, so the last one is 99.
  EXPECT_EQ(tags.Tags().back(), 99u);
}

// DEVC { DVNM, STRM { TICK, TPLK × 3 } }: the TPLK item is the last of its nests.
std::vector<uint8_t> Telemetry() {
  auto tplk = Item("TPLK", 'L', 36, 3, Concat({Entry(500, 1), Entry(2000, 2), Entry(6000, 3)}));
  auto strm = Item("STRM", 0, 1, 0, {});
  auto strmBody = Concat({Item("TICK", 'L', 4, 1, BigEndian32(7)), tplk});
  // A nest has type 0 and size 1, so its repeat is the byte length of its body: 12 for TICK and 8
  // + 108 for TPLK give 128.
  strm = Item("STRM", 0, 1, static_cast<uint16_t>(strmBody.size()), strmBody);
  auto devcBody = Concat({Item("DVNM", 'c', 5, 1, {'Z', 'e', 'l', 'v', 'o'}), strm});
  return Item("DEVC", 0, 1, static_cast<uint16_t>(devcBody.size()), devcBody);
}

TEST(TrimZvmfTagoras, KeepsTheWindowReBasedInPlace) {
  auto payload = Telemetry();
  ZelvoZVMFAtom zvmf(payload);
  ASSERT_EQ(QuickTime64TagoraUtilities::TrimZvmfTagoras(&zvmf, 1.0, 6.0), 0u);
  const auto& out = zvmf.Payload();
  ASSERT_EQ(out.size(), payload.size());
  // DEVC header 8, DVNM 16, STRM header 8, TICK 12: TPLK at 44.
  const size_t tplk = 44;
  EXPECT_EQ(U32(out, tplk), MakeFourCC("TPLK"));
  // Only the repeat in the low 16 bits changes, from 3 to 2, as the entry at 500 lies before the
  // window.
  EXPECT_EQ(U32(out, tplk + 4), (uint32_t{'L'} << 24) | (36u << 16) | 2u);
  EXPECT_EQ(U32(out, tplk + 8), 1000u);        // 2000 − 1000
  EXPECT_EQ(U32(out, tplk + 16), 1020u);
  EXPECT_EQ(U32(out, tplk + 20), 200u);        // carried unchanged
  EXPECT_EQ(U32(out, tplk + 8 + 36), 5000u);   // 6000, the window's end, kept
  // Two kept entries take 72 bytes, so the last 36 bytes of the payload, the room of the dropped
  // entry, must be zero.
  for (size_t i = tplk + 8 + 72; i < out.size(); ++i) EXPECT_EQ(out[i], 0) << i;
  // The nests keep their sizes: the freed words are padding inside them, none at the top level.
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), std::vector<uint8_t>(payload.begin(), payload.begin() + 8));
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 24, out.begin() + 32), std::vector<uint8_t>(payload.begin() + 24, payload.begin() + 32));
  EXPECT_EQ(8 + (uint32_t{out[6]} << 8 | out[7]), out.size());
}

TEST(TrimZvmfTagoras, LeavesOtherPayloadsAlone) {
  // Truncated at 60 bytes, this leaves just 8 bytes of entries after the TPLK header at 44. The
  // odd-sized case has the same 36 bytes of data but declares them as 9 * 4 rather than 1 * 36.
  const auto telemetry = Telemetry();
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    uint32_t result;
  } cases[] = {
      {"no TPLK", Item("DEVC", 0, 1, 12, Item("TICK", 'L', 4, 1, BigEndian32(7))), 0},
      {"odd entry size", Item("TPLK", 'L', 4, 9, Entry(2000, 1)), kAtomUnsupported},
      {"entries cut short", std::vector<uint8_t>(telemetry.begin(), telemetry.begin() + 60), 0},
      {"item past the end", Concat({std::vector<uint8_t>{'A', 'B', 'C', 'D', 'L', 255, 255, 255}}), 0},
  };
  for (const auto& c : cases) {
    ZelvoZVMFAtom zvmf(c.payload);
    EXPECT_EQ(QuickTime64TagoraUtilities::TrimZvmfTagoras(&zvmf, 1.0, 6.0), c.result) << c.name;
    // A refused payload must be untouched byte for byte; for the others only the length is
    // compared.
    if (c.result) {
      EXPECT_EQ(zvmf.Payload(), c.payload) << c.name;
    }
    EXPECT_EQ(zvmf.Payload().size(), c.payload.size()) << c.name;
  }
  ZelvoZVMFAtom empty;
  EXPECT_EQ(QuickTime64TagoraUtilities::TrimZvmfTagoras(&empty, 0, 1), 0u);
}

TEST(TrimUdtaTagoras, TrimsBothPlaces) {
  UserDataAtom udta;
  auto tags = std::make_unique<ZelvoTagoraTagAtom>();
  tags->SetTags({500, 2000});
  udta.AppendChild(std::move(tags));
  udta.AppendChild(std::make_unique<ZelvoZVMFAtom>(Telemetry()));
  ASSERT_EQ(QuickTime64TagoraUtilities::TrimUdtaTagoras(&udta, 1.0, 6.0), 0u);
  EXPECT_EQ(udta.TagoraTagAtom()->Tags(), std::vector<uint32_t>{1000});
  // Byte 48 is the second word of the TPLK header at 44, and its low 16 bits are the repeat: two
  // of three entries are left.
  EXPECT_EQ(U32(udta.ZVMFAtom()->Payload(), 48) & 0xFFFF, 2u);
  UserDataAtom none;
  // User data with neither kind of tag is a success, not an error.
  EXPECT_EQ(QuickTime64TagoraUtilities::TrimUdtaTagoras(&none, 0, 1), 0u);
}

}  // namespace
