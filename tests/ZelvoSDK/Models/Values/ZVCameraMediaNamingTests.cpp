// The naming schemes read through the factory, one row per file the camera may list: what each
// scheme makes of a name (type, file number, chapter, group, lens, companions, group members),
// the folder gating, the prefix matching, and the companions the optional flags add.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameKelvadineStrategy.h"
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameStandardStrategy.h"
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameStrategyDecorator.h"
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameStrategyFactory.h"
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaPointOfView.h"
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraPhotoMediaNameZVS0059Strategy.h"
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraVideoMediaNameZVS0059Strategy.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListComponents.h"

namespace {

using Text = std::optional<std::string>;

// None stands for a strategy that is missing, undecorated or of a class schemeOf does not know;
// the other values each stand for one concrete strategy class found inside the decorator.
enum class Scheme { None, Standard, NewerVideo, NewerPhoto, DualLens };

// Filled by position, so a row may stop after the name and leave the sizes at 0. In {"100ZELVO",
// "GX010034.MP4", 7, 500, 300} the 7 is ls, the 500 is glrv and the 300 is ms.
struct Entry {
  std::string folder;
  std::string name;
  int64_t ls = 0;
  int64_t glrv = 0;
  int64_t ms = 0;
  // Left unset by rows that test the name alone. With the audio flag, ZELV0012.MP4 gains
  // ZELV0012.WAV but the type 6 video GG010034.MP4 gains nothing; with the RAW flag, ZELV0012.JPG
  // gains ZELV0012.ZVR but a video does not.
  std::optional<platform::Dictionary> optionalFields = std::nullopt;
};

// The rows fill this by position too, so a field added in the middle would shift the values after
// it. A {} or an omitted Text is an absent value, and the test then requires the strategy to
// return none, which is not the same as an empty string.
struct Expected {
  Scheme scheme = Scheme::None;
  uint64_t type = 0;
  Text fileId;
  Text chapter;
  Text groupId;
  uint64_t pointOfView = 0;
  Text thumbnail;
  Text lowResolution;
  // Independent of the name above: the photo rows expect 221184 here while expecting no
  // low-resolution name, and a video without a proxy expects 0.
  uint64_t lowResolutionSize = 0;
  Text audio;
  Text raw;
  // A group member's number and name (none: the scheme names no members).
  uint64_t member = 0;
  // Built from the number in member: for G0030012.JPG, member 5 gives G0030005.JPG, so the group
  // part and extension stay and the number is padded to four digits. Where it is absent, the table
  // test does not ask for a member name at all.
  Text memberName;
};

// Builds the listing entry the factory takes. The three sizes are set even when they are 0, so a
// row without a proxy presents a zero size and not a missing key.
ZVCameraMediaListComponents components(const Entry& entry) {
  ZVCameraMediaListComponents c;
  c.cardId = "1";
  c.folder = entry.folder;
  c.name = entry.name;
  c.derivativeSizes.set(platform::Value(ZVCameraMediaKeyLRVSize), platform::Value(entry.ls));
  c.derivativeSizes.set(platform::Value(ZVCameraMediaKeyLRVSize_ZVS0059), platform::Value(entry.glrv));
  c.derivativeSizes.set(platform::Value(ZVCameraMediaKeyMRVSize), platform::Value(entry.ms));
  c.optionalFields = entry.optionalFields;
  return c;
}

// Tells which scheme the factory chose by looking through the decorator at the strategy it wraps.
// A null strategy fails the first cast and gives None, so this can be called before the pointer is
// checked. A bare strategy gives None as well, which means that a row naming a scheme also
// requires the decorator.
Scheme schemeOf(const ZVCameraMediaNameStrategyPtr& strategy) {
  const auto* decorator = dynamic_cast<const ZVCameraMediaNameStrategyDecorator*>(strategy.get());
  if (!decorator) return Scheme::None;
  const auto* inner = decorator->strategy().get();
  if (dynamic_cast<const ZVCameraMediaNameStandardStrategy*>(inner)) return Scheme::Standard;
  if (dynamic_cast<const ZVCameraVideoMediaNameZVS0059Strategy*>(inner)) return Scheme::NewerVideo;
  if (dynamic_cast<const ZVCameraPhotoMediaNameZVS0059Strategy*>(inner)) return Scheme::NewerPhoto;
  if (dynamic_cast<const ZVCameraMediaNameKelvadineStrategy*>(inner)) return Scheme::DualLens;
  return Scheme::None;
}

// Makes the optional fields with one key set to true. The row for a false flag builds its own
// dictionary, because this helper cannot express one.
platform::Dictionary flag(std::string_view key) { return platform::Dictionary{{platform::Value(key), platform::Value(true)}}; }

// The text in what is the label printed with a failure, so it should tell the row apart from its
// neighbours.
struct Row {
  const char* what;
  Entry entry;
  Expected expected;
};

// The table is built once, on the first call, and handed out by reference. The folder takes part
// in the choice of scheme: GB010001.MP4 is read by the dual-lens scheme in 100GBACK, with a WAV
// companion, and by the newer video scheme in 100ZELVO, without one.
const std::vector<Row>& rows() {
  // The proxy rows fix an order among the sizes: the first non-zero one of ls, glrv and ms names
  // the file. For a newer video, 7, 500, 300 gives GX010034.LRV with size 7; 0, 500 gives
  // GL010034.LRV with size 500; and 0, 0, 300 gives GM020034.MRV with size 300. A classic name
  // such as ZV020012.MP4 splits into chapter 02 and file 0012, while the ZELV form has chapter 00.
  static const std::vector<Row> table = {
      {"classic video with a proxy", {"100ZELVO", "ZELV0012.MP4", 900},
       {Scheme::Standard, 2, "0012", "00", {}, 0, "ZELV0012.THM", "ZELV0012.LRV", 900}},
      {"classic video without a proxy", {"100ZELVO", "ZELV0012.MP4"},
       {Scheme::Standard, 2, "0012", "00", {}, 0, "ZELV0012.THM", {}, 0}},
      {"classic chapter", {"100ZELVO", "ZV020012.MP4"}, {Scheme::Standard, 2, "0012", "02", {}, 0, "ZV020012.THM"}},
      {"classic mp4 in any case is a video", {"100ZELVO", "ZELV0012.TMP.mp4"},
       {Scheme::Standard, 2, "0012", "00", {}, 0, "ZELV0012.THM"}},
      {"a lower-case extension matches no scheme", {"100ZELVO", "ZV020012.mp4"}, {Scheme::None}},
      {"classic group photo", {"100ZELVO", "G0030012.JPG"},
       {Scheme::Standard, 1, "0012", {}, "003", 0, {}, {}, 221184, {}, {}, 5, "G0030005.JPG"}},
      {"classic single photo", {"100ZELVO", "ZELV0012.JPG"}, {Scheme::Standard, 1, "0012", {}, {}, 0, {}, {}, 221184}},
      // The pattern need only match the name's start; the extension test then sees TMP.
      {"classic prefix match", {"100ZELVO", "ZELV0012.MP4.TMP"}, {Scheme::Standard, 1, "0012", {}, {}, 0, {}, {}, 221184}},
      {"newer video with a derivative proxy", {"100ZELVO", "GX010034.MP4", 0, 500},
       {Scheme::NewerVideo, 2, "0034", "01", {}, 0, "GX010034.THM", "GL010034.LRV", 500}},
      {"newer video with a plain proxy first", {"100ZELVO", "GX010034.MP4", 7, 500, 300},
       {Scheme::NewerVideo, 2, "0034", "01", {}, 0, "GX010034.THM", "GX010034.LRV", 7}},
      {"newer video with a medium derivative", {"100ZELVO", "GH020034.MP4", 0, 0, 300},
       {Scheme::NewerVideo, 2, "0034", "02", {}, 0, "GH020034.THM", "GM020034.MRV", 300}},
      {"newer video of the second kind", {"100ZELVO", "GG010034.MP4"},
       {Scheme::NewerVideo, 6, "0034", "01", {}, 0, "GG010034.THM"}},
      {"newer front-lens spherical group", {"100ZELVO", "GFAB0034.360"},
       {Scheme::NewerVideo, 2, "0034", {}, "AB", 1, "GFAB0034.THM"}},
      {"newer name with a photo extension", {"100ZELVO", "GX010034.JPG"}, {Scheme::None}},
      {"newer back-lens photo group", {"100ZELVO", "GBAB0007.JPG"},
       {Scheme::NewerPhoto, 1, "0007", {}, "AB", 2, {}, {}, 221184, {}, {}, 12, "GBAB0012.JPG"}},
      {"newer front-lens single photo", {"100ZELVO", "GF__0007.JPG"}, {Scheme::NewerPhoto, 1, "0007", {}, {}, 1, {}, {}, 221184}},
      {"newer P-lens photo", {"100ZELVO", "GPAB0007.ZVR"},
       {Scheme::NewerPhoto, 1, "0007", {}, "AB", 0, {}, {}, 221184, {}, {}, 3, "GPAB0003.ZVR"}},
      {"dual-lens back video", {"100GBACK", "GB010001.MP4"},
       {Scheme::DualLens, 2, "0001", "01", {}, 2, "GB010001.THM", {}, 0, "GB010001.WAV"}},
      {"the same name in a classic folder", {"100ZELVO", "GB010001.MP4"},
       {Scheme::NewerVideo, 2, "0001", "01", {}, 2, "GB010001.THM"}},
      {"dual-lens front video with a proxy", {"100GFRNT", "ZVFR0001.MP4", 64},
       {Scheme::DualLens, 2, "0001", "00", {}, 1, {}, "ZVFR0001.LRV", 64}},
      {"dual-lens group video", {"100GFRNT", "GFAB0001.MP4"}, {Scheme::DualLens, 2, "0001", {}, "AB", 1}},
      {"dual-lens group photo", {"100GBACK", "GB120003.JPG"},
       {Scheme::DualLens, 1, "0003", {}, "12", 2, {}, {}, 221184, {}, {}, 9, "GB120009.JPG"}},
      // Folder gating: a name alone is never enough.
      {"classic name in a foreign folder", {"DCIM", "ZELV0012.MP4"}, {Scheme::None}},
      {"classic name in a dual-lens folder", {"100GBACK", "ZELV0012.MP4"}, {Scheme::None}},
      {"dual-lens name in a classic folder", {"100ZELVO", "ZVBK0001.MP4"}, {Scheme::None}},
      {"folder pattern matches at its start", {"100ZELVOX", "ZELV0012.JPG"}, {Scheme::Standard, 1, "0012", {}, {}, 0, {}, {}, 221184}},
      {"folder pattern must match at the start", {"X100ZELVO", "ZELV0012.JPG"}, {Scheme::None}},
      {"name pattern must match at the start", {"100ZELVO", "XZELV0012.JPG"}, {Scheme::None}},
      // The optional flags add the separate audio of a video and the RAW file of a photo.
      {"classic video with separate audio", {"100ZELVO", "ZELV0012.MP4", 0, 0, 0, flag(ZVCameraMediaOptionalPropertyCadrixAudio)},
       {Scheme::Standard, 2, "0012", "00", {}, 0, "ZELV0012.THM", {}, 0, "ZELV0012.WAV"}},
      {"second-kind video gets no separate audio", {"100ZELVO", "GG010034.MP4", 0, 0, 0, flag(ZVCameraMediaOptionalPropertyCadrixAudio)},
       {Scheme::NewerVideo, 6, "0034", "01", {}, 0, "GG010034.THM"}},
      {"photo with RAW", {"100ZELVO", "ZELV0012.JPG", 0, 0, 0, flag(ZVCameraMediaOptionalPropertyRaw)},
       {Scheme::Standard, 1, "0012", {}, {}, 0, {}, {}, 221184, {}, "ZELV0012.ZVR"}},
      {"video with the RAW flag has no RAW file", {"100ZELVO", "ZELV0012.MP4", 0, 0, 0, flag(ZVCameraMediaOptionalPropertyRaw)},
       {Scheme::Standard, 2, "0012", "00", {}, 0, "ZELV0012.THM"}},
      {"a false flag adds nothing", {"100ZELVO", "ZELV0012.JPG", 0, 0, 0,
                                     platform::Dictionary{{platform::Value("raw"), platform::Value(false)}}},
       {Scheme::Standard, 1, "0012", {}, {}, 0, {}, {}, 221184}},
      {"the back-lens audio stays the scheme's", {"100GBACK", "GB010001.MP4", 0, 0, 0, flag(ZVCameraMediaOptionalPropertyCadrixAudio)},
       {Scheme::DualLens, 2, "0001", "01", {}, 2, "GB010001.THM", {}, 0, "GB010001.WAV"}},
  };
  return table;
}

TEST(ZVCameraMediaNamingTest, EachSchemeReadsItsNames) {
  for (const Row& row : rows()) {
    // Lives for one pass of the loop, so each failure below is reported with the label of its own
    // row.
    SCOPED_TRACE(row.what);
    const auto strategy = ZVCameraMediaNameStrategyFactory::strategyWithComponents(components(row.entry));
    const Expected& e = row.expected;
    // Must be an ASSERT, since the strategy may be null when the scheme is not the expected one
    // and the calls below would dereference it. It also ends the whole test, so the rows after a
    // wrong scheme are not run.
    ASSERT_EQ(schemeOf(strategy), e.scheme);
    // Rows that match no scheme end here, because there may be no strategy object to question.
    if (e.scheme == Scheme::None) continue;
    // The full listed name is expected back even when the pattern matched only its start, as with
    // ZELV0012.MP4.TMP.
    EXPECT_EQ(strategy->fileName(), row.entry.name);
    EXPECT_EQ(strategy->type(), e.type);
    EXPECT_EQ(strategy->fileId(), e.fileId);
    EXPECT_EQ(strategy->chapter(), e.chapter);
    EXPECT_EQ(strategy->groupId(), e.groupId);
    EXPECT_EQ(strategy->pointOfView(), e.pointOfView);
    EXPECT_EQ(strategy->thumbnailFileName(), e.thumbnail);
    EXPECT_EQ(strategy->lowResolutionFileName(), e.lowResolution);
    EXPECT_EQ(strategy->lowResolutionFileSize(), e.lowResolutionSize);
    EXPECT_EQ(strategy->audioFileName(), e.audio);
    EXPECT_EQ(strategy->rawPhotoFileName(), e.raw);
    // For example, member 12 of GBAB0007.JPG must be GBAB0012.JPG.
    if (e.memberName) EXPECT_EQ(strategy->groupItemNameWithIndex(e.member), e.memberName);
  }
}

TEST(ZVCameraMediaNamingTest, OnlyTheClassicAndPhotoGroupsNameTheirMembers) {
  const auto video = ZVCameraMediaNameStrategyFactory::strategyWithComponents(components({"100ZELVO", "GFAB0034.MP4"}));
  ASSERT_TRUE(video);
  EXPECT_FALSE(video->groupItemNameWithIndex(1));
  const auto single = ZVCameraMediaNameStrategyFactory::strategyWithComponents(components({"100ZELVO", "GF__0007.JPG"}));
  ASSERT_TRUE(single);
  EXPECT_FALSE(single->groupItemNameWithIndex(1));
}

// Reading a letter cannot fail visibly: an unmatched string such as FB gives 0, the same value as
// P. The other direction does report failure, with no string for a value past 3.
TEST(ZVCameraMediaNamingTest, LensLettersAndNumbers) {
  EXPECT_EQ(pointOfViewFromString("F"), 1u);
  EXPECT_EQ(pointOfViewFromString("B"), 2u);
  EXPECT_EQ(pointOfViewFromString("S"), 3u);
  EXPECT_EQ(pointOfViewFromString("P"), 0u);
  EXPECT_EQ(pointOfViewFromString("FB"), 0u);
  EXPECT_EQ(pointOfViewStringFromValue(0), "P");
  EXPECT_EQ(pointOfViewStringFromValue(3), "S");
  EXPECT_FALSE(pointOfViewStringFromValue(4));
}

}  // namespace
