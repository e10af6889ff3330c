// Asset-type detection over files made in the test: the projection codes of the telemetry, the
// layout numbers of EAC with overlap, the readers' answer for files without telemetry, and files
// that are short, cut or lying about their sizes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "OmniraKit/AssetProviders/Detection/ZVDetectAssetType.h"
#include "OmniraKit/zvmf/MP4TestFile.h"
#include "OmniraKit/zvmf/ZVMFTestSupport.h"
#include "ZelvoMetadata/MediaFileReaders/ZVMediaFileReaderJPEG.h"
#include "platform/foundation/TestFolder.h"

namespace {

using namespace zvmftest;

// The element size is 1, so the repeat count is the length of the code. An empty code gives an
// item with no elements.
Bytes projectionStream(std::string_view code) {
  return stream({item("PRJT", 'c', 1, uint16_t(code.size()), text(code))});
}

// Three elements of four bytes each, 12 bytes in all, big-endian: the one shape of layout the
// detection accepts.
Bytes pmodLongs(uint32_t a, uint32_t b, uint32_t c) { return item("PMOD", 'L', 4, 3, cat({be32(a), be32(b), be32(c)})); }

// A photo without telemetry whose XMP packet declares the equirectangular projection.
Bytes xmpPhoto(bool equirectangular) {
  // The identifier and one zero byte come before the XML, as a JPEG reader expects of an XMP
  // segment.
  std::string packet(ZVMediaFileReaderJPEG::kXMPIdentifier);
  packet.push_back('\0');
  packet += equirectangular ? "<GPano:ProjectionType>equirectangular</GPano:ProjectionType>" : "<x:xmpmeta/>";
  // A JPEG segment length counts its own two bytes, hence 2 + packet.size(). The scan segment
  // after it is empty, with a length of just 2.
  return cat({Bytes{0xFF, 0xD8, 0xFF, 0xE1}, be16(uint16_t(2 + packet.size())), text(packet), Bytes{0xFF, 0xDA},
              be16(2), Bytes{0xFF, 0xD9}});
}

class ZVDetectAssetTypeTest : public ::testing::Test {
 protected:
  // The counter gives every file its own name, so cases of one test do not overwrite each other.
  // The names have no extension, which leaves the isVideo argument to say what the file is.
  std::string write(const Bytes& file) {
    return folder_.write("file" + std::to_string(++files_), std::string(file.begin(), file.end())).string();
  }
  ZVMFAssetType detectPhoto(const Bytes& telemetry) {
    return ZVDetectAssetType::detectAssetTypeForMedia(write(photo(cameraDevice({telemetry}))), false);
  }

  platform::testing::TestFolder folder_;
  int files_ = 0;
};

TEST_F(ZVDetectAssetTypeTest, ProjectionCodes) {
  struct Case {
    std::string_view code;
    int64_t projection;
  };
  // The last character matters: EACO with the letter O is 7, but EAC0 with a zero is 6. For ERP0
  // and ERPO both spellings give 4. Codes must match in case and full length, so erp0, ERP and
  // ERP0X fall to 9, the answer for anything that is not spherical.
  const Case cases[] = {
      {"FSFB", 3}, {"EACO", 7}, {"EACT", 6}, {"EAC0", 6},  {"ERP0", 4},  {"ERPO", 4}, {"PANO", 9},
      {"erp0", 9}, {"ERP0X", 9}, {"ERP", 9}, {"EACX", 9}, {"", 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detectPhoto(projectionStream(c.code)).projection, c.projection) << c.code;
  }
  // Text ends at its first zero byte.
  EXPECT_EQ(detectPhoto(stream({item("PRJT", 'c', 1, 6, text(std::string("ERP0\0Z", 6)))})).projection, 4);
}

TEST_F(ZVDetectAssetTypeTest, LayoutOfEACWithOverlap) {
  struct Case {
    const char* name;
    Bytes pmod;
    uint32_t v0, v1, v2;
  };
  // Only three values of four bytes are taken. Eight, six or sixteen bytes give the whole default
  // set of 32, 1408 and 1376: with two values even the valid 16 is dropped, so a layout never
  // mixes read and default numbers.
  const Case cases[] = {
      {"three values", pmodLongs(16, 768, 768), 16, 768, 768},
      {"two values", item("PMOD", 'L', 4, 2, cat({be32(16), be32(768)})), 32, 1408, 1376},
      {"three values of 16 bits (6 bytes)", item("PMOD", 'S', 2, 3, be16s({16, 768, 768})), 32, 1408, 1376},
      {"four values", item("PMOD", 'L', 4, 4, cat({be32(1), be32(2), be32(3), be32(4)})), 32, 1408, 1376},
  };
  for (const Case& c : cases) {
    const ZVMFAssetType type =
        detectPhoto(stream({item("PRJT", 'c', 1, 4, text("EACO")), c.pmod}));
    EXPECT_EQ(type.projection, 7) << c.name;
    EXPECT_EQ(type.pmodValue0, c.v0) << c.name;
    EXPECT_EQ(type.pmodValue1, c.v1) << c.name;
    EXPECT_EQ(type.pmodValue2, c.v2) << c.name;
  }
  // A missing item gives the same defaults as one of the wrong shape.
  const ZVMFAssetType missing = detectPhoto(projectionStream("EACO"));
  EXPECT_EQ(missing.pmodValue0, 32u);
  EXPECT_EQ(missing.pmodValue2, 1376u);
  // The layout means something only for EAC with overlap.
  const ZVMFAssetType other = detectPhoto(stream({item("PRJT", 'c', 1, 4, text("EACT")), pmodLongs(16, 768, 768)}));
  EXPECT_EQ(other.projection, 6);
  EXPECT_EQ(other.pmodValue0, 0u);
}

TEST_F(ZVDetectAssetTypeTest, MovieTelemetry) {
  // A movie keeps its projection in the telemetry of its user data.
  MovieSpec spec;
  // The telemetry is the same camera device the photos carry, here wrapped in a ZVMF atom of the
  // user data.
  spec.userData = atom("ZVMF", cameraDevice({projectionStream("ERP0")}));
  const std::string movie = write(buildMovie(spec).file);
  EXPECT_EQ(ZVDetectAssetType::detectProjectionForMedia(movie, true), 4);

  // Without telemetry the movie reader answers: a plain movie is not spherical.
  spec.tracks.clear();
  // With the user data gone, the 4 of the first half can no longer come from anywhere, and the
  // result falls to 9.
  spec.userData.clear();
  EXPECT_EQ(ZVDetectAssetType::detectProjectionForMedia(write(buildMovie(spec).file), true), 9);
}

TEST_F(ZVDetectAssetTypeTest, WithoutTelemetryTheReaderDecides) {
  // The two photos differ only in the XMP text, so the 4 comes from the reader and not from
  // telemetry.
  EXPECT_EQ(ZVDetectAssetType::detectProjectionForMedia(write(xmpPhoto(true)), false), 4);
  EXPECT_EQ(ZVDetectAssetType::detectProjectionForMedia(write(xmpPhoto(false)), false), 9);
  // A photo opened as a movie: the movie reader can't open it.
  EXPECT_EQ(ZVDetectAssetType::detectProjectionForMedia(write(xmpPhoto(true)), true), 9);
  // A path that can't be opened, or an empty one, gives 9 as an ordinary result; callers need no
  // separate error check.
  EXPECT_EQ(ZVDetectAssetType::detectProjectionForMedia(folder_.path().string() + "/missing.jpg", false), 9);
  EXPECT_EQ(ZVDetectAssetType::detectProjectionForMedia(folder_.path().string() + "/missing.mp4", true), 9);
  EXPECT_EQ(ZVDetectAssetType::detectProjectionForMedia("", false), 9);
}

TEST_F(ZVDetectAssetTypeTest, ShortCutAndLyingFilesAreNotSpherical) {
  // Undamaged, this telemetry gives 4 in a photo and in a movie. A 9 below therefore means that
  // the damage was noticed and no partly read projection got through.
  const Bytes telemetry = cameraDevice({projectionStream("ERP0")});
  const Bytes full = photo(telemetry);
  MovieSpec spec;
  spec.userData = atom("ZVMF", telemetry);
  const Bytes movie = buildMovie(spec).file;
  struct Case {
    const char* name;
    Bytes file;
    bool isVideo;
  };
  // The cuts hit different depths: half of the photo, the last 12 bytes of the movie, and
  // everything after its first 40 bytes. In the lying photo the data is complete and only the
  // segment length, 0xFFF0, is wrong.
  const Case cases[] = {
      {"empty photo", {}, false},
      {"empty movie", {}, true},
      {"photo cut inside its telemetry", Bytes(full.begin(), full.begin() + long(full.size() / 2)), false},
      {"photo whose segment says it runs past the end", photo(telemetry, uint16_t(0xFFF0)), false},
      {"movie cut inside its user data", Bytes(movie.begin(), movie.end() - 12), true},
      {"movie cut before its movie atom", Bytes(movie.begin(), movie.begin() + 40), true},
      {"two bytes", {0xFF, 0xD8}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZVDetectAssetType::detectProjectionForMedia(write(c.file), c.isVideo), 9) << c.name;
  }
}

}  // namespace
