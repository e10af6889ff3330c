// The media item's derived values (chapter, identifier, group membership, deep copies) and the
// metadata read from the camera's metadata reply.

#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaGroup.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaMetadata.h"

namespace {

// A one-digit chapter is padded and a two-digit one is kept, while nullopt clears it. The
// identifier uses the padded form, so a chapter set as 1 appears in it as 01.
TEST(ZVCameraMediaTest, ChaptersAreTwoDigitsAndTheIdentifierJoinsTheFields) {
  ZVCameraMedia media;
  media.setChapter("7");
  EXPECT_EQ(media.chapter(), "07");
  media.setChapter("12");
  EXPECT_EQ(media.chapter(), "12");
  media.setChapter(std::nullopt);
  EXPECT_FALSE(media.chapter());

  media.cardId = "1";
  media.folder = "100ZELVO";
  media.groupId = "0";
  media.setChapter("1");
  media.fileId = "0050";
  media.name = "ZV010050.MP4";
  EXPECT_EQ(media.identifier(), "1|100ZELVO|0|01|0050|ZV010050.MP4");
  // Leaving the group does not clear a group id of 0, so the identifier's third field keeps its
  // value here.
  media.disassociateMediaFromGroup();
  EXPECT_EQ(media.groupId, "0");
}

// Both conditions are needed. Type 1 with group type 0 fails for want of a group type, and types 3
// and 6 fail although their group type is 3.
TEST(ZVCameraMediaTest, OnlyAPhotoOrVideoWithAGroupTypeIsPartOfAGroup) {
  struct Row {
    uint64_t type;
    uint64_t groupType;
    bool part;
  };
  for (const Row& row : {Row{1, 3, true}, Row{2, 4, true}, Row{1, 0, false}, Row{3, 3, false}, Row{6, 3, false}}) {
    ZVCameraMedia media;
    media.type = row.type;
    media.groupType = row.groupType;
    EXPECT_EQ(media.isPartOfGroup(), row.part) << row.type << "/" << row.groupType;
  }
}

// The copied parent gets new item objects, but each one still points to the original parent and
// not to the copy. Code that copies a plain media item must not expect the links to lead back to
// the new object; a copied ZVCameraMediaGroup behaves differently, as tested further down.
TEST(ZVCameraMediaTest, ACopyIsDeepButKeepsTheGroupParent) {
  auto parent = std::make_shared<ZVCameraMedia>();
  auto member = std::make_shared<ZVCameraMedia>();
  member->name = "G0020001.JPG";
  parent->groupItems = {member};
  // This link is weak, so parent and member do not keep each other alive. The local parent pointer
  // is what lets lock() succeed at the end of the test.
  member->groupParent = parent;
  auto copy = parent->copy();
  // An ASSERT, because the checks below index the first item.
  ASSERT_EQ(copy->groupItems.size(), 1u);
  EXPECT_NE(copy->groupItems[0], member);
  EXPECT_EQ(copy->groupItems[0]->name, "G0020001.JPG");
  EXPECT_EQ(copy->groupItems[0]->groupParent.lock(), parent);
}

TEST(ZVCameraMediaMetadataTest, ReadsTheCamerasMetadataReply) {
  // The duration and profile come as strings while the sizes are numbers, so the reader has to
  // accept both forms. The count in hc, the two entries in hi and the four in tags disagree on
  // purpose, which shows which field each result is taken from.
  const auto reply = *platform::Value::fromJSON(std::string_view(
      R"({"dur":"12.5","profile":"52","gumi":"00000000000000000000000000000000","hc":3,"hi":[50,10],)"
      R"("tags":[1,2,3,4],"rot":90,"w":1920,"h":1080})"));
  const auto metadata = ZVCameraMediaMetadata::mediaMetadataFromResponseData(reply);
  EXPECT_DOUBLE_EQ(metadata->duration(), 12.5);
  EXPECT_EQ(metadata->videoProfile(), "52");
  EXPECT_EQ(metadata->videoFormatLevel(), 11u);
  EXPECT_FALSE(metadata->gumi());
  // Taken from hc itself: neither the two moments in hi nor the four in tags are counted.
  EXPECT_EQ(metadata->tagCount(), 3);
  // The moments come from hi and are sorted, so 50, 10 is returned as 10, 50.
  EXPECT_EQ(metadata->tagMoments(), (std::vector<double>{10, 50}));
  EXPECT_EQ(metadata->rotation(), 90u);
  // The reply has no ct field, and -1 marks that absence.
  EXPECT_EQ(metadata->contentType(), -1);
  EXPECT_DOUBLE_EQ(metadata->size().width, 1920);
  EXPECT_DOUBLE_EQ(metadata->size().height, 1080);

  // Without hc, both the count and the moments come from tags: two entries, with 30, 20 sorted to
  // 20, 30. The missing duration reads as 0.
  const auto plain = ZVCameraMediaMetadata::mediaMetadataFromResponseData(
      *platform::Value::fromJSON(std::string_view(R"({"tags":[30,20],"ct":2,"gumi":"0123456789abcdef0123456789abcdef"})")));
  EXPECT_EQ(plain->tagCount(), 2);
  EXPECT_EQ(plain->tagMoments(), (std::vector<double>{20, 30}));
  EXPECT_EQ(plain->contentType(), 2);
  EXPECT_EQ(plain->gumi(), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(plain->duration(), 0);
}

// A group of `count` photos of `size` bytes each.
std::shared_ptr<ZVCameraMediaGroup> groupOf(size_t count, uint64_t size) {
  auto group = std::make_shared<ZVCameraMediaGroup>();
  std::vector<ZVCameraMediaPtr> members;
  for (size_t i = 0; i < count; ++i) {
    auto member = std::make_shared<ZVCameraMedia>();
    member->type = ZVCameraMediaTypePhoto;
    member->groupType = ZVCameraMediaTypeBurst;
    member->cardId = "1";
    member->folder = "100ZELVO";
    // The number is one digit appended to three zeros, so count must stay at 9 or below; a tenth
    // member would be named G00200010.JPG.
    member->name = "G002000" + std::to_string(i + 1) + ".JPG";
    member->highResolutionMediaFileSize = size;
    member->lowResolutionMediaFileSize = 10;
    member->pointOfView = 2;
    member->storageSource = 1;
    // A weak link, so the group owns its members without a reference cycle.
    member->groupParent = group;
    members.push_back(member);
  }
  group->type = ZVCameraMediaTypeBurst;
  // The members are complete before they are handed over. The tests read the group's name and
  // totals right after this call, with no further step to refresh them.
  group->setGroupItems(std::move(members));
  return group;
}

// The sizes are sums, 5 × 4,000,000 = 20,000,000 and 5 × 10 = 50, while the name, card, lens and
// storage are those of the first member. The group carries a group type too, yet is not part of a
// group itself, because its own type is the burst type and not photo or video.
TEST(ZVCameraMediaGroupTest, AGroupReadsAsItsFirstMemberWithTheSizesOfAll) {
  const auto group = groupOf(5, 4'000'000);
  EXPECT_EQ(group->highResolutionMediaFileSize, 20'000'000u);
  EXPECT_EQ(group->lowResolutionMediaFileSize, 50u);
  EXPECT_EQ(group->name, "G0020001.JPG");
  EXPECT_EQ(group->cardId, "1");
  EXPECT_EQ(group->groupType, 3u);
  EXPECT_EQ(group->pointOfView, 2u);
  EXPECT_EQ(group->storageSource, 1u);
  EXPECT_FALSE(group->isPartOfGroup());
  EXPECT_TRUE(group->groupItems[0]->isPartOfGroup());

  // Removing is by identity: an equal copy is not the member.
  group->removeGroupMedia(group->groupItems[0]->copy());
  EXPECT_EQ(group->groupItems.size(), 5u);
  group->removeGroupMedia(group->groupItems[0]);
  EXPECT_EQ(group->groupItems.size(), 4u);
  // Removing the first member makes the next one the source of the name, and the total falls to 4
  // × 4,000,000.
  EXPECT_EQ(group->name, "G0020002.JPG");
  EXPECT_EQ(group->highResolutionMediaFileSize, 16'000'000u);
  while (!group->groupItems.empty()) group->removeGroupMedia(group->groupItems.back());
  // With no first member left, the name is cleared rather than kept from the last one removed.
  EXPECT_FALSE(group->name);
  EXPECT_EQ(group->highResolutionMediaFileSize, 0u);
}

// Unlike a plain media copy, a group copy relinks its new members to itself. The originals must
// keep pointing to the original group, so copying may not touch them.
TEST(ZVCameraMediaGroupTest, ACopiedGroupOwnsNewMembersThatPointBackToIt) {
  const auto group = groupOf(3, 100);
  group->groupId = "002";
  // copy() is called through the group but returns a more general pointer, so the cast checks that
  // the result is still a group.
  const auto copy = std::dynamic_pointer_cast<ZVCameraMediaGroup>(group->copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->groupId, "002");
  EXPECT_EQ(copy->highResolutionMediaFileSize, 300u);
  ASSERT_EQ(copy->groupItems.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NE(copy->groupItems[i], group->groupItems[i]);
    EXPECT_EQ(copy->groupItems[i]->name, group->groupItems[i]->name);
    EXPECT_EQ(copy->groupItems[i]->groupParent.lock(), copy);
    EXPECT_EQ(group->groupItems[i]->groupParent.lock(), group);
  }
}

TEST(ZVCameraMediaMetadataTest, AnEmptyGumiIsKeptAndOnlyTheZerosMeanNotComputed) {
  // The count comes as the string "0" here and must read as a number, not as a missing field that
  // would bring in the 9 from tags.
  const auto empty = ZVCameraMediaMetadata::mediaMetadataFromResponseData(
      *platform::Value::fromJSON(std::string_view(R"({"gumi":"","hc":"0","hi":[],"tags":[9]})")));
  EXPECT_EQ(empty->gumi(), "");
  // A highlight count, even 0, takes the moments from "hi" and not from "tags".
  EXPECT_EQ(empty->tagCount(), 0);
  EXPECT_TRUE(empty->tagMoments().empty());
  // An empty reply still yields a metadata object, with each missing value read as its default.
  const auto absent = ZVCameraMediaMetadata::mediaMetadataFromResponseData(platform::Dictionary());
  EXPECT_FALSE(absent->gumi());
  EXPECT_EQ(absent->contentType(), -1);
  EXPECT_FALSE(absent->videoProfile());
  EXPECT_EQ(absent->videoFormatLevel(), 0u);
}

// Profiles are matched one by one and not by range: 52 gives 11 but its neighbour 53 gives 0.
// Level 0 covers both an unknown profile and an absent one.
TEST(ZVCameraMediaMetadataTest, FormatLevelsOfProfiles) {
  EXPECT_EQ(ZVCameraMediaMetadata::videoFormatLevelForProfileString("21"), 1u);
  EXPECT_EQ(ZVCameraMediaMetadata::videoFormatLevelForProfileString("186"), 26u);
  EXPECT_EQ(ZVCameraMediaMetadata::videoFormatLevelForProfileString("52"), 11u);
  EXPECT_EQ(ZVCameraMediaMetadata::videoFormatLevelForProfileString("96"), 17u);
  EXPECT_EQ(ZVCameraMediaMetadata::videoFormatLevelForProfileString("120"), 18u);
  EXPECT_EQ(ZVCameraMediaMetadata::videoFormatLevelForProfileString("53"), 0u);
  EXPECT_EQ(ZVCameraMediaMetadata::videoFormatLevelForProfileString(std::nullopt), 0u);
}

}  // namespace
