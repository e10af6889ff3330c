// The older frame extractor over a stand-in renderer that draws a known picture into the writer's
// buffer: the times telemetry is looked up at, stills in their shape (a portrait one turned), the
// failures that must reach the client (a failed render, a written buffer with an error, no
// renderer), and an older stabilization parser
// without a sample leaving the identity.

#include "OmniraKit/Legacy/ZVSphericalFrameExtractorOld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <mutex>

#include <stdlib.h>

#include "OmniraKit/Export/FrameExtractionTestSupport.h"
#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/Files/FileProviderTestSupport.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Keyframing/KeyframingPlayer.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

using Extractor = ZVSphericalFrameExtractorOld;
using Provider = ZVSphericalVideoAssetProvider;
using platform::media::Time;
using platform::media::TimeRange;

using Answer = extractiontest::Answer<Extractor>;
using Answers = extractiontest::Answers<Extractor>;

// Draws pixel (x, y) as blue x, green y, red 7 into the writer's buffer and hands it back on
// another thread, as the GPU's completion would; it announces readiness the same way. It can
// refuse the render or hand the buffer back with an error.
class PictureRenderer : public ZVOfflineRenderPass {
 public:
  PictureRenderer(std::weak_ptr<Extractor> extractor, platform::Size punch, uint64_t outputProjection)
      : extractor_(std::move(extractor)), punch_(punch), outputProjection_(outputProjection) {}

  void announceReady() {
    std::weak_ptr<Extractor> weak = extractor_;
    platform::DispatchQueue::global(platform::QueuePriority::High)->async([weak] {
      if (const auto e = weak.lock()) e->readyForPixelBuffers();
    });
  }

  platform::ErrorPtr renderWithFOV(float fov, const platform::simd_float4x4& rotation, uint64_t aspect) override {
    const auto extractor = extractor_.lock();
    if (!extractor) return platform::Error::make("Stand-in", 1);
    {
      std::lock_guard lock(mutex);
      this->fov = fov;
      this->rotation = rotation;
      this->aspect = aspect;
      frame = extractor->getCurrentFrameData();
    }
    if (refuse) return failure;
    auto buffer = extractor->createPixelBuffer();
    if (!buffer) return platform::Error::make("Stand-in", 2);
    buffer->lockBaseAddress();
    for (int32_t y = 0; y < buffer->height(); ++y) {
      uint8_t* row = buffer->baseAddress() + size_t(y) * buffer->bytesPerRow();
      for (int32_t x = 0; x < buffer->width(); ++x) {
        row[4 * x + 0] = uint8_t(x);
        row[4 * x + 1] = uint8_t(y);
        row[4 * x + 2] = 7;
        row[4 * x + 3] = 255;
      }
    }
    buffer->unlockBaseAddress();
    const platform::ErrorPtr end = failWritten ? failure : nullptr;
    std::weak_ptr<Extractor> weak = extractor_;
    platform::DispatchQueue::global(platform::QueuePriority::High)->async([weak, buffer, end] {
      if (const auto e = weak.lock()) e->doneWithPixelBuffer(end ? nullptr : buffer, end);
    });
    return nullptr;
  }
  platform::ErrorPtr renderWithMotion(std::span<const ZVRendererMotionSample>, int32_t, uint64_t) override {
    return platform::Error::make("Stand-in", 3);
  }
  std::shared_ptr<ZVWarpSerializer> getWritingWarpSerializer() const override { return nullptr; }
  std::shared_ptr<ZVNadirSerializer> getWritingNadirSerializer() const override { return nullptr; }

  std::mutex mutex;
  float fov = 0;
  platform::simd_float4x4 rotation{};
  uint64_t aspect = 99;
  std::shared_ptr<ZVFrameData> frame;
  bool refuse = false, failWritten = false;
  platform::ErrorPtr failure = platform::Error::make("Stand-in", 9);

 private:
  std::weak_ptr<Extractor> extractor_;
  platform::Size punch_;
  uint64_t outputProjection_;
};

struct Made {
  std::shared_ptr<Extractor> extractor;
  std::shared_ptr<PictureRenderer> renderer;  // the last request's
  uint64_t outputProjection = 99;
};

std::shared_ptr<Made> make(std::shared_ptr<Provider> provider,
                           const std::function<void(PictureRenderer&)>& configure = nullptr) {
  auto made = std::make_shared<Made>();
  std::weak_ptr<Made> weak = made;
  made->extractor = Extractor::initWithSphericalVideoAssetProvider(
      std::move(provider), {}, std::nullopt,
      [weak, configure](const std::shared_ptr<Extractor>& extractor, uint64_t, platform::Size, platform::Size punch,
                        uint64_t outputProjection, const platform::Value&) -> std::shared_ptr<ZVOfflineRenderPass> {
        const auto m = weak.lock();
        if (!m) return nullptr;
        auto renderer = std::make_shared<PictureRenderer>(extractor, punch, outputProjection);
        if (configure) configure(*renderer);
        m->renderer = renderer;
        m->outputProjection = outputProjection;
        renderer->announceReady();
        return renderer;
      });
  return made;
}

std::shared_ptr<KeyframingPlayer> player(KeyframingAspectRatio aspect) {
  return KeyframingPlayer::initWithStartTime(Time::zero(), Time::make(2, 1), Time::zero(), 0, aspect);
}

class ZVSphericalFrameExtractorOldTest : public ::testing::Test {
 protected:
  // One front/back pair of 2-second 64 × 64 movies for the whole binary.
  static void SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "extractor-old-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    movies_ = new std::filesystem::path(pattern);
    const filetest::MovieShape shape{64, 64, 1, false, 2.0, 25};
    moviesMade_ = !filetest::MakeMovie(*movies_ / "front.mov", shape).empty() &&
                  !filetest::MakeMovie(*movies_ / "back.mov", shape).empty();
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*movies_);
    delete movies_;
  }

  // The pair read from `clipStart` on, set up; none when ffmpeg made no movies.
  static std::shared_ptr<Provider> lensPair(Time clipStart = Time::zero()) {
    if (!moviesMade_) return nullptr;
    auto provider = Provider::initWithFrontURL(platform::URL::fileURL(*movies_ / "front.mov"),
                                               platform::URL::fileURL(*movies_ / "back.mov"), std::nullopt,
                                               filetest::Calibration(2), TimeRange::make(clipStart, Time::make(1, 1)));
    if (!provider || filetest::SetUpNow(*provider)) return nullptr;
    return provider;
  }

  static inline std::filesystem::path* movies_ = nullptr;
  static inline bool moviesMade_ = false;
};

// Without keyframes a time of zero reads telemetry at the clip start and a time T at T plus the
// clip start; with keyframes and a director track the image is the clip start's.
TEST_F(ZVSphericalFrameExtractorOldTest, TelemetryTimesFollowTheClipStart) {
  const auto provider = lensPair(Time::make(2, 5));
  if (!provider) GTEST_SKIP() << "ffmpeg made no movies";
  struct Case {
    bool keyframed, directorTrack;
    Time requested, media, lookup;
  };
  const std::vector<Case> cases{
      {false, false, Time::zero(), Time::zero(), Time::make(2, 5)},
      {false, false, Time::make(1, 5), Time::make(1, 5), Time::make(3, 5)},
      {true, true, Time::make(1, 5), Time::zero(), Time::make(2, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.keyframed << c.directorTrack << " " << c.requested.seconds());
    provider->setDirectorTrackURL(c.directorTrack ? std::optional<std::filesystem::path>("track.stimm") : std::nullopt);
    const auto made = make(provider);
    if (c.keyframed) made->extractor->setKeyframingPlayer(player({3, false}));
    EXPECT_EQ(made->extractor->lookupTimeForRequestedTime(c.requested), c.lookup);
    EXPECT_EQ(made->extractor->mediaSampleTime(), c.media);
  }
  provider->setDirectorTrackURL(std::nullopt);
}

// The whole picture comes out at the writer's size, as drawn; a portrait keyframing aspect turns
// the still a quarter and swaps its size.
TEST_F(ZVSphericalFrameExtractorOldTest, StillsComeOutInTheirShapeAndAPortraitOneTurned) {
  const auto provider = lensPair();
  if (!provider) GTEST_SKIP() << "ffmpeg made no movies";
  const auto made = make(provider);
  const platform::Size working =
      ZVSphericalUtilities::calculateWorkingTextureSizeFromInput(provider->assetSize(), 6, provider->assetProjection());
  const platform::Size erp = ZVSphericalUtilities::writerERPOutputSizeForWorkingTextureSize(working, false);
  const platform::Size punch = ZVSphericalUtilities::punchTextureFromWorkingTextureSize(working, 3);
  ASSERT_NE(punch.width, punch.height);

  Answers answers;
  made->extractor->extractFrameAtTime(Time::make(1, 5), 2, answers.completion());
  ASSERT_TRUE(answers.waitFor(1));
  Answer a = answers.at(0);
  ASSERT_TRUE(a.image) << platform::describeError(a.error);
  EXPECT_EQ(a.second, a.image);
  EXPECT_EQ(made->outputProjection, 1u);
  EXPECT_EQ(made->renderer->aspect, 0u);
  EXPECT_EQ(made->renderer->fov, 60.0f);
  ASSERT_EQ(a.image->width(), uint32_t(erp.width));
  ASSERT_EQ(a.image->height(), uint32_t(erp.height));
  // RGBA of the drawn BGRA pixel (x, y) = (blue x, green y, red 7).
  const auto pixel = a.image->row(3).subspan(4 * 5, 4);
  EXPECT_EQ(pixel[0], 7);
  EXPECT_EQ(pixel[1], 3);
  EXPECT_EQ(pixel[2], 5);
  ASSERT_TRUE(made->renderer->frame);
  EXPECT_EQ(made->renderer->frame->pixelBuffers().size(), 2u);

  made->extractor->setKeyframingPlayer(player({3, true}));
  made->extractor->extractFrameAtTime(Time::make(1, 5), 2, answers.completion());
  ASSERT_TRUE(answers.waitFor(2));
  a = answers.at(1);
  ASSERT_TRUE(a.image) << platform::describeError(a.error);
  EXPECT_EQ(made->outputProjection, 0u);
  EXPECT_EQ(made->renderer->aspect, 3u);
  EXPECT_EQ(made->extractor->writerPixelBufferSize(), punch);
  EXPECT_EQ(a.image->width(), uint32_t(punch.height)) << "a portrait still arrives turned";
  EXPECT_EQ(a.image->height(), uint32_t(punch.width));
}

// Every failure after the frames are in reaches the client once, with its error.
TEST_F(ZVSphericalFrameExtractorOldTest, RenderFailuresReachTheClient) {
  const auto pair = lensPair();
  if (!pair) GTEST_SKIP() << "ffmpeg made no movies";
  struct Case {
    std::string name;
    std::function<void(PictureRenderer&)> configure;
    bool noRenderer = false;
  };
  const std::vector<Case> cases{
      {"the render refused", [](PictureRenderer& r) { r.refuse = true; }},
      {"the written buffer failed", [](PictureRenderer& r) { r.failWritten = true; }},
      {"no renderer", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<Made> made;
    std::shared_ptr<Extractor> extractor;
    if (c.noRenderer) {
      extractor = Extractor::initWithSphericalVideoAssetProvider(pair, {}, std::nullopt,
                                                                 [](auto&&...) { return nullptr; });
    } else {
      made = make(pair, c.configure);
      extractor = made->extractor;
    }
    Answers answers;
    extractor->extractFrameAtTime(Time::make(1, 5), 2, answers.completion());
    ASSERT_TRUE(answers.waitFor(1));
    const Answer a = answers.at(0);
    EXPECT_FALSE(a.image);
    EXPECT_FALSE(a.second);
    ASSERT_TRUE(a.error);
    if (made) {
      EXPECT_EQ(a.error, made->renderer->failure) << platform::describeError(a.error);
    }
    if (c.noRenderer) {
      EXPECT_TRUE(a.error->is(kZVSphericalFrameExtractorOldErrorDomain, Extractor::kExtractFailed));
    }
    platform::DispatchQueue::drainMain();
    EXPECT_EQ(answers.count(), 1u);
  }
}

// A lens file that has no frame at the time: 103, with nothing rendered.
TEST_F(ZVSphericalFrameExtractorOldTest, AnImageThatDoesNotDecodeAnswers103) {
  const auto pair = lensPair();
  if (!pair) GTEST_SKIP() << "ffmpeg made no movies";
  const auto made = make(pair);
  Answers answers;
  made->extractor->extractFrameAtTime(Time::make(3, 1), 2, answers.completion());
  ASSERT_TRUE(answers.waitFor(1));
  const Answer a = answers.at(0);
  EXPECT_FALSE(a.image);
  ASSERT_TRUE(a.error);
  EXPECT_TRUE(a.error->is(kZVSphericalFrameExtractorOldErrorDomain, 103));
  EXPECT_EQ(a.error->localizedDescription(), "Frame Extract failed.");
  EXPECT_FALSE(made->renderer) << "no renderer for frames that did not arrive";
}

// An older stabilization parser that holds no sample for the time leaves the identity: the
// frame and the view carry no not-a-number.
TEST_F(ZVSphericalFrameExtractorOldTest, AnOlderParserWithoutASampleKeepsTheIdentity) {
  const auto provider = lensPair();
  if (!provider) GTEST_SKIP() << "ffmpeg made no movies";
  const auto parser = ZVOldSphericalStabilizationParser::initWithStabilizationArray({});
  ASSERT_TRUE(parser);
  ASSERT_FALSE(parser->quaternionForTime(Time::make(1, 5), Time::zero(), 25)) << "no sample at the time";
  provider->setOldStabilizationParser(parser);
  const auto made = make(provider);
  Answers answers;
  made->extractor->extractFrameAtTime(Time::make(1, 5), 2, answers.completion());
  ASSERT_TRUE(answers.waitFor(1));
  ASSERT_TRUE(answers.at(0).image) << platform::describeError(answers.at(0).error);
  ASSERT_TRUE(made->renderer->frame);
  const auto& stabilization = made->renderer->frame->frameStabilizationMatrix();
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      EXPECT_EQ(stabilization.columns[c][r], c == r ? 1.0f : 0.0f) << c << r;
      EXPECT_FALSE(std::isnan(made->renderer->rotation.columns[c][r])) << c << r;
    }
  provider->setOldStabilizationParser(nullptr);
}

}  // namespace
