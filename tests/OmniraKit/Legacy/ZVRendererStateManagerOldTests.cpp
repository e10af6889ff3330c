/*
 * Drives an older renderer's state manager through its lifetime, with a scripted source standing
 * in for the media and counting what it is told. Building the manager makes the pipelines and a
 * snapshot at once, while the mask for stitched media is drawn later on the stitch queue, so most
 * tests drain that queue before checking anything that depends on the mask. Buffers are lent from
 * separate render and stitch pools and come back through the manager's completion call.
 * Configuration updates swap in a new snapshot or keep the old one, which the tests tell apart by
 * comparing pointers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "OmniraKit/Legacy/LegacyTestBed.h"
#include "OmniraKit/Legacy/ZVRendererStateManagerOld.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/TestFolder.h"

namespace {

using legacytest::ScriptedSource;

// Each call builds a fresh dictionary, so two calls with the same entries give equal but distinct
// values. A key listed twice keeps its last value.
platform::Value optionsWith(std::initializer_list<std::pair<std::string_view, platform::Value>> entries) {
  platform::Value d = platform::Value::dictionary({});
  for (const auto& [key, value] : entries) (*d.dictionaryPtr())[key] = value;
  return d;
}

// A manager of stitched media whose first mask has been drawn.
struct Ready {
  // The state and source exist before the manager that takes them, and the drain means the mask
  // has been drawn by the time the constructor returns. Tests that must look at the manager before
  // its mask exists build it by hand behind a gate instead.
  explicit Ready(uint64_t stitchLevel = 1, const platform::Value& options = {},
                 std::shared_ptr<ZVWriterProvider> writer = nullptr)
      : state(legacytest::metalState()), source(std::make_shared<ScriptedSource>()) {
    manager = legacytest::manager(state, source, stitchLevel, options, 0, writer);
    legacytest::drainStitchQueue(*state);
  }
  // Members are destroyed in reverse order, so this struct lets go of the manager before the
  // source and the GPU state it was built on.
  std::shared_ptr<ZVRendererMetalState> state;
  std::shared_ptr<ScriptedSource> source;
  std::shared_ptr<ZVRendererStateManagerOld> manager;
};

// Uses projection 7 at level 3 and expects a warp serializer without a nadir one. The next test,
// with projection 1 at level 4, expects the opposite pair.
TEST(ZVRendererStateManagerOld, ConstructionReadsTheSourceAndBuildsEveryPipeline) {
  const auto source = std::make_shared<ScriptedSource>();
  source->projection = 7;
  // Tint is the one slider given, so 200 must come through while the other three checked below
  // fall back to 128.
  const auto m = legacytest::manager(legacytest::metalState(), source, 3,
                                     optionsWith({{kZVTintSliderValueKey, platform::Value(uint64_t{200})}}), 1);
  ASSERT_TRUE(m);
  EXPECT_EQ(source->overlapScalesAsked, 1);
  EXPECT_TRUE(m->eacOverlapScales().isNull()) << "no scales from the source: none kept";
  const ZVIQSliderValues sliders = m->sliderValues();
  EXPECT_EQ(sliders.colorTempSliderValue, 128);
  EXPECT_EQ(sliders.tintSliderValue, 200);
  EXPECT_EQ(sliders.gtmIntensitySliderValue, 128);
  EXPECT_EQ(sliders.sharpenSliderValue, 128);
  ASSERT_TRUE(m->writingWarpSerializer());
  EXPECT_EQ(m->writingWarpSerializer()->startingOffset(), platform::media::Time::zero());
  EXPECT_FALSE(m->writingNadirSerializer());

  const auto snapshot = m->getRendererState();
  ASSERT_TRUE(snapshot);
  size_t real = 0;
  // The list may hold null slots, so the non-null entries are counted rather than its size taken.
  // The old sharpen pipeline is one that stays unset.
  for (const auto& p : snapshot->pipelineStates()) real += p != nullptr;
  EXPECT_EQ(real, 30u);
  EXPECT_FALSE(snapshot->oldSharpenPipelineState());
  ASSERT_TRUE(snapshot->renderPipelineState());
  EXPECT_EQ(snapshot->renderPipelineState()->fragmentFunction()->name(), "postExportFromCube");
  EXPECT_EQ(snapshot->motionBlurRenderPipelineState()->fragmentFunction()->name(), "postExportFromCubeMotionBlur");
  EXPECT_EQ(snapshot->sharpenCombinePipelineState()->label(), "sharpenCombinePipeline");
  EXPECT_EQ(snapshot->sharpenEdgePipelineState()->colorAttachmentPixelFormat(0), platform::gpu::PixelFormat::RG16Float);
  // Lets work queued by construction finish before the test's objects go out of scope.
  legacytest::drainStitchQueue(*m->metalState());
}

TEST(ZVRendererStateManagerOld, WithoutASourceTheMediaIsStitchedFromProjection1AndNobodyIsTold) {
  // With a null source the manager has to supply its own answers about the media, and finishing
  // the mask must cope with having nobody to notify. The result can still be read from the mask
  // generator.
  const auto m = legacytest::manager(legacytest::metalState(), nullptr, 4);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->inputProjection(), 1);
  EXPECT_TRUE(m->mediaNeedsToBeStitched());
  EXPECT_TRUE(m->maskGenerator());
  EXPECT_TRUE(m->writingNadirSerializer());
  EXPECT_FALSE(m->writingWarpSerializer());
  legacytest::drainStitchQueue(*m->metalState());
  EXPECT_TRUE(m->maskGenerator()->maskGenerated());
}

TEST(ZVRendererStateManagerOld, StitchedMediaIsReadyOnceTheMaskIsDrawn) {
  Ready r;
  EXPECT_EQ(r.source->readyCalls, 1);
  EXPECT_TRUE(r.source->failuresSeen().empty());
}

TEST(ZVRendererStateManagerOld, AFailedMaskIsReportedAndNeverMadeReady) {
  // The mask shader is named in the third argument, so it is present but fails when drawn.
  // Construction therefore succeeds and the error surfaces once the queue has run.
  const auto state = legacytest::metalState(
      false, legacytest::libraryCopy("LegacyManagerFailingMask", {}, {"fragmentShaderCreateMaskCube"}));
  const auto source = std::make_shared<ScriptedSource>();
  const auto m = legacytest::manager(state, source);
  ASSERT_TRUE(m);
  legacytest::drainStitchQueue(*state);
  EXPECT_EQ(source->readyCalls, 0);
  ASSERT_EQ(source->failuresSeen().size(), 1u);
  EXPECT_TRUE(source->failuresSeen()[0]);
  platform::ErrorPtr error;
  // The failed mask also blocks stitching: the request returns null with code 4, the same code as
  // when the mask has not been drawn yet.
  EXPECT_FALSE(m->getRenderBufferForStitch(true, false, &error));
  EXPECT_EQ(error->code(), 4);

  // A new texture size draws a new mask; that one fails too, and the old snapshot stays.
  const auto before = m->getRendererState();
  m->updateWithStitchLevel(1, {64, 64}, {64, 36}, 0, false, {});
  legacytest::drainStitchQueue(*state);
  // Both sides are pointers, so this proves the very same snapshot object is still current. The
  // failure count goes from 1 to 2, one for each mask attempted.
  EXPECT_EQ(m->getRendererState(), before);
  EXPECT_EQ(source->failuresSeen().size(), 2u);
  EXPECT_EQ(source->readyCalls, 0);
}

TEST(ZVRendererStateManagerOld, AMissingMaskShaderIsReportedAtConstruction) {
  const auto state =
      legacytest::metalState(false, legacytest::libraryCopy("LegacyManagerNoMask", {"fragmentShaderCreateMaskCube"}));
  const auto source = std::make_shared<ScriptedSource>();
  const auto m = legacytest::manager(state, source);
  ASSERT_TRUE(m);
  EXPECT_EQ(source->failuresSeen().size(), 1u);
  EXPECT_EQ(source->readyCalls, 0);
}

TEST(ZVRendererStateManagerOld, AMissingPipelineShaderFailsConstruction) {
  const auto state =
      legacytest::metalState(false, legacytest::libraryCopy("LegacyManagerNoLaplacian", {"fragmentShaderLaplacianCube"}));
  EXPECT_FALSE(legacytest::manager(state, std::make_shared<ScriptedSource>()));
  // The second case covers a render pipeline function, since a manager that builds its cube
  // pipelines could still miss this one.
  const auto noRender =
      legacytest::metalState(false, legacytest::libraryCopy("LegacyManagerNoRender", {"postRenderFromCubeMotionBlur"}));
  EXPECT_FALSE(legacytest::manager(noRender, std::make_shared<ScriptedSource>()));
}

TEST(ZVRendererStateManagerOld, UnstitchedMediaIsReadyOnceATenthOfASecondLater) {
  // Installed before the manager is built, so that the delay it schedules is measured on this
  // clock and not in real time.
  const auto clock = platform::ManualClock::install();
  const auto source = std::make_shared<ScriptedSource>();
  source->needsStitching = false;
  std::promise<void> told;
  struct Source : ScriptedSource {
    std::promise<void>* told = nullptr;
    void readyForPixelBuffers() override {
      // The base class counts the call before the promise is fulfilled, so the waiting test sees
      // the updated count. A second call would make set_value throw, as a promise can be fulfilled
      // once.
      ScriptedSource::readyForPixelBuffers();
      told->set_value();
    }
  };
  const auto counted = std::make_shared<Source>();
  counted->needsStitching = false;
  counted->told = &told;
  const auto m = legacytest::manager(legacytest::metalState(), counted);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->maskGenerator());
  // At 99 ms nothing may have happened; one more millisecond reaches the 100 ms limit.
  clock->advance(std::chrono::milliseconds(99));
  EXPECT_EQ(counted->readyCalls, 0);
  clock->advance(std::chrono::milliseconds(1));
  // Advancing the clock makes the call due, but it may run on another thread, so the test waits
  // for it, with 10 real seconds as a bound against hanging.
  ASSERT_EQ(told.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(counted->readyCalls, 1);
  // Ten further delays' worth of time passes without another call, so the notice does not repeat.
  clock->advance(std::chrono::seconds(1));
  EXPECT_EQ(counted->readyCalls, 1);
  // The current clock is shared by the process, so later tests need the system clock back.
  platform::Clock::setCurrent(platform::Clock::system());
}

// Three render buffers may be out at once but a single stitch buffer, and the two limits are
// counted apart.
TEST(ZVRendererStateManagerOld, PoolsRefuseRequestsBeyondTheirLimitAndReuseReturnedBuffers) {
  Ready r;
  const auto punch = std::make_shared<PunchState>();
  platform::ErrorPtr error;
  std::vector<std::shared_ptr<ZVSphericalNewRenderBuffer>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(r.manager->getRenderBufferWithPunchState(punch, false, &error));
    ASSERT_TRUE(held.back()) << platform::describeError(error);
  }
  // The fourth request finds all three slots taken and gets code 3 rather than waiting for a
  // buffer.
  EXPECT_FALSE(r.manager->getRenderBufferWithPunchState(punch, false, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), kZVRendererStateOldManagerOldErrorDomain);
  EXPECT_EQ(error->code(), 3);
  EXPECT_FALSE(r.manager->getRenderBufferWithPunchState(punch, false, nullptr)) << "no slot: nil, silently";

  // One stitch in flight refuses a second, while render requests are unaffected.
  error = nullptr;
  const auto stitch = r.manager->getRenderBufferWithPunchState(punch, true, &error);
  ASSERT_TRUE(stitch) << platform::describeError(error);
  EXPECT_FALSE(r.manager->getRenderBufferForStitch(true, false, &error));
  EXPECT_EQ(error->code(), 3);

  // A completion returns the buffer; the next request gets it back with the newest snapshot.
  r.manager->renderBuffer(held[1], nullptr);
  // The snapshot is replaced after the buffer has come back, so the returned buffer still dates
  // from the older one. The check on renderState shows that it is given the newest snapshot when
  // lent again.
  r.manager->updateFullScreen(true);
  const auto newest = r.manager->getRendererState();
  error = nullptr;
  const auto again = r.manager->getRenderBufferWithPunchState(punch, false, &error);
  EXPECT_EQ(again, held[1]);
  EXPECT_EQ(again->renderState(), newest);
  // Three were out, one came back and went out again: 3 - 1 + 1 = 3 in flight, with none left
  // free.
  EXPECT_EQ(r.manager->inFlightRenderBufferCount(), 3u);
  EXPECT_EQ(r.manager->freeRenderBufferCount(), 0u);

  // A buffer returned twice is in the free list once.
  r.manager->renderBuffer(stitch, nullptr);
  // If the repeated return were added again, two later requests could be handed the same buffer
  // while both believed they owned it.
  r.manager->renderBuffer(stitch, nullptr);
  EXPECT_EQ(r.manager->freeStitchBufferCount(), 1u);
  EXPECT_EQ(r.manager->inFlightStitchBufferCount(), 0u);
}

TEST(ZVRendererStateManagerOld, AStitchRequestBeforeTheMaskExistsFailsWithCode4) {
  const auto state = legacytest::metalState();
  // Closed before the manager exists, so the mask work it queues cannot run and the state without
  // a mask can be observed without a race.
  legacytest::StitchQueueGate gate(*state);
  const auto source = std::make_shared<ScriptedSource>();
  const auto m = legacytest::manager(state, source);
  platform::ErrorPtr error;
  EXPECT_FALSE(m->getRenderBufferWithPunchState(std::make_shared<PunchState>(), true, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 4);
  EXPECT_EQ(platform::describeError(error).find("Mask not generated.") != std::string::npos, true);
  error = nullptr;
  EXPECT_TRUE(m->getRenderBufferWithPunchState(std::make_shared<PunchState>(), false, &error)) << "renders may go";
  // The gate must open before the drain, which waits for the very work being held back.
  gate.open();
  legacytest::drainStitchQueue(*state);
  EXPECT_EQ(source->readyCalls, 1);
  EXPECT_TRUE(m->getRenderBufferForStitch(true, false, &error));
}

TEST(ZVRendererStateManagerOld, ADumpRequestMarksExactlyOneBuffer) {
  Ready r;
  const auto snapshot = r.manager->getRendererState();
  // The request is a flag on the snapshot, and lending a marked buffer clears it, so the next
  // buffer is unmarked.
  snapshot->setDumpStitchOutput(true);
  const auto first = r.manager->getRenderBufferWithPunchState(std::make_shared<PunchState>(), true, nullptr);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->debugExport());
  EXPECT_FALSE(snapshot->dumpStitchOutput());
  // The stitch pool lends one buffer at a time, so without this return the next request would be
  // null.
  r.manager->renderBuffer(first, nullptr);
  const auto second = r.manager->getRenderBufferWithPunchState(std::make_shared<PunchState>(), true, nullptr);
  EXPECT_FALSE(second->debugExport());

  // A render buffer is marked only while both requests are set, and then renders equirectangular.
  snapshot->setDumpRenderOutput(true);
  // The first stitch request used up the stitch flag, leaving the render flag alone, so this
  // buffer stays unmarked. The render flag survives and takes effect once the stitch flag is set
  // again.
  const auto plain = r.manager->getRenderBufferWithPunchState(std::make_shared<PunchState>(), false, nullptr);
  EXPECT_FALSE(plain->debugExport());
  snapshot->setDumpStitchOutput(true);
  auto punch = std::make_shared<PunchState>();
  punch->setPunchUniformContainer(std::make_shared<PunchUniformContainer>());
  const auto marked = r.manager->getRenderBufferWithPunchState(punch, false, nullptr);
  EXPECT_TRUE(marked->debugExport());
  EXPECT_FALSE(snapshot->dumpRenderOutput());
  EXPECT_TRUE(punch->punchUniformContainer()->punchUniforms().erpOutput);
  PunchUniforms written;
  // Reads back the bytes given to the GPU: the equirectangular switch must be set in the uniforms
  // before they are copied into the buffer, not just in the container.
  std::memcpy(&written, marked->punchUniformsBuffer()->contents(), sizeof written);
  EXPECT_TRUE(written.erpOutput);
}

TEST(ZVRendererStateManagerOld, OnlyAFinishedStitchMarkedReadyReplacesTheTextureToPresent) {
  Ready r;
  const auto texture = [&] {
    auto t = r.manager->textureManager()->getTextureWithUsage(4, 8, 8);
    return ZVRenderTexture::initWithTexture(t, r.manager->textureManager());
  };
  auto stitch = r.manager->getRenderBufferForStitch(true, false, nullptr);
  stitch->setRenderTexture(texture());
  stitch->setSetReadyToPresent(true);
  // Kept before the buffer is returned, because the return clears the buffer's own texture.
  const auto first = stitch->renderTexture();
  r.manager->renderBuffer(stitch, nullptr);
  EXPECT_EQ(r.manager->readyToPresentStitchedTexture(), first);
  EXPECT_FALSE(stitch->renderTexture());

  stitch = r.manager->getRenderBufferForStitch(true, false, nullptr);
  stitch->setRenderTexture(texture());
  stitch->setSetReadyToPresent(true);
  r.manager->renderBuffer(stitch, ZVRendererUtilities::errorWithDescription("test", 1, "failed"));
  EXPECT_EQ(r.manager->readyToPresentStitchedTexture(), first) << "a failed stitch is not shown";
  // An error keeps the texture from being presented but must not leak the slot: the buffer is free
  // again.
  EXPECT_EQ(r.manager->freeStitchBufferCount(), 1u);

  auto render = r.manager->getRenderBufferForStitch(false, false, nullptr);
  render->setRenderTexture(first);
  r.manager->renderBuffer(render, nullptr);
  EXPECT_EQ(r.manager->readyToPresentStitchedTexture(), first);
}

TEST(ZVRendererStateManagerOld, ReconfigurationReplacesOnlyWhatChanged) {
  const platform::Value options = optionsWith({{kZVGTMSliderValueKey, platform::Value(uint64_t{90})}});
  Ready r(1, options);
  const auto s0 = r.manager->getRendererState();
  const auto iq0 = r.manager->IQState();

  // A separate dictionary with the same content, so the options have to be compared by value;
  // comparing identity would replace the snapshot needlessly.
  r.manager->updateOptions(optionsWith({{kZVGTMSliderValueKey, platform::Value(uint64_t{90})}}));
  EXPECT_EQ(r.manager->getRendererState(), s0) << "equal options and sizes keep the snapshot";

  r.manager->updateFullScreen(true);
  const auto s1 = r.manager->getRendererState();
  EXPECT_NE(s1, s0) << "replaced at once";
  EXPECT_TRUE(s1->stitchSettings()->useScreenSize());
  EXPECT_TRUE(s1->isFirstProcess());
  EXPECT_EQ(r.manager->IQState(), iq0);

  // A new punch size keeps the IQ state; stitched media waits for its new mask.
  {
    // Holding the stitch queue keeps the new mask from finishing before the old snapshot is
    // checked. The gate opens when this block ends, which lets the drain below complete.
    legacytest::StitchQueueGate gate(*r.state);
    r.manager->updateWithStitchLevel(1, {32, 32}, {128, 72}, 0, true, options);
    EXPECT_EQ(r.manager->getRendererState(), s1) << "kept until the new mask is drawn";
  }
  legacytest::drainStitchQueue(*r.state);
  const auto s2 = r.manager->getRendererState();
  EXPECT_NE(s2, s1);
  EXPECT_EQ(s2->textureState()->punchTextureSize().width, 128);
  EXPECT_EQ(r.manager->IQState(), iq0);
  EXPECT_TRUE(s2->maskGenerator()->maskGenerated());

  // No options after options: every slider back to 128, a new IQ state, a new snapshot.
  r.manager->updateOptions(platform::Value());
  EXPECT_EQ(r.manager->sliderValues().gtmIntensitySliderValue, 128);
  EXPECT_NE(r.manager->IQState(), iq0);
  EXPECT_NE(r.manager->getRendererState(), s2);
  EXPECT_TRUE(r.manager->getRendererState()->stitchSettings()->options().isNull());
}

TEST(ZVRendererStateManagerOld, ANewWorkingSizeMakesANewIQState) {
  Ready r;
  const auto iq0 = r.manager->IQState();
  r.manager->updateWithStitchLevel(1, {64, 64}, {64, 36}, 0, false, {});
  // The manager's IQ state changes at once, but the snapshot carrying it is current after the mask
  // is drawn, hence the drain before the two are compared.
  EXPECT_NE(r.manager->IQState(), iq0);
  legacytest::drainStitchQueue(*r.state);
  EXPECT_EQ(r.manager->getRendererState()->IQState(), r.manager->IQState());
  EXPECT_EQ(r.manager->getRendererState()->textureState()->textureSize().width, 64);
}

TEST(ZVRendererStateManagerOld, OnlyAWritersStitchBufferTakesThePunch) {
  auto punch = std::make_shared<PunchState>();
  punch->setPunchUniformContainer(std::make_shared<PunchUniformContainer>());
  Ready onScreen;
  // Asks for a stitch while also passing a punch. Without a writer the buffer gets no punch
  // uniforms; with one, the same request fills a buffer of exactly one PunchUniforms.
  const auto plain = onScreen.manager->getRenderBufferWithPunchState(punch, true, nullptr);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->punchUniformsBuffer());
  const auto writer = std::make_shared<legacytest::NullWriter>();
  Ready offline(1, {}, writer);
  const auto rendering = offline.manager->getRenderBufferWithPunchState(punch, true, nullptr);
  ASSERT_TRUE(rendering);
  ASSERT_TRUE(rendering->punchUniformsBuffer());
  EXPECT_EQ(rendering->punchUniformsBuffer()->length(), sizeof(PunchUniforms));
}

TEST(ZVRendererStateManagerOld, UnstitchedMediaTakesItsNewSnapshotAtOnce) {
  const auto source = std::make_shared<ScriptedSource>();
  source->needsStitching = false;
  const auto m = legacytest::manager(legacytest::metalState(), source);
  const auto s0 = m->getRendererState();
  m->updateWithStitchLevel(1, {64, 64}, {64, 36}, 0, false, {});
  // There is no mask to wait for, so the new snapshot is checked without draining the stitch
  // queue.
  EXPECT_NE(m->getRendererState(), s0);
  EXPECT_EQ(m->getRendererState()->textureState()->textureSize().width, 64);
  EXPECT_FALSE(m->getRendererState()->maskGenerator());
}

TEST(ZVRendererStateManagerOld, AWindowSizeOptionUpdatesTheGPUState) {
  Ready r;
  const auto s0 = r.manager->getRendererState();
  // The size travels as a shared object inside the option value. It must reach the GPU state,
  // which is shared with the manager, as well as cause a new snapshot.
  r.manager->updateOptions(optionsWith({{kZVWindowSizeKey, platform::Value::object(std::make_shared<platform::Size>(
                                                                platform::Size{400, 300}))}}));
  EXPECT_EQ(r.state->windowSize().width, 400);
  EXPECT_NE(r.manager->getRendererState(), s0);
}

TEST(ZVRendererStateManagerOld, NadirOffsetsGoToTheCurrentSnapshot) {
  Ready r;
  const auto buffer = r.state->device()->newBuffer(40 * sizeof(float));
  r.manager->nadirFixBuffer(buffer);
  // Compares buffer pointers, so the snapshot must hold the very buffer passed in, not a copy of
  // its contents.
  EXPECT_EQ(r.manager->getRendererState()->nadirFixBuffer(), buffer);
}

TEST(ZVRendererStateManagerOld, DebugFoldersAreNamedAfterTheLocalDate) {
  const std::string name = ZVRendererStateManagerOld::debugDirectoryName(std::chrono::system_clock::now());
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(DebugOutput_\d\d-\d\d-\d{4}_\d\d:\d\d:\d\d)"))) << name;

  platform::testing::TestFolder documents;
  // Set before the manager is made, so the debug folder lands in the temporary folder. Being
  // declared after that folder, the variable is restored before the folder object is destroyed.
  platform::testing::ScopedEnv env("XDG_DOCUMENTS_DIR", documents.path().c_str());
  Ready r;
  // The call returns an error, so a false result means success.
  EXPECT_FALSE(r.manager->createNewDebugDirectory());
  const auto folder = r.manager->debugOutputDirectory();
  EXPECT_EQ(folder.parent_path(), documents.path());
  EXPECT_EQ(folder.filename().string().rfind("DebugOutput_", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(r.manager->createNewDebugDirectory()) << "a folder already there is no error";
}

}  // namespace
