/*
 * Checks that a motion map keeps its segments, stabilization source and time range through a keyed
 * archive, that damaged archives give no map, and that a saved file reads back with smoothed
 * values. A map can carry its stabilization as a file path, a state number or an array of samples;
 * when several are set, decoding keeps one, in that order. The round-trip tests encode a map and
 * compare the decoded copy. The damage tests take a real archive apart, change one detail and
 * encode it again, so each refusal has one cause.
 */
#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "OmniraKit/AssetProviders/DirectorTrack/DirectorTrackTestSupport.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/TestFolder.h"

namespace {

using platform::media::Time;
using platform::media::TimeRange;
using zelvo::testing::segmentAt;

// Decoding gives a null map when it refuses the data, so callers assert on the result before they
// read from it.
std::shared_ptr<MotionMap> roundTrip(const MotionMap& map) {
  return MotionMap::getMotionMapFromData(map.getData());
}

TEST(MotionMapTest, FilePathIsSplitAndSurvivesTheArchive) {
  // The path is split at its last slash into "/a/b" and "c.json", and the two parts are stored
  // separately.
  const auto map = MotionMap::initWithMotionSegmentsStabilizationFilePath(
      MotionMap::Segments{segmentAt(1, 60), segmentAt(2, 70, 0.5f)}, "/a/b/c.json", 3, true, "path");
  EXPECT_EQ(map->stabilizationFilePathDirectory(), "/a/b");
  EXPECT_EQ(map->stabilizationFilePathFileName(), "c.json");
  const auto decoded = roundTrip(*map);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->stabilizationFilePathDirectory(), "/a/b");
  EXPECT_EQ(decoded->stabilizationFilePathFileName(), "c.json");
  EXPECT_FALSE(decoded->stabilizationArray());
  EXPECT_EQ(decoded->punchAspectRatio(), 3u);
  EXPECT_TRUE(decoded->isPortrait());
  EXPECT_EQ(decoded->name(), "path");
  ASSERT_TRUE(decoded->motionSegmentsArray());
  ASSERT_EQ(decoded->motionSegmentsArray()->size(), 2u);
  const auto& segment = (*decoded->motionSegmentsArray())[1];
  EXPECT_EQ(segment->motionArray(), (*map->motionSegmentsArray())[1]->motionArray());
  // segmentAt() uses a timescale of 600, so 2 s is 1200 / 600.
  EXPECT_EQ(segment->time(), Time::make(1200, 600));
  EXPECT_EQ(segment->easing(), 1u);
  // The second member is a duration and not an end: the segments lie at 1 s and 2 s, so the range
  // starts at 1 s and lasts 1 s.
  EXPECT_EQ(decoded->timeRange(), (TimeRange{Time::make(600, 600), Time::make(600, 600)}));
}

TEST(MotionMapTest, StateWinsOverArrayOnDecoding) {
  auto map = zelvo::testing::mapOf({segmentAt(0, 60)});
  // The map now holds samples and a state number together. The setters allow that; the choice is
  // made only on decoding, which drops the samples.
  map->setStabilizationArray(MotionMap::Samples{ZVSphericalTimestampedQuaternion::initWithTimestamp(1, {0, 0, 0, 1})});
  map->setZvmfStabilizationStateNumber(2);
  const auto decoded = roundTrip(*map);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->zvmfStabilizationStateNumber(), 2u);
  EXPECT_FALSE(decoded->stabilizationArray());
}

TEST(MotionMapTest, FileWinsOverState) {
  auto map = MotionMap::initWithMotionSegmentsZvmfStabilizationState(MotionMap::Segments{}, 1, 0, false, "n");
  // The map starts with a state number and gets its file through the setters. Directory and file
  // name are separate fields, and both are set here.
  map->setStabilizationFilePathDirectory("/d");
  map->setStabilizationFilePathFileName("f");
  const auto decoded = roundTrip(*map);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->stabilizationFilePathFileName(), "f");
  EXPECT_FALSE(decoded->zvmfStabilizationStateNumber());
}

TEST(MotionMapTest, StabilizationArraySurvivesTheArchive) {
  const auto map = MotionMap::initWithMotionSegmentsStabilizationArray(
      MotionMap::Segments{segmentAt(0, 60)},
      MotionMap::Samples{ZVSphericalTimestampedQuaternion::initWithTimestamp(0.5, {0.1f, 0.2f, 0.3f, 0.9f})}, 1, false,
      "samples");
  const auto decoded = roundTrip(*map);
  ASSERT_TRUE(decoded && decoded->stabilizationArray());
  ASSERT_EQ(decoded->stabilizationArray()->size(), 1u);
  const auto& sample = (*decoded->stabilizationArray())[0];
  EXPECT_EQ(sample->ts(), 0.5);
  // The four numbers have a squared length of 0.01 + 0.04 + 0.09 + 0.81 = 0.95, so they are no
  // unit quaternion. Getting them back exactly shows that the archive does not normalise samples.
  EXPECT_EQ(sample->quat(), (simd_float4{0.1f, 0.2f, 0.3f, 0.9f}));
  EXPECT_EQ(sample->description(), "timeStamp: 0.500000 x:0.100000 y:0.200000 z:0.300000 w:0.900000");
}

TEST(MotionMapTest, KeyframingFormHasNoPunchAspectRatio) {
  const auto map = MotionMap::initWithMotionSegmentsZvmfStabilizationStateKeyframingAspectRatio(
      MotionMap::Segments{segmentAt(0, 60)}, 4, 7, "keyframed");
  const auto plist = platform::PropertyList::decodeBinary(map->getData());
  ASSERT_TRUE(plist);
  const auto& objects = *plist->find("$objects")->get<platform::PropertyList::Array>();
  // In a keyed archive every object sits in the $objects table. $top holds a UID, which is the
  // index of the root object in that table.
  const auto& root = objects[plist->find("$top")->find("root")->get<platform::PropertyListUID>()->value];
  EXPECT_TRUE(root.find("keyframingAspectRatioNum"));
  EXPECT_FALSE(root.find("punchAspectRatioNum"));
  EXPECT_FALSE(root.find("stabilizationFilePathDirectory"));  // written only when set
  // This key is present although no file was given, so finding it does not mean that the map has a
  // file.
  EXPECT_TRUE(root.find("stabilizationFilePathFileName"));

  const auto decoded = roundTrip(*map);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->keyframingAspectRatioNumber(), 7u);
  EXPECT_EQ(decoded->punchAspectRatio(), 0u);
  EXPECT_FALSE(decoded->isPortrait());
  // The state survives, so the file name entry written without a file does not take precedence
  // over it the way a real file does.
  EXPECT_EQ(decoded->zvmfStabilizationStateNumber(), 4u);
}

TEST(MotionMapTest, CalculateRange) {
  auto map = zelvo::testing::mapOf({segmentAt(2, 60)});
  // A single segment has a start but no length, and the factory has already calculated the range.
  EXPECT_EQ(map->timeRange(), (TimeRange{Time::make(1200, 600), Time::zero()}));
  map->setMotionSegmentsArray(MotionMap::Segments{segmentAt(1, 60), segmentAt(3, 60), segmentAt(7, 60)});
  // The range is calculated again after the array was replaced. It runs from the first to the last
  // segment, 7 - 1 = 6 s, whatever lies between. The expected times use a timescale of 1 against
  // 600 in the segments, so times compare by value.
  map->calculateRange();
  EXPECT_EQ(map->timeRange(), (TimeRange{Time::make(1, 1), Time::make(6, 1)}));
  // An empty array resets the range to zero, unlike an absent one below.
  map->setMotionSegmentsArray(MotionMap::Segments{});
  map->calculateRange();
  EXPECT_EQ(map->timeRange(), TimeRange::make(Time::zero(), Time::zero()));
  // Without an array the range stays as it was.
  map->setTimeRange({Time::make(5, 1), Time::make(1, 1)});
  map->setMotionSegmentsArray(std::nullopt);
  map->calculateRange();
  EXPECT_EQ(map->timeRange(), (TimeRange{Time::make(5, 1), Time::make(1, 1)}));
}

TEST(MotionMapTest, ShortInitialiserGivesEasingOne) {
  EXPECT_EQ(segmentAt(0, 60)->easing(), 1u);
  EXPECT_EQ(MotionSegment::initWithMotionArray({}, Time::zero(), 5)->easing(), 5u);
}

TEST(MotionMapTest, SegmentQuaternionReadsTheColumnMajorMatrix) {
  // A turn of 1 radian about z has z = sin 0.5, about 0.479. Reading the matrix by rows would
  // transpose it and give -0.479 with the same w, so the sign of z is what this test is about.
  const simd_float4 q = segmentAt(0, 60, 1.0f)->getQuaternionFloat();
  const simd_float4 expected = quaternion_from_axis_angle({0, 0, 1}, 1.0f);
  EXPECT_NEAR(q.z, expected.z, 1e-6);  // not the opposite turn
  EXPECT_NEAR(q.w, expected.w, 1e-6);
}

// A map archive with one detail changed after encoding.
platform::Bytes archiveWith(const std::function<void(platform::PropertyList::Array&)>& change,
                            std::shared_ptr<MotionMap> map = zelvo::testing::mapOf({segmentAt(0, 60), segmentAt(1, 80)})) {
  // Decoding and encoding again leaves a well-formed archive, so the map decoder meets the changed
  // detail and not a broken property list.
  auto plist = *platform::PropertyList::decodeBinary(map->getData());
  for (auto& [key, value] : *plist.get<platform::PropertyList::Dictionary>())
    if (key == "$objects") change(*value.get<platform::PropertyList::Array>());
  return platform::PropertyList::encodeBinary(plist);
}

// Drops the last member of every archived array of `count` entries.
std::function<void(platform::PropertyList::Array&)> shortenArraysOf(size_t count) {
  // The count is captured by value because the returned function outlives this call. Arrays are
  // found by length alone: 17 picks the motion arrays and 4 the quaternion of a sample, and the
  // maps used here have no other arrays of those lengths.
  return [count](platform::PropertyList::Array& objects) {
    for (auto& object : objects)
      if (auto* dict = object.get<platform::PropertyList::Dictionary>())
        for (auto& [key, value] : *dict)
          if (key == "NS.objects" && value.get<platform::PropertyList::Array>()->size() == count)
            value.get<platform::PropertyList::Array>()->pop_back();
  };
}

TEST(MotionMapTest, DamagedArchivesGiveNoMap) {
  // The unchanged archive must decode. Without this check the refusals below could come from the
  // re-encoding itself.
  EXPECT_TRUE(MotionMap::getMotionMapFromData(archiveWith([](auto&) {})));
  const auto renameClass = [](std::string from, std::string to) {
    return [from, to](platform::PropertyList::Array& objects) {
      for (auto& object : objects)
        if (auto* dict = object.get<platform::PropertyList::Dictionary>())
          for (auto& [key, value] : *dict)
            if (key == "$classname" && *value.get<std::string>() == from) value = platform::PropertyList(to);
    };
  };
  // Another class anywhere in the graph, or at the root.
  EXPECT_FALSE(MotionMap::getMotionMapFromData(archiveWith(renameClass("MotionSegment", "NSURL"))));
  // MotionSegment is a class the graph may contain, but not as its root, so the root is checked
  // apart from the list of known classes.
  EXPECT_FALSE(MotionMap::getMotionMapFromData(archiveWith(renameClass("MotionMap", "MotionSegment"))));
  // A motion array that is not 17 numbers.
  EXPECT_FALSE(MotionMap::getMotionMapFromData(archiveWith(shortenArraysOf(17))));
  // A reference past the table.
  EXPECT_FALSE(MotionMap::getMotionMapFromData(archiveWith([](platform::PropertyList::Array& objects) {
    // The name then refers to entry 100000 of a table with far fewer objects, and the decoder has
    // to refuse that instead of reading past the end.
    for (auto& object : objects)
      if (auto* dict = object.get<platform::PropertyList::Dictionary>())
        for (auto& [key, value] : *dict)
          if (key == "name") value = platform::PropertyList(platform::PropertyListUID{100000});
  })));
  EXPECT_FALSE(MotionMap::getMotionMapFromData(platform::Bytes{}));
}

TEST(MotionMapTest, SampleWithoutFourNumbersKeepsTheIdentity) {
  auto map = zelvo::testing::mapOf({segmentAt(0, 60)});
  map->setStabilizationArray(MotionMap::Samples{ZVSphericalTimestampedQuaternion::initWithTimestamp(2, {0.6f, 0, 0, 0.8f})});
  // Leaves the quaternion three numbers long. A motion array that is too short refuses the whole
  // map, but here only the rotation is lost: the sample keeps its timestamp of 2 and gets the
  // identity.
  const auto decoded = MotionMap::getMotionMapFromData(archiveWith(shortenArraysOf(4), map));
  ASSERT_TRUE(decoded && decoded->stabilizationArray());
  EXPECT_EQ((*decoded->stabilizationArray())[0]->ts(), 2);
  EXPECT_EQ((*decoded->stabilizationArray())[0]->quat(), (simd_float4{0, 0, 0, 1}));
}

TEST(MotionMapTest, SavedFileReadsBackSmoothedAndThroughPlistutil) {
  platform::testing::TestFolder folder;
  const auto path = folder / "photoMotionMap.stimm";
  const auto map = zelvo::testing::mapOf({segmentAt(0, 60), segmentAt(2, 90)});
  ASSERT_TRUE(map->saveToFile(path));

  const auto read = MotionMap::readFromFile(path);
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->stabilizedFOVArray());
  // Reading from a file also runs the smoothing, since the saved map had no smoothed arrays. Two
  // points give a straight line through both, so the values are exactly 60 and 90.
  EXPECT_EQ(*read->stabilizedFOVArray(), (std::vector<double>{60, 90}));
  ASSERT_TRUE(read->stabilizedMotionSegmentsArray());
  EXPECT_EQ(read->stabilizedMotionSegmentsArray()->size(), 2u);
  EXPECT_FALSE(MotionMap::readFromFile(folder / "missing.stimm"));

  // Another reader of binary property lists sees the keyed archive.
  const auto xml = folder / "map.xml";
  const std::string command = "plistutil -i '" + path.string() + "' -o '" + xml.string() + "' -f xml";
  // Runs an external program, so the test needs it on the search path. The single quotes keep a
  // folder name with spaces in one argument.
  ASSERT_EQ(std::system(command.c_str()), 0) << "plistutil (libplist-utils) is needed";
  std::stringstream text;
  text << std::ifstream(xml).rdbuf();
  // The list covers the archive frame, both class names, the segment keys, the map's name and the
  // 90 of the second segment, which must be stored as a real number.
  for (const char* expected : {"<string>NSKeyedArchiver</string>", "<key>$objects</key>", "<key>motionSegments</key>",
                               "<string>MotionMap</string>", "<string>MotionSegment</string>", "<key>motionArray</key>",
                               "<key>time.timescale</key>", "<string>track</string>", "<real>90</real>"}) {
    EXPECT_NE(text.str().find(expected), std::string::npos) << expected;
  }
}

}  // namespace
