// Assets read through libavformat, from small movies made by Debian's ffmpeg and served by the
// loopback camera (or read as files): the video tracks and their declared frame rates, a file with
// no video, what is playable, and the failures of bytes that are no movie, a missing file, a
// scheme it must not open and a stalled server whose load is cancelled.

#include "platform/media/URLAsset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>

#include "support/TestTools.h"
#include "tools/CameraHTTPSimulator.h"

using namespace std::chrono_literals;
using platform::media::KeyValueStatus;
using platform::media::MediaType;
using platform::media::URLAsset;
using test_support::CameraHTTPSimulator;
using test_support::SimulatedResponse;

namespace {

// GoogleTest builds a new fixture for each test, so the folder and the camera's responses start
// empty and file names or paths can be reused between tests.
class URLAssetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so without ffmpeg no test goes on to
    // fail for lack of a movie.
    if (!testsupport::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  }

  // A movie made by ffmpeg from `inputs` and `codecs`; its bytes.
  std::vector<uint8_t> make(const std::string& name, const std::string& arguments) {
    // ffmpeg chooses the container from the extension of `name` unless the arguments force one
    // with -f. The file stays in the folder, so a test can open it by path as well as use the
    // returned bytes.
    const auto path = folder / name;
    int status = 0;
    testsupport::RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + path.string() +
                                "' 2>&1",
                            &status);
    // ASSERT_EQ works only in functions returning void, so a failed command is recorded here and
    // the function carries on.
    EXPECT_EQ(status, 0) << arguments;
    return testsupport::ReadFileBytes(path);
  }

  // The response is registered before the asset exists, so a request can't come too early. The
  // declared type is video/mp4 whatever the bytes are, including the sound file and the bytes that
  // are no movie.
  std::shared_ptr<URLAsset> served(const std::string& path, std::vector<uint8_t> bytes) {
    camera.respond(path, SimulatedResponse::bytes(std::move(bytes), "video/mp4"));
    return URLAsset::create(*platform::URL::fromString(camera.baseURL() + path));
  }

  testsupport::TemporaryFolder folder;
  CameraHTTPSimulator camera;
};

TEST_F(URLAssetTest, AServedMovieHasItsVideoTrackAndDeclaredFrameRate) {
  const auto movie = make("a.mp4",
                          "-f lavfi -i testsrc=size=64x48:rate=24000/1001 -f lavfi -i sine=duration=0.5 -t 0.5 "
                          "-c:v mpeg4 -c:a aac -shortest");
  const auto asset = served("/videos/DCIM/100ZELVO/ZELV0001.MP4", movie);
  // No load was requested beforehand: asking for the tracks is enough to have them read, and the
  // status below is Loaded afterwards.
  const auto video = asset->tracksWithMediaType(MediaType::Video);
  ASSERT_EQ(video.size(), 1u);
  // 24000/1001 is about 23.976, so the tolerance of 0.001 also tells it from a rate rounded to 24.
  EXPECT_NEAR(video[0].nominalFrameRate, 24000.0 / 1001.0, 1e-3);
  EXPECT_TRUE(video[0].isDecodable);
  EXPECT_EQ(asset->tracksWithMediaType(MediaType::Audio).size(), 1u);
  EXPECT_EQ(asset->statusOfValueForKey(platform::media::kAssetKeyTracks), KeyValueStatus::Loaded);
  EXPECT_TRUE(asset->isPlayable());
  EXPECT_GE(camera.requestCount(), 1u);
  // Shows that the bytes were asked for over HTTP under the path given in the URL.
  EXPECT_EQ(camera.requests()[0].path, "/videos/DCIM/100ZELVO/ZELV0001.MP4");
}

TEST_F(URLAssetTest, AMovieWithTheIndexAtTheEndIsReadWithRanges) {
  // Without faststart the index follows the media data: reading it takes a ranged request.
  const auto movie = make("b.mp4", "-f lavfi -i testsrc=size=64x48:rate=25 -t 0.4 -c:v mpeg4");
  const auto asset = served("/videos/DCIM/100ZELVO/ZELV0002.MP4", movie);
  const auto video = asset->tracksWithMediaType(MediaType::Video);
  // Tracks and their timing are described in the index, so finding one shows that the read got as
  // far as the end of the file.
  ASSERT_EQ(video.size(), 1u);
  EXPECT_FLOAT_EQ(video[0].nominalFrameRate, 25.0f);
}

// Being playable does not depend on having a picture; one audio track is enough, even under a path
// ending in .MP4.
TEST_F(URLAssetTest, SoundAloneHasNoVideoTrackAndStillPlays) {
  const auto asset = served("/videos/DCIM/100ZELVO/ZELV0003.MP4", make("c.m4a", "-f lavfi -i sine=duration=0.3 -c:a aac"));
  EXPECT_TRUE(asset->tracksWithMediaType(MediaType::Video).empty());
  EXPECT_EQ(asset->tracksWithMediaType(MediaType::Audio).size(), 1u);
  EXPECT_TRUE(asset->isPlayable());
}

TEST_F(URLAssetTest, AFileURLOpensTheFile) {
  // The returned bytes are not needed here; the call is made for the file it leaves in the folder.
  make("d.mp4", "-f lavfi -i testsrc=size=64x48:rate=30 -t 0.2 -c:v mpeg4");
  const auto asset = URLAsset::create(*platform::URL::fromString("file://" + (folder / "d.mp4").string()));
  const auto video = asset->tracksWithMediaType(MediaType::Video);
  ASSERT_EQ(video.size(), 1u);
  EXPECT_FLOAT_EQ(video[0].nominalFrameRate, 30.0f);
}

TEST_F(URLAssetTest, WhatCantBeOpenedFailsTheLoadAndHasNoTracks) {
  struct Row {
    const char* what;
    std::shared_ptr<URLAsset> asset;
  };
  // The path is answered with a 404 and no body, so this row covers a server that replies but
  // lacks the file.
  camera.respond("/missing.MP4", SimulatedResponse::empty(404));
  std::vector<Row> rows = {
      {"bytes that are no movie", served("/videos/DCIM/100ZELVO/X.MP4", std::vector<uint8_t>(3000, 0x5a))},
      {"a missing file", URLAsset::create(*platform::URL::fromString(camera.baseURL() + "/missing.MP4"))},
      {"a scheme it does not open", URLAsset::create(*platform::URL::fromString("ftp://127.0.0.1/x.mp4"))},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A promise can be fulfilled once, so each pass needs its own. It also means that a second
    // call of the completion handler would throw.
    std::promise<void> loaded;
    row.asset->loadValuesAsynchronouslyForKeys({std::string(platform::media::kAssetKeyPlayable)},
                                               [&] { loaded.set_value(); });
    // The handler has to run for failed loads too. The time limit turns a load that never ends
    // into a test failure instead of a hang.
    ASSERT_EQ(loaded.get_future().wait_for(20s), std::future_status::ready);
    platform::ErrorPtr error;
    EXPECT_EQ(row.asset->statusOfValueForKey(platform::media::kAssetKeyPlayable, &error), KeyValueStatus::Failed);
    // Asserted, not merely expected, because the next line dereferences the error.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::media::kAssetErrorDomain);
    EXPECT_FALSE(row.asset->isPlayable());
    EXPECT_TRUE(row.asset->tracksWithMediaType(MediaType::Video).empty());
  }
}

TEST_F(URLAssetTest, TrackFactsAreTheSameFromAFileAndOverHTTP) {
  // Two video tracks of 96 × 32 at 25 fps, the first turned a quarter by its display matrix, and
  // sound; 0.4 s.
  make("plain.mov",
       "-f lavfi -i testsrc=size=96x32:rate=25 -f lavfi -i testsrc=size=96x32:rate=25 -f lavfi -i sine=duration=0.4 "
       "-t 0.4 -map 0:v -map 1:v -map 2:a -c:v mpeg4 -c:a aac");
  // The streams are copied, not encoded again, and the rotation is set on the first video stream
  // alone. Without -map 0 ffmpeg would pick just one video stream and drop the other.
  const auto movie = make("turned.mov", "-i '" + (folder / "plain.mov").string() + "' -map 0 -c copy -metadata:s:v:0 rotate=90");
  // make() left this file on disk and returned its bytes, so both assets read identical data and a
  // difference can come only from the way it is reached.
  const auto file = URLAsset::create(platform::URL::fileURL(folder / "turned.mov"));
  const auto http = served("/videos/DCIM/100ZELVO/TURNED.MOV", movie);
  for (const auto& asset : {file, http}) {
    SCOPED_TRACE(asset->url().absoluteString());
    const auto video = asset->tracksWithMediaType(MediaType::Video);
    ASSERT_EQ(video.size(), 2u);
    // Track IDs come from the movie and start at 1, unlike the index into the list.
    EXPECT_EQ(video[0].trackID, 1);
    EXPECT_EQ(video[1].trackID, 2);
    // The natural size is the one before the transform: the turned track is still 96 × 32, not 32
    // × 96.
    EXPECT_EQ(video[0].naturalSize, (platform::media::NaturalSize{96, 32}));
    EXPECT_FALSE(video[0].preferredTransform.isIdentity());
    // A quarter turn has b = 1 or b = -1 depending on its direction. The absolute value accepts
    // either, so the test does not fix which way the picture turns.
    EXPECT_NEAR(std::abs(video[0].preferredTransform.b), 1.0, 1e-9);
    EXPECT_TRUE(video[1].preferredTransform.isIdentity());
    EXPECT_EQ(video[0].minFrameDuration, platform::media::Time::make(1, 25));
    // 0.4 s is 2/5 s, or ten frames of 1/25 s.
    EXPECT_EQ(video[0].timeRange.duration, platform::media::Time::make(2, 5));
    // The asset may last longer than its video, because AAC sound comes in whole frames of 1024
    // samples and need not end at exactly 0.4 s. Hence a range from 0.4 to below 0.5 s.
    EXPECT_GE(asset->duration(), platform::media::Time::make(2, 5));
    EXPECT_LT(asset->duration(), platform::media::Time::make(1, 2));
    const auto audio = asset->tracksWithMediaType(MediaType::Audio);
    ASSERT_EQ(audio.size(), 1u);
    // Sound has no picture, so its size equals a default-constructed one.
    EXPECT_EQ(audio[0].naturalSize, (platform::media::NaturalSize{}));
    EXPECT_EQ(asset->trackWithTrackID(audio[0].trackID)->mediaType, MediaType::Audio);
    // An unknown ID gives an empty optional, so callers have to check before dereferencing as the
    // line above does.
    EXPECT_FALSE(asset->trackWithTrackID(99).has_value());
  }
  EXPECT_EQ(file->tracks().size(), http->tracks().size());
  EXPECT_EQ(file->duration(), http->duration());
}

TEST_F(URLAssetTest, TheMP4TypeOptionReadsTheDataAsAMovieOnly) {
  // A transport stream opens when probed, and not when declared an MP4 movie.
  const auto stream = make("s.ts", "-f lavfi -i testsrc=size=64x48:rate=25 -t 0.2 -c:v mpeg4 -f mpegts");
  const auto movie = make("m.mp4", "-f lavfi -i testsrc=size=64x48:rate=25 -t 0.2 -c:v mpeg4");
  platform::Dictionary options;
  options.set(platform::Value(platform::media::kURLAssetOutOfBandMIMETypeKey), platform::Value("video/mp4"));
  const platform::Value mp4(std::move(options));
  // Both are served with a type that says nothing about the format, so the option is the only
  // thing that declares one.
  camera.respond("/a", SimulatedResponse::bytes(stream, "application/octet-stream"));
  camera.respond("/b", SimulatedResponse::bytes(movie, "application/octet-stream"));
  const auto probed = URLAsset::create(*platform::URL::fromString(camera.baseURL() + "/a"));
  // Without the option the same address yields a track, so the failure below is caused by the
  // option and not by the stream.
  EXPECT_EQ(probed->tracksWithMediaType(MediaType::Video).size(), 1u);
  const auto declared = URLAsset::create(*platform::URL::fromString(camera.baseURL() + "/a"), mp4);
  EXPECT_TRUE(declared->tracksWithMediaType(MediaType::Video).empty());
  EXPECT_EQ(declared->statusOfValueForKey(platform::media::kAssetKeyTracks), KeyValueStatus::Failed);
  // A failed load leaves the duration invalid instead of zero, so it can't be taken for an empty
  // movie.
  EXPECT_FALSE(declared->duration().isValid());
  // The counterpart: with the same option a real MP4 opens, so the option restricts the format and
  // does not block loading as such.
  const auto named = URLAsset::create(*platform::URL::fromString(camera.baseURL() + "/b"), mp4);
  EXPECT_EQ(named->tracksWithMediaType(MediaType::Video).size(), 1u);
}

TEST_F(URLAssetTest, CancellingAStalledLoadEndsItCancelled) {
  // The server holds this response back until releaseStalled, which keeps the load pending for as
  // long as the test needs.
  camera.respond("/videos/DCIM/100ZELVO/S.MP4",
                 SimulatedResponse::bytes(std::vector<uint8_t>(10, 0)).with(SimulatedResponse::Delivery::Stall));
  const auto asset = URLAsset::create(*platform::URL::fromString(camera.baseURL() + "/videos/DCIM/100ZELVO/S.MP4"));
  std::promise<void> loaded;
  asset->loadValuesAsynchronouslyForKeys({"playable"}, [&] { loaded.set_value(); });
  // Waits until the request has reached the server, so the load is known to be under way when its
  // status is read and it is cancelled.
  ASSERT_TRUE(camera.waitForStalled(1));
  EXPECT_EQ(asset->statusOfValueForKey("playable"), KeyValueStatus::Loading);
  asset->cancelLoading();
  // Cancelling also runs the completion handler. The server is still stalled at this point, so it
  // was the cancel that ended the load and not the arrival of data.
  ASSERT_EQ(loaded.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_EQ(asset->statusOfValueForKey("playable"), KeyValueStatus::Cancelled);
  // Released after the checks; doing it earlier would let the response finish and compete with the
  // cancel.
  camera.releaseStalled();
}

}  // namespace
