// The two live-preview sources: what they answer of the asset-provider protocol, and the
// pass-through of sample buffers to a delegate that is not owned.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"
#include "OmniraKit/AssetProviders/Live/ZVLTPAssetProvider.h"
#include "OmniraKit/AssetProviders/Live/ZVSphericalLTPAssetProvider.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"

namespace {

using platform::media::SampleBufferPtr;

// Remembers which array it was handed, and what it held.
template <class Base>
class RecordingDelegate : public Base {
 public:
  // Keeps both the address and a copy of the array: the address shows whether the same array
  // arrived, the copy lets the contents be examined afterwards.
  void sampleBuffersUpdated(const std::vector<SampleBufferPtr>& sampleBuffers) override {
    ++calls;
    lastArray = &sampleBuffers;
    // The copy shares ownership of the buffers and raises their use counts, so a test has to clear
    // it before judging what the provider holds.
    lastBuffers = sampleBuffers;
  }
  int calls = 0;
  // Only for comparing addresses. The array belongs to the caller and may be gone after the call,
  // so it must not be read through this pointer.
  const std::vector<SampleBufferPtr>* lastArray = nullptr;
  std::vector<SampleBufferPtr> lastBuffers;
};

// A decoded '2vuy' frame as the camera SDK's decoder hands it out.
SampleBufferPtr decodedFrame() {
  auto image = platform::media::PixelBuffer::create({.width = 64, .height = 32});
  // The format is derived from the image itself, so the two agree in size and pixel type when the
  // sample buffer is made.
  auto format = platform::media::VideoFormatDescription::createForImageBuffer(*image);
  return platform::media::SampleBuffer::createReadyWithImageBuffer(image, format, {});
}

// Delegate appears in no parameter and cannot be deduced, so callers have to name both template
// arguments.
template <class Provider, class Delegate>
void expectPassThrough(Provider& provider) {
  auto delegate = std::make_shared<RecordingDelegate<Delegate>>();
  provider.setDelegate(delegate);
  const std::vector<SampleBufferPtr> frames = {decodedFrame(), decodedFrame()};
  // Taken before the provider sees the frames, as the baseline for the ownership check below.
  const long uses = frames[0].use_count();
  provider.updateSampleBuffers(frames);
  EXPECT_EQ(delegate->calls, 1);
  EXPECT_EQ(delegate->lastArray, &frames);  // the very array, not a copy
  ASSERT_EQ(delegate->lastBuffers.size(), 2u);
  EXPECT_EQ(delegate->lastBuffers[0], frames[0]);
  EXPECT_EQ(delegate->lastBuffers[1], frames[1]);
  // Releases the delegate's own references; without this the count would stay above the baseline
  // even if the provider had kept nothing.
  delegate->lastBuffers.clear();
  EXPECT_EQ(frames[0].use_count(), uses);  // the provider kept nothing

  // An empty array is passed on like any other, so the delegate is called a second time.
  const std::vector<SampleBufferPtr> none;
  provider.updateSampleBuffers(none);
  EXPECT_EQ(delegate->calls, 2);
  EXPECT_EQ(delegate->lastArray, &none);

  // Once the delegate is gone nothing is called (the sanitizer sees a use of a freed delegate).
  std::weak_ptr<RecordingDelegate<Delegate>> gone = delegate;
  // This was the only strong reference in the test. If the provider owned its delegate, the weak
  // pointer would not expire and the assertion after it would fail.
  delegate.reset();
  ASSERT_TRUE(gone.expired());
  provider.updateSampleBuffers(frames);
  // The getter answers null for an expired delegate, so a caller never receives a dangling one.
  EXPECT_EQ(provider.delegate(), nullptr);
}

TEST(ZVLTPAssetProvider, AnswersWithTheStreamSize) {
  auto provider = ZVLTPAssetProvider::initWithWidth(1920, 1080);
  EXPECT_EQ(provider->assetSize(), (platform::Size{1920.0, 1080.0}));
  EXPECT_EQ(provider->defaultExportSize(), (platform::Size{1920.0, 1080.0}));
  EXPECT_EQ(provider->numberOfBuffers(), 1);
  EXPECT_EQ(provider->assetProjection(), 0);
  EXPECT_FALSE(provider->assetIsStitched());
  EXPECT_EQ(provider->geoCalProvider(), nullptr);
  EXPECT_EQ(provider->geoCalibration(), nullptr);
  EXPECT_EQ(provider->frameMetadataProvider(), nullptr);
  EXPECT_FALSE(provider->directorTrackURL());
  EXPECT_FALSE(provider->stabilizationFilePath());
  provider->setupMotionMap();
  EXPECT_EQ(provider->motionMap(), nullptr);
  // The export size is not fixed at creation: it follows the asset size when that is changed
  // later.
  provider->setAssetSize({1280, 720});
  EXPECT_EQ(provider->defaultExportSize(), (platform::Size{1280, 720}));
}

TEST(ZVLTPAssetProvider, PassesTheSameArrayToTheDelegate) {
  auto provider = ZVLTPAssetProvider::initWithWidth(1920, 1080);
  expectPassThrough<ZVLTPAssetProvider, ZVLTPAssetProviderDelegate>(*provider);
}

TEST(ZVSphericalLTPAssetProvider, PassesTheSameArrayToTheDelegate) {
  // A null calibration is accepted; the pass-through does not depend on one.
  auto provider = ZVSphericalLTPAssetProvider::initWithGeoCalibration(nullptr);
  expectPassThrough<ZVSphericalLTPAssetProvider, ZVSphericalLTPAssetProviderDelegate>(*provider);
}

TEST(ZVLTPAssetProvider, SetupCompletesAtOnceWithoutError) {
  auto provider = ZVLTPAssetProvider::initWithWidth(640, 480);
  // The completion captures this local by reference, and the count is read right after the call,
  // so the completion has to run before setupAssets returns.
  int calls = 0;
  provider->setupAssets([&](const platform::ErrorPtr& error) {
    ++calls;
    EXPECT_EQ(error, nullptr);
  });
  EXPECT_EQ(calls, 1);
  provider->setupAssets(nullptr);  // no completion: nothing to call
  EXPECT_EQ(provider->providerError(), nullptr);
}

TEST(ZVLTPAssetProvider, StitchedRuleOverEveryProjection) {
  struct Case {
    int64_t projection;
    bool stitched;
  };
  // The stitched values are 4, 5, 6, 8 and 9, with a gap at 7, so a simple range test would not
  // do. Negative values and both ends of the 64-bit range must answer false, which catches a rule
  // that narrows the value or takes its magnitude.
  const Case cases[] = {{0, false}, {1, false}, {2, false}, {3, false},  {4, true},  {5, true},
                        {6, true},  {7, false}, {8, true},  {9, true},   {10, false}, {12, false},
                        {-1, false}, {-4, false}, {INT64_MIN, false}, {INT64_MAX, false}};
  auto provider = ZVLTPAssetProvider::initWithWidth(736, 720);
  for (const Case& c : cases) {
    // One provider is reused for all cases, so the answer has to follow the current projection.
    // The static rule is checked beside it so that the two cannot drift apart.
    provider->setAssetProjection(c.projection);
    EXPECT_EQ(provider->assetIsStitched(), c.stitched) << c.projection;
    EXPECT_EQ(ZVSphericalAssetProviderProtocol::projectionIsStitched(c.projection), c.stitched) << c.projection;
  }
}

// Sets only the ID and the coefficients; other fields keep their defaults. The number of
// coefficients matters to the callers: four go with version 1 and five with version 2.
ZVMLensParameters lens(char id, std::vector<double> coefficients) {
  ZVMLensParameters l;
  l.lensID = id;
  l.distortionCoefficients = std::move(coefficients);
  return l;
}

TEST(ZVSphericalLTPAssetProvider, LayoutFollowsTheCalibration) {
  // The cases share these calibrations by pointer, so variants are made from copies and leave the
  // originals as they are.
  auto v1 = std::make_shared<ZVMGeoCalibration>();
  v1->version = 1;
  v1->lensesParameters = {lens('F', {1000, 1, 2, 3}), lens('B', {1000, 1, 2, 3})};
  auto v2 = std::make_shared<ZVMGeoCalibration>();
  v2->version = 2;
  v2->lensesParameters = {lens('F', {1, 2, 3, 4, 5}), lens('B', {1, 2, 3, 4, 5})};
  // A version 1 calibration the provider refuses (three coefficients).
  auto refused = std::make_shared<ZVMGeoCalibration>(*v1);
  // Only the back lens is cut to three coefficients while the front keeps its four, so one
  // unsuitable lens is enough for the whole calibration to be refused.
  refused->lensesParameters[1].distortionCoefficients.resize(3);
  // Only the low 32 bits of the version count.
  auto wide = std::make_shared<ZVMGeoCalibration>(*v2);
  // The value is 4294967298. Its low 32 bits are 2, so the layout has to be that of version 2.
  wide->version = (int64_t{1} << 32) | 2;

  struct Case {
    const char* name;
    std::shared_ptr<ZVMGeoCalibration> calibration;
    platform::Size size;
    int buffers;
    int64_t projection;
    int calibrationVersion;  // 0: no calibration provider
  };
  // Without a usable calibration the layout is the same as for version 1: two buffers of 736 by
  // 720 and projection 0. Version 2 changes size, buffer count and projection together, to one
  // buffer of 1408 by 704 with projection 3.
  const Case cases[] = {
      {"none", nullptr, {736, 720}, 2, 0, 0},
      {"version 1", v1, {736, 720}, 2, 0, 1},
      {"version 1 refused", refused, {736, 720}, 2, 0, 0},
      {"version 2", v2, {1408, 704}, 1, 3, 2},
      {"version 2 in the low 32 bits", wide, {1408, 704}, 1, 3, 2},
  };
  for (const Case& c : cases) {
    auto provider = ZVSphericalLTPAssetProvider::initWithGeoCalibration(c.calibration);
    EXPECT_EQ(provider->assetSize(), c.size) << c.name;
    EXPECT_EQ(provider->defaultExportSize(), c.size) << c.name;
    EXPECT_EQ(provider->numberOfBuffers(), c.buffers) << c.name;
    EXPECT_EQ(provider->assetProjection(), c.projection) << c.name;
    EXPECT_FALSE(provider->assetIsStitched()) << c.name;
    // The provider hands back the very calibration it was given, even a refused one. A non-null
    // answer here therefore does not mean that geoCalProvider() has one to offer.
    EXPECT_EQ(provider->geoCalibration(), c.calibration) << c.name;
    EXPECT_FALSE(provider->directorTrackURL()) << c.name;
    const auto geoCal = provider->geoCalProvider();
    // Stops the test on a mismatch, since the checks further down use the pointer.
    ASSERT_EQ(geoCal != nullptr, c.calibrationVersion != 0) << c.name;
    // The rows with version 0 end here; they have no calibration provider to question.
    if (!geoCal) continue;
    EXPECT_EQ(geoCal->version(), c.calibrationVersion) << c.name;
    // The calibration must be laid out for the same size as the live frames, 736 by 720 or 1408 by
    // 704.
    EXPECT_EQ(geoCal->assetSize(), c.size) << c.name;
  }
  // Mode 8 fits the version 1 records to the live size.
  auto provider = ZVSphericalLTPAssetProvider::initWithGeoCalibration(v1);
  EXPECT_FLOAT_EQ(provider->geoCalProvider()->frontCalibration().shiftX, 0.000161082469f);
  // The helper gave the lens no image width, and the 736 expected here equals the width of the
  // live layout.
  EXPECT_EQ(provider->geoCalProvider()->frontCalibration().imageWidthpix, 736);
}

TEST(ZVSphericalLTPAssetProvider, ClientsSetTheSideFiles) {
  auto provider = ZVSphericalLTPAssetProvider::initWithGeoCalibration(nullptr);
  // The test creates neither file. The paths only have to come back as they were set.
  provider->setDirectorTrackURL(std::filesystem::path("/tmp/track.stimm"));
  provider->setStabilizationFilePath("/tmp/ers.bin");
  EXPECT_EQ(provider->directorTrackURL(), std::filesystem::path("/tmp/track.stimm"));
  EXPECT_EQ(provider->stabilizationFilePath(), "/tmp/ers.bin");
  // A live source never reads the director track itself.
  provider->setupMotionMap();
  // The track path is set at this point, so a null motion map is not merely the result of a
  // missing path.
  EXPECT_EQ(provider->motionMap(), nullptr);
}

}  // namespace
