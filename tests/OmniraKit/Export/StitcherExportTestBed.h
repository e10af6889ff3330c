/*
 * Builds the inputs for a stitcher exporter test and reads back what the export wrote. The
 * fixture, a template over the exporter class, makes its movies and marks them spherical before
 * the first test; unless all of that worked, its tests are skipped. A test picks a video or photo
 * provider, optionally with a saved director track, and hands it to the export helper with an
 * output URL and an optional keyframing state. The packet helpers then inspect the finished file.
 * The section check stands outside the fixture and needs neither movies nor tools.
 */
#pragma once
// What the tests of both stitcher exporters share: two 2 s spherical movies at 30 frames per second
// (with and without sound, made once per binary with FFmpeg), photo and video providers, director
// tracks and keyframing states, and a small H.264 movie export of either exporter class.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/DirectorTrack/MotionSegment.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/Export/OmniraKitBundle.h"
#include "OmniraKit/Export/ZVSphericalMetadataInjector.h"
#include "OmniraKit/Export/ZVSphericalStitcherExporter.h"
#include "OmniraKit/Keyframing/CocoaMoment.h"
#include "OmniraKit/Keyframing/KeyframingPlayer.h"
#include "platform/media/VideoFormatDescription.h"
#include "support/MovieFixtures.h"
#include "support/TestTools.h"

namespace stitchertest {

// Packets and streams of a movie's chosen streams ("v", "a"), or null.
inline nlohmann::json probePackets(const std::filesystem::path& movie, const std::string& select) {
  int status = 0;
  // The path goes through a command line, so the single quotes keep one with spaces in one piece.
  const std::string out = testsupport::RunCommand("ffprobe -v error -select_streams " + select +
                                                      " -show_packets -show_streams -of json '" + movie.string() + "'",
                                                  &status);
  if (status != 0) return {};
  // With exceptions turned off, malformed output gives a discarded value instead of a throw. Like
  // the null above, it has no "packets" key, so callers can test for that key alone.
  return nlohmann::json::parse(out, nullptr, false);
}

// Where the sound of a movie with one held second (from 0.5 s to 1.5 s) lies: its first packet,
// the last before 1 s and the first from 1 s on.
struct SoundAroundTheGap {
  // The start values lie outside the movie's times so that the first packet on either side
  // replaces them. One still at −1 or 1e9 means that no packet lay on that side.
  double first = 1e9, lastBeforeGap = -1, firstAfterGap = 1e9;
};
inline std::optional<SoundAroundTheGap> soundAroundTheGap(const std::filesystem::path& movie) {
  const auto probed = probePackets(movie, "a");
  if (!probed.contains("packets") || probed["packets"].empty()) return std::nullopt;
  SoundAroundTheGap sound;
  for (const auto& packet : probed["packets"]) {
    // ffprobe writes pts_time as a JSON string, not a number, hence the conversion from text.
    const double t = std::stod(packet["pts_time"].get<std::string>());
    sound.first = std::min(sound.first, t);
    // The split at 1 s is the middle of the held second, so a packet slightly off either edge
    // still lands on the right side. Packets at 0, 0.48 and 1.5 s give 0, 0.48 and 1.5.
    if (t < 1.0) sound.lastBeforeGap = std::max(sound.lastBeforeGap, t);
    if (t >= 1.0) sound.firstAfterGap = std::min(sound.firstAfterGap, t);
  }
  return sound;
}

// A source frame `index` of a `size` BGRA picture at `frameRate`.
inline platform::media::SampleBufferPtr sampleBuffer(int index, platform::Size size, float frameRate) {
  platform::media::PixelBufferAttributes attributes;
  attributes.pixelFormatType = platform::media::kPixelFormatType32BGRA;
  attributes.width = static_cast<int32_t>(size.width);
  attributes.height = static_cast<int32_t>(size.height);
  auto buffer = platform::media::PixelBuffer::create(attributes);
  // The description is taken from the buffer itself, so the two agree on size and pixel format.
  auto description = platform::media::VideoFormatDescription::createForImageBuffer(*buffer);
  platform::media::SampleTimingInfo timing;
  // With a scale of a thousand times the rate, a frame lasts exactly 1000 units, and rates with up
  // to three decimals need no rounding of the frame length. At 25 frames per second the scale is
  // 25000, and frame 3 starts at 3000 / 25000 = 0.12 s.
  const auto scale = static_cast<int32_t>(frameRate * 1000);
  timing.presentationTimeStamp = platform::media::Time::make(static_cast<int64_t>(index) * 1000, scale);
  timing.duration = platform::media::Time::make(1000, scale);
  return platform::media::SampleBuffer::createReadyWithImageBuffer(buffer, description, timing);
}

// Moments (presentation time, length) in seconds.
inline KeyframingPlayer::Moments moments(std::vector<std::pair<double, double>> list) {
  KeyframingPlayer::Moments result;
  // Keys count up from 1, so no two moments of a list share one.
  uint32_t key = 1;
  for (const auto& [at, length] : list) {
    const auto s = [](double v) { return platform::media::Time::makeWithSeconds(v, 600); };
    result.push_back(CocoaMoment::initWithMomentKey(key++, 0, 0, s(at), s(at), s(length)));
  }
  return result;
}

// One row of the sections table: moments, the export's start and end, whether its last frame is
// held, the playing sections (start, length) expected and the held time.
struct SectionsCase {
  const char* name;
  std::vector<std::pair<double, double>> moments;
  double start, end;
  // Passed only to the held-time calculation; the sections themselves are computed without it.
  bool repeatLast;
  std::vector<std::pair<double, double>> sections;
  double shifted;
};
// Compares an exporter's static section and held-time functions with a table. The ASSERT lines
// leave the whole function, so a row with missing sections or a wrong count also ends the rows
// after it; the trace names the row that failed.
template <class Exporter>
void expectSections(const std::vector<SectionsCase>& cases) {
  const auto s = [](double v) { return platform::media::Time::makeWithSeconds(v, 600); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto list = moments(c.moments);
    const auto sections = Exporter::timeShiftRangesFromMoments(&list, s(c.start), s(c.end));
    ASSERT_TRUE(sections);
    // The counts must match before the loop, which indexes both lists by the expected one.
    ASSERT_EQ(sections->size(), c.sections.size());
    for (size_t i = 0; i < c.sections.size(); ++i) {
      EXPECT_DOUBLE_EQ((*sections)[i].start.seconds(), c.sections[i].first);
      EXPECT_DOUBLE_EQ((*sections)[i].duration.seconds(), c.sections[i].second);
    }
    // The sections are computed from absolute start and end times, but this call takes the length
    // of the export: a range from 0.5 to 2 s passes 1.5 s.
    EXPECT_DOUBLE_EQ(Exporter::shiftedTimeInSecondsFromTimeShiftRanges(sections, s(c.end - c.start), c.repeatLast),
                     c.shifted);
  }
}

// The static members exist once per exporter class, so the fixtures of two exporters have separate
// movies and separate availability flags.
template <class Exporter>
class StitcherExportTest : public ::testing::Test {
 protected:
  using Time = platform::media::Time;
  using TimeRange = platform::media::TimeRange;

  static Time seconds(double s) { return Time::makeWithSeconds(s, 600); }

  static void SetUpTestSuite() {
    // Leaving here keeps available_ false, which makes SetUp skip the tests instead of failing
    // them on a machine without the tools.
    if (!testsupport::HaveTool("ffmpeg") || !testsupport::HaveTool("ffprobe")) return;
    // Static, so the folder outlives this function and the movies are still there when the tests
    // run.
    static testsupport::TemporaryFolder movies;
    // 2:1 pictures marked spherical: 2 s at 30 frames per second, with and without sound.
    withSound_ = movies / "sphere.mp4";
    withoutSound_ = movies / "silent.mp4";
    // The encodes are chained, so a failed first one skips the second. Turning B-frames off makes
    // the packets' decoding order the same as their presentation order.
    const bool made =
        testsupport::MakeMovieWithFFmpeg("-f lavfi -i testsrc=size=128x64:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                                         "-t 2 -c:v libx264 -bf 0 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest",
                                         withSound_) &&
        testsupport::MakeMovieWithFFmpeg("-f lavfi -i testsrc=size=128x64:rate=30 -t 2 -c:v libx264 -bf 0 -pix_fmt yuv420p",
                                         withoutSound_);
    const auto bundle = OmniraKitBundle::bundle();
    const auto payload = bundle ? bundle->resourcePath("uuid", "data") : std::nullopt;
    // The payload is tested before it is dereferenced. The injector's result counts as success
    // when it is empty, hence the negations, and both movies must be marked for the tests to run.
    available_ = made && payload &&
                 !ZVSphericalMetadataInjector::injectSphericalMetadata(payload->string(), withSound_.string()) &&
                 !ZVSphericalMetadataInjector::injectSphericalMetadata(payload->string(), withoutSound_.string());
  }
  void SetUp() override {
    if (!available_) GTEST_SKIP() << "ffmpeg, ffprobe and the spherical template are needed";
  }

  static std::shared_ptr<ZVSphericalVideoAssetProvider> video(const std::filesystem::path& file,
                                                             std::optional<std::filesystem::path> track = std::nullopt) {
    auto provider = track ? ZVSphericalVideoAssetProvider::initWithURL(platform::URL::fileURL(file), *track)
                          : ZVSphericalVideoAssetProvider::initWithURL(platform::URL::fileURL(file));
    // Set up here without a completion handler, so a setup error is not reported at this point.
    // The photo helper below returns its provider without this call.
    provider->setupAssets(nullptr);
    return provider;
  }
  static std::shared_ptr<ZVSphericalPhotoAssetProvider> photo(std::optional<std::filesystem::path> track = std::nullopt) {
    auto image = platform::image::BitmapImage::make(128, 64, 4);
    return track ? ZVSphericalPhotoAssetProvider::initWithCGImage(image, *track)
                 : ZVSphericalPhotoAssetProvider::initWithCGImage(image, 4);
  }
  // A director track of `segments` views 0.5 s apart, saved in the test folder.
  std::filesystem::path directorTrack(int segments, std::optional<uint64_t> keyframingAspect = std::nullopt,
                                      const std::string& name = "track.stimm") {
    // Views start at 0 and follow every half second, so 3 segments lie at 0, 0.5 and 1 s.
    MotionMap::Segments list;
    for (int i = 0; i < segments; ++i) {
      std::vector<double> motion(MotionSegment::kMotionArrayCount, 0.0);
      // Elements 0, 5, 10 and 15 are the diagonal of a 4 × 4 matrix: every view is the identity
      // rotation, with a field of view of 90 in its own element.
      motion[0] = motion[5] = motion[10] = motion[15] = 1.0;
      motion[MotionSegment::kFieldOfViewIndex] = 90;
      list.push_back(MotionSegment::initWithMotionArray(motion, seconds(0.5 * i)));
    }
    auto map = keyframingAspect
                   ? MotionMap::initWithMotionSegmentsZvmfStabilizationStateKeyframingAspectRatio(list, 1, *keyframingAspect, "t")
                   : MotionMap::initWithMotionSegmentsZvmfStabilizationState(list, 1, 3, false, "t");
    const auto path = folder / name;
    // A failed save is recorded, but the path is still returned and the test goes on. Two tracks
    // in one test need different names, or the second is saved to the path of the first.
    EXPECT_TRUE(map->saveToFile(path));
    return path;
  }
  static platform::Bytes keyframingState(double start, double end, KeyframingAspectRatio aspect = {},
                                         std::vector<std::pair<double, double>> moments = {}, bool motionBlur = false) {
    auto player = KeyframingPlayer::initWithStartTime(seconds(start), seconds(end), seconds(start), 0, aspect);
    for (const auto& [at, length] : moments) player->addMomentForTimeRange(TimeRange::make(seconds(at), seconds(length)));
    // Blur needs a camera that moves, so the two keyframes differ in field of view (80 to 100) and
    // by a turn of 1 radian about y. They are added before the update because it works on the
    // transitions of the keyframes present.
    if (motionBlur) {
      player->addKeyframeAtPresentationTime(seconds(start), 80, platform::GLKMatrix4Identity);
      player->addKeyframeAtPresentationTime(seconds(end), 100, platform::GLKMatrix4MakeRotation(1.0f, 0, 1, 0));
      player->updateAllKeyframeTransitionsToMotionBlurEnabled(true);
    }
    // A player without state data gives empty bytes, the same as the default state of the export
    // helper below.
    return player->getCurrentStateData().value_or(platform::Bytes{});
  }
  platform::URL out(const std::string& name) const { return platform::URL::fileURL(folder / name); }
  // A movie export at a small size in H.264, so the tests stay quick.
  static std::shared_ptr<Exporter> movie(std::shared_ptr<ZVSphericalAssetProviderProtocol> provider, const platform::URL& url,
                                         platform::ByteView state = {}) {
    // The size keeps the 2:1 shape of the test pictures.
    const platform::Value size = platform::Value::dictionary({{"width", 128}, {"height", 64}});
    return Exporter::initWithSphericalAssetProvider(
        std::move(provider), Exporter::wholeClip(), 0, url,
        platform::Value::dictionary({{kZVSphericalStitcherExporterVideoExportSizeKey, size}}), state);
  }

  static inline std::filesystem::path withSound_, withoutSound_;
  static inline bool available_ = false;
  // Not static: GoogleTest builds a new fixture object for each test, so tracks and outputs belong
  // to one test, while the source movies are shared.
  testsupport::TemporaryFolder folder;
};

}  // namespace stitchertest
