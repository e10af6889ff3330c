// The camera's media lists read into items and groups: dates, sizes, group expansion with missing
// members and the member cap, chapter folding, optional fields, unsupported fields, several cards,
// the layout errors, and names no request could carry. Also the session-file list.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ZelvoSDK/Camera/Control/CommandTestDoubles.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaGroup.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListMultiCardParser.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListStandardParser.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMetadataSessionFile.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

using platform::Value;

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A malformed literal is
// therefore reported with its text, and the test goes on with an empty Value.
Value json(std::string_view text) {
  auto value = Value::fromJSON(text);
  EXPECT_TRUE(value) << text;
  return value.value_or(Value());
}

// One card "1" with one folder holding the given entries.
Value card(std::string_view entries, std::string_view folder = "100ZELVO") {
  return json(std::string(R"({"id":"1","media":[{"d":")") + std::string(folder) + R"(","fs":[)" + std::string(entries) +
              "]}]}");
}

// Everything one parse hands back, kept even when ok is false, because a failed parse can still
// leave items in media.
struct Parsed {
  bool ok = false;
  std::vector<ZVCameraMediaPtr> media;
  std::set<std::string> unsupported;
  platform::ErrorPtr error;
};

Parsed parse(const ZVCameraMediaListParser& parser, const Value& list, uint64_t storageSource = 0) {
  Parsed parsed;
  parsed.ok = parser.mediaItemsFromJSON(list, storageSource, parsed.media, &parsed.unsupported, &parsed.error);
  return parsed;
}

Parsed parseCard(std::string_view entries, std::string_view folder = "100ZELVO") {
  return parse(ZVCameraMediaListStandardParser(), card(entries, folder));
}

platform::Date at(int64_t seconds) { return platform::Date(std::chrono::seconds(seconds)); }

// An absent name becomes "(none)", so a comparison fails with a readable list instead of throwing
// from an empty optional.
std::vector<std::string> names(const std::vector<ZVCameraMediaPtr>& media) {
  std::vector<std::string> result;
  for (const auto& item : media) result.push_back(item->name.value_or("(none)"));
  return result;
}

TEST(ZVCameraMediaListParserTest, AVideoWithoutACreationTimeIsCreatedWhenModified) {
  // The size and modification time come as text and the low-resolution size as a number; both
  // forms must be read.
  const auto parsed = parseCard(R"({"n":"ZELV0001.MP4","s":"123456","mod":"1700000000","ls":900})");
  ASSERT_TRUE(parsed.ok);
  EXPECT_FALSE(parsed.error);
  // ASSERT ends the test here, since indexing an empty vector below would be undefined behaviour.
  ASSERT_EQ(parsed.media.size(), 1u);
  const ZVCameraMedia& video = *parsed.media[0];
  EXPECT_EQ(video.type, 2u);
  EXPECT_EQ(video.cardId, "1");
  EXPECT_EQ(video.folder, "100ZELVO");
  EXPECT_EQ(video.groupId, "0");
  EXPECT_EQ(video.fileId, "0001");
  EXPECT_FALSE(video.chapter());  // a lone chapter 00 reads as unchaptered
  EXPECT_EQ(video.highResolutionMediaFileSize, 123456u);
  EXPECT_EQ(video.lowResolutionMediaFileSize, 900u);
  EXPECT_EQ(video.lowResolutionFileName, "ZELV0001.LRV");
  EXPECT_EQ(video.modifyDate, at(1700000000));
  EXPECT_EQ(video.createDate, video.modifyDate);
  EXPECT_EQ(video.storageSource, 0u);
  // Every derivative size key is there, 0 when the camera listed none.
  EXPECT_EQ(video.derivativeMediaFileSizes.size(), 7u);
  // The 900 from "ls" shows up twice: as the low-resolution size above and under the LRV key here.
  EXPECT_EQ(*video.derivativeMediaFileSizes.find(ZVCameraMediaKeyLRVSize), Value(int64_t{900}));
  EXPECT_EQ(*video.derivativeMediaFileSizes.find(ZVCameraMediaKeyDerivativeLowQualitySize), Value(int64_t{0}));
  EXPECT_TRUE(video.optionalProperties.empty());
}

TEST(ZVCameraMediaListParserTest, DatesAndSizesThatAreNotPositiveAreAbsent) {
  // The size is unsigned, so -5 must become 0 and not wrap to a huge number, and a time of 0 must
  // not turn into a real date. The second entry has its own creation time of 20, which wins over
  // the modification time of 10.
  const auto parsed = parseCard(R"({"n":"ZELV0001.JPG","s":-5,"mod":0},{"n":"ZELV0002.JPG","mod":10,"cre":"20"})");
  ASSERT_EQ(parsed.media.size(), 2u);
  EXPECT_FALSE(parsed.media[0]->modifyDate);
  EXPECT_FALSE(parsed.media[0]->createDate);
  EXPECT_EQ(parsed.media[0]->highResolutionMediaFileSize, 0u);
  EXPECT_EQ(parsed.media[1]->modifyDate, at(10));
  EXPECT_EQ(parsed.media[1]->createDate, at(20));
}

TEST(ZVCameraMediaListParserTest, ABurstEntryBecomesAGroupOfItsPresentMembers) {
  // The range runs from 1 to 5 and "m" lists 3 as missing, leaving members 1, 2, 4 and 5. The
  // group's sizes are shared evenly among those present: 400 / 4 = 100 and 40 / 4 = 10.
  const auto parsed = parseCard(
      R"({"n":"G0020001.JPG","g":"002","b":1,"l":"5","m":["3"],"t":"b","s":400,"ls":40,"mod":50,"raw":1,)"
      R"("ghc":{"1":2,"4":"1"},"ghi":{"1":[100,200]}})");
  ASSERT_TRUE(parsed.ok);
  ASSERT_EQ(parsed.media.size(), 1u);
  const auto group = std::dynamic_pointer_cast<ZVCameraMediaGroup>(parsed.media[0]);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->type, 3u);
  // The kind "b" gives 3 as both type and group type of the group. Its members carry the group
  // type too, but their own type is 1, that of a single photo.
  EXPECT_EQ(group->groupType, 3u);
  EXPECT_EQ(group->groupId, "002");
  EXPECT_EQ(group->fileId, "0001");
  EXPECT_EQ(group->name, "G0020001.JPG");
  EXPECT_EQ(group->folder, "100ZELVO");
  EXPECT_EQ(group->createDate, at(50));
  EXPECT_FALSE(group->isPartOfGroup());
  EXPECT_EQ(names(group->groupItems),
            (std::vector<std::string>{"G0020001.JPG", "G0020002.JPG", "G0020004.JPG", "G0020005.JPG"}));
  EXPECT_EQ(group->highResolutionMediaFileSize, 400u);
  for (const auto& member : group->groupItems) {
    SCOPED_TRACE(*member->name);
    EXPECT_EQ(member->type, 1u);
    EXPECT_EQ(member->groupType, 3u);
    EXPECT_EQ(member->groupId, "002");
    EXPECT_TRUE(member->isPartOfGroup());
    // The parent link is weak, so it can be locked only while something else, here the local
    // variable, keeps the group alive.
    EXPECT_EQ(member->groupParent.lock(), group);
    EXPECT_EQ(member->highResolutionMediaFileSize, 100u);
    EXPECT_EQ(*member->derivativeMediaFileSizes.find(ZVCameraMediaKeyLRVSize), Value(int64_t{10}));
    // The raw name is the member's own: the first eight characters, such as G0020004, with the
    // extension replaced.
    EXPECT_EQ(member->rawPhotoFileName, member->name->substr(0, 8) + ".ZVR");
  }
  // Highlights per member number: a count of 0 and no tags where the camera listed none.
  const auto& first = group->groupItems[0]->optionalProperties;
  EXPECT_EQ(*first.find(ZVCameraMediaOptionalPropertyHighlightCount), Value(int64_t{2}));
  EXPECT_EQ(*first.find(ZVCameraMediaOptionalPropertyHighlightTags), Value::array({Value(int64_t{100}), Value(int64_t{200})}));
  const auto& second = group->groupItems[1]->optionalProperties;
  EXPECT_EQ(*second.find(ZVCameraMediaOptionalPropertyHighlightCount), Value(int64_t{0}));
  EXPECT_FALSE(second.contains(ZVCameraMediaOptionalPropertyHighlightTags));
  // Highlight keys are member numbers, not positions: key "4" belongs to index 2 because number 3
  // is missing.
  EXPECT_EQ(*group->groupItems[2]->optionalProperties.find(ZVCameraMediaOptionalPropertyHighlightCount), Value(int64_t{1}));

  // Removing a member: the group's sizes follow.
  group->removeGroupMedia(group->groupItems[0]);
  EXPECT_EQ(group->groupItems.size(), 3u);
  EXPECT_EQ(group->name, "G0020002.JPG");
  EXPECT_EQ(group->highResolutionMediaFileSize, 300u);
}

// The same range without "t" is not expanded. The item keeps its group id, but its group type is 0
// and the full 400 bytes stay with it instead of being split.
TEST(ZVCameraMediaListParserTest, WithoutAKindTheGroupEntryIsOnePhoto) {
  const auto parsed = parseCard(R"({"n":"G0020001.JPG","g":"002","b":1,"l":5,"m":["3"],"s":400})");
  ASSERT_EQ(parsed.media.size(), 1u);
  EXPECT_FALSE(std::dynamic_pointer_cast<ZVCameraMediaGroup>(parsed.media[0]));
  EXPECT_EQ(parsed.media[0]->type, 1u);
  EXPECT_EQ(parsed.media[0]->groupId, "002");
  EXPECT_EQ(parsed.media[0]->groupType, 0u);
  EXPECT_EQ(parsed.media[0]->highResolutionMediaFileSize, 400u);
}

TEST(ZVCameraMediaListParserTest, GroupsThatNameNoMemberYieldNothing) {
  // Groups without members are dropped while the parse still succeeds. The third row is the
  // exception: 9990 to 10005 spans 16 numbers, of which the ten with four digits remain.
  for (const char* entry : {
           R"({"n":"G0020001.JPG","g":"002","b":1,"l":2,"m":["1","2"],"t":"b","s":400})",  // all missing
           R"({"n":"G0020001.JPG","g":"002","b":5,"l":2,"t":"t","s":400})",                // an empty range
           R"({"n":"G0020001.JPG","g":"002","b":9990,"l":10005,"m":[],"t":"c"})",          // members past 9999 only partly
       }) {
    SCOPED_TRACE(entry);
    const auto parsed = parseCard(entry);
    EXPECT_TRUE(parsed.ok);
    // The row with a partial result is recognised by its text, so changing its start number means
    // changing this search as well.
    if (std::string(entry).find("9990") != std::string::npos) {
      ASSERT_EQ(parsed.media.size(), 1u);
      EXPECT_EQ(parsed.media[0]->groupItems.size(), 10u);  // 9990 to 9999
      EXPECT_EQ(parsed.media[0]->type, 5u);
    } else {
      EXPECT_TRUE(parsed.media.empty());
    }
  }
}

TEST(ZVCameraMediaListParserTest, AHugeRangeIsCappedAtTheFileNumbersDigits) {
  // The end is the largest signed 64-bit number, so an uncapped loop would never finish in
  // practice. Capped at 9,999 members, the size comes to 99990 / 9999 = 10 each.
  const auto parsed = parseCard(R"({"n":"G0020001.JPG","g":"002","b":1,"l":9223372036854775807,"t":"b","s":99990})");
  ASSERT_EQ(parsed.media.size(), 1u);
  const auto& members = parsed.media[0]->groupItems;
  ASSERT_EQ(members.size(), 9999u);
  EXPECT_EQ(members.front()->name, "G0020001.JPG");
  EXPECT_EQ(members.back()->name, "G0029999.JPG");
  EXPECT_EQ(members.back()->highResolutionMediaFileSize, 10u);

  // Working out the length of this range as last minus first would overflow 64 bits; the group
  // must simply yield nothing.
  const auto negative = parseCard(R"({"n":"G0020001.JPG","g":"002","b":-9223372036854775807,"l":3,"t":"b","s":90})");
  EXPECT_TRUE(negative.media.empty());
}

// `groups` group entries in one folder, each claiming 9,999 members.
std::string fullGroups(int groups, int firstGroup = 1) {
  std::string entries;
  for (int g = firstGroup; g < firstGroup + groups; ++g) {
    // An entry takes about 62 characters, so the buffer is ample as long as group numbers keep to
    // three digits. A longer one would be cut short by snprintf and give broken JSON.
    char entry[96];
    std::snprintf(entry, sizeof entry, R"(%s{"n":"G%03d0001.JPG","g":"%03d","b":1,"l":9999,"t":"b","s":400})",
                  entries.empty() ? "" : ",", g, g);
    entries += entry;
  }
  return entries;
}

TEST(ZVCameraMediaListParserTest, AShortReplyClaimingTooManyMembersIsRefusedBeforeAnythingIsMade) {
  // About 5 KB that would expand to 900,000 objects.
  const auto parsed = parseCard(fullGroups(90));
  EXPECT_FALSE(parsed.ok);
  ASSERT_TRUE(parsed.error);
  EXPECT_TRUE(parsed.error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
  const platform::Value* message = parsed.error->userInfo().find(kZVSDKErrorDeveloperMessageKey);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->string(), "Media list too long");
  EXPECT_TRUE(parsed.media.empty());

  // Two cards under the bound each, over it together.
  const std::string cards = "[" + card(fullGroups(45)).toJSON().value_or("") + "," +
                            card(fullGroups(45, 200)).toJSON().value_or("") + "]";
  const auto both = parse(ZVCameraMediaListMultiCardParser(), json(cards));
  EXPECT_FALSE(both.ok);
  ASSERT_TRUE(both.error);
  EXPECT_EQ(both.error->code(), ZVSDKErrorCodeInvalidData);
  EXPECT_TRUE(both.media.empty());
}

TEST(ZVCameraMediaListParserTest, TheClaimedCountTakesEachGroupsRangeAtMostItsCap) {
  struct Case {
    const char* entries;
    uint64_t claimed;
  };
  // A plain entry counts as 1 and a group as last - first + 1, so 3 to 7 gives 5, also when the
  // bounds are text. The count stops at 9,999. A reversed range, or one starting at 0, counts as a
  // single entry.
  const Case cases[] = {
      {R"({"n":"ZELV0001.MP4"},{"n":"ZELV0002.MP4"})", 2},
      {R"({"n":"G0020001.JPG","g":"002","b":1,"l":5,"t":"b"})", 5},
      {R"({"n":"G0020001.JPG","g":"002","b":"3","l":"7","t":"b"})", 5},
      {R"({"n":"G0020001.JPG","g":"002","b":1,"l":9223372036854775807,"t":"b"})", 9999},
      {R"({"n":"G0020001.JPG","g":"002","b":9,"l":3,"t":"b"})", 1},
      {R"({"n":"G0020001.JPG","g":"002","b":0,"l":3,"t":"b"})", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZVCameraMediaListStandardParser::claimedItemCount(card(c.entries)), c.claimed) << c.entries;
  }
  // A value that is not a dictionary claims nothing here; reporting the wrong shape is left to the
  // parse itself.
  EXPECT_EQ(ZVCameraMediaListStandardParser::claimedItemCount(json("[]")), 0u);
}

TEST(ZVCameraMediaListParserTest, OnlyThePartsOfASplitRecordingKeepTheirChapters) {
  // The two digits after the prefix are the chapter and the last four the file number. ZV01 and
  // ZV02 share 0050 and so are parts of one recording, while 0051 and 0053 stand alone and lose
  // their chapter.
  const auto parsed = parseCard(
      R"({"n":"ZV010050.MP4"},{"n":"ZV020050.MP4"},{"n":"ZV010051.MP4"},{"n":"GG010052.MP4"},{"n":"GX010053.MP4"})");
  ASSERT_EQ(parsed.media.size(), 5u);
  EXPECT_EQ(parsed.media[0]->chapter(), "01");
  EXPECT_EQ(parsed.media[1]->chapter(), "02");
  EXPECT_FALSE(parsed.media[2]->chapter());
  EXPECT_EQ(parsed.media[3]->chapter(), "01");  // the second kind of video is left as it is
  EXPECT_FALSE(parsed.media[4]->chapter());

  // The same file number in another folder is another recording.
  const auto apart = parse(ZVCameraMediaListStandardParser(),
                           json(R"({"id":1,"media":[{"d":"100ZELVO","fs":[{"n":"ZV010050.MP4"}]},)"
                                R"({"d":"101ZELVO","fs":[{"n":"ZV020050.MP4"}]}]})"));
  ASSERT_EQ(apart.media.size(), 2u);
  EXPECT_FALSE(apart.media[0]->chapter());
  EXPECT_FALSE(apart.media[1]->chapter());
  EXPECT_EQ(apart.media[0]->cardId, "1");  // a numeric card id reads as its text
}

TEST(ZVCameraMediaListParserTest, OptionalFieldsAreReadAsTheirKinds) {
  // Flags become real booleans whether sent as 1, false or "1", and numbers in text are converted,
  // also inside the tag list. The unknown "xx" is dropped, leaving five fields. Fields the camera
  // did not send stay absent, unlike the derivative sizes, and an empty tag list counts as not
  // sent.
  const auto parsed = parseCard(
      R"({"n":"ZELV0001.MP4","cl":1,"wdr":false,"eis":"1","hc":"3","hi":[5,"7"],"xx":1},)"
      R"({"n":"ZELV0002.MP4","hi":[]})");
  ASSERT_EQ(parsed.media.size(), 2u);
  const auto& fields = parsed.media[0]->optionalProperties;
  EXPECT_EQ(*fields.find(ZVCameraMediaOptionalPropertyClip), Value(true));
  EXPECT_EQ(*fields.find(ZVCameraMediaOptionalPropertyWDR), Value(false));
  EXPECT_EQ(*fields.find(ZVCameraMediaOptionalPropertyEIS), Value(true));
  EXPECT_EQ(*fields.find(ZVCameraMediaOptionalPropertyHighlightCount), Value(int64_t{3}));
  EXPECT_EQ(*fields.find(ZVCameraMediaOptionalPropertyHighlightTags), Value::array({Value(int64_t{5}), Value(int64_t{7})}));
  EXPECT_FALSE(fields.contains("xx"));
  EXPECT_EQ(fields.size(), 5u);
  EXPECT_TRUE(parsed.media[1]->optionalProperties.empty());
}

TEST(ZVCameraMediaListParserTest, TheUnsupportedFieldsAreCollected) {
  // The names come as one comma-separated text and are split into a set. A card without a "media"
  // key is an empty card, not an error.
  const auto parsed = parse(ZVCameraMediaListStandardParser(), json(R"({"id":"1","unsupported_fields":"ghc,ghi"})"));
  EXPECT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.unsupported, (std::set<std::string>{"ghc", "ghi"}));
  EXPECT_TRUE(parsed.media.empty());
  // Without a set to fill, the parse still succeeds.
  std::vector<ZVCameraMediaPtr> media;
  // Both the set and the error pointer may be null, so the parser has to check each before writing
  // to it.
  EXPECT_TRUE(ZVCameraMediaListStandardParser().mediaItemsFromJSON(json(R"({"id":"1","unsupported_fields":"a"})"), 0,
                                                                   media, nullptr, nullptr));
}

TEST(ZVCameraMediaListParserTest, AListOfTheWrongShapeFailsWithInvalidData) {
  struct Row {
    // A reference member, so the parsers must be declared before the rows and outlive them.
    const ZVCameraMediaListParser& parser;
    Value list;
    std::optional<std::string> message;
  };
  const ZVCameraMediaListStandardParser single;
  const ZVCameraMediaListMultiCardParser multi;
  for (const Row& row : {
           Row{single, json("[]"), "JSON input is invalid"},
           Row{single, json(R"({"media":[]})"), "Missing card ID"},
           Row{multi, json(R"({"id":"1"})"), "JSON input is invalid"},
           Row{multi, json("[]"), std::nullopt},
       }) {
    const auto parsed = parse(row.parser, row.list);
    EXPECT_FALSE(parsed.ok);
    if (!row.message) {
      // An empty list of cards returns false without setting an error, so a caller must test the
      // result itself and not rely on the error being there.
      EXPECT_FALSE(parsed.error);
      continue;
    }
    ASSERT_TRUE(parsed.error);
    EXPECT_TRUE(parsed.error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
    EXPECT_EQ(zvtest::developerMessage(parsed.error), *row.message);
  }
  // Folders and entries of the wrong shape are skipped, not fatal.
  const auto odd = parse(single, json(R"({"id":"1","media":[5,{"d":"100ZELVO"},{"d":"100ZELVO","fs":[7,{"n":4}]}]})"));
  EXPECT_TRUE(odd.ok);
  EXPECT_TRUE(odd.media.empty());
}

TEST(ZVCameraMediaListParserTest, SeveralCardsTakeTheirStorageSourceFromTheirOrder) {
  // The 7 passed as storage source has no effect: each card gets its position, 0 and then 1. The
  // unsupported fields end up as those of the last card, with the first card's "x" gone.
  const auto parsed = parse(ZVCameraMediaListMultiCardParser(),
                            json(R"([{"id":"A","unsupported_fields":"x","media":[{"d":"100ZELVO","fs":[{"n":"ZELV0001.JPG"}]}]},)"
                                 R"({"id":"B","unsupported_fields":"y,z","media":[{"d":"100ZELVO","fs":[{"n":"ZELV0002.JPG"}]}]}])"),
                            7);
  ASSERT_TRUE(parsed.ok);
  ASSERT_EQ(parsed.media.size(), 2u);
  EXPECT_EQ(parsed.media[0]->cardId, "A");
  EXPECT_EQ(parsed.media[0]->storageSource, 0u);
  EXPECT_EQ(parsed.media[1]->cardId, "B");
  EXPECT_EQ(parsed.media[1]->storageSource, 1u);
  EXPECT_EQ(parsed.unsupported, (std::set<std::string>{"y", "z"}));
}

TEST(ZVCameraMediaListParserTest, ASecondCardWithoutAnIdStopsTheParseAfterTheFirst) {
  const auto parsed = parse(ZVCameraMediaListMultiCardParser(),
                            json(R"([{"id":"A","media":[{"d":"100ZELVO","fs":[{"n":"ZELV0001.JPG"}]}]},{"media":[]}])"));
  EXPECT_FALSE(parsed.ok);
  ASSERT_TRUE(parsed.error);
  EXPECT_EQ(zvtest::developerMessage(parsed.error), "Missing card ID");
  // Cards are read in order into the same list, so the first card's item remains although the
  // parse failed. This differs from a list that is too long, which leaves nothing behind.
  EXPECT_EQ(names(parsed.media), std::vector<std::string>{"ZELV0001.JPG"});
}

TEST(ZVCameraMediaListParserTest, NamesNoRequestCouldCarryAreLeftOutAndOthersKept) {
  // The doubled backslashes reach the JSON parser as escapes, which turn into a real line break
  // and a null character. Names with such control characters are dropped, while slashes, dots and
  // question marks are kept exactly as listed.
  const auto parsed = parseCard(
      "{\"n\":\"ZELV0001.JPG\\r\\nX\"},{\"n\":\"ZELV0002.JPG\\u0000\"},"
      R"({"n":"ZELV0012.MP4/../x"},{"n":"ZELV0012.MP4?y"})");
  EXPECT_EQ(names(parsed.media), (std::vector<std::string>{"ZELV0012.MP4/../x", "ZELV0012.MP4?y"}));
  // A control character in the folder name drops every entry in that folder, even one whose own
  // name is fine.
  EXPECT_TRUE(parseCard(R"({"n":"ZELV0001.JPG"})", "100ZELVO\\u0007").media.empty());
  EXPECT_EQ(parseCard(R"({"n":"ZELV0001.JPG"})", "100ZELVO/../x").media.size(), 1u);
}

TEST(ZVCameraMetadataSessionFileTest, TheSessionListBecomesSessionFiles) {
  std::vector<ZVCameraMetadataSessionFilePtr> files;
  // The half second in "mod" must survive as 500 milliseconds. A file without a size gets 0, but
  // an entry without a name is left out, so the three entries give two files.
  ZVCameraMetadataSessionFile::metadataSessionFilesFromJSON(
      json(R"({"media":[{"d":"SESS","fs":[{"n":"a.bin","s":"42","mod":1700000000.5},{"n":"b.bin"},{"s":1}]},{"fs":[]}]})"),
      files);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]->folder(), "SESS");
  EXPECT_EQ(files[0]->fileName(), "a.bin");
  EXPECT_EQ(files[0]->size(), 42);
  EXPECT_EQ(files[0]->dateModified(), at(1700000000) + std::chrono::milliseconds(500));
  EXPECT_EQ(files[1]->size(), 0);
  EXPECT_NE(files[0]->description().find("fileName: a.bin, folder: SESS, size: 42"), std::string::npos);
  // Emptied first, so that the check below judges the second call alone: a top-level array yields
  // no files.
  files.clear();
  ZVCameraMetadataSessionFile::metadataSessionFilesFromJSON(json("[1,2]"), files);
  EXPECT_TRUE(files.empty());
}

}  // namespace
