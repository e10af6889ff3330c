/*
 * Feeds hand-built moov bytes to MovieAtom::Read and checks what is refused, what is kept and what
 * is written back. Malformed sizes at several depths must be refused without losing the tree
 * already held. Well-formed input must come out of Write byte for byte, including atoms without a
 * model of their own and the long size form.
 */
#include <gtest/gtest.h>

#include "ZelvoMetadata/QuickTime/AtomParser.h"
#include "ZelvoMetadata/QuickTime/MovieAtom.h"
#include "ZelvoMetadata/support/MovieFixtures.h"

using namespace MovaraQuickTime64Atom;
using testsupport::AtomBytes;
using testsupport::BigEndian32;
using testsupport::Concat;

namespace {

std::vector<uint8_t> MovieHeaderBytes() {
  return MovieHeaderAtom().Serialized();
}

// The movie header goes in first because a moov without one is itself refused, so the other cases
// fail for their own reason.
std::vector<uint8_t> MoovOf(const std::vector<uint8_t>& children) { return AtomBytes("moov", Concat({MovieHeaderBytes(), children})); }

TEST(AtomParser, RefusesSizesThatDoNotFit) {
  std::vector<uint8_t> zeroSized = Concat({BigEndian32(0), {'f', 'r', 'e', 'e'}, std::vector<uint8_t>(8, 0)});
  // An atom's size includes its 8-byte header, so 4 is too small, while the 1000 below runs past
  // the 8 bytes present.
  std::vector<uint8_t> tooSmall = Concat({BigEndian32(4), {'f', 'r', 'e', 'e'}});
  std::vector<uint8_t> tooLarge = Concat({BigEndian32(1000), {'f', 'r', 'e', 'e'}});
  // A 32-bit size of 1 announces a 64-bit size after the type, which makes the header 16 bytes
  // long; 12 cannot cover it.
  std::vector<uint8_t> large64Small = Concat({BigEndian32(1), {'f', 'r', 'e', 'e'}, {0, 0, 0, 0, 0, 0, 0, 12}});
  struct Case {
    const char* name;
    std::vector<uint8_t> moov;
  } cases[] = {
      {"child of size 0", MoovOf(zeroSized)},
      {"child smaller than its header", MoovOf(tooSmall)},
      {"child past its parent", MoovOf(tooLarge)},
      {"64-bit size smaller than its header", MoovOf(large64Small)},
      {"trak holding a zero-sized child", MoovOf(AtomBytes("trak", Concat({BigEndian32(0), {'t', 'k', 'h', 'd'}})))},
      {"tag atom without room for its count", MoovOf(AtomBytes("udta", AtomBytes("TPMK", {0, 0})))},
      {"sample sizes beyond the table", MoovOf(AtomBytes("trak", AtomBytes("mdia", AtomBytes("minf", AtomBytes("stbl", AtomBytes("stsz", Concat({BigEndian32(0), BigEndian32(0), BigEndian32(0xFFFFFFFF)}))))))) },
      {"no movie header", AtomBytes("moov", {})},
      {"not a movie atom", AtomBytes("mdat", MovieHeaderBytes())},
      {"truncated header", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    MovieAtom movie = testsupport::MakeMovie({{MakeFourCC("vide"), 1}});
    EXPECT_EQ(movie.Read(c.moov), kAtomUnsupported) << c.name;
    // The tree held before is kept.
    EXPECT_EQ(movie.Tracks().size(), 1u) << c.name;
  }
}

TEST(AtomParser, KeepsWhatItDoesNotModelAndTheUserDataTerminator) {
  // The tag payload is a count of 2 followed by three slots, the last one unused. The closing
  // 32-bit zero ends the user data and has to survive the round trip.
  std::vector<uint8_t> moov = MoovOf(Concat({AtomBytes("iods", {1, 2, 3, 4, 5}),
                                             AtomBytes("udta", Concat({AtomBytes("TPMK", Concat({BigEndian32(2), BigEndian32(1500), BigEndian32(2500), BigEndian32(0)})),
                                                                        AtomBytes("XYZW", {9}), BigEndian32(0)}))}));
  MovieAtom movie;
  ASSERT_EQ(movie.Read(moov), 0u);
  std::vector<uint8_t> written;
  movie.Write(written);
  EXPECT_EQ(written, moov);
  ASSERT_NE(movie.UserData(), nullptr);
  auto* tags = movie.UserData()->TagoraTagAtom();
  ASSERT_NE(tags, nullptr);
  EXPECT_EQ(tags->Tags(), (std::vector<uint32_t>{1500, 2500}));
  EXPECT_EQ(tags->SlotCount(), 3u);
  // Its place in the movie atom: header 8, movie header 108, iods 13, udta header 8.
  EXPECT_EQ(tags->Position(), 8u + 108u + 13u + 8u);
  // Only iods counts here, 8 + 5 bytes; the 9-byte XYZW atom inside udta adds nothing.
  EXPECT_EQ(movie.GetDiskSizeOfUnparsedAtoms(), 13u);
}

TEST(AtomParser, LargeSizeFormRoundTrips) {
  // The size of 20 is a 16-byte header and 4 bytes of payload. It would fit the short form, so
  // equal output requires the long header to be kept.
  std::vector<uint8_t> free64 = Concat({BigEndian32(1), {'f', 'r', 'e', 'e'}, {0, 0, 0, 0, 0, 0, 0, 20}, {1, 2, 3, 4}});
  std::vector<uint8_t> moov = MoovOf(free64);
  MovieAtom movie;
  ASSERT_EQ(movie.Read(moov), 0u);
  std::vector<uint8_t> written;
  movie.Write(written);
  EXPECT_EQ(written, moov);
}

TEST(AtomParser, TagCountBeyondTheSlotsReadsOnlyTheSlots) {
  // The count claims 5000 tags, but the payload has room for a single slot after it.
  std::vector<uint8_t> moov = MoovOf(AtomBytes("udta", AtomBytes("TPMK", Concat({BigEndian32(5000), BigEndian32(10)}))));
  MovieAtom movie;
  ASSERT_EQ(movie.Read(moov), 0u);
  EXPECT_EQ(movie.UserData()->TagoraTagAtom()->Tags(), std::vector<uint32_t>{10});
}

}  // namespace
