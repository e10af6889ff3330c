// The telemetry timeline over hand-built movies, photos and buffers: splitting items into timed
// records, the facade's queries and statuses, the JPEG APP6 walk, device filters and exports.

#include "OmniraKit/zvmf/ZVMFTimeline.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "OmniraKit/zvmf/MP4TestFile.h"
#include "OmniraKit/zvmf/ZVMFAssetSource.h"
#include "OmniraKit/zvmf/ZVMFAssetSourceJPEGReader.h"
#include "OmniraKit/zvmf/ZVMFAssetTrackTimeline.h"
#include "OmniraKit/zvmf/ZVZVMFParser.h"
#include "platform/foundation/TestFolder.h"

namespace {

using namespace zvmftest;

// Values go in big-endian, as the payload stores them. The cast to uint32_t keeps the two's
// complement bits, so a negative long can be passed too.
Bytes longs(std::initializer_list<int32_t> values) {
  Bytes out;
  for (int32_t v : values) out = cat({out, be32(uint32_t(v))});
  return out;
}

// Ten GPS samples of five scaled longs: sample k element e is (100k + e) / 10.
Bytes gpsStream() {
  // Raw values are ten times the expected ones: sample 1, element 2 is stored as 102 and must be
  // read as 10.2.
  Bytes data;
  for (int k = 0; k < 10; ++k)
    for (int e = 0; e < 5; ++e) data = cat({data, be32(uint32_t(100 * k + e))});
  // SCAL holds one divisor per element and comes ahead of the data it applies to. Each GPS5 sample
  // is 5 longs of 4 bytes, hence the structure size of 20, and ten of them make 200 bytes.
  return stream({item("SCAL", 'l', 4, 5, longs({10, 10, 10, 10, 10})), item("GPS5", 'l', 20, 10, data)});
}

// The repeat counts the 5 characters, not the padding: item() adds three zero bytes to reach a
// word boundary, and these must not show up in the text read back.
Bytes textStream() { return stream({item("MINF", 'c', 1, 5, text("hello"))}); }
// A repeat of 0 with no data leaves just the 8-byte item header, which is still a well-formed
// item.
Bytes emptyStream() { return stream({item("EMPT", 'f', 4, 0, {})}); }
Bytes floatStream(float v) { return stream({item("TEMP", 'f', 4, 1, bef(v))}); }

// The two parts are compared separately, so a rate of 0/0 can be expected as well as a real
// fraction.
void expectFrameRate(const ZVMFRational& rate, int numerator, int denominator) {
  EXPECT_EQ(rate.numerator(), numerator);
  EXPECT_EQ(rate.denominator(), denominator);
}

// Gives each test its own folder and writes the files it needs there. The counter files_ is shared
// by write() and movie(), so files made in one test get different names.
class ZVMFTimelineTest : public ::testing::Test {
 protected:
  // Without a name the file is called file1, file2 and so on, with no extension; the photo tests
  // open such files, so the type has to be found from the contents.
  std::string write(const Bytes& file, const std::string& name = "") {
    return folder_.write(name.empty() ? "file" + std::to_string(++files_) : name, std::string(file.begin(), file.end()))
        .string();
  }
  // A movie whose payload i spans [i, i + 1] seconds.
  std::string movie(std::vector<Bytes> payloads) {
    // Just the payloads are set. The timing stays at the default of MovieSpec, and the times
    // expected below depend on it: payload 2 starts at 2.0 s.
    MovieSpec spec;
    spec.tracks[0].payloads = std::move(payloads);
    return write(buildMovie(spec).file, "movie" + std::to_string(++files_) + ".mp4");
  }

  platform::testing::TestFolder folder_;
  int files_ = 0;
};

// The two float payloads ahead push the GPS payload to 2 s. Its ten samples share one second,
// which gives a rate of 10 and a step of 0.1 s, so sample 3 is at 2.3 s.
TEST_F(ZVMFTimelineTest, ScaledGPSSamplesBecomeTimedRecordsOfDoubles) {
  const std::string path = movie({cameraDevice({floatStream(1)}), cameraDevice({floatStream(2)}), cameraDevice({gpsStream()})});
  ZVMFTimeline timeline;
  // 99 is a value none of the tests expects, so a call that leaves the status unwritten makes the
  // check after it fail.
  ZVMF_LIB_ERROR status = 99;
  timeline.OpenURI(path, status);
  ASSERT_EQ(status, 0u);
  timeline.Parse(status, 2, {"GPS5"}, nullptr);
  ASSERT_EQ(status, 0u);
  uint32_t count = 0;
  EXPECT_EQ(timeline.GetSampleCount("GPS5", &count), 0u);
  ASSERT_EQ(count, 10u);
  for (uint32_t k = 0; k < 10; ++k) {
    const ZVMFSample* s = timeline.GetSample("GPS5", k, status);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->time, 2.0 + 0.1 * k, 1e-9);
    EXPECT_DOUBLE_EQ(s->rate, 10.0);
    EXPECT_EQ(s->type, uint32_t('d'));
    // Scaling turns each 4-byte long into an 8-byte double, so a sample grows from 20 to 5 * 8 =
    // 40 bytes.
    EXPECT_EQ(s->structSize, 40u);
    EXPECT_EQ(s->count, 1u);
    ASSERT_EQ(s->bufferSize, 40u);
    // The buffer is copied out instead of cast, so the test needs no particular alignment of it.
    double values[5];
    std::memcpy(values, s->buffer, sizeof values);
    for (int e = 0; e < 5; ++e) EXPECT_DOUBLE_EQ(values[e], (100.0 * k + e) / 10.0);
    EXPECT_STREQ(s->deviceName, "Cam1");
  }
}

// Text is not split by character as GPS samples are split by sample: the 5 characters stay in one
// record whose count is 5.
TEST_F(ZVMFTimelineTest, TextIsOneRecordAndAnEmptyItemNone) {
  const std::string path = movie({cameraDevice({textStream(), emptyStream()})});
  ZVMFTimeline timeline;
  ZVMF_LIB_ERROR status = 99;
  timeline.OpenURI(path, status);
  timeline.Parse(status, 2, {"MINF", "EMPT"}, nullptr);
  uint32_t count = 0;
  timeline.GetSampleCount("MINF", &count);
  EXPECT_EQ(count, 1u);
  const ZVMFSample* s = timeline.GetSample("MINF", 0, status);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ZVMFTimeline::SampleText(s), "hello");
  EXPECT_EQ(s->count, 5u);
  // count still holds the 1 from MINF, so the 0 expected here must have been written by this call.
  timeline.GetSampleCount("EMPT", &count);
  EXPECT_EQ(count, 0u);
}

TEST_F(ZVMFTimelineTest, AComplexItemsSampleSizeIsItsStructure) {
  // TYPE describes the structure that follows: a float, an unsigned long and a short, 4 + 4 + 2 =
  // 10 bytes. Two structures give the 20 bytes of data.
  const Bytes complex = stream({item("TYPE", 'c', 1, 3, text("fLs")),
                                item("CPLX", '?', 10, 2, cat({bef(1.5f), be32(7), be16(3), bef(2.5f), be32(8), be16(4)}))});
  const std::string path = movie({cameraDevice({complex}), cameraDevice({floatStream(1)})});
  ZVMFTimeline timeline;
  ZVMF_LIB_ERROR status = 99;
  timeline.OpenURI(path, status);
  timeline.Parse(status, 2, {"CPLX"}, nullptr);
  const ZVMFSample* s = timeline.GetSample("CPLX", 0, status);
  ASSERT_NE(s, nullptr);
  // For a complex item the type size is that of the whole structure, and both structures stay in
  // one record, hence a count of 2.
  EXPECT_EQ(s->typeSize, 10u);
  EXPECT_EQ(s->count, 2u);
  EXPECT_STREQ(s->complexType, "fLs");
  ASSERT_EQ(s->bufferSize, 20u);
  // The payload stores the float big-endian. Reading 1.5 straight from the buffer shows that the
  // fields were converted to host order one by one.
  float first = 0;
  std::memcpy(&first, s->buffer, 4);
  EXPECT_EQ(first, 1.5f);
}

// A photo has no payload times to spread samples over, so the ten GPS samples stay together in one
// record with count 10, and -999 marks the time as absent.
TEST_F(ZVMFTimelineTest, PhotoTelemetryIsUntimed) {
  const std::string path = write(photo(cameraDevice({gpsStream(), textStream()})));
  ZVMFTimeline timeline;
  ZVMF_LIB_ERROR status = 99;
  timeline.OpenURI(path, status);
  ASSERT_EQ(status, 0u);
  timeline.Parse(status, 0, {"GPS5"}, nullptr);
  uint32_t count = 0;
  timeline.GetSampleCount("GPS5", &count);
  ASSERT_EQ(count, 1u);
  const ZVMFSample* s = timeline.GetSample("GPS5", 0, status);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->time, -999.0);
  EXPECT_EQ(s->count, 10u);
  // The string returned is the MINF text of the photo, found although a GPS stream comes before
  // it. A file that cannot be opened gives an empty string, not an error.
  EXPECT_EQ(ZVZVMFParser::getDeviceStringForForMedia(path, false), "hello");
  EXPECT_EQ(ZVZVMFParser::getDeviceStringForForMedia(path + ".missing", false), "");
}

TEST_F(ZVMFTimelineTest, MissingSamplesAreNullWithStatusZero) {
  const std::string path = movie({cameraDevice({gpsStream()})});
  ZVMFTimeline timeline;
  ZVMF_LIB_ERROR status = 99;
  timeline.OpenURI(path, status);
  timeline.Parse(status, 2, {"GPS5"}, nullptr);
  // Reset so that the 0 below is known to come from GetSample. Index 10 is the first one past the
  // ten samples, 0 to 9; a missing sample is reported by the null pointer alone.
  status = 99;
  EXPECT_EQ(timeline.GetSample("GPS5", 10, status), nullptr);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(timeline.GetSample("ACCL", 0, status), nullptr);
  EXPECT_EQ(status, 0u);
}

TEST_F(ZVMFTimelineTest, NextSampleOfAnUnselectedKeyLeavesTheCountersAlone) {
  const std::string path = movie({cameraDevice({gpsStream()}), cameraDevice({floatStream(1)})});
  ZVMFTimeline timeline;
  ZVMF_LIB_ERROR status = 99;
  timeline.OpenURI(path, status);
  timeline.Parse(status, 2, {"GPS5"}, nullptr);
  // The refused call comes first on purpose: had it advanced a counter, the next GPS5 sample would
  // be the one at 0.1 s instead of 0.0 s.
  EXPECT_EQ(timeline.GetNextSample("ACCL", status), nullptr);
  EXPECT_EQ(status, 5u);
  const ZVMFSample* first = timeline.GetNextSample("GPS5", status);
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->time, 0.0, 1e-9);
  const ZVMFSample* second = timeline.GetNextSample("GPS5", status);
  ASSERT_NE(second, nullptr);
  EXPECT_NEAR(second->time, 0.1, 1e-9);
}

TEST_F(ZVMFTimelineTest, AWindowBetweenPayloadsReadsNothing) {
  const std::string path = movie({cameraDevice({floatStream(1)}), cameraDevice({floatStream(2)})});
  ZVMFAssetSource source;
  ASSERT_EQ(source.Open(path), 0u);
  ASSERT_EQ(source.OpenZVMF(path), 0u);
  // The payloads span [0, 1] and [1, 2], so neither lies wholly inside [0.5, 1.5]. Overlapping the
  // window is not enough: the result is 1 and no record is added.
  EXPECT_EQ(source.ReadTracks(ZVMF_MakeKey('T', 'E', 'M', 'P'), 0.5, 1.5), 1u);
  uint32_t count = 9;
  source.GetSampleCount("TEMP", &count);
  EXPECT_EQ(count, 0u);
  // Payload 0 fits this window exactly, so both bounds are inclusive. Payload 1 starts at 1.0 but
  // ends outside, which is why the count below is 1.
  EXPECT_EQ(source.ReadTracks(ZVMF_MakeKey('T', 'E', 'M', 'P'), 0.0, 1.0), 0u);
  source.GetSampleCount("TEMP", &count);
  EXPECT_EQ(count, 1u);
}

TEST_F(ZVMFTimelineTest, TimeRangesEndWithStatus13) {
  const std::string path = movie({cameraDevice({floatStream(1)}), cameraDevice({floatStream(2)})});
  ZVMFTimeline timeline;
  ZVMF_LIB_ERROR status = 99;
  timeline.OpenURI(path, status);
  // Ranges come from the payload times, one per payload, and need no Parse call first. Each call
  // moves on to the next range until the null with status 13.
  for (double start : {0.0, 1.0}) {
    const ZVMFTimeRange* range = timeline.GetNextTimeRange(status);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(status, 0u);
    EXPECT_DOUBLE_EQ(range->start, start);
    EXPECT_DOUBLE_EQ(range->duration, 1.0);
  }
  EXPECT_EQ(timeline.GetNextTimeRange(status), nullptr);
  EXPECT_EQ(status, 13u);
}

TEST_F(ZVMFTimelineTest, DeviceFilters) {
  // Two names have fixed numbers; another four-character name is packed with its first character
  // in the highest byte, so 'A' (0x41) leads in 0x41424344.
  EXPECT_EQ(ZVMFAssetSource::PackDeviceId("VEXA"), 1u);
  EXPECT_EQ(ZVMFAssetSource::PackDeviceId("TRAQ"), 1001u);
  EXPECT_EQ(ZVMFAssetSource::PackDeviceId("ABCD"), 0x41424344u);
  ZVMFAssetSource source;
  // With no filter set, every device passes.
  EXPECT_TRUE(source.PassesDeviceFilter(7, "any"));
  source.SetDeviceIds({"VEXA", "TRAQ"});
  EXPECT_TRUE(source.PassesDeviceFilter(1, "x"));
  EXPECT_TRUE(source.PassesDeviceFilter(1001, "x"));
  EXPECT_FALSE(source.PassesDeviceFilter(2, "x"));
  // Once names are set they decide alone: identifier 1 is still in the list yet fails with the
  // name "x", and identifier 2 is not in it yet passes as "Cam1".
  source.SetDeviceNames({"Cam1"});
  EXPECT_FALSE(source.PassesDeviceFilter(1, "x"));
  EXPECT_TRUE(source.PassesDeviceFilter(2, "Cam1"));
}

TEST_F(ZVMFTimelineTest, FileTypesAndParseTypes) {
  ZVMFAssetSource jfif;
  // A JPEG whose first segment is APP0 rather than APP1 is refused, with the same status and type
  // as a missing file. An empty path shares the status but has a type of its own.
  EXPECT_EQ(jfif.Open(write(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'})), 2u);
  EXPECT_EQ(jfif.FileType(), uint32_t(ZVMF_FILE_UNKNOWN));
  ZVMFAssetSource missing;
  EXPECT_EQ(missing.Open(folder_.path().string() + "/none.mp4"), 2u);
  EXPECT_EQ(missing.FileType(), uint32_t(ZVMF_FILE_UNKNOWN));
  ZVMFAssetSource empty;
  EXPECT_EQ(empty.Open(""), 2u);
  EXPECT_EQ(empty.FileType(), uint32_t(ZVMF_FILE_EMPTY_PATH));

  const std::string photoPath = write(photo(cameraDevice({textStream()})));
  ZVMFTimeline timeline;
  ZVMF_LIB_ERROR status = 99;
  timeline.OpenURI(photoPath, status);
  // Parse types 1 and 4 do not apply to a photo and end with 11, while the photo test above parses
  // with type 0.
  timeline.Parse(status, 1, {"MINF"}, nullptr);
  EXPECT_EQ(status, 11u);
  timeline.Parse(status, 4, {"MINF"}, nullptr);
  EXPECT_EQ(status, 11u);
  // Starts at 9 to show that the failing call clears the frame count as well as returning 0/0.
  uint32_t frames = 9;
  expectFrameRate(timeline.GetVideoFrameRateAndCount(status, frames), 0, 0);
  EXPECT_EQ(status, 11u);
  EXPECT_EQ(frames, 0u);
}

TEST_F(ZVMFTimelineTest, VideoFrameRateAsTheReaderGivesIt) {
  const std::string path = movie({cameraDevice({floatStream(1)})});
  ZVMFAssetSource source;
  ASSERT_EQ(source.Open(path), 0u);
  ASSERT_EQ(source.OpenZVMF(path), 0u);
  ZVMF_LIB_ERROR status = 99;
  uint32_t frames = 0;
  // The rate is kept as an exact fraction, about 29.97. 90 frames at it last 3.003 s, while the
  // one telemetry payload covers 1 s, so the count does not follow from the telemetry.
  expectFrameRate(source.GetVideoFrameRateAndCount(status, frames), 30000, 1001);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(frames, 90u);
}

TEST(ZVMFAssetSourceJPEGReader, RefusesBadSegments) {
  const Bytes payload = cameraDevice({textStream()});
  struct Case {
    const char* name;
    Bytes file;
    uint32_t expected;
  };
  // A JPEG segment length includes its own two bytes. With "ZVMF" and two zero bytes the smallest
  // valid APP6 length is therefore 8, and 7 is refused. The case past the end declares 192 bytes
  // more than the segment holds, with just the 2-byte end marker behind it.
  const std::vector<Case> cases = {
      {"good", photo(payload), 0},
      {"length below the identifier", photo(payload, 7), 2},
      {"length past the end", photo(payload, uint16_t(payload.size() + 200)), 2},
      {"not a JPEG", cat({Bytes{0x89, 'P', 'N', 'G'}, payload}), 2},
      {"too short", Bytes{0xFF, 0xD8}, 2},
      {"no APP6", cat({Bytes{0xFF, 0xD8, 0xFF, 0xE1}, be16(4), Bytes{1, 2}, Bytes{0xFF, 0xD9}}), 2},
      {"segment header cut", Bytes{0xFF, 0xD8, 0xFF, 0xE6, 0x00}, 2},
      {"scan data then APP6 hidden behind the scan's next marker",
       cat({Bytes{0xFF, 0xD8, 0xFF, 0xDA}, be16(4), Bytes{1, 2, 0xFF, 0x00, 3, 0xFF, 0xD9}}), 2},
  };
  for (const Case& c : cases) {
    ZVMFAssetSourceJPEGReader reader;
    EXPECT_EQ(reader.ParseJPEGBytes(c.file.data(), c.file.size()), c.expected) << c.name;
    // The size excludes the segment header and the identifier, so it equals the payload exactly. A
    // refused file must leave no payload behind, hence 0.
    EXPECT_EQ(reader.GetPayloadSize(0), c.expected == 0 ? payload.size() : 0u) << c.name;
  }
}

// Two groups of one device: a float and a text at 0 s, a float at 1 s.
TEST_F(ZVMFTimelineTest, JSONExportOfTwoGroups) {
  const std::string path = movie({cameraDevice({floatStream(1.5f), textStream()}), cameraDevice({floatStream(2.25f)})});
  ZVMFTimeline timeline;
  ZVMF_LIB_ERROR status = 99;
  timeline.OpenURI(path, status);
  timeline.Parse(status, 2, {"TEMP", "MINF"}, nullptr);
  const std::string out = folder_.path().string() + "/export.json";
  // The empty list selects no particular key, and both parsed keys are written.
  timeline.ExportTimeline(status, 0, out.c_str(), {}, nullptr);
  ASSERT_EQ(status, 0u);
  FILE* f = std::fopen(out.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string text;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
  std::fclose(f);
  // The text is compared byte for byte, tabs and line breaks included. Rates are samples per
  // second of payload: 5 characters in 1 s give 5.000000, one float gives 1.000000.
  const std::string golden =
      "{\n  \"VERSION\": \"LIBZVMF2JSON 1.0.0\",\n"
      "\n\t\"Cam1\" : {\n"
      "\n\t\"00:00:00.000\" : {\n"
      "\t\t\"TEMP\" : {\n"
      "\t\t\t\"deviceID\" : \"1\",\n"
      "\t\t\t\"sampleDeviceName\" : \"Cam1\",\n"
      "\t\t\t\"sampleSize\" : 4,\n"
      "\t\t\t\"elementsInStruct\" : 1,\n"
      "\t\t\t\"structSize\" : 4,\n"
      "\t\t\t\"sampleRepeat\" : 1,\n"
      "\t\t\t\"sampleRate\" : 1.000000,\n"
      "\t\t\t\"sampleSizeType\" : \"FLOAT\",\n"
      "\t\t\t\"sampleBuffer\" :1.5000,\n"
      "\t\t\t\"sampleBufferSize\" : 4\n"
      "\t\t},\n"
      "\t\t\"MINF\" : {\n"
      "\t\t\t\"deviceID\" : \"1\",\n"
      "\t\t\t\"sampleDeviceName\" : \"Cam1\",\n"
      "\t\t\t\"sampleSize\" : 1,\n"
      "\t\t\t\"elementsInStruct\" : 1,\n"
      "\t\t\t\"structSize\" : 1,\n"
      "\t\t\t\"sampleRepeat\" : 5,\n"
      "\t\t\t\"sampleRate\" : 5.000000,\n"
      "\t\t\t\"sampleSizeType\" : \"STRING\",\n"
      "\t\t\t\"sampleBuffer\" :\"hello\",\n"
      "\t\t\t\"sampleBufferSize\" : 5\n"
      "\t\t}\n\t},"
      "\n\t\"00:00:01.000\" : {\n"
      "\t\t\"TEMP\" : {\n"
      "\t\t\t\"deviceID\" : \"1\",\n"
      "\t\t\t\"sampleDeviceName\" : \"Cam1\",\n"
      "\t\t\t\"sampleSize\" : 4,\n"
      "\t\t\t\"elementsInStruct\" : 1,\n"
      "\t\t\t\"structSize\" : 4,\n"
      "\t\t\t\"sampleRepeat\" : 1,\n"
      "\t\t\t\"sampleRate\" : 1.000000,\n"
      "\t\t\t\"sampleSizeType\" : \"FLOAT\",\n"
      "\t\t\t\"sampleBuffer\" :2.2500,\n"
      "\t\t\t\"sampleBufferSize\" : 4\n"
      "\t\t}\n\t}\n\t}\n}\n\n";
  EXPECT_EQ(text, golden);
  // With exceptions turned off, bad text gives a discarded value instead of a throw. The ASSERT
  // that follows stops the test there, since indexing a discarded value would throw.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  ASSERT_FALSE(json.is_discarded());
  EXPECT_EQ(json["Cam1"]["00:00:01.000"]["TEMP"]["sampleBuffer"], 2.25);
  EXPECT_EQ(json["Cam1"]["00:00:00.000"]["MINF"]["sampleBuffer"], "hello");
}

TEST_F(ZVMFTimelineTest, EmptyExportIsValidJSON) {
  ZVMFAssetSource source;
  // Nothing has been opened and the list is empty, so this is the bare frame of the export, which
  // must still have balanced braces and no stray comma.
  std::string text = source.Track()->Timeline()->printJsonTimeline({});
  EXPECT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << text;
}

TEST(ZVMFAssetTrackTimeline, GroupLabelsAndValueForms) {
  ZVMFAssetTrackTimeline timeline(nullptr);
  // Builds a record by hand, without any file, so odd times and types can be tried. The buffer
  // must be allocated before it is filled, and the record then belongs to the timeline.
  auto add = [&](double time, char type, uint32_t structSize, uint32_t count, Bytes data, uint32_t elements = 1) {
    auto r = std::make_unique<ZVMFAssetSample>();
    r->time = time;
    r->key = ZVMF_MakeKey('T', 'E', 'S', 'T');
    r->type = uint8_t(type);
    r->structSize = structSize;
    r->count = count;
    r->elements = elements;
    r->deviceID = 1;
    std::strcpy(r->deviceName, "Cam");
    r->AllocateBuffer(uint32_t(data.size()));
    std::memcpy(r->MutableBuffer(), data.data(), data.size());
    timeline.AddAssetTimeSample(std::move(r));
  };
  // The literal is split because "\xB2c" would be read as one longer hex escape. In the output the
  // slash becomes a dash and the byte 0xB2 a space. The time 1.5004 is labelled 00:00:01.500, the
  // same as the next record.
  add(1.5004, 'c', 1, 5, text("a/b\xB2" "c"));
  add(1.5, 'c', 4, 2, text("abcdefgh"), 4);
  // 90061.25 s is 25 h 1 min 1.25 s. Hours wrap at 24, so the label is 01:01:01.250.
  add(90061.25, 'F', 4, 2, text("ABCDWXYZ"));
  std::vector<ZVMFAssetTrackTimeline::Pair> pairs;
  timeline.GetTimedSet(0, 100000, pairs);
  const std::string text = timeline.printJsonTimeline(pairs);
  EXPECT_NE(text.find("\"00:00:01.500\""), std::string::npos) << text;
  EXPECT_EQ(text.find("\"00:00:01.501\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"01:01:01.250\""), std::string::npos) << text;
  EXPECT_NE(text.find(":[\"abcd\", \"efgh\"]"), std::string::npos) << text;
  EXPECT_NE(text.find(":\"a-b c\","), std::string::npos) << text;
  EXPECT_NE(text.find(":[\"ABCD\", \"WXYZ\"]"), std::string::npos) << text;
  EXPECT_EQ(text.find("sampleSTMP"), std::string::npos);
  EXPECT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << text;
  // A window of [1.9, 3.2] keeps whole seconds 1 to 3.
  timeline.GetTimedSet(1, 3, pairs);
  // pairs held all three records before, so a size of 2 shows that the call replaces the contents
  // rather than appending. The record at 1.5 comes first although it was added after the one at
  // 1.5004.
  EXPECT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].first, 1.5);  // sorted, ties and all
}

TEST_F(ZVMFTimelineTest, ExportGoesToStandardOutputOnlyForItsNames) {
  const std::string path = movie({cameraDevice({floatStream(1)})});
  ZVMFAssetSource source;
  // No Parse call follows: where the export goes is checked here, not which samples it holds.
  source.Open(path);
  // A file that merely contains the word is a file.
  const std::string file = folder_.path().string() + "/stdout.json";
  EXPECT_EQ(source.ExportTimeline(file, 0), 0u);
  FILE* f = std::fopen(file.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ::testing::internal::CaptureStdout();
  // A dash alone means standard output. The captured text must contain the version string written
  // at the head of each export.
  EXPECT_EQ(source.ExportTimeline("-", 0), 0u);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("LIBZVMF2JSON"), std::string::npos);
  EXPECT_EQ(source.ExportTimeline(folder_.path().string() + "/no/such/dir.json", 0), 2u);
}

// An export that does not reach the disk whole is a failure, in every form; an unopenable output
// among several keys is passed over, a full one is not.
TEST_F(ZVMFTimelineTest, AnExportThatCannotBeWrittenFails) {
  // The samples are parsed and counted first, so the exports below have real content to lose.
  const std::string path = movie({cameraDevice({floatStream(1), textStream()}), cameraDevice({floatStream(2)})});
  ZVMFAssetSource source;
  ZVMF_LIB_ERROR status = 99;
  source.Open(path);
  source.Parse(status, 2, {"TEMP", "MINF"}, nullptr);
  uint32_t count = 0;
  ASSERT_EQ(source.GetSampleCount("TEMP", &count), 0u);
  ASSERT_EQ(count, 2u);
  // /dev/full is a Linux device that opens normally and fails each write for lack of space. With a
  // buffered stream that failure may not appear until the flush or close, so those results have to
  // be checked too.
  const std::string full = "/dev/full", good = folder_.path().string() + "/good.json";
  struct Case {
    const char* name;
    std::function<ZVMF_LIB_ERROR(const std::string&)> run;
  };
  // Each entry calls a different overload. The vector is spelled out because two string literals
  // in braces could also construct a single std::string from a pair of pointers.
  const Case cases[] = {
      {"all", [&](const std::string& p) { return source.ExportTimeline(p, 0); }},
      {"key", [&](const std::string& p) { return source.ExportTimeline(p, "TEMP", 0); }},
      {"key and window", [&](const std::string& p) { return source.ExportTimeline(p, "TEMP", 0.0, 5.0, 0); }},
      {"window", [&](const std::string& p) { return source.ExportTimeline(p, 0.0, 5.0, 0); }},
      {"keys", [&](const std::string& p) { return source.ExportTimeline(p, std::vector<std::string>{"TEMP", "MINF"}, 0); }},
  };
  // The writable path runs first in each form, so the 2 that follows is down to the device and not
  // to the arguments.
  for (const Case& c : cases) {
    EXPECT_EQ(c.run(good), 0u) << c.name;
    EXPECT_EQ(c.run(full), 2u) << c.name;
  }
  ZVMFTimeline timeline;
  timeline.OpenURI(path, status);
  timeline.Parse(status, 2, {"TEMP"}, nullptr);
  // The facade has to pass the same failure on through its status argument.
  timeline.ExportTimeline(status, 0, full.c_str(), {}, nullptr);
  EXPECT_EQ(status, 2u);

  // Unbuffered, the short write itself is seen.
  FILE* stream = std::fopen(full.c_str(), "w");
  ASSERT_NE(stream, nullptr);
  // Buffering must be switched off before the first write to the stream. The track writes to a
  // stream it is handed, and the test closes it itself.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  EXPECT_EQ(source.Track()->ExportTimeline(stream, 0), 2u);
  EXPECT_EQ(source.Track()->ExportTimeline(stream, ZVMF_MakeKey('T', 'E', 'M', 'P'), 0), 2u);
  std::fclose(stream);
}

}  // namespace
