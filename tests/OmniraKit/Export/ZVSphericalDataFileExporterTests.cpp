// The data-file exporter: which sources it takes, how a run starts and ends (a table of the end
// counts), that a run reports its end exactly once whatever arrives late, that readiness and the
// start meet once in either order, and whole runs over a front/back pair of small movies through
// the real renderer on the CPU device.

#include "OmniraKit/Export/ZVSphericalDataFileExporter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include <stdlib.h>

#include "OmniraKit/AssetProviders/Files/FileProviderTestSupport.h"
#include "OmniraKit/Export/DataFileExportTestSupport.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/Renderer/ZVRenderer.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/VideoFormatDescription.h"
#include "support/TestTools.h"

namespace {

using Exporter = ZVSphericalDataFileExporter;
using Provider = ZVSphericalVideoAssetProvider;
using platform::media::Time;

using Report = datafiletest::Report;
using Reports = datafiletest::Reports<Exporter>;

using datafiletest::fileless;

bool is(const platform::ErrorPtr& error, int64_t code, std::string_view message) {
  return error && error->is(kZVSphericalDataFileExporterErrorDomain, code) && error->localizedDescription() == message;
}

class ZVSphericalDataFileExporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "datafile-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  platform::URL output(const std::string& name = "out.bin") { return platform::URL::fileURL(dir / name); }

  // A front/back pair of 10-frame 64 × 64 movies with a calibration of `version`.
  std::shared_ptr<Provider> lensPair(int64_t version = 2) {
    const auto front = dir / "front.mov", back = dir / "back.mov";
    const filetest::MovieShape shape{64, 64, 1, false, 0.4, 25};
    if (filetest::MakeMovie(front, shape).empty() || filetest::MakeMovie(back, shape).empty()) return nullptr;
    return Provider::initWithFrontURL(platform::URL::fileURL(front), platform::URL::fileURL(back), std::nullopt,
                                      filetest::Calibration(version));
  }

  std::filesystem::path dir;
};

TEST_F(ZVSphericalDataFileExporterTest, TakesUnstitchedSourcesAndTheTwoFileTypesOnly) {
  EXPECT_FALSE(Exporter::initWithSphericalAssetProvider(nullptr, 0, output(), {}));
  const auto stitched = fileless(1, 4);
  EXPECT_FALSE(Exporter::initWithSphericalAssetProvider(stitched, 0, output(), {}));
  for (uint64_t type : {2u, 3u, 100u})
    EXPECT_FALSE(Exporter::initWithSphericalAssetProvider(fileless(), type, output(), {})) << type;

  const auto warp = Exporter::initWithSphericalAssetProvider(fileless(), 0, output(), {});
  ASSERT_TRUE(warp);
  EXPECT_EQ(warp->fileDestination()->type(), ZVRendererDestinationTypeWarpFile);
  EXPECT_TRUE(warp->fileDestination()->warpSerializer());
  EXPECT_TRUE(warp->options().isDictionary()) << "no options become an empty dictionary";
  const auto nadir = Exporter::initWithSphericalAssetProvider(fileless(), 1, output(), {});
  ASSERT_TRUE(nadir);
  EXPECT_EQ(nadir->fileDestination()->type(), ZVRendererDestinationTypeNadirFile);
  EXPECT_TRUE(nadir->fileDestination()->nadirSerializer());
  EXPECT_TRUE(nadir->renderer());
  EXPECT_FALSE(nadir->coordinator()) << "a source without files has no reader";
  EXPECT_EQ(nadir->expectedNumberOfPixelBuffers(), 2);
}

// A start that cannot read reports once: (0, no URL, YES, error, 0).
TEST_F(ZVSphericalDataFileExporterTest, AStartThatCannotReadReportsOnce) {
  struct Case {
    std::shared_ptr<Provider> provider;
    uint64_t type;
    int64_t code;
    std::string message;
  };
  auto broken = fileless();
  broken->setProviderError(platform::Error::make("SetUp", 7));
  const std::vector<Case> cases{
      {fileless(1), 0, 115, "Not a valid video (1 buffer))."},
      {fileless(), 0, 789, "Couldn't start warp file generation."},
      {fileless(), 1, 789, "Couldn't start nadir file generation."},
      {broken, 0, 7, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Reports reports;
    const auto exporter = Exporter::initWithSphericalAssetProvider(c.provider, c.type, output(), {});
    ASSERT_TRUE(exporter);
    exporter->startWithProgressHandler(reports.handler());
    ASSERT_TRUE(reports.waitForEnd());
    const auto ends = reports.ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].frame, 0);
    EXPECT_FALSE(ends[0].url);
    EXPECT_EQ(ends[0].progress, 0.0);
    if (c.code == 7)
      EXPECT_EQ(ends[0].error, broken->providerError());
    else
      EXPECT_TRUE(is(ends[0].error, c.code, c.message)) << platform::describeError(ends[0].error);
    if (c.code == 115) EXPECT_FALSE(exporter->progressBlock() || exporter->dualTrackProgressBlock());
    EXPECT_TRUE(reports.frames().empty());
    EXPECT_FALSE(exporter->renderer()) << "the end releases the renderer";
  }
}

// The end of the source: within two frames of the last reported frame number the file is
// written; further short, or with no frame reported at all, the run fails with 542.
TEST_F(ZVSphericalDataFileExporterTest, TheEndOfTheSourceAcceptsTwoMissingFramesAtMost) {
  struct Case {
    uint64_t type;
    int32_t processed, lastFrame;
    int64_t code;  // 0: written
  };
  const std::vector<Case> cases{
      {0, 10, 10, 0}, {0, 8, 10, 0}, {0, 7, 10, 542}, {0, 0, 0, 542}, {0, 12, 10, 0},
      // A nadir file with no frame in it has no source height and cannot be written.
      {1, 10, 10, 620},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(::testing::Message() << c.type << " " << c.processed << "/" << c.lastFrame);
    Reports reports;
    const auto url = output("end" + std::to_string(i) + ".bin");
    const auto exporter = Exporter::initWithSphericalAssetProvider(fileless(), c.type, url, {});
    ASSERT_TRUE(exporter);
    exporter->setDataFileExporterProgressBlock(reports.handler());
    ASSERT_FALSE(exporter->setupVideoProgress());
    ASSERT_TRUE(exporter->progressBlock());
    exporter->setNumFramesProcessed(c.processed);
    exporter->setCurrentSourceFrame(c.lastFrame);
    exporter->progressBlock()(nullptr, nullptr, true);
    EXPECT_TRUE(exporter->finishedWriting());
    EXPECT_EQ(exporter->totalFrames(), c.lastFrame);
    const auto ends = reports.ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].frame, c.processed);
    if (c.code == 0) {
      EXPECT_FALSE(ends[0].error) << platform::describeError(ends[0].error);
      EXPECT_EQ(ends[0].progress, 1.0);
      ASSERT_TRUE(ends[0].url);
      EXPECT_EQ(ends[0].url->path(), url.path());
      EXPECT_TRUE(std::filesystem::exists(url.path()));
    } else {
      const std::string message = c.code == 542 ? "Failed to get pixel buffers for frame." : "Failed to write nadir file.";
      EXPECT_TRUE(is(ends[0].error, c.code, message)) << platform::describeError(ends[0].error);
      EXPECT_FALSE(ends[0].url);
      EXPECT_FALSE(std::filesystem::exists(url.path()));
    }
  }
}

TEST_F(ZVSphericalDataFileExporterTest, AnIncompletePairNamesWhatIsMissing) {
  platform::media::PixelBufferAttributes attributes;
  attributes.pixelFormatType = platform::media::kPixelFormatType32BGRA;
  attributes.width = attributes.height = 4;
  const auto image = platform::media::PixelBuffer::create(attributes);
  const auto sample = platform::media::SampleBuffer::createReadyWithImageBuffer(
      image, platform::media::VideoFormatDescription::createForImageBuffer(*image), {});
  ASSERT_TRUE(sample);
  struct Case {
    int64_t projection;
    bool first, second;
    std::string message;
  };
  const std::vector<Case> cases{
      {1, true, false, "No outputBackVideo."},
      {1, false, true, "No outputFrontVideo."},
      {1, false, false, "No outputFrontVideo and outputBackVideo."},
      {7, true, false, "No outputBottomVideo."},
      {2, false, true, "No outputTopVideo."},
      {7, false, false, "No outputTopVideo and outputBottomVideo."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Reports reports;
    const auto exporter = Exporter::initWithSphericalAssetProvider(fileless(2, c.projection), 0, output(), {});
    ASSERT_TRUE(exporter);
    exporter->setDataFileExporterProgressBlock(reports.handler());
    ASSERT_FALSE(exporter->setupVideoProgress());
    const auto callback = c.projection == 1 ? exporter->progressBlock() : exporter->dualTrackProgressBlock();
    ASSERT_TRUE(callback);
    callback(c.first ? sample : nullptr, c.second ? sample : nullptr, false);
    const auto ends = reports.ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(is(ends[0].error, 115, c.message)) << platform::describeError(ends[0].error);
  }
}

// Once a run has ended, nothing that arrives late reports again, counts, or writes the file.
TEST_F(ZVSphericalDataFileExporterTest, LateEventsAfterTheEndAreDropped) {
  const auto url = output("late.bin");
  {
    Reports reports;
    const auto exporter = Exporter::initWithSphericalAssetProvider(fileless(), 0, url, {});
    exporter->setDataFileExporterProgressBlock(reports.handler());
    ASSERT_FALSE(exporter->setupVideoProgress());
    exporter->cancel();
    // A pass in flight at the cancel completes, the last one by count, and the source ends.
    exporter->setTotalFrames(1);
    exporter->doneWithPassWithError(nullptr);
    exporter->progressBlock()(nullptr, nullptr, true);
    exporter->updateForCurrentFrame(1);
    exporter->cancel();
    const auto ends = reports.ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(is(ends[0].error, kZVSphericalDataFileExporterCancelCode, "User Canceled Data File Generation."));
    EXPECT_EQ(ends[0].frame, 0);
    EXPECT_FALSE(ends[0].url);
    EXPECT_EQ(ends[0].progress, 0.0);
    EXPECT_TRUE(reports.frames().empty());
    EXPECT_EQ(exporter->numFramesProcessed(), 0);
    EXPECT_FALSE(std::filesystem::exists(url.path()));
  }
  {
    // A pass that failed is the run's one report, with its error; a success after it changes
    // nothing.
    Reports reports;
    const auto exporter = Exporter::initWithSphericalAssetProvider(fileless(), 0, url, {});
    exporter->setDataFileExporterProgressBlock(reports.handler());
    const auto failure = platform::Error::make("GPU", 3);
    exporter->setTotalFrames(2);
    exporter->doneWithPassWithError(nullptr);
    exporter->doneWithPassWithError(failure);
    exporter->doneWithPassWithError(nullptr);
    exporter->rendererFailed(platform::Error::make("GPU", 4));
    const auto ends = reports.ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].error, failure);
    EXPECT_EQ(ends[0].frame, 1);
    EXPECT_EQ(exporter->numFramesProcessed(), 1);
    EXPECT_FALSE(std::filesystem::exists(url.path()));
  }
}

// Readiness is announced on a background queue while the start goes to another: whichever
// comes last starts the generation, exactly once.
TEST_F(ZVSphericalDataFileExporterTest, ReadinessAndStartMeetOnceInEitherOrder) {
  for (int i = 0; i < 100; ++i) {
    Reports reports;
    const auto exporter = Exporter::initWithSphericalAssetProvider(fileless(), 0, output(), {});
    ASSERT_TRUE(exporter);
    if (i % 3 == 0) exporter->readyForPixelBuffers();
    exporter->startWithProgressHandler(reports.handler());
    if (i % 3 == 1) exporter->readyForPixelBuffers();
    ASSERT_TRUE(reports.waitForEnd()) << i;
    EXPECT_TRUE(exporter->rendererIsReady());
    const auto ends = reports.ends();
    ASSERT_EQ(ends.size(), 1u) << i;
    EXPECT_TRUE(is(ends[0].error, 789, "Couldn't start warp file generation.")) << i;
  }
}

TEST_F(ZVSphericalDataFileExporterTest, ProgressStaysWithinTheReadRange) {
  const auto exporter = Exporter::initWithSphericalAssetProvider(fileless(), 0, output(), {});
  EXPECT_EQ(exporter->currentPercent(), 0.0) << "no pair taken yet";
  EXPECT_EQ(exporter->oldProgressTotalFromPercent(0.25, 10), 40);
  EXPECT_EQ(exporter->oldProgressTotalFromPercent(0, 10), 0);
  EXPECT_EQ(exporter->oldProgressTotalFromPercent(0.5, -1), 0);
}

// A whole warp run over a front/back pair: every read frame is reported, each pass is the
// renderer's own, and the file written is the destination's serializer, frame for frame.
TEST_F(ZVSphericalDataFileExporterTest, AWarpRunReadsEveryPairAndWritesTheFile) {
  const auto provider = lensPair();
  if (!provider) GTEST_SKIP() << "ffmpeg made no movies";
  const auto url = output("run.warp");
  Reports reports;
  const auto exporter = Exporter::initWithSphericalAssetProvider(provider, 0, url, {});
  ASSERT_TRUE(exporter);
  ASSERT_TRUE(exporter->coordinator());
  // The renderer's seam rows of a frame, as a pass adds them, before the run.
  std::vector<int32_t> row(ZVWarpSerializer::kPathLength);
  for (size_t i = 0; i < row.size(); ++i) row[i] = int32_t(i % 200);
  exporter->fileDestination()->warpSerializer()->addShortestPathArray(row);
  exporter->startWithProgressHandler(reports.handler());
  ASSERT_TRUE(reports.waitForEnd());
  const auto ends = reports.ends();
  ASSERT_EQ(ends.size(), 1u);
  ASSERT_FALSE(ends[0].error) << platform::describeError(ends[0].error);
  EXPECT_EQ(ends[0].progress, 1.0);
  const auto frames = reports.frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front().frame, 1);
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].frame, frames[i - 1].frame + 1);
    EXPECT_GE(frames[i].progress, frames[i - 1].progress);
    EXPECT_LE(frames[i].progress, 1.0);
  }
  EXPECT_GE(ends[0].frame, frames.back().frame - 2);
  EXPECT_EQ(exporter->numFramesProcessed(), ends[0].frame);

  const auto written = ZVWarpSerializer::initWithFilePath(url.path());
  ASSERT_TRUE(written);
  EXPECT_EQ(written->data(), exporter->fileDestination()->warpSerializer()->data());
  ASSERT_GE(written->frameCount(), 1u);
  std::vector<int32_t> back(ZVWarpSerializer::kPathLength);
  ASSERT_TRUE(written->fillIntArray(back, 0));
  EXPECT_EQ(back, row);
}

// With a version 1 calibration the image-quality stitch drives the seam search: every pair read
// adds the renderer's own seam row, and the file holds exactly those rows.
TEST_F(ZVSphericalDataFileExporterTest, AWarpRunOfAVersionOneCalibrationWritesTheRenderersRowOfEveryPair) {
  const auto provider = lensPair(1);
  if (!provider) GTEST_SKIP() << "ffmpeg made no movies";
  const auto url = output("seams.warp");
  Reports reports;
  const auto exporter = Exporter::initWithSphericalAssetProvider(provider, 0, url, {});
  ASSERT_TRUE(exporter);
  exporter->startWithProgressHandler(reports.handler());
  // The image-quality chain on every pair takes seconds under the sanitizers: a wide net only a
  // hung run reaches.
  ASSERT_TRUE(reports.waitForEnd(std::chrono::seconds(120)));
  const auto ends = reports.ends();
  ASSERT_EQ(ends.size(), 1u);
  ASSERT_FALSE(ends[0].error) << platform::describeError(ends[0].error);
  const auto computed = exporter->fileDestination()->warpSerializer();
  ASSERT_GE(computed->frameCount(), 1u);
  EXPECT_EQ(computed->frameCount(), size_t(exporter->numFramesProcessed()));
  const auto written = ZVWarpSerializer::initWithFilePath(url.path());
  ASSERT_TRUE(written);
  EXPECT_EQ(written->data(), computed->data());
  std::vector<int32_t> row(ZVWarpSerializer::kPathLength);
  for (size_t frame = 0; frame < written->frameCount(); ++frame) {
    ASSERT_TRUE(written->fillIntArray(row, frame));
    for (const int32_t value : row) ASSERT_TRUE(value >= 0 && value < 148) << "frame " << frame;
  }
}

// A nadir file keeps the rows and the source height a pass gave its serializer.
TEST_F(ZVSphericalDataFileExporterTest, ANadirFileReadsBackAsTheRowsItWasGiven) {
  const auto url = output("rows.nadir");
  Reports reports;
  const auto exporter = Exporter::initWithSphericalAssetProvider(fileless(), 1, url, {});
  exporter->setDataFileExporterProgressBlock(reports.handler());
  ASSERT_FALSE(exporter->setupVideoProgress());
  const auto serializer = exporter->fileDestination()->nadirSerializer();
  serializer->setSourceHeight(960);
  std::vector<uint32_t> offsets(ZVNadirSerializer::kWriterSampleCount);
  for (size_t i = 0; i < offsets.size(); ++i) offsets[i] = uint32_t(i * 2);
  serializer->addNadirOffsetsArray(offsets);
  exporter->setNumFramesProcessed(1);
  exporter->setCurrentSourceFrame(1);
  exporter->progressBlock()(nullptr, nullptr, true);
  const auto ends = reports.ends();
  ASSERT_EQ(ends.size(), 1u);
  ASSERT_FALSE(ends[0].error) << platform::describeError(ends[0].error);
  const auto written = ZVNadirSerializer::initWithFilePath(url.path());
  ASSERT_TRUE(written);
  EXPECT_EQ(written->sourceHeight(), 960u);
  ASSERT_EQ(written->frameCount(), 1u);
  std::vector<float> read(offsets.size()), expected(offsets.size());
  ASSERT_TRUE(written->fillFloatArray(read, 0));
  EXPECT_EQ(written->data(), serializer->data());
  for (size_t i = 0; i < offsets.size(); ++i) EXPECT_FLOAT_EQ(read[i], float(offsets[i])) << i;
}

}  // namespace
