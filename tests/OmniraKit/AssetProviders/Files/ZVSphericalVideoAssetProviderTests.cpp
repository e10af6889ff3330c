// The 360 movie source over small movies made by ffmpeg in the test (one, two and three video
// tracks, sound or none, a proxy's ".LRV" name, telemetry and the spherical box added to the index)
// and served by the loopback camera: the initialisers, every set-up road with its projections,
// buffer counts and errors, the aspect-ratio rule, the overlap scales, the clip range, the
// compositions of each input kind with their failure messages, copies, and the side file a
// director track names.

#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"
#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/Files/ZVDirectorTrackSideFile.h"
#include "OmniraKit/AssetProviders/Files/ZVMovieInput.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVERSStabilizationParser.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/AssetProviders/Files/FileProviderTestSupport.h"
#include "tools/CameraHTTPSimulator.h"

using namespace std::chrono_literals;
using filetest::Bytes;
using filetest::MovieShape;
using platform::media::MediaType;
using platform::media::Time;
using platform::media::TimeRange;
using Provider = ZVSphericalVideoAssetProvider;

namespace {

// Checks the 360 movie source through its public interface, with movies that are either written to
// a temporary folder or served by a loopback camera. A test builds a provider through one of the
// initialisers, runs set-up and then reads projection, buffers, size, clip range and compositions.
// Files complete set-up before the call returns, so SetUpNow is enough; a single fisheye file from
// the network completes later and is awaited through a promise. Tests of pure rules skip set-up
// and feed the provider through its setters. Inputs such as the telemetry path or the motion map
// have to be set before set-up, which reads them.
class ZVSphericalVideoAssetProviderTest : public ::testing::Test {
 protected:
  // The skip covers all tests on this fixture, also those that make no movie, such as the
  // aspect-ratio rule.
  void SetUp() override {
    if (!testsupport::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  }

  platform::URL movie(const std::string& name, const MovieShape& shape) {
    const Bytes bytes = filetest::MakeMovie(folder / name, shape);
    EXPECT_FALSE(bytes.empty()) << name;
    return platform::URL::fileURL(folder / name);
  }
  // For contents that ffmpeg did not write as such: junk bytes, or a movie with a box added to its
  // index.
  platform::URL write(const std::string& name, const Bytes& bytes) {
    testsupport::WriteFileBytes(folder / name, bytes);
    return platform::URL::fileURL(folder / name);
  }
  // `path` has to start with a slash, since it is appended directly to the base URL.
  platform::URL serve(const std::string& path, const Bytes& bytes) {
    camera.respond(path, test_support::SimulatedResponse::bytes(bytes, "video/mp4"));
    return *platform::URL::fromString(camera.baseURL() + path);
  }

  testsupport::TemporaryFolder folder;
  test_support::CameraHTTPSimulator camera;
};

TEST_F(ZVSphericalVideoAssetProviderTest, InitialisersStoreTheirInputsSwapFrontAndBackAndNeedACalibration) {
  const auto a = *platform::URL::fromString("file:///media/A.MP4");
  const auto b = *platform::URL::fromString("file:///media/B.MP4");
  // The fisheye initialisers return null without a calibration, while the stitched one below takes
  // none.
  EXPECT_EQ(Provider::initWithLRVURL(a, nullptr), nullptr);
  EXPECT_EQ(Provider::initWithDualTrackFisheyeURL(a, nullptr), nullptr);
  EXPECT_EQ(Provider::initWithFrontURL(a, b, std::nullopt, nullptr), nullptr);

  const auto stitched = Provider::initWithURL(a);
  ASSERT_NE(stitched, nullptr);
  EXPECT_EQ(stitched->mode(), 11u);
  EXPECT_EQ(stitched->assetProjection(), 0);
  EXPECT_TRUE(stitched->assetIsStitched());
  EXPECT_EQ(stitched->initClipTimeRange(), Provider::fullClipTimeRange());
  EXPECT_EQ(stitched->assetSize(), platform::Size{});

  const auto calibration = filetest::Calibration(2);
  // The swap happens in the initialiser already: the first URL given is answered as the back, the
  // second as the front.
  const auto pair = Provider::initWithFrontURL(a, b, std::string("/s.txt"), calibration);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->frontURL(), b);
  EXPECT_EQ(pair->backURL(), a);
  EXPECT_EQ(pair->assetProjection(), 1);
  EXPECT_EQ(pair->mode(), 11u);
  EXPECT_FALSE(pair->assetIsStitched());
  EXPECT_EQ(pair->stabilizationFilePath(), "/s.txt");

  const auto deprecated = Provider::initWithFrontURLStabilizationFilePathDirectorTrackURL(
      a, b, std::string("/s.txt"), calibration, "/d.stimm");
  // This initialiser accepts a stabilization path but does not keep it; the director track's path
  // is kept.
  EXPECT_EQ(deprecated->stabilizationFilePath(), std::nullopt);
  EXPECT_EQ(deprecated->directorTrackURL(), std::filesystem::path("/d.stimm"));

  // The default mode depends on the initialiser: 12 for a proxy, 0 for a dual-track file, 11 for
  // stitched files and pairs. A mode that is passed in replaces the default.
  EXPECT_EQ(Provider::initWithLRVURL(a, calibration)->mode(), 12u);
  EXPECT_EQ(Provider::initWithLRVURL(a, calibration, uint64_t{5})->mode(), 5u);
  EXPECT_EQ(Provider::initWithLRVURLZvmfFilePath(a, calibration, "/t.mp4", 3)->zvmfFilePath(), "/t.mp4");
  EXPECT_EQ(Provider::initWithDualTrackFisheyeURL(a, calibration)->mode(), 0u);
  // Before set-up a single file answers two buffers, a stitched one one.
  EXPECT_EQ(Provider::initWithDualTrackFisheyeURL(a, calibration)->numberOfBuffers(), 2);
  EXPECT_EQ(stitched->numberOfBuffers(), 1);
  // A network single file is not opened for its frame rate.
  EXPECT_FLOAT_EQ(Provider::initWithLRVURL(*platform::URL::fromString("http://127.0.0.1:1/x.lrv"), calibration)->frameRate(),
                  ZVMovieInput::kDefaultFrameRate);
  EXPECT_EQ(camera.requestCount(), 0u);
}

TEST_F(ZVSphericalVideoAssetProviderTest, SetUpRoadsGiveTheirProjectionsBuffersAndErrors) {
  const auto v1 = filetest::Calibration(1), v2 = filetest::Calibration(2);
  struct Case {
    const char* what;
    // A function and not a finished provider, so the case's movie is made inside the loop, where
    // SCOPED_TRACE already names the case.
    std::function<Provider::Provider()> make;
    int64_t code;  // 0: set up
    int64_t projection;
    int buffers;
    // Expected after failures too. An empty size means that set-up stopped before measuring the
    // movie, a filled one that it got past that step.
    platform::Size size;
  };
  // `one` has a 2:1 frame and `two` a 3:1 frame, the shapes that the rules for dual-track files
  // tell apart.
  const MovieShape one{96, 48, 1};
  const MovieShape two{96, 32, 2};
  // The box goes into the first trak here and into moov for telemetry below. The unchanged movie
  // gets the prefix "raw-" so that it isn't overwritten by the result.
  const auto spherical = [&](const std::string& name, MovieShape shape) {
    return write(name, filetest::AppendToIndex(filetest::MakeMovie(folder / ("raw-" + name), shape),
                                               filetest::SphericalBox(), true));
  };
  const auto telemetry = [&](const std::string& name, MovieShape shape, const Bytes& userData) {
    return write(name, filetest::AppendToIndex(filetest::MakeMovie(folder / ("raw-" + name), shape), userData, false));
  };
  // The track count is tested before the shape: a dual-track file with one track stops with 15 and
  // no size, one with two tracks and a 2:1 frame gets as far as 17 with its size set. 96 / 32 is
  // exactly 3 and gives projection 6, 308 / 100 = 3.08 gives 7. The proxy's 96x48 frame is
  // answered as 48x48, half its width. The stitched refusals with 14 still leave projection 9
  // behind.
  const Case cases[] = {
      {"a proxy with a version 2 calibration", [&] { return Provider::initWithLRVURL(movie("P.LRV", {96, 48, 1}), v2); },
       0, 3, 1, {48, 48}},
      {"a proxy with two tracks", [&] { return Provider::initWithLRVURL(movie("Q.LRV", two), v2); }, 15, 0, 2, {}},
      {"a dual-track EAC file", [&] { return Provider::initWithDualTrackFisheyeURL(movie("e.mp4", two), v2); }, 0, 6, 2,
       {96, 32}},
      {"a dual-track file near 3:1", [&] { return Provider::initWithDualTrackFisheyeURL(movie("n.mp4", {308, 100, 2}), v2); },
       0, 7, 2, {308, 100}},
      {"a dual-track file of one track", [&] { return Provider::initWithDualTrackFisheyeURL(movie("o.mp4", one), v2); }, 15,
       0, 2, {}},
      {"a dual-track file of 2:1", [&] { return Provider::initWithDualTrackFisheyeURL(movie("w.mp4", {96, 48, 2}), v2); }, 17,
       0, 2, {96, 48}},
      {"a version 1 calibration and three tracks",
       [&] { return Provider::initWithDualTrackFisheyeURL(movie("t.mp4", {96, 32, 3}), v1); }, 3, 0, 2, {}},
      {"a version 1 calibration and two tracks",
       [&] { return Provider::initWithDualTrackFisheyeURL(movie("f.mp4", {96, 32, 2}), v1); }, 0, 2, 2, {96, 32}},
      {"a single file of sound only",
       [&] { return Provider::initWithDualTrackFisheyeURL(movie("s.mp4", {64, 32, 0}), v2); }, 2, 0, 2, {}},
      {"a stitched file with the spherical box", [&] { return Provider::initWithURL(spherical("sph.mp4", {96, 48, 1})); }, 0,
       4, 1, {96, 48}},
      {"a stitched file saying PANO",
       [&] { return Provider::initWithURL(telemetry("pano.mp4", {96, 48, 1}, filetest::ProjectionUserData("PANO"))); }, 14,
       9, 1, {96, 48}},
      {"a plain stitched file", [&] { return Provider::initWithURL(movie("plain.mp4", {96, 48, 1})); }, 14, 9, 1, {96, 48}},
      {"a stitched file that is no movie", [&] { return Provider::initWithURL(write("junk.mp4", Bytes(4000, 0x41))); }, 6,
       0, 1, {}},
      {"a stitched file saying EACT with one track",
       [&] { return Provider::initWithURL(telemetry("eact.mp4", {96, 32, 1}, filetest::ProjectionUserData("EACT"))); },
       Provider::kNoBottomVideoTrack, 6, 1, {96, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto provider = c.make();
    ASSERT_NE(provider, nullptr);
    const auto error = filetest::SetUpNow(*provider);
    if (c.code == 0) {
      EXPECT_EQ(error, nullptr) << platform::describeError(error);
      EXPECT_TRUE(provider->setupCompleted());
      EXPECT_EQ(provider->providerError(), nullptr);
    } else {
      // A failed ASSERT leaves the whole test, so the cases after it don't run; the EXPECT lines
      // let the loop go on.
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->domain(), kZVSphericalVideoAssetProviderErrorDomain);
      EXPECT_EQ(error->code(), c.code) << error->localizedDescription();
      EXPECT_EQ(provider->providerError(), error);
      EXPECT_FALSE(provider->setupCompleted());
    }
    // Checked for both outcomes, because projection, buffer count and size are also defined after
    // a failed set-up.
    EXPECT_EQ(provider->assetProjection(), c.projection);
    EXPECT_EQ(provider->numberOfBuffers(), c.buffers);
    EXPECT_EQ(provider->assetSize(), c.size);
  }
}

TEST_F(ZVSphericalVideoAssetProviderTest, TheAspectRatioRule) {
  struct Case {
    double width, height;
    int tracks;
    int64_t projection;
    int64_t code;  // 0: no error
    // The expected overlap layout, zero for shapes that have none.
    uint32_t m0, m1, m2;
  };
  // The shape alone doesn't decide. 5760x1920 and 3840x1280 are both exactly 3:1 with two tracks,
  // yet the first gives 7 with an overlap layout and the second 6 without. 2940 / 1000 = 2.94
  // still counts as near 3:1, with the smaller layout. With one track a 3:1 frame is refused with
  // 14. 2:1 gives 4, 3:2 gives 5, and 1920x1080 gives 9 without an error. A zero size gives 9 with
  // error 18.
  const Case cases[] = {
      {5760, 1920, 2, 7, 0, 32, 1408, 1376}, {3840, 1280, 2, 6, 0, 0, 0, 0},   {3000, 1000, 1, 9, 14, 0, 0, 0},
      {2940, 1000, 2, 7, 0, 16, 768, 768},   {4000, 2000, 1, 4, 0, 0, 0, 0},   {3000, 2000, 1, 5, 0, 0, 0, 0},
      {1920, 1080, 1, 9, 0, 0, 0, 0},        {0, 0, 2, 9, 18, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const auto provider = Provider::initWithURL(*platform::URL::fromString("http://127.0.0.1:1/x.mp4"));
    // The size is set by hand and the rule is called directly, so no movie is loaded.
    provider->setAssetSize({c.width, c.height});
    // Stays null when the handler isn't called and also when it is called with null; the test
    // treats both as no error. It is read right after the call, so the handler has to run before
    // the method returns.
    platform::ErrorPtr reported;
    const ZVMFAssetType type = provider->OLD_updateAssetProjectionBasedOnAssetSizeWithTrackCount(
        c.tracks, [&](const platform::ErrorPtr& error) { reported = error; });
    EXPECT_EQ(type.projection, c.projection);
    EXPECT_EQ(type.pmodValue0, c.m0);
    EXPECT_EQ(type.pmodValue1, c.m1);
    EXPECT_EQ(type.pmodValue2, c.m2);
    EXPECT_EQ(reported ? reported->code() : 0, c.code);
    EXPECT_EQ(provider->providerError(), reported);
  }
}

TEST_F(ZVSphericalVideoAssetProviderTest, ANetworkStitchedMovieTakesItsProjectionFromItsShape) {
  // A tenth of a second at 10 frames per second is a single frame, which keeps these large frames
  // cheap to encode.
  const Bytes wide = filetest::MakeMovie(folder / "wide.mp4", {5760, 1920, 2, false, 0.1, 10});
  const Bytes eac = filetest::MakeMovie(folder / "eac.mp4", {3840, 1280, 2, false, 0.1, 10});
  const Bytes flat = filetest::MakeMovie(folder / "flat.mp4", {3000, 1000, 1, false, 0.1, 10});

  const auto overlap = Provider::initWithURL(serve("/videos/WIDE.MP4", wide));
  ASSERT_EQ(filetest::SetUpNow(*overlap), nullptr);
  EXPECT_EQ(overlap->assetProjection(), 7);
  EXPECT_EQ(overlap->numberOfBuffers(), 2);
  EXPECT_NE(overlap->topVideo(), nullptr);
  EXPECT_NE(overlap->bottomVideoTrack(), nullptr);
  ASSERT_TRUE(overlap->eacOverlapScales().has_value());
  const auto& scales = *overlap->eacOverlapScales();
  ASSERT_EQ(scales.size(), 5u);
  const double w = 5760;
  // With the layout 32, 1408, 1376 and w = 5760, the middle part is 5760 - 2 * 1376 = 3008 wide.
  // The first scale is 3008 / 1408 * 1376 / 5760, about 0.5104; the second is 32 / 1408 * 1376 /
  // 5760, about 0.0054; the third is 3008 / 5760, about 0.5222.
  EXPECT_FLOAT_EQ(scales[0].toFloat(), float(((w - 2 * 1376) / 1408) * (1376 / w)));
  EXPECT_FLOAT_EQ(scales[1].toFloat(), float((32.0 / 1408) * 1376 / w));
  EXPECT_FLOAT_EQ(scales[2].toFloat(), float((w - 2 * 1376) / w));
  // The last two entries are integers and not floats: the first and third numbers of the layout,
  // handed on unchanged.
  EXPECT_EQ(scales[3].toUInt32(), 32u);
  EXPECT_EQ(scales[4].toUInt32(), 1376u);
  EXPECT_FALSE(overlap->isZelvo3k60File());
  EXPECT_FLOAT_EQ(overlap->frameRate(), 10.0f);

  const auto cube = Provider::initWithURL(serve("/videos/EAC.MP4", eac));
  ASSERT_EQ(filetest::SetUpNow(*cube), nullptr);
  EXPECT_EQ(cube->assetProjection(), 6);
  // Projection 6 has no overlap, so the scales are absent and must not be dereferenced.
  EXPECT_FALSE(cube->eacOverlapScales().has_value());

  const auto refused = Provider::initWithURL(serve("/videos/FLAT.MP4", flat));
  const auto error = filetest::SetUpNow(*refused);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 14);

  // The same wide movie as a file has no telemetry and no spherical box: the rule does not apply.
  const auto file = Provider::initWithURL(platform::URL::fileURL(folder / "wide.mp4"));
  const auto fileError = filetest::SetUpNow(*file);
  ASSERT_NE(fileError, nullptr);
  EXPECT_EQ(fileError->code(), 14);
  // The refused file has been measured all the same, so its size equals the served movie's.
  EXPECT_EQ(file->assetSize(), overlap->assetSize());
}

TEST_F(ZVSphericalVideoAssetProviderTest, OverlapLayoutsFromTheFileThatCantFitFallBackOrFail) {
  struct Case {
    const char* what;
    MovieShape shape;
    // Written to the telemetry in this order: the overlap size, a divisor, and a width that is
    // taken off the frame twice.
    std::vector<uint32_t> pmod;
    int64_t code;
    uint32_t overlapSize;
  };
  // By the formula of the scales, the first layout leaves 2400 - 2 * 768 = 864, which is positive.
  // A divisor of 0 would make two scales infinite, and 2400 - 2 * 1200 = 0 would make two of them
  // zero, so both take the camera's layout. At a width of 900 even 768 doesn't fit: 900 - 1536 is
  // negative, and set-up fails with 14.
  const Case cases[] = {
      {"the file's layout", {2400, 800, 2}, {16, 768, 768}, 0, 16},
      {"a zero divisor takes the camera's", {2400, 800, 2}, {16, 0, 768}, 0, 16},
      {"too wide an overlap takes the camera's", {2400, 800, 2}, {16, 768, 1200}, 0, 16},
      {"a movie too narrow for any layout", {900, 300, 2}, {16, 768, 768}, 14, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copied because the table is const; without sound and with two frames the movie is made
    // quickly.
    MovieShape shape = c.shape;
    shape.sound = false;
    shape.seconds = 0.2;
    shape.rate = 10;
    // The case's index, taken from its address, gives each movie its own name. This needs `c` to
    // be a reference into the table; a copy would have an unrelated address.
    const auto url = write(std::string("o") + std::to_string(&c - cases) + ".mp4",
                           filetest::AppendToIndex(filetest::MakeMovie(folder / "raw.mp4", shape),
                                                   filetest::ProjectionUserData("EACO", c.pmod), false));
    const auto provider = Provider::initWithURL(url);
    const auto error = filetest::SetUpNow(*provider);
    // A refused movie has no scales to look at, so the loop goes on before the optional is
    // dereferenced.
    if (c.code) {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->code(), c.code);
      continue;
    }
    ASSERT_EQ(error, nullptr) << platform::describeError(error);
    const auto& scales = *provider->eacOverlapScales();
    for (int i = 0; i < 3; ++i) {
      // Rules out the infinity that a zero divisor gives and, with the next line, the zero or
      // negative scale of too wide an overlap.
      EXPECT_TRUE(std::isfinite(scales[i].toFloat()));
      EXPECT_GT(scales[i].toFloat(), 0.0f);
    }
    EXPECT_EQ(scales[3].toUInt32(), c.overlapSize);
    // True for a layout read from a file's telemetry, whereas the served 5760x1920 movie above
    // answers false.
    EXPECT_TRUE(provider->isZelvo3k60File());
  }
}

TEST_F(ZVSphericalVideoAssetProviderTest, ANetworkSingleFileCompletesOnTheLoadersQueue) {
  const Bytes bytes = filetest::MakeMovie(folder / "dual.mp4", {96, 32, 2});
  const auto provider = Provider::initWithDualTrackFisheyeURL(serve("/videos/DUAL.MP4", bytes), filetest::Calibration(2));
  // SetUpNow can't be used here, since it expects the completion before setupAssets returns.
  std::promise<platform::ErrorPtr> done;
  provider->setupAssets([&](const platform::ErrorPtr& error) { done.set_value(error); });
  // Taking the future after the start is fine: the promise keeps a value that was set earlier.
  auto future = done.get_future();
  ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(future.get(), nullptr);
  EXPECT_EQ(provider->assetProjection(), 6);
  EXPECT_FLOAT_EQ(provider->frameRate(), 25.0f);
  EXPECT_EQ(provider->telemetryOffset(), Time::zero());
  // Once set up, the completion runs at once.
  int calls = 0;
  // Now the completion must run inside the call, which is why the plain counter can be read right
  // after it.
  provider->setupAssets([&](const platform::ErrorPtr& error) {
    EXPECT_EQ(error, nullptr);
    ++calls;
  });
  EXPECT_EQ(calls, 1);
}

TEST_F(ZVSphericalVideoAssetProviderTest, ANetworkMovieWithATelemetryFileTakesItsProjectionFromTheFile) {
  // The frame's shape alone would refuse this one-track 3:1 movie; its telemetry says ERP.
  const Bytes flat = filetest::MakeMovie(folder / "flat.mp4", {300, 100, 1, false, 0.2, 10});
  zvmftest::MovieSpec spec;
  // The telemetry file holds nothing but the four-character projection code in its user data; the
  // picture comes from the served movie.
  spec.userData = zvmftest::atom("ZVMF", zvmftest::cameraDevice({zvmftest::stream(
                                             {zvmftest::item("PRJT", 'c', 1, 4, zvmftest::text("ERP0"))})}));
  testsupport::WriteFileBytes(folder / "telemetry.mp4", zvmftest::buildMovie(spec).file);
  const auto provider = Provider::initWithURL(serve("/videos/FLAT.MP4", flat));
  // Has to be set before set-up, which takes the projection from this file in place of the frame's
  // shape.
  provider->setZvmfFilePath((folder / "telemetry.mp4").string());
  ASSERT_EQ(filetest::SetUpNow(*provider), nullptr);
  EXPECT_EQ(provider->assetProjection(), 4);
  EXPECT_EQ(provider->numberOfBuffers(), 1);
  ASSERT_NE(provider->stitchedVideo(), nullptr);
  // The served movie was made without sound, so its one video track is all the composition holds.
  EXPECT_EQ(provider->stitchedVideo()->tracks().size(), 1u);
}

TEST_F(ZVSphericalVideoAssetProviderTest, ANetworkSingleFileWhoseProviderIsGoneCompletesWithoutError) {
  // The stalled answer holds the load open, so the test can drop the provider while the request is
  // still under way.
  camera.respond("/videos/GONE.MP4", test_support::SimulatedResponse::bytes(Bytes(10, 0), "video/mp4")
                                         .with(test_support::SimulatedResponse::Delivery::Stall));
  auto provider = Provider::initWithDualTrackFisheyeURL(*platform::URL::fromString(camera.baseURL() + "/videos/GONE.MP4"),
                                                        filetest::Calibration(2));
  std::promise<platform::ErrorPtr> done;
  provider->setupAssets([&](const platform::ErrorPtr& error) { done.set_value(error); });
  // Without this wait the provider could be gone before the request was even made, and the test
  // would cover another case.
  ASSERT_TRUE(camera.waitForStalled(1));
  // Gives up the test's own reference before the answer is released; the other order would let the
  // load finish with the provider still there.
  provider.reset();
  camera.releaseStalled();
  auto future = done.get_future();
  ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
  // The completion is still owed to the caller. It comes without an error, although ten zero bytes
  // are no movie.
  EXPECT_EQ(future.get(), nullptr);
}

TEST_F(ZVSphericalVideoAssetProviderTest, TheClipRange) {
  const Time max = Time::make(10 * 600, 600);  // 10 s
  const Time minFrame = Time::make(1, 30);
  const auto seconds = [](double s) { return Time::makeWithSeconds(s, 600); };
  const float fps = 30;
  // 1.01 / 30 is about 0.0337 s, slightly longer than the minimum frame of 1/30 s. The two differ
  // so that the cases show which one was used.
  const Time oneFrame = Time::makeWithSeconds(1.01 / 30, 600);
  struct Case {
    const char* what;
    TimeRange requested;
    TimeRange expected;
  };
  // An end past the movie is cut: 8 s + 5 s is 13 s, so 10 - 8 = 2 s remain. A start at 12 s moves
  // back to one frame before 10 s and the requested second is replaced by that frame. A zero
  // duration keeps its start and gets the minimum frame.
  const Case cases[] = {
      {"the whole movie", Provider::fullClipTimeRange(), TimeRange::make(Time::zero(), max)},
      {"a clip inside", TimeRange::make(seconds(2), seconds(3)), TimeRange::make(seconds(2), seconds(3))},
      {"an end past the movie", TimeRange::make(seconds(8), seconds(5)), TimeRange::make(seconds(8), seconds(2))},
      {"a start past the end", TimeRange::make(seconds(12), seconds(1)), TimeRange::make(max - oneFrame, oneFrame)},
      {"no duration", TimeRange::make(seconds(1), Time::zero()), TimeRange::make(seconds(1), minFrame)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZVMovieInput::effectiveClipTimeRange(c.requested, max, fps, minFrame), c.expected) << c.what;
  }
  // A finer time scale is brought to the movie's.
  const TimeRange fine = ZVMovieInput::effectiveClipTimeRange(
      TimeRange::make(Time::make(1, 90000), Time::make(90000, 90000)), max, fps, minFrame);
  EXPECT_EQ(fine.start.timescale(), 600);
  EXPECT_EQ(fine.duration, Time::make(600, 600));

  // A director track starting at 10 s moves a clip at 2 s to 12 s and ends with it.
  const auto provider = Provider::initWithURL(*platform::URL::fromString("file:///x.mp4"), std::filesystem::path("/d.stimm"));
  auto map = std::make_shared<MotionMap>();
  map->setTimeRange(TimeRange::make(seconds(10), seconds(20)));
  provider->setMotionMap(map);
  provider->setMaxDuration(Time::make(60 * 600, 600));
  provider->setFrameRate(30);
  // The map covers 10 s to 30 s. The clip's start counts from the map's start, 10 + 2 = 12 s, and
  // its endless duration is cut to 30 - 12 = 18 s. The movie's 60 s set no limit here.
  provider->insertClipTimeRange(TimeRange::make(seconds(2), Time::positiveInfinity()));
  provider->calculateEffectiveClipTimeRange();
  EXPECT_EQ(provider->clipTimeRange(), TimeRange::make(seconds(12), seconds(18)));
  // A clip starting at or after the director track's duration becomes its range.
  provider->insertClipTimeRange(TimeRange::make(seconds(25), seconds(1)));
  provider->calculateEffectiveClipTimeRange();
  EXPECT_EQ(provider->clipTimeRange(), map->timeRange());
}

TEST_F(ZVSphericalVideoAssetProviderTest, CompositionsPerInputKind) {
  const auto v2 = filetest::Calibration(2);
  const auto proxy = Provider::initWithLRVURL(movie("P.lrv", {96, 48, 1}), v2);
  ASSERT_EQ(filetest::SetUpNow(*proxy), nullptr);
  ASSERT_NE(proxy->frontVideo(), nullptr);
  // A proxy is one composition with no separate lens tracks, so the back and the single front
  // track stay null.
  EXPECT_EQ(proxy->backVideo(), nullptr);
  EXPECT_EQ(proxy->frontSingleVideoTrack(), nullptr);
  // The whole proxy: its video and its sound.
  EXPECT_EQ(proxy->frontVideo()->tracks().size(), 2u);
  EXPECT_EQ(proxy->frontVideo()->duration(), proxy->clipTimeRange().duration);

  const auto dual = Provider::initWithDualTrackFisheyeURL(movie("D.mp4", {96, 32, 2}), filetest::Calibration(1));
  ASSERT_EQ(filetest::SetUpNow(*dual), nullptr);
  ASSERT_NE(dual->frontVideo(), nullptr);
  ASSERT_NE(dual->backVideo(), nullptr);
  EXPECT_EQ(dual->frontVideo()->tracksWithMediaType(MediaType::Video).size(), 1u);
  // The sound goes with the front composition; the back one holds its video track and nothing
  // else.
  EXPECT_EQ(dual->frontVideo()->tracksWithMediaType(MediaType::Audio).size(), 1u);
  EXPECT_EQ(dual->backVideo()->tracks().size(), 1u);
  // Track IDs in the file count from 1 in the order ffmpeg mapped them, so the front comes from
  // the first video track and the back from the second.
  EXPECT_EQ(dual->backSingleVideoTrack()->segments().at(0).sourceTrackID, 2);
  EXPECT_EQ(dual->frontSingleVideoTrack()->segments().at(0).sourceTrackID, 1);

  // Re-ranging rebuilds the compositions; the same range again does not.
  const auto before = dual->frontVideo();
  dual->insertClipTimeRange(dual->initClipTimeRange());
  EXPECT_EQ(dual->frontVideo(), before);
  // Starts at 0.1 s and lasts 0.1 s, which lies inside the movie of 0.4 s and is 60/600 in the
  // composition.
  dual->insertClipTimeRange(TimeRange::make(Time::make(1, 10), Time::make(1, 10)));
  EXPECT_NE(dual->frontVideo(), before);
  EXPECT_EQ(dual->frontVideo()->duration(), Time::make(60, 600));
}

TEST_F(ZVSphericalVideoAssetProviderTest, AFrontBackPairWhoseBackInsertionFailsLogsTheFrontMessage) {
  const auto good = movie("front.mp4", {96, 48, 1});
  const auto bad = write("back.mp4", Bytes(3000, 0x42));
  // The client's back file (bad) becomes the provider's front, and the reverse.
  const auto provider = Provider::initWithFrontURL(bad, good, std::nullopt, filetest::Calibration(2));
  // Declared outside so that the error survives the lambda: LoggedWhile itself returns the log
  // text.
  platform::ErrorPtr error;
  const std::string logged = filetest::LoggedWhile([&] { error = filetest::SetUpNow(*provider); });
  ASSERT_NE(error, nullptr);
  // The error of the media layer is passed on as it is, not wrapped in the provider's own domain.
  EXPECT_EQ(error->domain(), platform::media::kAssetErrorDomain);
  EXPECT_NE(logged.find("Front Video composition failed: Please report this error to the OMRK team. error"),
            std::string::npos)
      << logged;
  EXPECT_EQ(logged.find("Back Video composition failed"), std::string::npos);
  // The front composition that was built before the failure remains, so its presence does not mean
  // that set-up succeeded.
  EXPECT_NE(provider->frontVideo(), nullptr);
  EXPECT_FALSE(provider->setupCompleted());

  // A sound pair sets up; its length is the shorter file's, compared as times.
  const auto longer = movie("long.mp4", {96, 48, 1, true, 0.8});
  const auto pair = Provider::initWithFrontURL(longer, good, std::nullopt, filetest::Calibration(2));
  ASSERT_EQ(filetest::SetUpNow(*pair), nullptr);
  EXPECT_EQ(pair->numberOfBuffers(), 2);
  EXPECT_EQ(pair->assetProjection(), 1);
  // The files last about 0.4 s and 0.8 s. The limit of 0.6 s lies between them and leaves room for
  // small differences in the encoded length.
  EXPECT_LT(pair->maxDuration(), Time::make(6, 10));
  // In a pair the back file keeps its own sound, unlike the back of a dual-track file, which has
  // video alone.
  EXPECT_EQ(pair->backVideo()->tracks().size(), 2u);
}

TEST_F(ZVSphericalVideoAssetProviderTest, CopiesBeforeAndAfterSetUp) {
  const auto url = movie("c.mp4", {96, 32, 2});
  // Two video tracks are accepted by this initialiser because the name isn't a proxy's; "Q.LRV"
  // above fails with 15.
  const auto provider = Provider::initWithLRVURL(url, filetest::Calibration(2), uint64_t{4});
  const auto early = provider->copy();
  EXPECT_EQ(early->mode(), 4u);
  EXPECT_EQ(early->assetSize(), platform::Size{});
  // A copy made before set-up takes over the inputs, here the mode and the requested range, and
  // has no composition yet.
  EXPECT_EQ(early->clipTimeRange(), provider->initClipTimeRange());
  EXPECT_EQ(early->frontVideo(), nullptr);

  ASSERT_EQ(filetest::SetUpNow(*provider), nullptr);
  const auto late = provider->copy();
  EXPECT_TRUE(late->setupCompleted());
  EXPECT_EQ(late->assetSize(), provider->assetSize());
  EXPECT_EQ(late->clipTimeRange(), provider->clipTimeRange());
  ASSERT_NE(late->frontVideo(), nullptr);
  // A late copy is set up already, yet it has its own compositions and its own calibration
  // provider, so the two can be changed independently.
  EXPECT_NE(late->frontVideo(), provider->frontVideo());
  EXPECT_EQ(late->frontVideo()->duration(), provider->frontVideo()->duration());
  EXPECT_NE(late->geoCalProvider(), nullptr);
  EXPECT_NE(late->geoCalProvider(), provider->geoCalProvider());
}

TEST_F(ZVSphericalVideoAssetProviderTest, SideFileSetters) {
  const auto writer = ZVNadirSerializer::initWithStartingOffest(Time::zero());
  writer->setSourceHeight(64);
  const std::vector<uint32_t> offsets(ZVNadirSerializer::kWriterSampleCount, 3);
  writer->addNadirOffsetsArray(offsets);
  // ASSERT, because the setter below needs this file to exist.
  ASSERT_TRUE(writer->writeNadirOffsetsDataToPath(folder / "n.dat"));
  const auto provider = Provider::initWithURL(*platform::URL::fromString("file:///x.mp4"));
  provider->setNadirFilePath((folder / "n.dat").string());
  // The setter reads the file at once; no set-up is run in this test.
  const auto first = provider->nadirSerializer();
  ASSERT_NE(first, nullptr);
  provider->setNadirFilePath((folder / "n.dat").string());
  // Setting the same path again keeps the object that was already read.
  EXPECT_EQ(provider->nadirSerializer(), first);
  provider->setWarpFilePath((folder / "none.dat").string());
  // A file that can't be read leaves no serializer, but the path is remembered as it was given.
  EXPECT_EQ(provider->warpSerializer(), nullptr);
  EXPECT_EQ(provider->warpFilePath(), (folder / "none.dat").string());
}

TEST_F(ZVSphericalVideoAssetProviderTest, TheDirectorTracksStabilizationFileStaysInItsFolders) {
  const auto base = folder.path();
  std::filesystem::create_directories(base / "tracks");
  std::filesystem::create_directories(base / "documents");
  std::filesystem::create_directories(base / "elsewhere");
  // One frame's worth of zero values at four bytes each, enough for the parser to open.
  const Bytes ers(ZVERSStabilizationParser::kValuesPerFrame * 4, 0);
  testsupport::WriteFileBytes(base / "tracks" / "ers.bin", ers);
  testsupport::WriteFileBytes(base / "documents" / "docs.bin", ers);
  testsupport::WriteFileBytes(base / "elsewhere" / "secret.bin", ers);
  // Two links in the same folder: one leads out of the permitted folders, the other to a file
  // inside them. The cases expect the link's target to decide, not the place of the link.
  std::filesystem::create_symlink(base / "elsewhere" / "secret.bin", base / "tracks" / "link.bin");
  std::filesystem::create_symlink(base / "tracks" / "ers.bin", base / "tracks" / "inner.bin");
  // A name may be found in either folder, so "docs.bin" is found although it isn't beside the
  // track.
  const std::vector<std::filesystem::path> folders = {base / "tracks", base / "documents"};
  struct Case {
    std::string name;
    bool found;
  };
  // An absolute name needs its own case: joining it to a folder with std::filesystem yields the
  // absolute path itself and drops the folder. ".." and the empty name stand for directories, not
  // files.
  const Case cases[] = {
      {"ers.bin", true},
      {"docs.bin", true},
      {"inner.bin", true},
      {"../elsewhere/secret.bin", false},
      {"..", false},
      {(base / "elsewhere" / "secret.bin").string(), false},
      {"link.bin", false},
      {"missing.bin", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZVDirectorTrackSideFile::resolve(c.name, folders).has_value(), c.found) << c.name;
    // Opening has to agree with resolving for every name, so neither way in is more lenient than
    // the other.
    EXPECT_EQ(ZVDirectorTrackSideFile::openStabilizationParser(c.name, folders) != nullptr, c.found) << c.name;
  }
  // More than the cap is not read.
  EXPECT_EQ(ZVDirectorTrackSideFile::read(base / "tracks" / "ers.bin", ers.size() - 1), std::nullopt);
  EXPECT_EQ(ZVDirectorTrackSideFile::read(base / "tracks" / "ers.bin", ers.size())->size(), ers.size());

  // The provider looks beside the director track only: the directory the track names is ignored.
  for (const Case& c : {Case{"ers.bin", true}, Case{"../elsewhere/secret.bin", false}, Case{"link.bin", false}}) {
    // A hundred junk bytes are no movie, so the set-up error is left unchecked; what counts is
    // whether the parser was opened along the way.
    const auto provider = Provider::initWithURL(write("stitched.mp4", Bytes(100, 1)), base / "tracks" / "d.stimm");
    auto map = std::make_shared<MotionMap>();
    // Points at the folder that really holds secret.bin, so a provider that followed the track's
    // directory would find other files than those expected here.
    map->setStabilizationFilePathDirectory((base / "elsewhere").string());
    map->setStabilizationFilePathFileName(c.name);
    // Given before set-up, which takes the stabilization file's name from the map.
    provider->setMotionMap(map);
    filetest::SetUpNow(*provider);
    EXPECT_EQ(provider->stabilizationParser() != nullptr, c.found) << c.name;
  }
}

}  // namespace
