/*
 * Checks that spherical metadata is added to MP4 and JPEG files without disturbing what they
 * already hold, and that unsuitable files come back byte for byte unchanged. Tests make small
 * media with ffmpeg, snapshot the bytes, inject, and then compare the file with the snapshot and
 * with what independent readers report. Movies grow by an appended movie atom while the old one
 * becomes a skipped atom; photos get one fixed segment near their start. Both the facade, which
 * returns an error object or null, and the lower-level injector, which returns numeric codes, are
 * exercised.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "OmniraKit/Export/ZVSphericalMetadataInjector.h"
#include "ZelvoMetadata/MediaFileReaders/ZVMediaFileReaderJPEG.h"
#include "ZelvoMetadata/MediaFileReaders/ZVMediaFileReaderMOV.h"
#include "QuickTimeTestSupport.h"
#include "ZelvoMetadata/support/MovieFixtures.h"
#include "zelvo-lib-quicktime64/QuickTimeMetadataInjector.h"
#include "zelvo-lib-quicktime64/QuickTimeReader.h"
#include "zelvo-lib-quicktime64/ZVMediaMetadataInjector.h"

using namespace MovaraQuickTime64Atom;
using namespace testsupport;

namespace {

class SphericalInjectionTest : public ::testing::Test {
 protected:
  // Skipping here, before a test body runs, keeps a machine without the tools from reporting
  // failures.
  void SetUp() override {
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::string Payload() const { return OmniraKitResource("uuid.data").string(); }
  // Error output is merged into the result, so a complaint from ffprobe shows up in the compared
  // text.
  std::string Probe(const std::filesystem::path& path, const std::string& what) {
    return RunCommand("ffprobe -v error " + what + " '" + path.string() + "' 2>&1");
  }
  // The test framework builds a new fixture object for each test, so files are not shared between
  // tests.
  TemporaryFolder folder_;
};

TEST_F(SphericalInjectionTest, Mp4GetsThePayloadInItsFirstTrack) {
  auto path = folder_ / "a.mp4";
  ASSERT_TRUE(MakeTestMovie(path));
  auto before = ReadFileBytes(path);
  auto payload = ReadFileBytes(Payload());
  // Counting packets makes ffprobe read through the streams. Equal counts before and after show
  // that the sample tables still lead to the media data.
  const std::string packets = "-count_packets -show_entries stream=nb_read_packets -of default=nw=1";
  std::string packetsBefore = Probe(path, packets);
  uint64_t oldMoovSize = 0;
  {
    // The inner scope ends this reader's life before the injection changes the file.
    QuickTimeReader<SyncFileReader> original;
    ASSERT_EQ(original.Open(path.string()), 0u);
    oldMoovSize = original.MoovAtomSize();
  }
  ASSERT_EQ(ZVSphericalMetadataInjector::injectSphericalMetadata(Payload(), path.string()), nullptr);
  // The old movie atom stays in place with its type changed to skip, so nothing before it moves
  // and the new atom goes at the end.
  EXPECT_EQ(TopLevelAtomTypes(path), (std::vector<std::string>{"ftyp", "free", "mdat", "skip", "moov"}));
  std::string streams = Probe(path, "-show_streams");
  EXPECT_NE(streams.find("Spherical Mapping"), std::string::npos) << streams;
  EXPECT_NE(Probe(path, "-show_entries stream_side_data=projection").find("equirectangular"), std::string::npos);
  ZVMediaFileReaderMOV mov;
  bool spherical = false;
  ASSERT_EQ(mov.open(path.string()), 0u);
  EXPECT_EQ(mov.isSpherical(&spherical), 0u);
  EXPECT_TRUE(spherical);

  QuickTimeReader<SyncFileReader> reader;
  ASSERT_EQ(reader.Open(path.string()), 0u);
  const MovieAtom& movie = reader.GetMovieAtom();
  auto* first = movie.Tracks()[0];
  ASSERT_EQ(first->Children().back()->Type(), MakeFourCC("uuid"));
  // The second track is untouched, the media data unmoved.
  EXPECT_NE(movie.Tracks()[1]->Children().back()->Type(), MakeFourCC("uuid"));
  auto after = ReadFileBytes(path);
  // With a 10000-byte file, a 2000-byte movie atom and a 500-byte payload, the new atom is 2500
  // bytes at offset 10000 and the file grows to 12500.
  EXPECT_EQ(after.size(), before.size() + reader.MoovAtomSize());
  EXPECT_EQ(reader.MoovAtomOffset(), before.size());
  EXPECT_EQ(reader.MoovAtomSize(), oldMoovSize + payload.size());
  EXPECT_EQ(Probe(path, packets), packetsBefore);
  EXPECT_NE(packetsBefore.find("nb_read_packets=30"), std::string::npos);

  // A second injection adds the payload again and leaves two skipped movie atoms.
  long length = 0;
  // The second round calls the lower-level injector directly, which returns 0 on success and hands
  // back the size of the new movie atom through its last argument.
  ZVMediaMetadataInjector injector;
  ASSERT_EQ(injector.injectSpatialMetadataToMp4(path.string(), Payload(), &length), 0);
  EXPECT_EQ(TopLevelAtomTypes(path), (std::vector<std::string>{"ftyp", "free", "mdat", "skip", "skip", "moov"}));
  QuickTimeReader<SyncFileReader> again;
  ASSERT_EQ(again.Open(path.string()), 0u);
  EXPECT_EQ(static_cast<uint64_t>(length), again.MoovAtomSize());
  size_t payloads = 0;
  // Each comparison adds 0 or 1, so the sum counts the payload boxes in the first track.
  for (const auto& child : again.GetMovieAtom().Tracks()[0]->Children()) payloads += child->Type() == MakeFourCC("uuid");
  EXPECT_EQ(payloads, 2u);
  EXPECT_EQ(again.MoovAtomSize(), oldMoovSize + 2 * payload.size());
}

TEST_F(SphericalInjectionTest, MoviesThatCannotTakeThePayloadStayUnchanged) {
  auto payload = Payload();
  // The edit damages the movie before the injection, while the payload path may itself be the
  // fault. The three cases share code 101, so the name in the failure message tells them apart.
  struct Case {
    const char* name;
    std::function<void(MovieAtom&)> edit;
    std::string payloadPath;
    int64_t code;
  } cases[] = {
      {"no track", [](MovieAtom& movie) { while (auto* t = movie.Find<TrackAtom>()) movie.RemoveChild(t); }, payload, 101},
      {"64-bit movie atom", [](MovieAtom& movie) { movie.SetIs64BitSize(true); }, payload, 101},
      {"missing payload", [](MovieAtom&) {}, (folder_ / "none").string(), 101},
  };
  for (const auto& c : cases) {
    auto path = folder_ / "m.mp4";
    ASSERT_TRUE(MakeTestMovie(path, false));
    // Works because the movie is made without faststart, which leaves its movie atom last.
    ASSERT_TRUE(RewriteMovieAtom(path, c.edit));
    // The snapshot is taken after the edit, so the later comparison covers the injection alone.
    auto before = ReadFileBytes(path);
    auto error = ZVSphericalMetadataInjector::injectSphericalMetadata(c.payloadPath, path.string());
    ASSERT_NE(error, nullptr) << c.name;
    EXPECT_TRUE(error->is("zvSphericalStitcherExporter", c.code)) << c.name << " " << error->code();
    EXPECT_EQ(error->localizedDescription(), "Failed to load metadata");
    EXPECT_EQ(ReadFileBytes(path), before) << c.name;
  }
  auto png = folder_ / "p.png";
  // Eight bytes of PNG signature and nothing more: a file that is no movie gets code 100 and a
  // different description from the cases above.
  WriteFileBytes(png, {0x89, 'P', 'N', 'G', 13, 10, 26, 10});
  auto error = ZVSphericalMetadataInjector::injectSphericalMetadata(payload, png.string());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 100);
  EXPECT_EQ(error->localizedDescription(), "Failed to load metadata from video");
  // A payload that is not a box would break the track: refused, nothing written.
  auto path = folder_ / "n.mp4";
  ASSERT_TRUE(MakeTestMovie(path, false));
  auto bad = folder_ / "bad.data";
  // The header claims 99 bytes but the file has 8, so the box size does not match the payload.
  WriteFileBytes(bad, {0, 0, 0, 99, 'u', 'u', 'i', 'd'});
  auto before = ReadFileBytes(path);
  EXPECT_NE(ZVSphericalMetadataInjector::injectSphericalMetadata(bad.string(), path.string()), nullptr);
  EXPECT_EQ(ReadFileBytes(path), before);
}

// The grown movie atom is appended: a last atom that runs to the end of the file by its size 0, or
// past it, would take it in. Such a file is refused before anything is written.
TEST_F(SphericalInjectionTest, MoviesWhoseLastAtomDoesNotEndTheFileStayUnchanged) {
  // Each case changes the raw bytes of a sound movie; the offset of the media data is passed in
  // for the case that zeroes its size field.
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&, size_t mdat)> damage;
  } cases[] = {
      {"media data to the end of the file", [](std::vector<uint8_t>& bytes, size_t mdat) { std::fill_n(bytes.begin() + mdat, 4, 0); }},
      {"media data past the end of the file", [](std::vector<uint8_t>& bytes, size_t) { bytes.resize(bytes.size() - 1); }},
      {"stray bytes after the last atom", [](std::vector<uint8_t>& bytes, size_t) { bytes.insert(bytes.end(), {0, 0, 0}); }},
  };
  for (const auto& c : cases) {
    auto path = folder_ / "f.mp4";
    // With faststart the movie atom comes first and the media data ends the file, which is the
    // layout the damage below relies on.
    ASSERT_TRUE(MakeTestMovie(path, false, "-movflags +faststart"));
    ASSERT_EQ(TopLevelAtomTypes(path).back(), "mdat");
    auto bytes = ReadFileBytes(path);
    size_t at = 0, mdat = 0;
    while (at + 8 <= bytes.size()) {
      if (std::string(bytes.begin() + at + 4, bytes.begin() + at + 8) == "mdat") mdat = at;
      // Atom sizes are big-endian: 00 00 00 20 is 32. The first byte is widened before its shift
      // because a value of 0x80 or more, shifted by 24, would not fit in an int.
      const size_t size = size_t{bytes[at]} << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
      // A size under 8 cannot cover the header; 0 in particular would keep the loop on the same
      // atom forever.
      ASSERT_GE(size, 8u);
      at += size;
    }
    c.damage(bytes, mdat);
    WriteFileBytes(path, bytes);
    // The same refusal is seen at two levels: 102 in the facade's error, 11 from the injector
    // below.
    auto error = ZVSphericalMetadataInjector::injectSphericalMetadata(Payload(), path.string());
    EXPECT_TRUE(error && error->is("zvSphericalStitcherExporter", 102)) << c.name;
    EXPECT_EQ(ReadFileBytes(path), bytes) << c.name;
    // Restores the damaged bytes so the second call starts from the same input whatever the first
    // one did.
    WriteFileBytes(path, bytes);
    long length = 0;
    EXPECT_EQ(ZVMediaMetadataInjector().injectSpatialMetadataToMp4(path.string(), Payload(), &length), 11) << c.name;
    EXPECT_EQ(ReadFileBytes(path), bytes) << c.name;
  }
}

class JpegInjectionTest : public SphericalInjectionTest {
 protected:
  // A JFIF JPEG made by ffmpeg: FF D8, APP0, COM, DQT...
  std::filesystem::path Jpeg(const std::string& name) {
    auto path = folder_ / name;
    int status = 0;
    RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 '" + path.string() + "'", &status);
    // A non-fatal check, since the framework's fatal assertions cannot be used in a function that
    // returns a value.
    EXPECT_EQ(status, 0);
    return path;
  }
  // The JPEG with its APP0 replaced by an Exif APP1 of exactly the injected segment's length.
  std::filesystem::path ExifJpeg(const std::string& name) {
    auto jfif = ReadFileBytes(Jpeg(name));
    // The length at bytes 4 and 5 counts itself but not the marker. Two bytes of image start, two
    // of marker and a length of 16 put the end of the segment at 20.
    size_t app0 = 4 + (jfif[4] << 8 | jfif[5]);
    // The length 0x01A7 is 423, which with the 2-byte marker makes 425. After the Exif identifier
    // comes a big-endian TIFF header whose directory, at offset 8, has no entries; zeros fill the
    // rest.
    std::vector<uint8_t> exif = {0xFF, 0xE1, 0x01, 0xA7, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    exif.resize(425, 0);
    auto bytes = Concat({{0xFF, 0xD8}, exif, std::vector<uint8_t>(jfif.begin() + static_cast<ptrdiff_t>(app0), jfif.end())});
    auto path = folder_ / name;
    WriteFileBytes(path, bytes);
    return path;
  }
  // Decodes the whole image to nowhere and judges by ffmpeg's exit status alone.
  bool Decodes(const std::filesystem::path& path) {
    int status = 0;
    RunCommand("ffmpeg -nostdin -v error -i '" + path.string() + "' -f null - 2>&1", &status);
    return status == 0;
  }
};

TEST_F(JpegInjectionTest, SegmentGoesAfterTheJFIFSegment) {
  auto path = Jpeg("a.jpg");
  auto before = ReadFileBytes(path);
  size_t app0 = 4 + (before[4] << 8 | before[5]);
  ASSERT_EQ(ZVSphericalMetadataInjector::injectSphericalMetadataToPhoto(path.string()), nullptr);
  auto after = ReadFileBytes(path);
  auto segment = ZVMediaMetadataInjector::InjectedJPEGSegment();
  // The expected file is the original split at the end of its first segment with the new one
  // between the halves, so a changed byte anywhere fails the comparison.
  auto expected = Concat({std::vector<uint8_t>(before.begin(), before.begin() + static_cast<ptrdiff_t>(app0)),
                          std::vector<uint8_t>(segment.begin(), segment.end()),
                          std::vector<uint8_t>(before.begin() + static_cast<ptrdiff_t>(app0), before.end())});
  EXPECT_EQ(after, expected);
  EXPECT_TRUE(Decodes(path));
  ZVMediaFileReaderJPEG jpeg;
  ASSERT_EQ(jpeg.open(path.string()), 0u);
  EXPECT_TRUE(jpeg.isSpherical());
  // Marker, length 423, the XMP identifier, the packet, a NUL.
  ASSERT_EQ(segment.size(), 425u);
  // The explicit count of 29 keeps the identifier's closing NUL, which a plain C string would
  // lose. The packet therefore starts at 4 + 29 = 33.
  EXPECT_EQ(std::string(segment.begin() + 4, segment.begin() + 33), std::string("http://ns.adobe.com/xap/1.0/\0", 29));
  EXPECT_EQ(std::string(segment.begin() + 33, segment.begin() + 52), "\n<?xpacket begin=''");
  EXPECT_EQ(segment[424], 0);
  if (HaveTool("exiftool")) {
    EXPECT_EQ(RunCommand("exiftool -s3 -XMP-GPano:ProjectionType '" + path.string() + "'"), "equirectangular\n");
  }
  // Again: already there, nothing changes.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZVSphericalMetadataInjector::injectSphericalMetadataToPhoto(path.string()), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("spatial meta already exists"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(path), after);
  // A single entry in the folder shows that no temporary file was left beside the photo.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
}

// An existing APP1 segment of 425 bytes must not be mistaken for the injected one: matching marker
// and length are not enough to skip the work.
TEST_F(JpegInjectionTest, SegmentGoesBeforeAnExifSegmentOfTheSameLength) {
  auto path = ExifJpeg("e.jpg");
  auto before = ReadFileBytes(path);
  ZVMediaMetadataInjector injector;
  ASSERT_EQ(injector.injectSpatialMetadataToJpeg(path.string()), 0);
  auto after = ReadFileBytes(path);
  auto segment = ZVMediaMetadataInjector::InjectedJPEGSegment();
  EXPECT_EQ(after, Concat({{0xFF, 0xD8}, std::vector<uint8_t>(segment.begin(), segment.end()),
                           std::vector<uint8_t>(before.begin() + 2, before.end())}));
  EXPECT_TRUE(Decodes(path));
  long size = 0;
  // Compares pointers, not contents: both accessors must hand out the same stored segment.
  EXPECT_EQ(injector.getInjectedJPEGMetadata(&size), segment.data());
  EXPECT_EQ(size, 425);
}

// The rewritten photo replaces the old one whole, with the old one's permissions, not a new file's.
TEST_F(JpegInjectionTest, TheRewrittenJpegKeepsItsPermissions) {
  namespace fs = std::filesystem;
  // The modes are 0600 and 0744; neither equals the 0644 a new file gets under the common umask of
  // 022, so a lost mode would show.
  for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                               fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read}) {
    auto path = Jpeg("m.jpg");
    fs::permissions(path, mode);
    ZVMediaMetadataInjector injector;
    ASSERT_EQ(injector.injectSpatialMetadataToJpeg(path.string()), 0);
    EXPECT_EQ(fs::status(path).permissions(), mode);
    // The same ffmpeg command makes the reference photo, so the sizes differ by just the injected
    // 425 bytes.
    EXPECT_EQ(ReadFileBytes(path).size(), ReadFileBytes(Jpeg("plain.jpg")).size() + 425);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), {}), 2);
    // Removed so that the next round again counts two entries, the photo and its reference.
    fs::remove(folder_ / "plain.jpg");
  }
}

TEST_F(JpegInjectionTest, OtherFilesAreRefusedAndKept) {
  auto png = folder_ / "p.png";
  RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 '" + png.string() + "'");
  auto before = ReadFileBytes(png);
  ZVMediaMetadataInjector injector;
  testing::internal::CaptureStderr();
  EXPECT_EQ(injector.injectSpatialMetadataToJpeg(png.string()), 7);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Src is not jpeg file"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(png), before);
  auto error = ZVSphericalMetadataInjector::injectSphericalMetadataToPhoto(png.string());
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->is("zvSphericalStitcherExporter", 103));
  EXPECT_EQ(error->localizedDescription(), "Failed to write jpg Metadata");

  // Cut before its tables: the source stays, no temporary file is left.
  auto jpeg = ReadFileBytes(Jpeg("t.jpg"));
  auto cut = folder_ / "t.jpg";
  // Twelve bytes end inside the first segment, which would run to byte 20 with a length of 16, so
  // reading fails partway through copying.
  WriteFileBytes(cut, std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 12));
  testing::internal::CaptureStderr();
  EXPECT_EQ(injector.injectSpatialMetadataToJpeg(cut.string()), 7);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("read error from"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(cut).size(), 12u);
  // The two entries are the PNG and the cut photo.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 2);
  testing::internal::CaptureStderr();
  // A missing source returns the same 7 as the other refusals, so only the message distinguishes
  // them.
  EXPECT_EQ(injector.injectSpatialMetadataToJpeg((folder_ / "none.jpg").string()), 7);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot open for reading"), std::string::npos);
}

}  // namespace
