// The older data-file exporter over a stand-in renderer that emits known rows into its writing
// serializer: which sources it takes and what its renderer is given, how a run starts and ends
// (tables), that a failed frame fails the run, that a cancel with a frame in flight reports once,
// that readiness and the start meet once, whole warp and nadir runs read back through the
// serializers, and that a taken frame keeps its own buffers.

#include "OmniraKit/Legacy/ZVSphericalDataFileExporterOld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include <stdlib.h>

#include "OmniraKit/AssetProviders/Files/FileProviderTestSupport.h"
#include "OmniraKit/Export/DataFileExportTestSupport.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/Legacy/ZVRendererStateManagerOld.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/PixelBuffer.h"

namespace {

using Exporter = ZVSphericalDataFileExporterOld;
using Provider = ZVSphericalVideoAssetProvider;
using platform::media::Time;
using platform::media::TimeRange;

using Report = datafiletest::Report;
using Reports = datafiletest::Reports<Exporter>;

// The rows the stand-in renderer computes for the n-th frame it stitches.
std::vector<int32_t> warpRow(int n) {
  std::vector<int32_t> row(ZVWarpSerializer::kPathLength);
  for (size_t i = 0; i < row.size(); ++i) row[i] = int32_t((i + 7 * n) % 148);
  return row;
}
std::vector<uint32_t> nadirRow(int n) {
  std::vector<uint32_t> row(ZVNadirSerializer::kWriterSampleCount);
  for (size_t i = 0; i < row.size(); ++i) row[i] = uint32_t(i * 2 + n);
  return row;
}

// A renderer that stitches a frame by adding its known row to the writing serializer of its
// level, then ends the frame on another thread as the GPU's completion would. It can fail a
// chosen frame, end one with an error, or keep frames in flight until told.
class RowRenderer : public Exporter::Renderer {
 public:
  RowRenderer(std::weak_ptr<Exporter> exporter, uint64_t stitchLevel, platform::Value options)
      : exporter_(std::move(exporter)), stitchLevel_(stitchLevel), options_(std::move(options)) {
    const platform::Value* offset =
        options_.find(stitchLevel == 3 ? warpSerializerOffsetKey : nadirSerializerOffsetKey);
    const Time start = offset && offset->objectAs<Time>() ? *offset->objectAs<Time>() : Time::invalid();
    if (stitchLevel == 3) warp_ = ZVWarpSerializer::initWithStartingOffest(start);
    if (stitchLevel == 4) {
      nadir_ = ZVNadirSerializer::initWithStartingOffest(start);
      nadir_->setSourceHeight(960);
    }
  }

  platform::ErrorPtr renderWithFOV(float fov, const platform::simd_float4x4&, uint64_t aspectRatio) override {
    const auto exporter = exporter_.lock();
    if (!exporter) return platform::Error::make("Stand-in", 1);
    const int n = renders++;
    EXPECT_EQ(fov, 60.0f);
    EXPECT_EQ(aspectRatio, 0u);
    const auto frame = exporter->getCurrentFrameData();
    if (!frame || frame->pixelBuffers().size() != 2 || !frame->pixelBuffers()[0] || !frame->pixelBuffers()[1])
      return platform::Error::make("Stand-in", 2);
    if (n == failRender) return failure;
    if (warp_) warp_->addShortestPathArray(warpRow(n));
    if (nadir_) nadir_->addNadirOffsetsArray(nadirRow(n));
    const platform::ErrorPtr end = n == failCompletion ? failure : nullptr;
    if (hold) {
      std::lock_guard lock(mutex_);
      held_.push_back(end);
      return nullptr;
    }
    std::weak_ptr<Exporter> weak = exporter_;
    platform::DispatchQueue::global(platform::QueuePriority::High)->async([weak, end] {
      if (const auto e = weak.lock()) e->doneWithPixelBuffer(nullptr, end);
    });
    return nullptr;
  }
  platform::ErrorPtr renderWithMotion(std::span<const ZVRendererMotionSample>, int32_t, uint64_t) override {
    ADD_FAILURE() << "a data-file pass renders a single view";
    return platform::Error::make("Stand-in", 3);
  }
  std::shared_ptr<ZVWarpSerializer> getWritingWarpSerializer() const override { return warp_; }
  std::shared_ptr<ZVNadirSerializer> getWritingNadirSerializer() const override { return nadir_; }

  // Ends the frames kept in flight.
  void completeHeld() {
    std::vector<platform::ErrorPtr> held;
    {
      std::lock_guard lock(mutex_);
      held.swap(held_);
    }
    if (const auto exporter = exporter_.lock())
      for (const auto& end : held) exporter->doneWithPixelBuffer(nullptr, end);
  }
  size_t heldCount() {
    std::lock_guard lock(mutex_);
    return held_.size();
  }

  uint64_t stitchLevel() const { return stitchLevel_; }
  const platform::Value& options() const { return options_; }

  std::atomic<int> renders{0};
  int failRender = -1, failCompletion = -1;
  std::atomic<bool> hold{false};
  platform::ErrorPtr failure = platform::Error::make("Stand-in", 9);

 private:
  std::weak_ptr<Exporter> exporter_;
  uint64_t stitchLevel_;
  platform::Value options_;
  std::shared_ptr<ZVWarpSerializer> warp_;
  std::shared_ptr<ZVNadirSerializer> nadir_;
  std::mutex mutex_;
  std::vector<platform::ErrorPtr> held_;
};

// An exporter over the stand-in renderer, which the test keeps (the exporter drops it at the end).
struct Made {
  std::shared_ptr<Exporter> exporter;
  std::shared_ptr<RowRenderer> renderer;
};

Made make(std::shared_ptr<Provider> provider, uint64_t type, const platform::URL& url, platform::Value options = {},
          const std::function<void(RowRenderer&)>& configure = nullptr) {
  Made made;
  made.exporter = Exporter::initWithSphericalAssetProvider(
      std::move(provider), type, url, std::move(options),
      [&made, &configure](const std::shared_ptr<Exporter>& exporter, uint64_t level, platform::Size,
                          const platform::Value& rendererOptions) {
        made.renderer = std::make_shared<RowRenderer>(exporter, level, rendererOptions);
        if (configure) configure(*made.renderer);
        return made.renderer;
      });
  return made;
}

using datafiletest::fileless;

bool is(const platform::ErrorPtr& error, int64_t code, std::string_view message) {
  return error && error->is(kZVSphericalDataFileExporterOldErrorDomain, code) &&
         error->localizedDescription() == message;
}

class ZVSphericalDataFileExporterOldTest : public ::testing::Test {
 protected:
  // One front/back pair of 10-frame 64 × 64 movies for the whole binary.
  static void SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "datafile-old-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    movies_ = new std::filesystem::path(pattern);
    const filetest::MovieShape shape{64, 64, 1, false, 0.4, 25};
    moviesMade_ = !filetest::MakeMovie(*movies_ / "front.mov", shape).empty() &&
                  !filetest::MakeMovie(*movies_ / "back.mov", shape).empty();
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*movies_);
    delete movies_;
  }
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "datafile-old-out-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  platform::URL output(const std::string& name = "out.bin") { return platform::URL::fileURL(dir / name); }

  // The pair read from `clipStart` on; none when ffmpeg made no movies.
  static std::shared_ptr<Provider> lensPair(Time clipStart = Time::zero()) {
    if (!moviesMade_) return nullptr;
    return Provider::initWithFrontURL(platform::URL::fileURL(*movies_ / "front.mov"),
                                      platform::URL::fileURL(*movies_ / "back.mov"), std::nullopt,
                                      filetest::Calibration(2), TimeRange::make(clipStart, Time::positiveInfinity()));
  }

  std::filesystem::path dir;
  static inline std::filesystem::path* movies_ = nullptr;
  static inline bool moviesMade_ = false;
};

TEST_F(ZVSphericalDataFileExporterOldTest, TakesUnstitchedSourcesAndGivesTheRendererTheFilesLevelAndStartKey) {
  EXPECT_FALSE(make(nullptr, 0, output()).exporter);
  EXPECT_FALSE(make(fileless(1, 4), 0, output()).exporter) << "a stitched source";

  struct Case {
    uint64_t type;
    uint64_t level;
    std::string_view key;
  };
  const std::vector<Case> cases{{0, 3, warpSerializerOffsetKey}, {1, 4, nadirSerializerOffsetKey},
                                {7, 4, nadirSerializerOffsetKey}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const auto made = make(fileless(), c.type, output(), {});
    ASSERT_TRUE(made.exporter && made.renderer);
    EXPECT_EQ(made.renderer->stitchLevel(), c.level);
    EXPECT_EQ(made.exporter->startOffsetKey(), c.key);
    EXPECT_TRUE(made.renderer->options().find(c.key)) << "no options still carry the key";
    EXPECT_FALSE(made.exporter->coordinator()) << "a source without files has no reader";
    EXPECT_EQ(made.exporter->expectedNumberOfPixelBuffers(), 2);
  }
}

// The start offset is the clip start plus the telemetry offset, as a media time; the caller's
// dictionary is left as it was.
TEST_F(ZVSphericalDataFileExporterOldTest, TheStartOffsetKeyHoldsTheClipStartPlusTheTelemetryOffset) {
  const auto provider = lensPair(Time::make(2, 25));
  if (!provider) GTEST_SKIP() << "ffmpeg made no movies";
  const platform::Value clientOptions = platform::Value::dictionary({{"kZVRendererWarpKey", true}});
  const platform::Value before = clientOptions;
  const auto made = make(provider, 0, output(), clientOptions);
  ASSERT_TRUE(made.exporter);
  EXPECT_EQ(clientOptions, before);
  EXPECT_FALSE(clientOptions.find(warpSerializerOffsetKey));
  const platform::Value* offset = made.renderer->options().find(warpSerializerOffsetKey);
  ASSERT_TRUE(offset && offset->objectAs<Time>());
  EXPECT_EQ(*offset->objectAs<Time>(), provider->clipTimeRange().start + provider->telemetryOffset());
  EXPECT_EQ(provider->clipTimeRange().start, Time::make(2, 25));
  EXPECT_TRUE(made.renderer->options().find("kZVRendererWarpKey")) << "the caller's options ride along";
  EXPECT_EQ(made.renderer->getWritingWarpSerializer()->startingOffset(), *offset->objectAs<Time>());
}

// A start that cannot read reports once: (0, no URL, YES, error, 0).
TEST_F(ZVSphericalDataFileExporterOldTest, AStartThatCannotReadReportsOnce) {
  auto broken = fileless();
  broken->setProviderError(platform::Error::make("SetUp", 7));
  const auto renderFailure = platform::Error::make("Mask", 3);
  struct Case {
    std::string name;
    std::shared_ptr<Provider> provider;
    uint64_t type;
    platform::ErrorPtr expected;  // none: the code and message below
    int64_t code;
    std::string message;
    bool noRenderer = false, failedBeforeStart = false;
  };
  const std::vector<Case> cases{
      {"one buffer", fileless(1), 0, nullptr, 115, "Not a valid video (1 buffer))."},
      {"no reader, warp", fileless(), 0, nullptr, 789, "Couldn't start warp file generation."},
      {"no reader, nadir", fileless(), 1, nullptr, 789, "Couldn't start nadir file generation."},
      {"provider error", broken, 0, broken->providerError(), 0, ""},
      {"no renderer", fileless(), 0, nullptr, 789, "Couldn't start warp file generation.", true},
      {"renderer failed before the start", fileless(), 1, renderFailure, 0, "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reports reports;
    std::shared_ptr<Exporter> exporter;
    if (c.noRenderer)
      exporter = Exporter::initWithSphericalAssetProvider(c.provider, c.type, output(), {},
                                                          [](auto&&...) { return nullptr; });
    else
      exporter = make(c.provider, c.type, output()).exporter;
    ASSERT_TRUE(exporter);
    if (c.failedBeforeStart) exporter->rendererFailed(renderFailure);
    exporter->readyForPixelBuffers();
    exporter->startWithProgressHandler(reports.handler());
    ASSERT_TRUE(reports.waitForEnd());
    const auto ends = reports.ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(reports.count(), 1u);
    EXPECT_EQ(ends[0].frame, 0);
    EXPECT_FALSE(ends[0].url);
    EXPECT_EQ(ends[0].progress, 0.0);
    if (c.expected)
      EXPECT_EQ(ends[0].error, c.expected);
    else
      EXPECT_TRUE(is(ends[0].error, c.code, c.message)) << platform::describeError(ends[0].error);
    EXPECT_FALSE(exporter->renderer()) << "the end releases the renderer";
  }
}

// The end of the source: within two frames of the last reported frame number the file is
// written; three short, or with no frame reported at all, the run fails with 542.
TEST_F(ZVSphericalDataFileExporterOldTest, TheEndOfTheSourceAcceptsTwoMissingFramesAtMost) {
  struct Case {
    uint64_t type;
    int32_t processed, total;
    int64_t code;  // 0: written
  };
  const std::vector<Case> cases{{0, 8, 10, 0}, {0, 7, 10, 542}, {1, 8, 10, 0}, {1, 7, 10, 542}, {0, 0, 0, 542}};
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(::testing::Message() << c.type << " " << c.processed << "/" << c.total);
    Reports reports;
    const auto url = output("end" + std::to_string(i) + ".bin");
    const auto made = make(fileless(), c.type, url);
    made.exporter->setDataFileExporterProgressBlock(reports.handler());
    ASSERT_FALSE(made.exporter->setupVideoProgress());
    // A nadir file needs a frame in it to be written.
    if (c.type == 1) made.renderer->getWritingNadirSerializer()->addNadirOffsetsArray(nadirRow(0));
    made.exporter->setNumFramesProcessed(c.processed);
    made.exporter->setCurrentSourceFrame(c.total);
    made.exporter->progressBlock()(nullptr, nullptr, true);
    EXPECT_EQ(made.exporter->totalFrames(), c.total);
    const auto ends = reports.ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].frame, c.processed);
    if (c.code == 0) {
      EXPECT_FALSE(ends[0].error) << platform::describeError(ends[0].error);
      EXPECT_EQ(ends[0].progress, 1.0);
      ASSERT_TRUE(ends[0].url);
      EXPECT_TRUE(std::filesystem::exists(url.path()));
    } else {
      EXPECT_TRUE(is(ends[0].error, 542, "Failed to get pixel buffers for frame."))
          << platform::describeError(ends[0].error);
      EXPECT_FALSE(std::filesystem::exists(url.path()));
    }
  }
}

// Whole runs over the lens pair: the file read back through the serializer holds the rows the
// renderer computed, one per frame processed, in order.
TEST_F(ZVSphericalDataFileExporterOldTest, AWholeRunWritesTheRowsTheRendererComputed) {
  for (const uint64_t type : {0u, 1u}) {
    SCOPED_TRACE(type);
    const auto provider = lensPair();
    if (!provider) GTEST_SKIP() << "ffmpeg made no movies";
    const auto url = output(type == 0 ? "run.warp" : "run.nadir");
    Reports reports;
    const auto made = make(provider, type, url);
    ASSERT_TRUE(made.exporter && made.exporter->coordinator());
    made.exporter->readyForPixelBuffers();
    made.exporter->startWithProgressHandler(reports.handler());
    ASSERT_TRUE(reports.waitForEnd());
    const auto ends = reports.ends();
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_FALSE(ends[0].error) << platform::describeError(ends[0].error);
    EXPECT_EQ(ends[0].progress, 1.0);
    const int processed = made.exporter->numFramesProcessed();
    EXPECT_GE(processed, 8);
    EXPECT_EQ(made.renderer->renders, processed);
    if (type == 0) {
      const auto written = ZVWarpSerializer::initWithFilePath(url.path());
      ASSERT_TRUE(written);
      ASSERT_EQ(written->frameCount(), size_t(processed));
      std::vector<int32_t> row(ZVWarpSerializer::kPathLength);
      for (int n = 0; n < processed; ++n) {
        ASSERT_TRUE(written->fillIntArray(row, n));
        EXPECT_EQ(row, warpRow(n)) << n;
      }
    } else {
      const auto written = ZVNadirSerializer::initWithFilePath(url.path());
      ASSERT_TRUE(written);
      EXPECT_EQ(written->sourceHeight(), 960u);
      ASSERT_EQ(written->frameCount(), size_t(processed));
      // The serializer smooths each frame against the one before: a writer fed the known rows
      // reads back as the file does.
      const auto reference = ZVNadirSerializer::initWithStartingOffest(Time::zero());
      reference->setSourceHeight(960);
      for (int n = 0; n < processed; ++n) reference->addNadirOffsetsArray(nadirRow(n));
      const auto expected = ZVNadirSerializer::initWithData(reference->data());
      ASSERT_TRUE(expected);
      std::vector<float> row(ZVNadirSerializer::kWriterSampleCount), want(row.size());
      for (int n = 0; n < processed; ++n) {
        ASSERT_TRUE(written->fillFloatArray(row, n));
        ASSERT_TRUE(expected->fillFloatArray(want, n));
        EXPECT_EQ(row, want) << n;
      }
      ASSERT_TRUE(written->fillFloatArray(row, 0));
      EXPECT_EQ(row[1], 2.0f) << "the first frame is stored as given";
    }
  }
}

// A frame that fails, whether the render request refuses it or the renderer ends it with an
// error, fails the run with that error, once; the run neither waits nor writes.
TEST_F(ZVSphericalDataFileExporterOldTest, AFailedFrameFailsTheRunWithItsError) {
  for (const bool atCompletion : {false, true}) {
    SCOPED_TRACE(atCompletion);
    const auto provider = lensPair();
    if (!provider) GTEST_SKIP() << "ffmpeg made no movies";
    const auto url = output("failed.warp");
    Reports reports;
    const auto made = make(provider, 0, url, {}, [&](RowRenderer& r) { (atCompletion ? r.failCompletion : r.failRender) = 3; });
    made.exporter->readyForPixelBuffers();
    made.exporter->startWithProgressHandler(reports.handler());
    ASSERT_TRUE(reports.waitForEnd());
    const auto ends = reports.ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].error, made.renderer->failure);
    EXPECT_EQ(ends[0].frame, 3);
    EXPECT_FALSE(ends[0].url);
    EXPECT_EQ(made.exporter->numFramesProcessed(), 3);
    EXPECT_FALSE(std::filesystem::exists(url.path()));
  }
}

// A cancel while the renderer still has a frame: one report (479, the progress so far); the frame
// ending afterwards counts nothing, reads nothing and writes nothing.
TEST_F(ZVSphericalDataFileExporterOldTest, ACancelWithAFrameInFlightReportsOnce) {
  const auto provider = lensPair();
  if (!provider) GTEST_SKIP() << "ffmpeg made no movies";
  const auto url = output("cancelled.warp");
  Reports reports;
  const auto made = make(provider, 0, url, {}, [](RowRenderer& r) { r.hold = true; });
  made.exporter->readyForPixelBuffers();
  made.exporter->startWithProgressHandler(reports.handler());
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return made.renderer->heldCount() == 1; },
                                                    std::chrono::seconds(10)));
  made.exporter->cancel();
  made.renderer->completeHeld();
  made.exporter->cancel();
  const auto ends = reports.ends();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_TRUE(is(ends[0].error, kZVSphericalDataFileExporterOldCancelCode, "User Canceled Data File Generation."));
  EXPECT_GE(ends[0].progress, 0.0);
  EXPECT_LT(ends[0].progress, 1.0);
  EXPECT_EQ(made.exporter->numFramesProcessed(), 0);
  EXPECT_EQ(made.renderer->renders, 1);
  EXPECT_FALSE(std::filesystem::exists(url.path()));
}

// Readiness comes on the renderer's thread while the start comes on the client's: whichever
// comes last starts the run, exactly once.
TEST_F(ZVSphericalDataFileExporterOldTest, ReadinessAndStartMeetOnceInEitherOrder) {
  for (int i = 0; i < 200; ++i) {
    Reports reports;
    const auto made = make(fileless(), 0, output());
    ASSERT_TRUE(made.exporter);
    std::thread ready([&] { made.exporter->readyForPixelBuffers(); });
    made.exporter->startWithProgressHandler(reports.handler());
    ready.join();
    ASSERT_TRUE(reports.waitForEnd()) << i;
    EXPECT_TRUE(made.exporter->rendererIsReady()) << i;
    ASSERT_EQ(reports.count(), 1u) << i;
    EXPECT_TRUE(is(reports.ends()[0].error, 789, "Couldn't start warp file generation.")) << i;
  }
}

// Started before the renderer is ready, the run reads nothing until readiness arrives.
TEST_F(ZVSphericalDataFileExporterOldTest, NothingIsReadBeforeTheRendererIsReady) {
  const auto provider = lensPair();
  if (!provider) GTEST_SKIP() << "ffmpeg made no movies";
  Reports reports;
  const auto made = make(provider, 0, output("late.warp"));
  made.exporter->startWithProgressHandler(reports.handler());
  EXPECT_FALSE(platform::DispatchQueue::runMainUntil([&] { return reports.count() > 0; },
                                                     std::chrono::milliseconds(200)));
  EXPECT_EQ(made.renderer->renders, 0);
  EXPECT_FALSE(made.exporter->firstLoopStarted());
  made.exporter->readyForPixelBuffers();
  ASSERT_TRUE(reports.waitForEnd());
  const auto ends = reports.ends();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_FALSE(ends[0].error) << platform::describeError(ends[0].error);
  EXPECT_GE(made.renderer->renders, 8);
}

// The frame the renderer takes holds its own buffers: clearing the exporter's slot afterwards
// leaves it whole.
TEST_F(ZVSphericalDataFileExporterOldTest, ATakenFrameKeepsItsBuffersWhenTheSlotIsCleared) {
  const auto made = make(fileless(), 0, output());
  platform::media::PixelBufferAttributes attributes;
  attributes.pixelFormatType = platform::media::kPixelFormatType32BGRA;
  attributes.width = attributes.height = 4;
  const auto front = platform::media::PixelBuffer::create(attributes);
  const auto back = platform::media::PixelBuffer::create(attributes);
  made.exporter->setCurrentPixelBuffers({front, back}, Exporter::identityMatrix(), std::nullopt, std::nullopt,
                                        std::nullopt, Exporter::identityMatrix(), nullptr);
  EXPECT_TRUE(made.exporter->hasNewPixelBuffer());
  const auto frame = made.exporter->getCurrentFrameData();
  EXPECT_FALSE(made.exporter->hasNewPixelBuffer());
  made.exporter->clearCurrentPixelBuffer();
  EXPECT_TRUE(made.exporter->getCurrentPixelBuffer().empty());
  ASSERT_EQ(frame->pixelBuffers().size(), 2u);
  EXPECT_EQ(frame->pixelBuffers()[0], front);
  EXPECT_EQ(frame->pixelBuffers()[1], back);
  EXPECT_EQ(frame->expectedNumberOfPixelBuffers(), 2);
}

}  // namespace
