// The flat movie and still sources over movies made by ffmpeg in the test (turned by the display
// matrix, with and without sound, none at all) and JPEG bytes: size, orientation, the composition
// of the clip, copies, and stills that can't be measured.

#include <gtest/gtest.h>

#include "OmniraKit/AssetProviders/Files/FileProviderTestSupport.h"
#include "OmniraKit/AssetProviders/Files/ZVMovieInput.h"
#include "OmniraKit/AssetProviders/Files/ZVNormalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVNormalVideoAssetProvider.h"
#include "support/ImageFixtures.h"

using filetest::Bytes;
using platform::media::MediaType;
using platform::media::Time;
using platform::media::TimeRange;

namespace {

// Checks the flat movie and still sources from the outside: a test writes a movie with ffmpeg or
// makes image bytes, builds a provider through an initialiser, runs its set-up with SetUpNow and
// compares the getters afterwards. The fixture gives the movie tests a temporary folder and skips
// them where ffmpeg is missing; the still test stands outside it because it needs no such tool.
// Set-up is the turning point: before it a movie provider has its requested clip range and no
// composition, after it the size, the effective range and the composition are there.
class ZVNormalVideoAssetProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  }
  // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value; a
  // failed ffmpeg run marks the test as failed and the URL is returned all the same.
  platform::URL movie(const std::string& name, const filetest::MovieShape& shape) {
    EXPECT_FALSE(filetest::MakeMovie(folder / name, shape).empty());
    return platform::URL::fileURL(folder / name);
  }
  testsupport::TemporaryFolder folder;
};

TEST_F(ZVNormalVideoAssetProviderTest, ATurnedMovieIsVerticalWithItsUnturnedSize) {
  filetest::MakeMovie(folder / "raw.mov", {96, 48, 1});
  int status = 0;
  // Stream copy leaves the coded 96x48 samples as they are, so only the display matrix differs
  // from raw.mov. That is what lets the size below stay 96x48 while the movie counts as vertical.
  testsupport::RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + (folder / "raw.mov").string() +
                              "' -map 0 -c copy -metadata:s:v:0 rotate=90 '" + (folder / "portrait.mov").string() +
                              "' 2>&1",
                          &status);
  ASSERT_EQ(status, 0);
  const auto provider = ZVNormalVideoAssetProvider::initWithURL(platform::URL::fileURL(folder / "portrait.mov"));
  // Asked before set-up on purpose: for a file the rate is already known from the initialiser.
  EXPECT_FLOAT_EQ(provider->frameRate(), 25.0f);
  ASSERT_EQ(filetest::SetUpNow(*provider), nullptr);
  EXPECT_TRUE(provider->vertical());
  EXPECT_EQ(provider->assetSize(), (platform::Size{96, 48}));
  EXPECT_EQ(provider->defaultExportSize(), provider->assetSize());
  ASSERT_NE(provider->video(), nullptr);
  EXPECT_NE(provider->audioTrack(), nullptr);
  EXPECT_EQ(provider->clipTimeRange(), TimeRange::make(Time::zero(), provider->maxDuration()));
  // A copy keeps the orientation and builds its own composition.
  const auto copy = provider->copy();
  EXPECT_TRUE(copy->vertical());
  ASSERT_NE(copy->video(), nullptr);
  // The pointers must differ while the durations agree, so changing the clip of one provider can't
  // touch the composition of the other.
  EXPECT_NE(copy->video(), provider->video());
  EXPECT_EQ(copy->video()->duration(), provider->video()->duration());

  const auto plain = ZVNormalVideoAssetProvider::initWithURL(platform::URL::fileURL(folder / "raw.mov"));
  ASSERT_EQ(filetest::SetUpNow(*plain), nullptr);
  EXPECT_FALSE(plain->vertical());
}

TEST_F(ZVNormalVideoAssetProviderTest, ASilentMovieHasNoSoundTrackAndClipsFollowTheRules) {
  const auto url = movie("silent.mp4", {64, 32, 1, false, 1.0});
  // The movie lasts one second and the requested clip starts at three, so set-up has to move it.
  const auto provider = ZVNormalVideoAssetProvider::initWithURL(url, TimeRange::make(Time::make(3, 1), Time::make(1, 1)));
  const auto early = provider->copy();
  EXPECT_EQ(early->clipTimeRange(), provider->initClipTimeRange());
  EXPECT_EQ(early->video(), nullptr);
  ASSERT_EQ(filetest::SetUpNow(*provider), nullptr);
  EXPECT_EQ(provider->audioTrack(), nullptr);
  ASSERT_NE(provider->videoTrack(), nullptr);
  EXPECT_EQ(provider->video()->tracks().size(), 1u);
  // A start past the end moves one frame before it, lasting one frame.
  const Time end = provider->maxDuration();
  // 1.01 / 25 is 0.0404 s, slightly more than the 0.04 s frame, so the clip starts at about 0.96
  // s. It is built in the movie's own time scale to match the provider's value.
  const Time oneFrame = Time::makeWithSeconds(1.01 / 25, end.timescale());
  EXPECT_EQ(provider->clipTimeRange(), TimeRange::make(end - oneFrame, oneFrame));
  // No duration: one minimum frame duration.
  provider->insertClipTimeRange(TimeRange::make(Time::zero(), Time::zero()));
  EXPECT_EQ(provider->clipTimeRange().duration, Time::make(1, 25));
  // After set-up insertClipTimeRange rebuilds the composition at once, so its duration follows
  // without another set-up.
  EXPECT_EQ(provider->video()->duration(), Time::make(1, 25));
}

TEST_F(ZVNormalVideoAssetProviderTest, WhatIsNoMovieFailsWithCodeSix) {
  testsupport::WriteFileBytes(folder / "junk.mp4", Bytes(3000, 0x21));
  // Zero video tracks with sound gives a valid movie that has tracks, but none to show.
  const auto sound = movie("sound.mp4", {64, 32, 0, true});
  struct Case {
    platform::URL url;
    const char* message;
  };
  // The two messages differ by one letter: the plural stands for a file without tracks, the
  // singular for a movie without a video track. Both share code 6.
  for (const Case& c : {Case{platform::URL::fileURL(folder / "junk.mp4"), "No AssetTracks"},
                        Case{sound, "No AssetTrack"}}) {
    const auto provider = ZVNormalVideoAssetProvider::initWithURL(c.url);
    const auto error = filetest::SetUpNow(*provider);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), kZVNormalVideoAssetProviderErrorDomain);
    EXPECT_EQ(error->code(), 6);
    EXPECT_EQ(error->localizedDescription(), c.message);
    // The stored error is the same object the completion received, and a failed set-up leaves the
    // provider not set up.
    EXPECT_EQ(provider->providerError(), error);
    EXPECT_FALSE(provider->setupCompleted());
  }
  // Before set-up there is no asset to compose.
  const auto unset = ZVNormalVideoAssetProvider::initWithURL(sound);
  const auto error = unset->updateTimeRange();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 101);
  // Nothing is served at this address, so the rate can't come from a movie: a network URL answers
  // the default.
  EXPECT_FLOAT_EQ(ZVNormalVideoAssetProvider::initWithURL(*platform::URL::fromString("http://127.0.0.1:1/a.mp4"))->frameRate(),
                  ZVMovieInput::kDefaultFrameRate);
}

TEST(ZVNormalPhotoAssetProviderTest, StillsAreOneBufferAndNeverFail) {
  auto image = platform::image::BitmapImage::make(40, 30, 4);
  const auto decoded = ZVNormalPhotoAssetProvider::initWithCGImage(image);
  ASSERT_EQ(filetest::SetUpNow(*decoded), nullptr);
  EXPECT_EQ(decoded->assetSize(), (platform::Size{40, 30}));
  EXPECT_EQ(decoded->cgImages().size(), 1u);
  // Decoded images are held as another object than the client's, while the encoded bytes further
  // down are shared by pointer.
  EXPECT_NE(decoded->cgImages()[0], image);

  const auto none = ZVNormalPhotoAssetProvider::initWithCGImage(nullptr);
  ASSERT_EQ(filetest::SetUpNow(*none), nullptr);
  EXPECT_EQ(none->assetSize(), platform::Size{});
  EXPECT_TRUE(none->cgImages().empty());

  const auto bytes = std::make_shared<const platform::Bytes>(testsupport::MakeJPEG(72, 24));
  const auto data = ZVNormalPhotoAssetProvider::initWithCGDataProvider(bytes);
  ASSERT_EQ(filetest::SetUpNow(*data), nullptr);
  EXPECT_EQ(data->assetSize(), (platform::Size{72, 24}));
  EXPECT_EQ(data->cgDataProviders().at(0), bytes);

  // Sixty-four zero bytes are no image. Set-up still completes without an error, so a caller has
  // to look at the size to notice it.
  const auto junk = ZVNormalPhotoAssetProvider::initWithCGDataProvider(std::make_shared<const platform::Bytes>(64, 0));
  ASSERT_EQ(filetest::SetUpNow(*junk), nullptr);
  EXPECT_EQ(junk->assetSize(), platform::Size{});
  EXPECT_TRUE(junk->setupCompleted());
}

}  // namespace
