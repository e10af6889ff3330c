/*
 * Builds small movie and JPEG files in a temporary folder, opens them with the two media readers
 * and compares their verdict on spherical content with the expected one. Movies start from a video
 * and a sound track, and a case may edit the video track before the file is written. JPEG files
 * are put together segment by segment. Both tests also cover files that are missing or of another
 * format.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "ZelvoMetadata/MediaFileReaders/ZVMediaFileReaderJPEG.h"
#include "ZelvoMetadata/MediaFileReaders/ZVMediaFileReaderMOV.h"
#include "ZelvoMetadata/QuickTime/UnparsedAtom.h"
#include "ZelvoMetadata/QuickTime/VideoSampleDescription.h"
#include "ZelvoMetadata/support/MovieFixtures.h"

using namespace MovaraQuickTime64Atom;
using namespace testsupport;

namespace {

std::vector<uint8_t> Text(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// ftyp, then the movie atom.
void WriteMovie(const std::filesystem::path& path, const MovieAtom& movie) {
  std::vector<uint8_t> moov;
  movie.Write(moov);
  WriteFileBytes(path, Concat({AtomBytes("ftyp", Text("isom\0\0\0\0isom")), moov}));
}

TEST(ZVMediaFileReaderMOV, SphericalFromTheFirstVideoTrack) {
  TemporaryFolder folder;
  // The payload of a 'uuid' atom opens with its identifier. The second payload also declares true,
  // but behind sixteen 1 bytes, and must not count.
  std::vector<uint8_t> uuid(std::begin(ZVMediaFileReaderMOV::kSphericalVideoUUID), std::end(ZVMediaFileReaderMOV::kSphericalVideoUUID));
  auto declared = Concat({uuid, Text("<rdf:SphericalVideo><GSpherical:Spherical>true</GSpherical:Spherical></rdf:SphericalVideo>")});
  auto other = Concat({std::vector<uint8_t>(16, 1), Text("<GSpherical:Spherical>true</GSpherical:Spherical>")});
  struct Case {
    const char* name;
    std::function<void(MovieAtom&)> edit;
    bool spherical;
  } cases[] = {
      {"plain", [](MovieAtom&) {}, false},
      {"spherical uuid", [&](MovieAtom& m) { m.Tracks()[0]->AppendChild(std::make_unique<UnparsedAtom>(MakeFourCC("uuid"), declared)); }, true},
      {"other uuid", [&](MovieAtom& m) { m.Tracks()[0]->AppendChild(std::make_unique<UnparsedAtom>(MakeFourCC("uuid"), other)); }, false},
      {"sv3d", [](MovieAtom& m) {
         // The sv3d atom goes into the video sample description, not directly under the track as
         // the uuid atoms do.
         auto* stsd = m.Tracks()[0]->MediaInformation()->SampleTable()->SampleDescription();
         static_cast<VideoSampleDescription*>(stsd->FirstEntry())->AppendChild(std::make_unique<UnparsedAtom>(MakeFourCC("sv3d"), std::vector<uint8_t>(8, 0)));
       }, true},
  };
  for (const auto& c : cases) {
    MovieAtom movie = MakeMovie({{MakeFourCC("vide"), 1}, {MakeFourCC("soun"), 2}});
    c.edit(movie);
    WriteMovie(folder / "m.mp4", movie);
    ZVMediaFileReaderMOV reader;
    ASSERT_EQ(reader.open((folder / "m.mp4").string()), 0u) << c.name;
    // Starting from the opposite value makes a reader that leaves its output unwritten fail the
    // case.
    bool spherical = !c.spherical;
    EXPECT_EQ(reader.isSpherical(&spherical), 0u) << c.name;
    EXPECT_EQ(spherical, c.spherical) << c.name;
  }
  // A reader that has not opened a file reports the wrong state and still sets the output to
  // false.
  ZVMediaFileReaderMOV closed;
  bool spherical = true;
  EXPECT_EQ(closed.isSpherical(&spherical), kAtomWrongState);
  EXPECT_FALSE(spherical);
  EXPECT_NE(closed.open((folder / "none.mp4").string()), 0u);
  // Read as an atom header, the PNG signature gives a size of 0x89504E47, far beyond these 16
  // bytes.
  WriteFileBytes(folder / "p.png", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_NE(closed.open((folder / "p.png").string()), 0u);
}

TEST(ZVMediaFileReaderJPEG, SphericalFromTheXMPPacket) {
  TemporaryFolder folder;
  // The two length bytes are big-endian and count themselves but not the marker: the three-byte
  // payload of the scan segment gives 3 + 2, written as 00 05.
  auto segment = [](uint8_t marker, const std::vector<uint8_t>& payload) {
    return Concat({{0xFF, marker, static_cast<uint8_t>((payload.size() + 2) >> 8), static_cast<uint8_t>(payload.size() + 2)}, payload});
  };
  auto xmp = [](std::string_view body) { return Concat({Text(ZVMediaFileReaderJPEG::kXMPIdentifier), {0}, Text(body)}); };
  auto jfif = segment(0xE0, Text("JFIF\0\1\2\0\0\1\0\1\0\0"));
  // After the scan header come two bytes of image data and the end marker FF D9.
  auto scan = Concat({segment(0xDA, {1, 2, 3}), {0x12, 0x34, 0xFF, 0xD9}});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t result;
    bool spherical;
  } cases[] = {
      {"plain", Concat({{0xFF, 0xD8}, jfif, scan}), 0, false},
      {"element form", Concat({{0xFF, 0xD8}, jfif, segment(0xE1, xmp("<GPano:ProjectionType>equirectangular</GPano:ProjectionType>")), scan}), 0, true},
      {"attribute form", Concat({{0xFF, 0xD8}, segment(0xE1, xmp("<rdf:Description GPano:ProjectionType=\"equirectangular\"/>")), scan}), 0, true},
      {"other projection", Concat({{0xFF, 0xD8}, segment(0xE1, xmp("<GPano:ProjectionType>cylindrical</GPano:ProjectionType>")), scan}), 0, false},
      {"Exif, not XMP", Concat({{0xFF, 0xD8}, segment(0xE1, Text("Exif\0\0<GPano:ProjectionType>equirectangular</GPano:ProjectionType>")), scan}), 0, false},
      {"cut short", Concat({{0xFF, 0xD8}, {0xFF, 0xE1, 0x10, 0x00, 1, 2}}), kAtomUnsupported, false},
      {"not a JPEG", {0x89, 'P', 'N', 'G'}, kAtomUnsupported, false},
  };
  for (const auto& c : cases) {
    WriteFileBytes(folder / "p.jpg", c.bytes);
    ZVMediaFileReaderJPEG reader;
    // EXPECT lets the next check run after a refused open too, where the answer must be false. The
    // segment that is cut short claims 0x1000 = 4096 bytes but has only two after its length.
    EXPECT_EQ(reader.open((folder / "p.jpg").string()), c.result) << c.name;
    EXPECT_EQ(reader.isSpherical(), c.spherical) << c.name;
  }
  EXPECT_EQ(ZVMediaFileReaderJPEG().open((folder / "none.jpg").string()), kAtomCannotOpen);
}

}  // namespace
