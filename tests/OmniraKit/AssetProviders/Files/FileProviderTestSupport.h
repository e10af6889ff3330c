#pragma once
// Fixtures of the file frame-source tests: small movies made by Debian's ffmpeg with chosen sizes,
// video track counts and sound; boxes added to a movie's index afterwards (the spherical-video
// 'uuid' box, telemetry in the user data); the camera's lens calibrations of both versions; and
// the log lines a provider writes, read back from standard error.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "OmniraKit/zvmf/MP4TestFile.h"
#include "OmniraKit/zvmf/ZVMFTestSupport.h"
#include "ZelvoMetadata/Calibration/ZVMGeoCalibration.h"
#include "ZelvoMetadata/MediaFileReaders/ZVMediaFileReaderMOV.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/SystemLog.h"
#include "support/TestTools.h"

namespace filetest {

using zvmftest::Bytes;

struct MovieShape {
  int width = 64;
  int height = 32;
  int videoTracks = 1;
  bool sound = true;
  double seconds = 0.4;
  int rate = 25;
};

// The movie's bytes; empty when ffmpeg failed. The index comes last, so boxes can be added to it
// without moving any sample.
inline Bytes MakeMovie(const std::filesystem::path& path, const MovieShape& shape, const std::string& extra = "") {
  std::string inputs, maps;
  const std::string source = "-f lavfi -i color=c=gray:size=" + std::to_string(shape.width) + "x" +
                             std::to_string(shape.height) + ":rate=" + std::to_string(shape.rate) + " ";
  for (int i = 0; i < shape.videoTracks; ++i) {
    inputs += source;
    maps += "-map " + std::to_string(i) + ":v ";
  }
  if (shape.sound) {
    inputs += "-f lavfi -i sine=duration=" + std::to_string(shape.seconds) + " ";
    maps += "-map " + std::to_string(shape.videoTracks) + ":a -c:a aac ";
  }
  int status = 0;
  testsupport::RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y " + inputs + "-t " +
                              std::to_string(shape.seconds) + " " + maps + "-c:v mpeg4 -q:v 31 -fflags +bitexact " +
                              "-map_metadata -1 " + extra + " -f mov '" + path.string() + "' 2>&1",
                          &status);
  if (status != 0) return {};
  return testsupport::ReadFileBytes(path);
}

// Big-endian 32-bit size at `offset`.
inline uint32_t SizeAt(const Bytes& file, size_t offset) {
  return uint32_t(file[offset]) << 24 | uint32_t(file[offset + 1]) << 16 | uint32_t(file[offset + 2]) << 8 |
         file[offset + 3];
}
inline void SetSizeAt(Bytes& file, size_t offset, uint32_t size) {
  const Bytes b = zvmftest::be32(size);
  std::copy(b.begin(), b.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
}
// The offset of the first box of `type` among the boxes from `begin` to `end`.
inline size_t FindBox(const Bytes& file, size_t begin, size_t end, const char* type) {
  for (size_t at = begin; at + 8 <= end;) {
    const uint32_t size = SizeAt(file, at);
    if (std::equal(type, type + 4, file.begin() + static_cast<std::ptrdiff_t>(at + 4))) return at;
    if (size < 8) break;
    at += size;
  }
  return SIZE_MAX;
}

// `box` appended to moov (or, with `intoFirstTrack`, to its first trak), the sizes fixed.
inline Bytes AppendToIndex(Bytes file, const Bytes& box, bool intoFirstTrack) {
  const size_t moov = FindBox(file, 0, file.size(), "moov");
  EXPECT_NE(moov, SIZE_MAX);
  size_t end = moov + SizeAt(file, moov);
  SetSizeAt(file, moov, SizeAt(file, moov) + static_cast<uint32_t>(box.size()));
  if (intoFirstTrack) {
    const size_t trak = FindBox(file, moov + 8, end, "trak");
    EXPECT_NE(trak, SIZE_MAX);
    end = trak + SizeAt(file, trak);
    SetSizeAt(file, trak, SizeAt(file, trak) + static_cast<uint32_t>(box.size()));
  }
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(end), box.begin(), box.end());
  return file;
}

// The spherical-video 'uuid' box that declares the first video track spherical.
inline Bytes SphericalBox() {
  Bytes payload(std::begin(ZVMediaFileReaderMOV::kSphericalVideoUUID), std::end(ZVMediaFileReaderMOV::kSphericalVideoUUID));
  const Bytes xml = zvmftest::text("<rdf:SphericalVideo><GSpherical:Spherical>true</GSpherical:Spherical></rdf:SphericalVideo>");
  payload.insert(payload.end(), xml.begin(), xml.end());
  return zvmftest::atom("uuid", payload);
}

// User data holding the camera's projection code, and with "EACO" the layout numbers.
inline Bytes ProjectionUserData(std::string_view code, std::vector<uint32_t> pmod = {}) {
  using namespace zvmftest;
  Bytes strm = stream({item("PRJT", 'c', 1, uint16_t(code.size()), text(code))});
  if (!pmod.empty()) {
    Bytes values;
    for (uint32_t v : pmod) {
      const Bytes b = be32(v);
      values.insert(values.end(), b.begin(), b.end());
    }
    strm = stream({item("PRJT", 'c', 1, uint16_t(code.size()), text(code)),
                   item("PMOD", 'L', 4, uint16_t(pmod.size()), values)});
  }
  return atom("udta", atom("ZVMF", cameraDevice({strm})));
}

inline ZVMLensParameters Lens(char id, std::vector<double> coefficients) {
  ZVMLensParameters lens;
  lens.lensID = id;
  lens.distortionCoefficients = std::move(coefficients);
  lens.centerOffset = {10, 20};
  lens.maxHalfFOV = 97.5;
  lens.stretchFactor = 1.0025;
  return lens;
}

inline std::shared_ptr<ZVMGeoCalibration> Calibration(int64_t version) {
  auto c = std::make_shared<ZVMGeoCalibration>();
  c->version = version;
  if (version == 2) {
    c->lensesParameters = {Lens('F', {1, 2, 3, 4, 5}), Lens('B', {6, 7, 8, 9, 10})};
  } else {
    c->lensesParameters = {Lens('F', {1000, 0.1, 0.2, 0.3}), Lens('B', {1000, 0.1, 0.2, 0.3})};
  }
  c->poseParameters = {1.5, -2.5, 3.5, 0.25, 180.5, -0.75};
  c->widthEncodedToWidthCaptured = {3840, 1, 2880, 1, 1504, 1, 1920};
  return c;
}

// Runs the provider's set-up, expecting one completion before it returns; the error it gave.
template <class Provider>
platform::ErrorPtr SetUpNow(Provider& provider) {
  platform::ErrorPtr result = platform::Error::make("no completion", 0);
  int calls = 0;
  provider.setupAssets([&](const platform::ErrorPtr& error) {
    result = error;
    ++calls;
  });
  EXPECT_EQ(calls, 1);
  return result;
}

// The lines the platform log writes while `work` runs.
template <class Work>
std::string LoggedWhile(Work&& work) {
  platform::SystemLog::setUseStandardError(true);
  ::testing::internal::CaptureStderr();
  work();
  std::string logged = ::testing::internal::GetCapturedStderr();
  platform::SystemLog::setUseStandardError(false);
  return logged;
}

}  // namespace filetest
