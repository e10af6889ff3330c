/*
 * Drives ZVSphericalNewRenderBuffer from frame intake through lens projection, blending,
 * post-stitch and output, and checks what it reports, which textures it keeps and which passes it
 * encodes. A Bed builds a state manager, takes a snapshot of it and puts a single buffer on that
 * snapshot; the recording delegate and writer append to one shared Log, whose promise tells the
 * waiting test that the frame is over. Tests either push a whole frame through intake or call one
 * stage directly, and then read the Log, the buffer's texture fields, the pool counters or, on a
 * recording bed, the passes. Order matters: a frame meant to be rendered for the writer gets its
 * punch block and setupForStitch first, and a frame that finishes asynchronously is waited for
 * before the Log is read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>

#include "OmniraKit/Legacy/LegacyTestBed.h"
#include "OmniraKit/Legacy/ZVSphericalMaskGeneratorOld.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderBuffer.h"
#include "OmniraKit/Renderer/BackToBackLenses.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"
#include "platform/gpu/GLKMath.h"
#include "platform/gpu/PixelFormat.h"
#include "support/TestTools.h"

namespace {

using legacytest::ScriptedSource;
using platform::media::PixelBuffer;
using platform::media::PixelBufferAttributes;

// Who heard what, in order, from the buffer's delegate and its writer.
struct Log {
  // Held by the delegate and the writer while they append, since a frame may finish on a thread
  // other than the test's. Tests read the vectors without it: set_value comes after the appends,
  // so a test that has waited sees them complete.
  std::mutex mutex;
  std::vector<std::string> events;
  // One entry a report, null for success, so the size is the number of reports and a frame
  // reported twice shows up as 2.
  std::vector<platform::ErrorPtr> delegateErrors;
  std::vector<platform::ErrorPtr> writerErrors;
  // Filled together with writerErrors, so equal indexes belong to the same call. An entry is null
  // when the writer was called back without a buffer.
  std::vector<platform::media::PixelBufferPtr> writerBuffers;
  // Fulfilled by whichever recorder ends the frame: the delegate on a bed without a writer, the
  // writer otherwise.
  std::promise<void> finished;
  // A promise throws when it is set twice, so this flag lets a second report of the same frame
  // reach the vectors, where a test can count it. A test that waits for another frame must reset
  // it along with the promise.
  bool finishedSet = false;
  void add(const std::string& event) {
    std::lock_guard lock(mutex);
    events.push_back(event);
  }
};

// Records the buffer's reports. The Log is shared rather than owned, so entries of the delegate
// and of the writer land in one list and their relative order can be checked.
class RecordingDelegate : public ZVSphericalRenderBufferCompletionDelegate {
 public:
  // endsTheFrame is false when a writer is attached: the delegate hears first then, and a test
  // released at that point would look before the writer's entry is in.
  explicit RecordingDelegate(std::shared_ptr<Log> log, bool endsTheFrame) : log_(std::move(log)), ends_(endsTheFrame) {}
  void renderBuffer(const std::shared_ptr<ZVSphericalNewRenderBuffer>&, const platform::ErrorPtr& error) override {
    std::lock_guard lock(log_->mutex);
    log_->events.push_back("delegate");
    log_->delegateErrors.push_back(error);
    // The comma keeps both steps under the one condition: fulfil the promise, then mark it as
    // fulfilled. The error and the event are already stored, so the thread that wakes up finds
    // them.
    if (ends_ && !log_->finishedSet) log_->finished.set_value(), log_->finishedSet = true;
  }
  void nadirFixBuffer(const platform::gpu::BufferPtr&) override {}

 private:
  std::shared_ptr<Log> log_;
  bool ends_;
};

// A writer whose answers the tests can bend: the size it announces, the size of the buffers it
// hands out and whether it hands out any are separate fields.
class RecordingWriter : public ZVWriterProvider {
 public:
  explicit RecordingWriter(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  // The announced size, kept apart from bufferSize so that a test can hand out a buffer that does
  // not fit it.
  platform::Size pixelBufferSize() override { return size; }
  platform::media::PixelBufferPtr createPixelBuffer() override {
    // Counted before the refusal below, so created tells how often a buffer was asked for, not how
    // many were given. A count of 0 therefore proves that the copy step was not reached.
    ++created;
    if (!giveBuffer) return nullptr;
    PixelBufferAttributes attributes;
    attributes.pixelFormatType = platform::media::kPixelFormatType32BGRA;
    attributes.width = static_cast<int32_t>(bufferSize.width);
    attributes.height = static_cast<int32_t>(bufferSize.height);
    auto buffer = PixelBuffer::create(attributes);
    // A known byte in the whole buffer, row padding included, shows afterwards which bytes the
    // copy wrote and which it left alone.
    if (buffer) std::memset(buffer->baseAddress(), 0x5A, buffer->dataSize());
    return buffer;
  }
  // Ends the frame on a bed with a writer. It logs failed frames too, with the error and whatever
  // buffer came back, possibly null.
  void doneWithPixelBuffer(const platform::media::PixelBufferPtr& buffer, const platform::ErrorPtr& error) override {
    std::lock_guard lock(log_->mutex);
    log_->events.push_back("writer");
    log_->writerErrors.push_back(error);
    log_->writerBuffers.push_back(buffer);
    if (!log_->finishedSet) log_->finished.set_value(), log_->finishedSet = true;
  }

  platform::Size size{10, 6};
  // Equal to size by default, so a copy fits. WriterOutputErrors widens it to 12 against the
  // announced 10 to get the size error.
  platform::Size bufferSize{10, 6};
  bool giveBuffer = true;
  // Atomic because the request for a buffer may come from a completion thread while the test's
  // thread reads the count.
  std::atomic<int> created{0};

 private:
  std::shared_ptr<Log> log_;
};

// Its texture starts out null, which gives the case of a drawable that exists but has nothing to
// draw into.
class Drawable : public ZVRendererDrawable {
 public:
  platform::gpu::TexturePtr texture() const override { return texture_; }
  platform::gpu::TexturePtr texture_;
};

// Hands out whatever drawable the test has stored. Left alone it returns null, the case of a
// screen that has no drawable to give.
class Destination : public ZVSphericalComputeRenderDestinationProvider {
 public:
  std::shared_ptr<ZVRendererDrawable> currentDrawable() override { return drawable; }
  std::shared_ptr<Drawable> drawable;
};

// The default of 16 by 8 is enough for tests that care about slots and errors rather than pixels.
// The contents are not filled here, so a test that depends on pixel values writes them itself.
platform::media::PixelBufferPtr pixelBuffer(platform::media::FourCharCode format, int32_t width = 16,
                                            int32_t height = 8) {
  PixelBufferAttributes attributes;
  attributes.pixelFormatType = format;
  attributes.width = width;
  attributes.height = height;
  return PixelBuffer::create(attributes);
}

// Folds domain and code into one string, such as "ZVSphericalRenderBuffer 16", and a null error
// into "none". A failed comparison then prints which error came instead of a pointer.
std::string code(const platform::ErrorPtr& error) {
  return error ? error->domain() + " " + std::to_string(error->code()) : "none";
}

// A snapshot of a manager over the CPU device with one buffer on it, its delegate and writer.
struct Bed {
  // The defaults give a stitch level of 1, a working cube of 32, no writer, no destination and no
  // calibration. A test names only what it changes, but has to spell out the defaults in front of
  // it, hence the long calls further down.
  explicit Bed(int64_t projection = 1, bool withWriter = false, const platform::Value& options = {},
               platform::gpu::LibraryPtr library = nullptr, bool withDestination = false, uint64_t stitchLevel = 1,
               std::shared_ptr<ZVSphericalGeometryCalibrationProvider> calibration = nullptr, bool recording = false,
               platform::Size workingSize = {32, 32})
      : log(std::make_shared<Log>()),
        source(std::make_shared<ScriptedSource>()),
        writer(std::make_shared<RecordingWriter>(log)),
        destination(std::make_shared<Destination>()) {
    // Set before the manager is created, so that the layout is in place when the manager and the
    // snapshot are made.
    source->projection = projection;
    state = legacytest::metalState(recording, std::move(library));
    // The writer and destination objects exist on every bed but are attached on request only. On a
    // bed without them, bed.writer can still be read and simply records nothing.
    manager = legacytest::manager(state, source, stitchLevel, options, 0, withWriter ? writer : nullptr,
                                  withDestination ? destination : nullptr, std::move(calibration), workingSize);
    // Drained before the snapshot, so that work the manager queued while it was being built is not
    // still pending when its state is captured.
    legacytest::drainStitchQueue(*state);
    snapshot = manager->getRendererState();
    buffer = ZVSphericalNewRenderBuffer::initWithState(snapshot);
    // With a writer the delegate must not release the waiting test, as the writer's call comes
    // after it.
    delegate = std::make_shared<RecordingDelegate>(log, !withWriter);
    buffer->setCompletionDelegate(delegate);
    // A queue made for this buffer alone, so a test that takes a command buffer from it or drains
    // it meets no other buffer's work.
    buffer->setCommandQueue(state->device()->newCommandQueue());
  }
  // The manager belongs to the snapshot. The reference stays good for as long as the bed does,
  // even after a test has given the buffer another render state.
  ZVTextureManager& textures() { return *snapshot->textureManager(); }
  // Takes a stitched cube from the pool and wraps it together with the manager it came from. It
  // stands in for a finished stitch, so that the output passes can be tested without projecting or
  // blending anything.
  std::shared_ptr<ZVRenderTexture> cube(uint64_t width = 32) {
    return ZVRenderTexture::initWithTexture(textures().getCubeMapTextureWithUsage(ZVTextureUsageStitched, width),
                                            snapshot->textureManager());
  }
  // Gives the buffer the uniforms that the output pass draws with: a plain view with an identity
  // rotation and both ranges at 1. Tests that expect an output pass call this before the frame.
  // The local named state hides the bed's member of the same name.
  void punch() {
    auto state = std::make_shared<PunchState>();
    auto container = std::make_shared<PunchUniformContainer>();
    PunchUniforms record;
    record.fov = 1.2f;
    record.cameraRotation = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    record.punchRangeValueX = record.punchRangeValueY = 1;
    container->setPunchUniforms(record);
    state->setPunchUniformContainer(container);
    buffer->updatePunchState(state);
  }
  // A promise gives out its future once, so this can be called once for each promise. To wait for
  // a second frame, a test first stores a new promise and clears finishedSet.
  void waitForTheFrame() { log->finished.get_future().wait(); }

  // Stays declared ahead of writer: members are initialised in the order of declaration, and the
  // writer is built from this pointer.
  std::shared_ptr<Log> log;
  // Held here so that a test can change the source after the bed is built, or drop it to leave the
  // buffer without one.
  std::shared_ptr<ScriptedSource> source;
  std::shared_ptr<RecordingWriter> writer;
  // Made for every bed, though the manager is given it only when withDestination is set. Its
  // drawable is null until a test stores one.
  std::shared_ptr<Destination> destination;
  std::shared_ptr<ZVRendererMetalState> state;
  std::shared_ptr<ZVRendererStateManagerOld> manager;
  std::shared_ptr<ZVRendererStateOld> snapshot;
  std::shared_ptr<ZVSphericalNewRenderBuffer> buffer;
  std::shared_ptr<RecordingDelegate> delegate;
};

// "-" covers both a missing wrapper and a wrapper without a texture, so a failed label check
// prints something readable instead of crashing.
std::string label(const ZVTexturePtr& t) { return t && t->texture() ? t->texture()->label() : "-"; }

// Each case runs on a bed of its own, so a slot filled by one layout cannot show up in the next.
// Cases that get past intake still end in an error from the pipeline they start, which leaves the
// slots filled for inspection and needs no working stitch.
TEST(ZVSphericalNewRenderBuffer, IntakeFillsTheSlotsOfTheLayoutOrRefusesTheCount) {
  const auto bgra = platform::media::kPixelFormatType32BGRA;
  const auto yuv = platform::media::kPixelFormatType420YpCbCr8BiPlanarVideoRange;
  struct Case {
    const char* name;
    bool stitched;
    // How many buffers the frame carries, against the number it declares in the next field. They
    // differ in the last case alone, where two buffers arrive and one was promised, giving code
    // 14.
    int count;
    int expected;
    int64_t projection;
    platform::media::FourCharCode format;
    int64_t error;  // 18, 20, 21: wrapped, and the pipeline start reported
    // Names of the filled slots joined by "|", in the order of the field table below. Empty when
    // the frame is refused before anything is stored.
    std::string slots;
  };
  const Case cases[] = {
      // An overlap pair without the media's overlap scales is refused by its start.
      {"stitched pair, projection 7: top/bottom", true, 2, 2, 7, yuv, 18, "Y Top|CbCr Top|Y Bottom|CbCr Bottom"},
      // Without a lens calibration the dual-fisheye chain refuses the pair; a single buffer is no pair.
      {"stitched pair, other projection: front/back", true, 2, 2, 1, yuv, 21, "Y Front|CbCr Front|Y Back|CbCr Back"},
      {"stitched pair of RGB, front/back", true, 2, 2, 1, bgra, 21, "RGB Front|RGB Back"},
      {"stitched single", true, 1, 1, 1, bgra, 20, "RGB Front"},
      {"stitched, three buffers", true, 3, 3, 1, bgra, 2, ""},
      // The starts of unstitched media find the pair, or the single buffer, in slots they do not read.
      {"unstitched pair: always top/bottom", false, 2, 2, 1, yuv, 20, "Y Top|CbCr Top|Y Bottom|CbCr Bottom"},
      {"unstitched single of Y/CbCr", false, 1, 1, 6, yuv, 20, "Y Front|CbCr Front"},
      {"unstitched, three buffers", false, 3, 3, 1, bgra, 4, ""},
      {"count not the promised one", true, 2, 1, 1, bgra, 14, ""},
  };
  for (const Case& c : cases) {
    Bed bed(c.projection);
    std::vector<platform::media::PixelBufferPtr> buffers;
    for (int i = 0; i < c.count; ++i) buffers.push_back(pixelBuffer(c.format));
    const auto frame = std::make_shared<ZVFrameData>(buffers, c.expected, platform::simd_float4x4{}, std::nullopt,
                                                     std::nullopt, std::nullopt, platform::simd_float4x4{},
                                                     std::make_shared<ZVSphericalFrameMetadata>());
    // The return value and the delegate are two channels. A frame refused at intake uses both,
    // while a frame whose pipeline has started returns null and reports to the delegate alone.
    const platform::ErrorPtr returned = bed.buffer->processPixelBuffersFromFrameData(frame, c.stitched);
    // An assertion rather than an expectation, because the next line indexes the vector.
    ASSERT_EQ(bed.log->delegateErrors.size(), 1u) << c.name << ": one report a frame";
    const platform::ErrorPtr told = bed.log->delegateErrors[0];
    ASSERT_TRUE(told) << c.name;
    EXPECT_EQ(told->domain(), "ZVSphericalRenderBuffer") << c.name;
    EXPECT_EQ(told->code(), c.error) << c.name;
    EXPECT_EQ(bed.buffer->needsToBeStitched(), c.stitched) << c.name;
    // These three codes come from the start of a pipeline, after intake has accepted the buffers.
    // The other codes in the table are refusals at intake.
    if (c.error == 18 || c.error == 20 || c.error == 21) {
      EXPECT_FALSE(returned) << c.name << ": a started frame returns nothing";
      // The first-process flag is cleared once a pipeline is started, even one that then reports
      // an error.
      EXPECT_FALSE(bed.snapshot->isFirstProcess()) << c.name;
    } else {
      EXPECT_EQ(code(returned), code(told)) << c.name;
    }
    std::string slots;
    // Pointers to the buffer's own fields, paired with names. The order of this table fixes the
    // order of the joined string, so a new slot has to be placed to agree with the strings in the
    // cases.
    const std::pair<const ZVTexturePtr*, const char*> fields[] = {
        {&bed.buffer->textureRGBFront(), "RGB Front"}, {&bed.buffer->textureRGBBack(), "RGB Back"},
        {&bed.buffer->textureRGBTop(), "RGB Top"},     {&bed.buffer->textureRGBBottom(), "RGB Bottom"},
        {&bed.buffer->textureYFront(), "Y Front"},     {&bed.buffer->textureCbCrFront(), "CbCr Front"},
        {&bed.buffer->textureYBack(), "Y Back"},       {&bed.buffer->textureCbCrBack(), "CbCr Back"},
        {&bed.buffer->textureYTop(), "Y Top"},         {&bed.buffer->textureCbCrTop(), "CbCr Top"},
        {&bed.buffer->textureYBottom(), "Y Bottom"},   {&bed.buffer->textureCbCrBottom(), "CbCr Bottom"}};
    for (const auto& [field, name] : fields)
      if (*field) slots += (slots.empty() ? "" : "|") + std::string(name);
    // Reorder to the case's listing: RGB first, then Y/CbCr by slot.
    EXPECT_EQ(slots, c.slots) << c.name;
    // Reached by the stitched pair of projection 7 and by the unstitched pair. The labels show
    // that the planes went to the right slots, which a check for non-null alone would miss.
    if (c.slots == "Y Top|CbCr Top|Y Bottom|CbCr Bottom") {
      EXPECT_EQ(label(bed.buffer->textureYTop()), "textureY Top") << c.name;
      EXPECT_EQ(label(bed.buffer->textureCbCrBottom()), "textureCbCr Bottom") << c.name;
      EXPECT_TRUE(bed.buffer->frameMetadata()) << c.name << ": a pair's metadata is kept";
    }
    if (c.slots == "RGB Front|RGB Back") EXPECT_EQ(label(bed.buffer->textureRGBBack()), "textureRGB Back");
  }
}

// Inputs on the border of intake: no buffers at all, a null among the buffers, and a slot number
// that stands for no slot.
TEST(ZVSphericalNewRenderBuffer, MissingBuffersEmptyFramesAndUnknownSlots) {
  {
    Bed bed;
    // The declared count is 0 as well, so the frame agrees with itself. It counts as finished, not
    // as refused.
    const auto empty = std::make_shared<ZVFrameData>(std::vector<platform::media::PixelBufferPtr>{}, 0,
                                                     platform::simd_float4x4{}, std::nullopt, std::nullopt,
                                                     std::nullopt, platform::simd_float4x4{}, nullptr);
    EXPECT_FALSE(bed.buffer->processPixelBuffersFromFrameData(empty, true));
    ASSERT_EQ(bed.log->delegateErrors.size(), 1u);
    EXPECT_FALSE(bed.log->delegateErrors[0]) << "an empty frame finishes with no error";
    EXPECT_TRUE(bed.snapshot->isFirstProcess()) << "no pipeline ran";
  }
  // A pair that lacks its second buffer gives code 1 on the stitched path, and a lone null buffer
  // gives code 3 on the unstitched one.
  for (const auto& [stitched, count, expected] : {std::tuple{true, 2, int64_t{1}}, std::tuple{false, 1, int64_t{3}}}) {
    Bed bed;
    std::vector<platform::media::PixelBufferPtr> buffers(static_cast<size_t>(count));
    // The first buffer of the pair is real, so the null second one is what brings the error. The
    // rest of the vector is null from its construction.
    buffers[0] = count == 2 ? pixelBuffer(platform::media::kPixelFormatType32BGRA) : nullptr;
    const auto frame = std::make_shared<ZVFrameData>(buffers, count, platform::simd_float4x4{}, std::nullopt,
                                                     std::nullopt, std::nullopt, platform::simd_float4x4{}, nullptr);
    EXPECT_EQ(code(bed.buffer->processPixelBuffersFromFrameData(frame, stitched)),
              "ZVSphericalRenderBuffer " + std::to_string(expected));
    EXPECT_EQ(bed.log->delegateErrors.size(), 1u);
  }
  Bed bed;
  EXPECT_EQ(code(bed.buffer->displayPixelBuffer(nullptr, 0)), "ZVSphericalRenderBuffer 11");
  // An unknown slot is accepted without an error and has no effect, unlike a null buffer, which is
  // refused whatever happens with slots.
  EXPECT_FALSE(bed.buffer->displayPixelBuffer(pixelBuffer(platform::media::kPixelFormatType32BGRA), 5));
  EXPECT_FALSE(bed.buffer->textureRGBFront()) << "slot 5 stores nothing";
}

// Reads the uniform blocks back as raw bytes. The shader finds its fields by offset, so a field
// that moves would leave every setter working and still draw a wrong picture.
TEST(ZVSphericalNewRenderBuffer, PunchBlocksAreWrittenAtTheShadersOffsets) {
  Bed bed;
  bed.punch();
  ASSERT_TRUE(bed.buffer->punchUniformsBuffer());
  EXPECT_EQ(bed.buffer->punchUniformsBuffer()->length(), 96u);
  EXPECT_EQ(bed.buffer->punchUniformsBuffer()->label(), "PunchUniformsBuffer");
  const auto* single = static_cast<const uint8_t*>(bed.buffer->punchUniformsBuffer()->contents());
  float value;
  // memcpy reads the float out of raw bytes without assuming anything about their alignment or
  // type.
  std::memcpy(&value, single, 4);
  EXPECT_FLOAT_EQ(value, 1.2f);
  // Offset 80 holds a punch range value, which punch() set to 1. The fov at offset 0 was 1.2, so
  // the two reads cannot be mistaken for each other.
  std::memcpy(&value, single + 80, 4);
  EXPECT_FLOAT_EQ(value, 1.0f);

  auto motion = std::make_shared<PunchState>();
  auto container = std::make_shared<MotionBlurPunchUniformsContainer>();
  MotionBlurPunchUniforms record;
  // Five samples are announced although all 33 fields of view are filled below. The surplus makes
  // it visible whether the copy stops at the count.
  record.sampleCount = 5;
  // Sample i gets 0.5 + i, so a value tells its own index: 4.5 is sample 4, and 5.5 would be
  // sample 5 copied by mistake.
  for (int i = 0; i < 33; ++i) record.fovs[i] = 0.5f + i;
  record.punchRangeValueX = 2.5f;
  record.punchRangeValueY = 3.5f;
  record.eacOutput = true;
  container->setMotionBlurPunchUniforms(record);
  motion->setMotionBlurPunchUniformsContainer(container);
  // The second kind of punch state replaces the first: the single block goes away and the motion
  // blur block appears. A pass can thus tell from the buffers which kind of frame it has.
  bed.buffer->updatePunchState(motion);
  EXPECT_FALSE(bed.buffer->punchUniformsBuffer()) << "one block a frame";
  ASSERT_TRUE(bed.buffer->motionBlurPunchUniformsBuffer());
  const auto* block = static_cast<const uint8_t*>(bed.buffer->motionBlurPunchUniformsBuffer()->contents());
  EXPECT_EQ(bed.buffer->motionBlurPunchUniformsBuffer()->length(), 2272u);
  int32_t count;
  std::memcpy(&count, block + 2256, 4);
  EXPECT_EQ(count, 5);
  // Float number 4, the last of the five announced samples: 0.5 + 4 = 4.5.
  std::memcpy(&value, block + 4 * 4, 4);
  EXPECT_FLOAT_EQ(value, 4.5f);
  std::memcpy(&value, block + 4 * 5, 4);
  EXPECT_EQ(value, 0.0f) << "samples beyond the count are not written";
  std::memcpy(&value, block + 2260, 4);
  EXPECT_FLOAT_EQ(value, 2.5f);
  std::memcpy(&value, block + 2264, 4);
  EXPECT_FLOAT_EQ(value, 3.5f);
  // The flag is one byte wide and is read as such; a four-byte read here would take in its
  // neighbours.
  EXPECT_EQ(block[2269], 1) << "EAC flag";
}

// The first three entries are the scales, the last two describe the strip from which the seam
// edges are worked out. Edges exist only for a strip that makes sense, while the scales buffer is
// made in all six cases.
TEST(ZVSphericalNewRenderBuffer, OverlapScalesGiveTheSeamEdgesOnlyForAStripThatExists) {
  struct Case {
    std::vector<double> entries;
    bool edges;
    int32_t left, right;
  };
  // In the first case the edges lie 72 on either side of 512, the middle of 1024: 440 and 584. A
  // width of 1023 halves to 511 and moves both down by one. A strip of -600, a width of 0 or a
  // missing entry gives no edges.
  const Case cases[] = {{{0.25, 0.5, 0.75, 64, 1024}, true, 440, 584},
                        {{0.25, 0.5, 0.75, 64, 1023}, true, 439, 583},
                        {{0.25, 0.5, 0.75, -600, 1024}, false, 0, 0},
                        {{0.25, 0.5, 0.75, 64, 0}, false, 0, 0},
                        {{0.25, 0.5, 0.75}, false, 0, 0},
                        {{0.25, 0.5, 0.75, 64}, false, 0, 0}};
  for (const Case& c : cases) {
    Bed bed;
    platform::Value::Array array;
    for (double d : c.entries) array.push_back(platform::Value(d));
    bed.buffer->setEACOverlapScales(platform::Value(array));
    ASSERT_TRUE(bed.buffer->eacOverlapScalesBuffer());
    EXPECT_EQ(bed.buffer->eacOverlapScalesBuffer()->label(), "eacOverlapScalesBuffer");
    // Stored as floats although the entries are doubles. 0.75 has an exact float form, so a plain
    // equality holds.
    EXPECT_EQ(static_cast<const float*>(bed.buffer->eacOverlapScalesBuffer()->contents())[2], 0.75f);
    EXPECT_EQ(bed.buffer->hasOverlapEdges(), c.edges) << c.entries.size();
    EXPECT_EQ(bed.buffer->leftEdge(), c.left);
    EXPECT_EQ(bed.buffer->rightEdge(), c.right);
    // Null means that the edges can be used with a texture of this width. Without edges the answer
    // is code 18, the one that intake reports for an overlap pair that was given no scales.
    EXPECT_EQ(bed.buffer->overlapEdgesErrorForTextureWidth(1024) == nullptr, c.edges);
    if (!c.edges) EXPECT_EQ(code(bed.buffer->overlapEdgesErrorForTextureWidth(1024)), "ZVSphericalRenderBuffer 18");
  }
  Bed bed;
  // Three entries are the least that has an effect. Two leave the buffer as it was, here without
  // any scales.
  bed.buffer->setEACOverlapScales(platform::Value(platform::Value::Array{platform::Value(1.0), platform::Value(1.0)}));
  EXPECT_FALSE(bed.buffer->eacOverlapScalesBuffer()) << "fewer than three entries change nothing";
  // The same strip as in the first case, so the right edge is 584. A texture of 583 is one short
  // and is refused, while a width equal to the edge passes.
  bed.buffer->setEACOverlapScales(platform::Value(platform::Value::Array{
      platform::Value(1.0), platform::Value(1.0), platform::Value(1.0), platform::Value(64), platform::Value(1024)}));
  EXPECT_TRUE(bed.buffer->overlapEdgesErrorForTextureWidth(583)) << "nothing past the texture's right side";
  EXPECT_FALSE(bed.buffer->overlapEdgesErrorForTextureWidth(584));
}

// Checks the small per-frame blocks one after another: rolling shutter, orientation with its
// inverse, and the quaternions of one frame.
TEST(ZVSphericalNewRenderBuffer, RollingShutterBlockOrientationAndQuaternions) {
  platform::Value off = platform::Value::dictionary({});
  (*off.dictionaryPtr())[kZVRendererStabilizationKey] = platform::Value(false);
  Bed quiet(1, false, off);
  // With stabilization off the block is still made, but its start is zero. A shader that binds it
  // then reads "no correction" instead of finding nothing bound.
  quiet.buffer->updateERSUniformsWithImageParams(quiet.buffer->sphericalImageParams().get());
  ASSERT_TRUE(quiet.buffer->workingERSUniformsBuffer());
  const uint8_t zeros[16] = {};
  EXPECT_EQ(std::memcmp(quiet.buffer->workingERSUniformsBuffer()->contents(), zeros, 16), 0);

  Bed bed;
  ASSERT_TRUE(bed.buffer->sphericalImageParams());
  // A copy is changed and then set again, because editing the local record does not reach the
  // parameters.
  vrqpreInputParams back = bed.buffer->sphericalImageParams()->inputParamsBack();
  back.exposureTime = 65535u * 10;
  bed.buffer->sphericalImageParams()->setInputParamsBack(back);
  bed.buffer->updateERSUniformsWithImageParams(bed.buffer->sphericalImageParams().get());
  ZVERSUniform block;
  // Copied into a struct of the shader's layout, so the checks go through named fields instead of
  // offsets.
  std::memcpy(&block, bed.buffer->workingERSUniformsBuffer()->contents(), sizeof block);
  EXPECT_NEAR(block.backExposureShift, 0.149848, 1e-6);
  EXPECT_EQ(block.ersEnabled, 1);
  EXPECT_FLOAT_EQ(block.ersRatio, 0.9615f);

  ASSERT_TRUE(bed.buffer->stabilizationBuffer()) << "made with the buffer";
  // 128 bytes are two 4x4 float matrices of 64 bytes each: the matrix itself, then its inverse
  // from float 16 on.
  EXPECT_EQ(bed.buffer->ioriBuffer()->length(), 128u);
  EXPECT_EQ(bed.buffer->ioriBuffer()->label(), "IORIUniformBuffer");
  // A diagonal matrix makes the inverse easy to check by hand: 2, 4 and 8 turn into 0.5, 0.25 and
  // 0.125. Float 16 is the inverse's first diagonal element and float 16 + 5 its second.
  platform::simd_float4x4 scale = {{{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 8, 0}, {0, 0, 0, 1}}};
  bed.buffer->setIORIMatrix(scale);
  // This pointer is read again after the next setIORIMatrix, so the check there also relies on the
  // block being rewritten in place rather than replaced.
  const auto* iori = static_cast<const float*>(bed.buffer->ioriBuffer()->contents());
  EXPECT_EQ(iori[0], 2.0f);
  EXPECT_EQ(iori[16], 0.5f);
  EXPECT_EQ(iori[16 + 5], 0.25f);
  // The all-zero matrix has no inverse. The identity in its place keeps unusable numbers out of
  // the shader.
  bed.buffer->setIORIMatrix(platform::simd_float4x4{});
  EXPECT_EQ(iori[16], 1.0f) << "a singular matrix has the identity as its inverse";

  // Two frames of quaternion data in which each value equals its own index, so the first float
  // copied reveals where the copy began.
  std::vector<float> values(ZVERSStabilizationParser::kValuesPerFrame * 2);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
  const auto parser = ZVERSStabilizationParser::initWithData(
      platform::ByteView(reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(float)));
  ASSERT_TRUE(parser);
  // Index 1 is the second frame. The block holds 4080 bytes, which is 1020 floats, so its first
  // value has to be 1020.
  bed.buffer->fillCumulativeQuatsForIndex(1, parser.get());
  ASSERT_TRUE(bed.buffer->cumulativeQuatsBuffer());
  EXPECT_EQ(bed.buffer->cumulativeQuatsBuffer()->length(), 4080u);
  EXPECT_EQ(static_cast<const float*>(bed.buffer->cumulativeQuatsBuffer()->contents())[0], 1020.0f);
  // No index means no quaternions for this frame, and the old block must go. Were it kept, the
  // frame would be corrected with the motion of the previous one.
  bed.buffer->fillCumulativeQuatsForIndex(std::nullopt, parser.get());
  EXPECT_FALSE(bed.buffer->cumulativeQuatsBuffer()) << "no stale record of the previous frame";
}

// Three ways in which the output cannot be drawn. In each the error comes back from the call, and
// a command buffer supplied by the caller stays the caller's to commit.
TEST(ZVSphericalNewRenderBuffer, RenderErrorsAreReportedAndLeaveAGivenCommandBufferUncommitted) {
  Bed bed;
  bed.punch();
  // Nothing has been stitched on this bed, so there is no render texture, which is code 5.
  const auto given = bed.buffer->commandQueue()->commandBuffer();
  EXPECT_EQ(code(bed.buffer->renderWithCommandBuffer(given)), "ZVSphericalRenderBuffer 5");
  EXPECT_EQ(given->status(), platform::gpu::CommandBufferStatus::NotEnqueued);
  ASSERT_EQ(bed.log->delegateErrors.size(), 1u);
  EXPECT_EQ(code(bed.log->delegateErrors[0]), "ZVSphericalRenderBuffer 5");

  Bed screen(1, false, {}, nullptr, true);
  screen.punch();
  // With a texture to draw from, the missing drawable is the next thing to stop the pass.
  screen.buffer->setRenderTexture(screen.cube());
  EXPECT_EQ(code(screen.buffer->render()), "ZVSphericalRenderBuffer 6") << "no drawable";
  screen.destination->drawable = std::make_shared<Drawable>();
  EXPECT_EQ(code(screen.buffer->render()), "ZVSphericalRenderBuffer 6") << "a drawable without texture";

  // A snapshot with no output pipeline never draws a garbage frame.
  Bed offline(1, true);
  offline.punch();
  const auto& s = offline.snapshot;
  // The same snapshot part by part, except for an empty table of pipelines. Everything else the
  // pass needs is there, so code 17 can only come from the missing pipeline.
  const auto bare = std::make_shared<ZVRendererStateOld>(s->textureState(), s->metalState(), s->kernels(),
                                                         s->providers(), s->textureManager(), s->maskGenerator(),
                                                         s->IQState(), s->stitchSettings(),
                                                         ZVRendererStateOld::PipelineStates{});
  offline.buffer->setRenderState(bare);
  offline.buffer->setRenderTexture(offline.cube());
  const auto second = offline.buffer->commandQueue()->commandBuffer();
  EXPECT_EQ(code(offline.buffer->renderWithCommandBuffer(second)), "ZVSphericalRenderBuffer 17");
  EXPECT_EQ(code(offline.log->delegateErrors.at(0)), "ZVSphericalRenderBuffer 17");
  EXPECT_EQ(second->status(), platform::gpu::CommandBufferStatus::NotEnqueued);
}

// A full on-screen pass into a small drawable. No writer is attached, so the delegate's single
// report ends the frame.
TEST(ZVSphericalNewRenderBuffer, OnScreenPassDrawsTheClearGreyAndReportsOnce) {
  Bed bed(1, false, {}, nullptr, true);
  bed.punch();
  bed.destination->drawable = std::make_shared<Drawable>();
  platform::gpu::TextureDescriptor descriptor;
  descriptor.width = 4;
  descriptor.height = 4;
  descriptor.pixelFormat = platform::gpu::PixelFormat::BGRA8Unorm;
  bed.destination->drawable->texture_ = bed.state->device()->newTexture(descriptor);
  bed.buffer->setRenderTexture(bed.cube());
  EXPECT_FALSE(bed.buffer->render());
  bed.waitForTheFrame();
  EXPECT_EQ(bed.log->events, std::vector<std::string>{"delegate"});
  EXPECT_FALSE(bed.log->delegateErrors[0]);
  const auto& attachment = bed.buffer->renderPassDescriptor()->colorAttachments[0];
  // The expected value is widened from a float on purpose. 0.65f turned into a double is not the
  // double 0.65, and this is an exact comparison.
  EXPECT_EQ(attachment.clearColor.red, static_cast<double>(0.65f));
  EXPECT_EQ(attachment.loadAction, platform::gpu::LoadAction::Clear);
}

// The whole way to the writer: setupForStitch makes the output texture, render draws into it, the
// delegate hears, and then the pixels are copied into a buffer of the writer's.
TEST(ZVSphericalNewRenderBuffer, WriterGetsTheRenderedFrameAfterTheDelegate) {
  Bed bed(1, true);
  bed.punch();
  // Has to come before render: it makes the texture that the pass draws into and that the copy
  // reads from.
  bed.buffer->setupForStitch();
  ASSERT_TRUE(bed.buffer->writerFinalOutputTexture());
  EXPECT_EQ(label(bed.buffer->writerFinalOutputTexture()), "finalOutputTexture");
  bed.buffer->setRenderTexture(bed.cube());
  EXPECT_FALSE(bed.buffer->render());
  bed.waitForTheFrame();
  ASSERT_EQ(bed.log->events, (std::vector<std::string>{"delegate", "writer"}));
  EXPECT_FALSE(bed.log->delegateErrors[0]);
  EXPECT_FALSE(bed.log->writerErrors[0]);
  const platform::media::PixelBufferPtr written = bed.log->writerBuffers[0];
  ASSERT_TRUE(written);
  // Row for row what the texture holds, at the pixel buffer's own stride.
  const auto texture = bed.buffer->writerFinalOutputTexture()->texture();
  // Ten pixels of four bytes make a row of 40, for six rows. This side is tightly packed, unlike
  // the pixel buffer.
  std::vector<uint8_t> expected(10 * 4 * 6);
  ASSERT_TRUE(texture->getBytes(expected.data(), 40, platform::gpu::Region::make2D(0, 0, 10, 6), 0));
  // Guards the point of the loop below: with equal strides a copy that ignored the stride would
  // pass as well.
  ASSERT_GT(written->bytesPerRow(), 40u);
  for (int row = 0; row < 6; ++row)
    EXPECT_EQ(std::memcmp(written->baseAddress() + row * written->bytesPerRow(), expected.data() + row * 40, 40), 0)
        << row;
  // The copy has unlocked the buffer as often as it locked it, so the writer receives it unlocked.
  EXPECT_EQ(written->lockCount(), 0);
}

// Tests the copy alone, with a known pattern in place of a rendered picture, so that a misplaced
// byte cannot hide in a flat colour.
TEST(ZVSphericalNewRenderBuffer, PixelCopyIsByteExactAtTheBuffersStride) {
  Bed bed(1, true);
  bed.buffer->setupWriterFinalOutputTexture();
  const auto texture = bed.buffer->writerFinalOutputTexture()->texture();
  std::vector<uint8_t> pattern(10 * 4 * 6);
  // Since 7 is odd, the values repeat only after 256 steps. All 240 bytes differ, and a shifted
  // row or a swapped byte is noticed.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 3);
  ASSERT_TRUE(texture->replaceRegion(platform::gpu::Region::make2D(0, 0, 10, 6), 0, pattern.data(), 40));
  // No pass ran, so there is nothing to wait for: both entries are in the log when write returns.
  bed.buffer->write();
  ASSERT_EQ(bed.log->events, (std::vector<std::string>{"delegate", "writer"}));
  const platform::media::PixelBufferPtr written = bed.log->writerBuffers.at(0);
  ASSERT_TRUE(written);
  // Rows are 64 bytes apart and 40 of them are pixels. The remaining 24 must still hold the
  // writer's 0x5A.
  ASSERT_EQ(written->bytesPerRow(), 64u);
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(std::memcmp(written->baseAddress() + row * 64, pattern.data() + row * 40, 40), 0) << row;
    for (int pad = 40; pad < 64; ++pad) EXPECT_EQ(written->baseAddress()[row * 64 + pad], 0x5A) << "row padding untouched";
  }
}

// Four ways for the copy to fail, each on a new bed. Where a writer is attached it hears of the
// failure as well, so it is not left waiting for a frame.
TEST(ZVSphericalNewRenderBuffer, WriterOutputErrors) {
  {
    Bed bed(1, true);
    // The output texture is 10 wide and the buffer 12. The sizes have to match, so nothing is
    // scaled or cropped to fit.
    bed.writer->bufferSize = {12, 6};
    bed.buffer->setupWriterFinalOutputTexture();
    bed.buffer->write();
    ASSERT_EQ(bed.log->events, (std::vector<std::string>{"delegate", "writer"}));
    EXPECT_EQ(code(bed.log->delegateErrors[0]), "ZVSphericalRenderBuffer 8");
    EXPECT_EQ(code(bed.log->writerErrors[0]), "ZVSphericalRenderBuffer 8");
    EXPECT_TRUE(bed.log->writerBuffers[0]) << "the same buffer comes back";
  }
  {
    Bed bed(1, true);
    // A writer that has no buffer to give gets code 9 and a null buffer.
    bed.writer->giveBuffer = false;
    bed.buffer->setupWriterFinalOutputTexture();
    bed.buffer->write();
    EXPECT_EQ(code(bed.log->writerErrors.at(0)), "ZVSphericalRenderBuffer 9");
    EXPECT_FALSE(bed.log->writerBuffers[0]);
  }
  {
    Bed bed(1, true);
    // No output texture was set up, and this is noticed before the writer is asked for a buffer,
    // which is why the count below stays 0.
    bed.buffer->write();
    EXPECT_EQ(code(bed.log->delegateErrors.at(0)), "ZVSphericalRenderBuffer 7");
    EXPECT_EQ(code(bed.log->writerErrors.at(0)), "ZVSphericalRenderBuffer 7");
    EXPECT_EQ(bed.writer->created, 0);
  }
  {
    Bed bed;
    // Without a writer the delegate is the one party left to tell.
    bed.buffer->write();
    EXPECT_EQ(bed.log->events, std::vector<std::string>{"delegate"});
    EXPECT_EQ(code(bed.log->delegateErrors.at(0)), "ZVSphericalRenderBuffer 10");
  }
}

// The names in the library copy's last list are the functions made to fail. render still returns
// null, because the failure shows only when the command buffer completes, and both listeners then
// get code 16.
TEST(ZVSphericalNewRenderBuffer, AFailedPassIsAnErrorAndNoWrittenFrame) {
  const auto library = legacytest::libraryCopy("LegacyBufferFailingOutput", {},
                                               {"postRenderFromCube", "postExportFromCube"});
  Bed bed(1, true, {}, library);
  bed.punch();
  bed.buffer->setupForStitch();
  bed.buffer->setRenderTexture(bed.cube());
  EXPECT_FALSE(bed.buffer->render());
  bed.waitForTheFrame();
  ASSERT_EQ(bed.log->events, (std::vector<std::string>{"delegate", "writer"}));
  EXPECT_EQ(code(bed.log->delegateErrors[0]), "ZVSphericalRenderBuffer 16");
  EXPECT_EQ(code(bed.log->writerErrors[0]), "ZVSphericalRenderBuffer 16");
  EXPECT_FALSE(bed.log->writerBuffers[0]);
  EXPECT_EQ(bed.writer->created, 0) << "nothing copied out of an unfinished texture";
}

// A frame that agrees with itself: the declared count is the number of buffers. The count is read
// before the vector is moved from, as the size afterwards could not be relied on.
std::shared_ptr<ZVFrameData> frameOf(std::vector<platform::media::PixelBufferPtr> buffers) {
  const auto count = static_cast<int32_t>(buffers.size());
  return std::make_shared<ZVFrameData>(std::move(buffers), count, platform::simd_float4x4{}, std::nullopt, std::nullopt,
                                       std::nullopt, platform::simd_float4x4{}, nullptr);
}

// Media that needs no stitching takes a short path: a single 2:1 picture is converted into the
// working cube, and that cube becomes the render texture.
TEST(ZVSphericalNewRenderBuffer, AnEquirectangularBufferBecomesTheCubeToPresent) {
  Bed bed(1);
  // Changed on the source after the bed was built, and so read by the buffer no earlier than at
  // the frame itself.
  bed.source->needsStitching = false;
  EXPECT_FALSE(bed.buffer->processPixelBuffersFromFrameData(
      frameOf({pixelBuffer(platform::media::kPixelFormatType32BGRA, 32, 16)}), false));
  bed.waitForTheFrame();
  ASSERT_EQ(bed.log->delegateErrors.size(), 1u);
  EXPECT_FALSE(bed.log->delegateErrors[0]);
  EXPECT_TRUE(bed.buffer->setReadyToPresent());
  ASSERT_TRUE(bed.buffer->renderTexture());
  // The output passes sample a cube, so what is presented must be one even though the input was a
  // flat picture.
  EXPECT_TRUE(bed.buffer->renderTexture()->zvTexture()->cubeMap());
  EXPECT_FALSE(bed.buffer->workingStitchedTexture()) << "handed over";
}

// Two tracks that are not stitched still pass through conversion, rendering and the copy. Punch
// block and output texture are set up first because the frame goes on to the output pass by
// itself.
TEST(ZVSphericalNewRenderBuffer, DualTrackEACWithAWriterIsWrittenAfterTheDelegateHears) {
  Bed bed(6, true);
  const auto yuv = platform::media::kPixelFormatType420YpCbCr8BiPlanarVideoRange;
  bed.punch();
  bed.buffer->setupForStitch();
  EXPECT_FALSE(bed.buffer->processPixelBuffersFromFrameData(frameOf({pixelBuffer(yuv), pixelBuffer(yuv)}), false));
  bed.waitForTheFrame();
  ASSERT_EQ(bed.log->events, (std::vector<std::string>{"delegate", "writer"}));
  EXPECT_FALSE(bed.log->delegateErrors[0]);
  EXPECT_TRUE(bed.log->writerBuffers[0]);
}

// The conversion shader fails here. The ready flag must stay down and no render texture may be
// set, or a half-drawn cube would be shown.
TEST(ZVSphericalNewRenderBuffer, AFailedConversionIsAnErrorAndNothingToPresent) {
  const auto library = legacytest::libraryCopy("LegacyBufferFailingConversion", {},
                                               {"fragmentShaderErp_rgb_to_cube_withStab"});
  Bed bed(1, false, {}, library);
  // The return value is not looked at: the failure belongs to a later moment and arrives through
  // the delegate.
  bed.buffer->processPixelBuffersFromFrameData(frameOf({pixelBuffer(platform::media::kPixelFormatType32BGRA)}), false);
  bed.waitForTheFrame();
  EXPECT_EQ(code(bed.log->delegateErrors.at(0)), "ZVSphericalRenderBuffer 16");
  EXPECT_FALSE(bed.buffer->setReadyToPresent());
  EXPECT_FALSE(bed.buffer->renderTexture());
}

// Uses a buffer from the manager's pool instead of the bed's own, since the subject is whether a
// failed stitch gives its place back.
TEST(ZVSphericalNewRenderBuffer, AStitchWithNoFrameSourceReportsAndTheNextStitchGetsTheBuffer) {
  Bed bed(1);
  platform::ErrorPtr error;
  auto stitch = bed.manager->getRenderBufferForStitch(true, false, &error);
  ASSERT_TRUE(stitch) << code(error);
  // With the one stitch buffer out, a second request is refused. This makes the successful request
  // at the end meaningful.
  EXPECT_FALSE(bed.manager->getRenderBufferForStitch(true, false, &error)) << "the pool's only stitch buffer";
  // Drops the bed's reference to the source, so that the buffer finds none when the frame arrives.
  bed.source.reset();
  const auto frame = frameOf({pixelBuffer(platform::media::kPixelFormatType32BGRA)});
  EXPECT_FALSE(stitch->processPixelBuffersFromFrameData(frame, false));
  // A count of 0 shows that the error path released the buffer. Were it missed, no later frame
  // could be stitched.
  EXPECT_EQ(bed.manager->inFlightStitchBufferCount(), 0u) << "the error returned it";
  EXPECT_TRUE(bed.manager->getRenderBufferForStitch(true, false, &error));
}

// Pure choices made by static functions, so no bed is needed and the full table can be listed.
TEST(ZVSphericalNewRenderBuffer, SingleLevelBlendContinuations) {
  using C = ZVNoMultibandContinuation;
  struct Row {
    bool writer, iqb, stabilization;
    C continuation;
  };
  // Image quality part B decides first: with it on, all four rows go to the post-stitch step.
  // Otherwise stabilization picks between a stabilizing pass and handing the blend over as it is,
  // and the writer picks between rendering and a mere report.
  const Row rows[] = {{true, false, true, C::StabilizeThenRender},   {true, false, false, C::HandOverBlendThenRender},
                      {true, true, true, C::PostStitch},             {true, true, false, C::PostStitch},
                      {false, true, true, C::PostStitch},            {false, true, false, C::PostStitch},
                      {false, false, true, C::StabilizeThenReport},  {false, false, false, C::HandOverBlendThenReport}};
  for (const Row& r : rows)
    EXPECT_EQ(ZVSphericalNewRenderBuffer::noMultibandContinuation(r.writer, r.iqb, r.stabilization), r.continuation)
        << r.writer << r.iqb << r.stabilization;
  // Sharpening needs its own switch, the second argument, together with either a writer or a
  // photo. The last line has both of those but not the switch.
  EXPECT_TRUE(ZVSphericalNewRenderBuffer::postStitchSharpening(true, true, false));
  EXPECT_FALSE(ZVSphericalNewRenderBuffer::postStitchSharpening(false, true, false)) << "on screen only for a photo";
  EXPECT_TRUE(ZVSphericalNewRenderBuffer::postStitchSharpening(false, true, true));
  EXPECT_FALSE(ZVSphericalNewRenderBuffer::postStitchSharpening(true, false, true));
}

// Options for an overlap source blended on one level with nothing after the blend.
platform::Value plainBlend(bool multiband = false) {
  // Returns a new dictionary each time, so callers such as fisheyeBlend and blendOptions can
  // change entries without touching another test's options.
  platform::Value options = platform::Value::dictionary({});
  for (std::string_view key : {kZVRendererIQPartBKey, kZVRendererStabilizationKey, kZVRendererNadirFixKey})
    (*options.dictionaryPtr())[key] = platform::Value(false);
  (*options.dictionaryPtr())[kZVRendererMultibandKey] = platform::Value(multiband);
  return options;
}

// The scales of a track recorded without overlap: side regions of a third, no overlap band.
platform::Value threeScales() {
  // Three entries are enough for a scales buffer but give no seam edges, so these tests take the
  // path of a pair without a strip.
  return platform::Value(
      platform::Value::Array{platform::Value(1.0 / 3.0), platform::Value(0.0), platform::Value(1.0 / 3.0)});
}

// Follows the same pair through the one-level blend and then the multiband blend. The two differ
// in which texture ends up as the render texture.
TEST(ZVSphericalNewRenderBuffer, AnOverlapPairIsBlendedIntoTheCubeToPresent) {
  const auto yuv = platform::media::kPixelFormatType420YpCbCr8BiPlanarVideoRange;
  Bed bed(7, false, plainBlend());
  bed.buffer->setEACOverlapScales(threeScales());
  EXPECT_FALSE(bed.buffer->processPixelBuffersFromFrameData(frameOf({pixelBuffer(yuv), pixelBuffer(yuv)}), true));
  bed.waitForTheFrame();
  EXPECT_FALSE(bed.log->delegateErrors.at(0));
  EXPECT_TRUE(bed.buffer->setReadyToPresent());
  EXPECT_TRUE(bed.buffer->renderTexture());
  // Handing over moves the texture out of its field. The null here and the filled render texture
  // above are two sides of one step, and they keep free from returning a cube that is being shown.
  EXPECT_FALSE(bed.buffer->noMultibandAdditionOutput()) << "the blend output was handed over";
  EXPECT_TRUE(bed.buffer->workingStitchedTexture()) << "the working cube stays until free";
  EXPECT_TRUE(bed.buffer->frontTexturePyramid());

  // The multiband blend always ends in the post-stitch step, which hands its working cube over.
  Bed multiband(7, false, plainBlend(true));
  multiband.buffer->setEACOverlapScales(threeScales());
  multiband.buffer->processPixelBuffersFromFrameData(frameOf({pixelBuffer(yuv), pixelBuffer(yuv)}), true);
  multiband.waitForTheFrame();
  ASSERT_EQ(multiband.log->delegateErrors.size(), 1u);
  EXPECT_EQ(code(multiband.log->delegateErrors[0]), "none");
  EXPECT_TRUE(multiband.buffer->finalLaplacianPyramid());
  EXPECT_TRUE(multiband.buffer->setReadyToPresent());
  EXPECT_TRUE(multiband.buffer->renderTexture());
  // The opposite of the one-level case: here the working cube is the one that moved into the
  // render texture.
  EXPECT_FALSE(multiband.buffer->workingStitchedTexture()) << "the post-stitch cube was handed over";
}

// Runs the same set-up with and without the failing lens shader. The working run shows that the
// missing buffer of the other run is due to the shader and not to the set-up.
TEST(ZVSphericalNewRenderBuffer, AFailedLensPassOfAnOverlapPairIsNeverWritten) {
  const auto yuv = platform::media::kPixelFormatType420YpCbCr8BiPlanarVideoRange;
  for (const bool failing : {false, true}) {
    const auto library = failing ? legacytest::libraryCopy("LegacyBufferFailingLens", {},
                                                           {"fragmentCubeDualTrackOverlapEACYCbCr"})
                                 : nullptr;
    Bed bed(7, true, plainBlend(), library);
    bed.punch();
    bed.buffer->setupForStitch();
    bed.buffer->setEACOverlapScales(threeScales());
    // The lens pass fails well before the output stage. Its error still has to travel to the end,
    // so that the writer gets code 16 and no buffer.
    bed.buffer->processPixelBuffersFromFrameData(frameOf({pixelBuffer(yuv), pixelBuffer(yuv)}), true);
    bed.waitForTheFrame();
    ASSERT_EQ(bed.log->events, (std::vector<std::string>{"delegate", "writer"})) << failing;
    EXPECT_EQ(code(bed.log->delegateErrors[0]), failing ? "ZVSphericalRenderBuffer 16" : "none");
    EXPECT_EQ(bed.log->writerBuffers[0] != nullptr, !failing);
  }
}

// Fills the buffer's fields with pool textures and checks which of them free gives back. A lost
// texture would make the pool grow with every frame, and one returned too much could be handed to
// two users.
TEST(ZVSphericalNewRenderBuffer, FreeReturnsTheFramesTexturesAndKeepsTheLastingOnes) {
  Bed bed;
  ZVTextureManager& m = bed.textures();
  // One usage and one size for all fields, whatever they normally hold, so that a single pool
  // counter covers them.
  const auto get = [&] { return m.getTextureWithUsage(ZVTextureUsageRGBImage, 8, 8); };
  ZVSphericalNewRenderBuffer& b = *bed.buffer;
  // Returned.
  b.setFrontDerivativeOutput(get()), b.setBackDerivativeOutput(get()), b.setCostMapOutputTexture(get());
  b.setTestDisplacementMapOutputTexture(get()), b.setNoMultibandAdditionOutput(get());
  b.setIqPostStitchIntermediate(get()), b.setIqPostStitchIntermediateBlurred(get());
  b.setWorkingStitchedTexture(get()), b.setWriterFinalOutputTexture(get());
  b.setEacStatsEstimationOutputTexture(get()), b.setTextureYFront(get()), b.setTextureYBack(get());
  b.setTextureCbCrFront(get()), b.setTextureCbCrBack(get()), b.setTextureRGBFront(get()), b.setTextureRGBBack(get());
  b.setNadirFrontCubeMapTexture(get()), b.setNadirBackCubeMapTexture(get()), b.setNadirFixTexture(get());
  b.workingPostStitchParams()->setAwbThumb(get());
  b.workingPostStitchParams()->setGtmBpCompensated(get());
  // The number of textures set above: nineteen on the buffer itself and two on its post-stitch
  // parameters. A field that free newly returns has to be set above and counted here.
  const size_t returned = 21;
  // Kept.
  b.setTextureYTop(get()), b.setTextureRGBBottom(get()), b.setSheerTexture(get());
  b.setIqPostStitchLumaTexture(get()), b.setIqPostStitchEdgeTexture(get()), b.setIqPostStitchDilatedEdgeTexture(get());
  b.setFrontExposureCompensationOutputTexture(get()), b.setBackExposureCompensationOutputTexture(get());
  // Raised by hand to check that free lowers it, as a reused buffer must not look ready before its
  // next frame is done.
  b.setSetReadyToPresent(true);

  // The flag true counts the textures lying free in the pool, false those in use. Reading it after
  // all the fields are set cancels out whatever the pool already held.
  const size_t before = m.numberOfTexturesForTextureUsage(ZVTextureUsageRGBImage, true);
  b.free();
  EXPECT_EQ(m.numberOfTexturesForTextureUsage(ZVTextureUsageRGBImage, true), before + returned);
  EXPECT_FALSE(b.setReadyToPresent());
  EXPECT_FALSE(b.workingStitchedTexture());
  EXPECT_FALSE(b.workingPostStitchParams()->awbThumb());
  for (const ZVTexturePtr* kept : {&b.textureYTop(), &b.textureRGBBottom(), &b.sheerTexture(),
                                   &b.iqPostStitchLumaTexture(), &b.iqPostStitchEdgeTexture(),
                                   &b.iqPostStitchDilatedEdgeTexture(), &b.frontExposureCompensationOutputTexture(),
                                   &b.backExposureCompensationOutputTexture()})
    EXPECT_TRUE(*kept);
  // The fields were cleared along with the return, so a second call finds nothing to give back.
  // Otherwise one texture would stand in the pool twice.
  b.free();
  EXPECT_EQ(m.numberOfTexturesForTextureUsage(ZVTextureUsageRGBImage, true), before + returned)
      << "a second free returns nothing";
}

// Set-up depends on the stitch level: level 1 prepares for thumbnail and output, level 3 for the
// warp search.
TEST(ZVSphericalNewRenderBuffer, StitchSetUpByLevelAndWarp) {
  Bed run(1, true);
  run.buffer->setupForStitch();
  EXPECT_TRUE(run.buffer->workingPostStitchParams()->awbThumb());
  EXPECT_TRUE(run.buffer->writerFinalOutputTexture());
  EXPECT_FALSE(run.buffer->costMapOutputTexture()) << "no warp at level 1";
  // Setting up again must return or reuse the earlier textures. If the second call merely
  // overwrote the fields, the first output texture would still count as in use after free.
  run.buffer->setupForStitch();
  run.buffer->free();
  EXPECT_EQ(run.textures().numberOfTexturesForTextureUsage(ZVTextureUsageFinalOutput, false), 0u)
      << "a second set-up lost no texture to the pool";

  // A writer is attached here as well, yet at level 3 no output texture is made for it.
  Bed data(1, true, {}, nullptr, false, 3);
  data.buffer->setupForStitch();
  EXPECT_FALSE(data.buffer->workingPostStitchParams()->awbThumb());
  EXPECT_FALSE(data.buffer->writerFinalOutputTexture());
  ASSERT_TRUE(data.buffer->costMapOutputTexture()) << "level 3 turns the warp seam on";
  // The cost map is 148 high and the displacement map 65; the sizes tell the two apart even if
  // their setters were mixed up.
  EXPECT_EQ(data.buffer->costMapOutputTexture()->texture()->height(), 148u);
  EXPECT_EQ(data.buffer->testDisplacementMapOutputTexture()->texture()->height(), 65u);
  EXPECT_EQ(label(data.buffer->frontDerivativeOutput()), "frontDerivativeOutput");
  EXPECT_TRUE(data.buffer->warpOverlapArrayBack());
}

// Multiband blend and image-quality analysis

using Texel = platform::simd_float4;
using TexelAt = std::function<Texel(uint32_t face, uint32_t x, uint32_t y)>;

// Writes a function of face and position into level 0 of a cube, in the cube's own pixel format.
// One byte array serves all six faces, because each is uploaded before the next is encoded. A
// failed upload leaves this helper, not the calling test.
void fillCube(const platform::gpu::TexturePtr& cube, const TexelAt& at) {
  const uint32_t w = cube->width(), h = cube->height();
  const size_t bpp = platform::gpu::bytesPerPixel(cube->pixelFormat());
  std::vector<uint8_t> bytes(bpp * w * h);
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        platform::gpu::encodePixel(cube->pixelFormat(), at(face, x, y), &bytes[bpp * (y * w + x)]);
    ASSERT_TRUE(cube->replaceRegion(platform::gpu::Region::make2D(0, 0, w, h), 0, face, bytes.data(), bpp * w));
  }
}

// Returns the texels face by face and row by row, so a texel sits at face * w * h + y * w + x.
// Expected lists have to be built in that order. It returns a value, so a failed read can only be
// an expectation, not an assertion.
std::vector<Texel> readCube(const platform::gpu::TexturePtr& cube) {
  const uint32_t w = cube->width(), h = cube->height();
  const size_t bpp = platform::gpu::bytesPerPixel(cube->pixelFormat());
  std::vector<uint8_t> bytes(bpp * w * h);
  std::vector<Texel> out;
  for (uint32_t face = 0; face < 6; ++face) {
    EXPECT_TRUE(cube->getBytes(bytes.data(), bpp * w, 0, platform::gpu::Region::make2D(0, 0, w, h), 0, face));
    for (size_t i = 0; i < size_t{w} * h; ++i)
      out.push_back(platform::gpu::decodePixel(cube->pixelFormat(), &bytes[bpp * i]));
  }
  return out;
}

// An empty command buffer committed last: once it is done, the work committed earlier on the same
// queue is done too. Called before the CPU reads a texture.
void drain(const platform::gpu::CommandQueuePtr& queue) {
  const auto commandBuffer = queue->commandBuffer();
  commandBuffer->commit();
  commandBuffer->waitUntilCompleted();
}

// Two lens images with detail at every scale, so that a wrong band shows.
Texel frontImage(uint32_t face, uint32_t x, uint32_t y) {
  // Whole 256ths-wheel steps divided by 255, which 8 bits per channel can store without loss. At
  // face 1, x 10, y 2 the red channel is (370 + 22 + 50) % 256 = 186, so 186/255.
  return {static_cast<float>((x * 37 + y * 11 + face * 50) % 256) / 255.0f, static_cast<float>((x * 5) % 256) / 255.0f,
          static_cast<float>((y * 9 + face * 20) % 256) / 255.0f, 1.0f};
}
Texel backImage(uint32_t face, uint32_t x, uint32_t y) {
  // Differs from the front image in all three colour channels, so a blend that takes the wrong
  // lens is far off rather than slightly off. At face 0, x 3, y 4 it is 92, 12 and 91 over 255.
  return {static_cast<float>((y * 23 + face * 7) % 256) / 255.0f, static_cast<float>((x * y) % 256) / 255.0f,
          static_cast<float>(((x + y) * 13) % 256) / 255.0f, 1.0f};
}

// Uses masks for which the right answer is known without a second blender. A constant mask picks
// one lens, and with equal lenses the mask must not matter; either way, taking the bands apart and
// adding them up again has to give the lens image back.
TEST(ZVSphericalNewRenderBuffer, MultibandBlendMatchesTheCpuReference) {
  struct Case {
    const char* name;
    TexelAt mask;      // every level of the mask pyramid
    bool identical;    // the back lens shows the front image
    bool expectFront;  // else the back image
  };
  const TexelAt ones = [](uint32_t, uint32_t, uint32_t) { return Texel{1, 1, 1, 1}; };
  const TexelAt zeros = [](uint32_t, uint32_t, uint32_t) { return Texel{0, 0, 0, 0}; };
  // The mask runs through 0, 0.5 and 1 from column to column. Such hard changes would show in the
  // result if the weights of the two lenses did not add up to one.
  const TexelAt stripes = [](uint32_t face, uint32_t x, uint32_t) {
    return Texel{static_cast<float>((x + face) % 3) / 2.0f, 0, 0, 1};
  };
  const Case cases[] = {{"mask all 1", ones, false, true},
                        {"mask all 0", zeros, false, false},
                        {"identical lenses, striped mask", stripes, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A working cube of 64: three bands.
    Bed bed(7, false, plainBlend(true), nullptr, false, 1, nullptr, false, {64, 64});
    ASSERT_EQ(bed.snapshot->textureState()->numberOfMipMapLevels(), 3.0f);
    // Both lens pyramids must exist before the blend, which builds the smaller levels itself. Only
    // level 0 is filled by hand below.
    bed.buffer->createFrontTexturePyramid();
    bed.buffer->createBackTexturePyramid();
    ASSERT_TRUE(bed.buffer->frontTexturePyramid() && bed.buffer->backTexturePyramid());
    fillCube(bed.buffer->frontTexturePyramid()->textureArray()[0], frontImage);
    fillCube(bed.buffer->backTexturePyramid()->textureArray()[0], c.identical ? TexelAt(frontImage) : TexelAt(backImage));
    // Every level is overwritten, as each band is blended through the mask level of its own size.
    for (const auto& level : bed.snapshot->maskGenerator()->maskPyramid()->textureArray()) fillCube(level, c.mask);

    bed.buffer->multiBandPipelineGaussianPyramid();
    // The result is read back by the CPU next, so the passes have to be finished first.
    drain(bed.buffer->commandQueue());
    ASSERT_TRUE(bed.buffer->finalLaplacianPyramid());
    EXPECT_EQ(bed.buffer->finalLaplacianPyramid()->textureArray().size(), 3u);
    const std::vector<Texel> blended = readCube(bed.buffer->finalLaplacianPyramid()->textureArray()[0]);
    std::vector<Texel> expected;
    // Face, then row, then column: the order in which readCube returns the texels.
    for (uint32_t face = 0; face < 6; ++face)
      for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
          expected.push_back(c.expectFront ? frontImage(face, x, y) : backImage(face, x, y));
    ASSERT_EQ(blended.size(), expected.size());
    float worst = 0;
    // The largest error over red, green and blue. Alpha is left out, as the masks and images say
    // nothing about it.
    for (size_t i = 0; i < blended.size(); ++i)
      worst = std::max({worst, std::fabs(blended[i].x - expected[i].x), std::fabs(blended[i].y - expected[i].y),
                        std::fabs(blended[i].z - expected[i].z)});
    // The bands are stored in 8 bits: a step of rounding per level at most.
    EXPECT_LE(worst, 3.0f / 255.0f);
    EXPECT_EQ(bed.log->delegateErrors.size(), 1u) << "one report for the frame";
  }
}

// Keeps the label of the first attachment up to the "[". A pass without attachments and one whose
// texture has no label both give an empty string.
std::string attachment(const platform::gpu::RecordedPass& pass) {
  return pass.attachments.empty() ? "" : pass.attachments[0].substr(0, pass.attachments[0].find('['));
}

// Pins down the order of the passes and what each one reads. The collapse goes from the smallest
// level to the largest, and every step samples the result of the one before, so a swapped pass
// would read a level not yet written.
TEST(ZVSphericalNewRenderBuffer, MultibandPassOrderForFourLevelsAndForOne) {
  for (const int levels : {4, 1}) {
    SCOPED_TRACE(levels);
    // A working cube of 128 has four bands.
    Bed bed(7, false, plainBlend(true), nullptr, false, 1, nullptr, true, {128, 128});
    ASSERT_EQ(bed.snapshot->textureState()->numberOfMipMapLevels(), 4.0f);
    // Overrides the four levels of the cube before the pyramids are made, so that they get the
    // number under test. With one level there is nothing to reduce and nothing to collapse.
    bed.snapshot->textureState()->setNumberOfMipMapLevels(static_cast<float>(levels));
    bed.buffer->createFrontTexturePyramid();
    bed.buffer->createBackTexturePyramid();
    // Made ahead of the blend only to be labelled. The expected names hold as long as the blend
    // uses this pyramid and does not make a new one.
    bed.buffer->createLaplacianPyramid();
    const auto name = [](const ZVTexturePyramidPtr& p, const std::string& prefix) {
      for (size_t i = 0; i < p->textureArray().size(); ++i) p->textureArray()[i]->setLabel(prefix + std::to_string(i));
    };
    name(bed.buffer->frontTexturePyramid(), "front");
    name(bed.buffer->backTexturePyramid(), "back");
    name(bed.buffer->finalLaplacianPyramid(), "final");
    name(bed.snapshot->maskGenerator()->maskPyramid(), "mask");
    // Forgets the passes recorded while the bed and the masks were built; the indexes below count
    // from the first blend pass.
    bed.state->device()->recording()->clear();
    bed.buffer->multiBandPipelineGaussianPyramid();

    std::vector<std::string> order;
    for (const auto& pass : bed.state->device()->recording()->passes()) {
      // One line a pass, for example "compressionBuffer final3 < front3 back3 mask3": command
      // buffer, target, then the textures it reads.
      std::string line = pass.commandBuffer + " " + attachment(pass) + " <";
      for (const auto& [index, texture] : pass.textures) line += " " + texture;
      order.push_back(line);
    }
    std::vector<std::string> expected;
    // Each lens is reduced level by level: with four levels front1 reads front0, front2 reads
    // front1 and front3 reads front2, then the back lens does the same. With one level the inner
    // loop adds nothing.
    for (const char* lens : {"front", "back"})
      for (int i = 1; i < levels; ++i)
        expected.push_back(std::string(lens) + "GaussianPyramidCommandBuffer " + lens + std::to_string(i) + " < " + lens +
                           std::to_string(i - 1));
    const auto n = [](int i) { return std::to_string(i); };
    // The smallest level starts the collapse. There is nothing below it to add, so it reads one
    // level of each lens and its mask.
    expected.push_back("compressionBuffer final" + n(levels - 1) + " < front" + n(levels - 1) + " back" + n(levels - 1) +
                       " mask" + n(levels - 1));
    // Every further step reads a level and the next smaller one of each lens, whose difference is
    // the band, and the sum so far. With four levels final2 reads final3, and so on down to
    // final0.
    for (int v = levels - 2; v >= 0; --v)
      expected.push_back("compressionBuffer final" + n(v) + " < front" + n(v) + " front" + n(v + 1) + " back" + n(v) +
                         " back" + n(v + 1) + " mask" + n(v) + " final" + n(v + 1));
    // Then the post-stitch step stabilizes the collapsed level into the working cube.
    expected.push_back("imageQualityPostStitchBuffer  < final0");
    EXPECT_EQ(order, expected);
    const auto passes = bed.state->device()->recording()->passes();
    // Skips the reductions of both lenses: 2 * (4 - 1) = 6 for four levels, 0 for one. The pass at
    // that index opens the collapse.
    const auto& first = passes.at(static_cast<size_t>(2 * (levels - 1)));
    EXPECT_EQ(first.pipeline, "vertexTransformCubeFace/fragmentShaderLaplacianCubeFirstLevel");
    if (levels > 1)
      EXPECT_EQ(passes.at(passes.size() - 2).pipeline, "vertexTransformCubeFace/fragmentShaderLaplacianCube");
  }
}

// Missing inputs end the frame with code 17 instead of a crash or a partly blended cube, and with
// a single report.
TEST(ZVSphericalNewRenderBuffer, MultibandWithoutLensPyramidsOrMaskLevelsEndsTheFrameWithNothingBlended) {
  {
    Bed bed(7, false, plainBlend(true));
    bed.buffer->multiBandPipelineGaussianPyramid();
    ASSERT_EQ(bed.log->delegateErrors.size(), 1u);
    EXPECT_EQ(code(bed.log->delegateErrors[0]), "ZVSphericalRenderBuffer 17");
  }
  // Lens pyramids deeper than the mask: no band may be blended through a missing mask level.
  Bed bed(7, false, plainBlend(true));
  // The default working cube of 32 has two mask levels. Raising the count to 3 before the lens
  // pyramids are made gives them one level for which there is no mask; the assertion below
  // confirms the mismatch.
  bed.snapshot->textureState()->setNumberOfMipMapLevels(3);
  bed.buffer->createFrontTexturePyramid();
  bed.buffer->createBackTexturePyramid();
  ASSERT_EQ(bed.snapshot->maskGenerator()->maskPyramid()->textureArray().size(), 2u);
  bed.buffer->multiBandPipelineGaussianPyramid();
  ASSERT_EQ(bed.log->delegateErrors.size(), 1u);
  EXPECT_EQ(code(bed.log->delegateErrors[0]), "ZVSphericalRenderBuffer 17");
}

// Tone mapping takes its option and, besides that, a writer or a photo. For a video on screen the
// row {true, false, false} leaves it off.
TEST(ZVSphericalNewRenderBuffer, ToneMappingAndSharpeningSwitches) {
  struct Row {
    bool useGtm, writer, photo, gtm;
  };
  for (const Row& r : {Row{true, true, false, true}, Row{true, false, true, true}, Row{true, false, false, false},
                       Row{false, true, true, false}}) {
    platform::Value options = platform::Value::dictionary({});
    (*options.dictionaryPtr())[kZVRendererIQGtmKey] = platform::Value(r.useGtm);
    Bed bed(1, r.writer, options);
    bed.buffer->setPhotoPipeline(r.photo);
    EXPECT_EQ(bed.buffer->willRunGTM(), r.gtm) << r.useGtm << r.writer << r.photo;
  }
  // The order is writer, switch, photo, small device. The switch and a writer or photo are
  // required, and the fourth argument turns sharpening off even then.
  EXPECT_TRUE(ZVSphericalNewRenderBuffer::multibandSharpening(true, true, false, false));
  EXPECT_FALSE(ZVSphericalNewRenderBuffer::multibandSharpening(true, true, false, true)) << "2 GB device";
  EXPECT_FALSE(ZVSphericalNewRenderBuffer::multibandSharpening(false, true, false, false)) << "video on screen";
  EXPECT_TRUE(ZVSphericalNewRenderBuffer::multibandSharpening(false, true, true, false)) << "a photo";
  EXPECT_FALSE(ZVSphericalNewRenderBuffer::multibandSharpening(true, false, true, false));
}

// Analysis is costly and its result changes slowly, so it runs again only after a while. A gap of
// 0.05 is too short and 0.12 is enough. A clock that went backwards, as after a seek, also
// updates, and so does debug export with no gap at all.
TEST(ZVSphericalNewRenderBuffer, AnalysisCadence) {
  struct Row {
    double previous, now;
    bool debug;
    bool update;  // a thumbnail and statistics copy, and the reference time moved
  };
  const Row rows[] = {{10.0, 10.05, false, false}, {10.0, 10.12, false, true}, {10.0, 10.5, false, true},
                      {10.0, 9.5, false, true},    {10.0, 10.0, true, true}};
  for (const Row& r : rows) {
    // Prints the gap in a failure message; rounding makes it slightly different from the numbers
    // in the table.
    SCOPED_TRACE(r.now - r.previous);
    Bed bed(1, false, {}, nullptr, false, 1, nullptr, true);
    bed.buffer->setupForStitch();
    bed.buffer->setDebugExport(r.debug);
    bed.snapshot->IQState()->setPreviousTimeInSeconds(r.previous);
    bed.buffer->sphericalImageParams()->setCurrentTimeInSeconds(r.now);
    // Stands in for the statistics image that an earlier step of the chain would have made.
    const ZVTexturePtr stats = bed.textures().getTextureWithUsage(ZVTextureUsageHighColorThumbnail, 90, 60);
    bed.state->device()->recording()->clear();
    bed.buffer->iqAnalysisOnTexture(stats->texture());
    size_t thumbnails = 0;
    for (const auto& pass : bed.state->device()->recording()->passes())
      if (pass.commandBuffer == "ImageQualityScaleBuffer") ++thumbnails;
    EXPECT_EQ(thumbnails, r.update ? 2u : 0u) << "the thumbnail pass and the blit";
    // The reference time moves only with an update. If skipped frames moved it too, short gaps
    // would never add up to a long one.
    EXPECT_EQ(bed.snapshot->IQState()->previousTimeInSeconds(), r.update ? r.now : r.previous);
    EXPECT_TRUE(bed.buffer->workingPostStitchParams()->interpolationWeightsBuffer()) << "the LUTs are chosen always";
  }
  platform::Value off = platform::Value::dictionary({});
  (*off.dictionaryPtr())[kZVRendererIQPartAKey] = platform::Value(false);
  Bed bed(1, false, off, nullptr, false, 1, nullptr, true);
  bed.buffer->setupForStitch();
  // A time is set although nothing should run, so that the missing weights are due to the switch.
  bed.buffer->sphericalImageParams()->setCurrentTimeInSeconds(5.0);
  bed.buffer->iqAnalysisOnTexture(bed.textures().getTextureWithUsage(ZVTextureUsageHighColorThumbnail, 90, 60)->texture());
  EXPECT_FALSE(bed.buffer->workingPostStitchParams()->interpolationWeightsBuffer()) << "analysis off: nothing";
}

// Dual-fisheye projection and the IQ8 chain

TEST(ZVSphericalNewRenderBuffer, IQ8StartAndCubeVariantChoice) {
  using S = ZVSphericalNewRenderBuffer::IQ8Start;
  // Without warp the chain begins at exposure compensation, whatever the other two say. With warp,
  // a stored result is used when read mode is on and an index is known; in the remaining cases the
  // seam is searched for.
  struct Start {
    bool warp, readMode, index;
    S start;
  };
  for (const Start& r : {Start{false, true, true, S::ExposureCompensation}, Start{true, true, true, S::WarpFromFile},
                         Start{true, false, true, S::WarpSearch}, Start{true, true, false, S::WarpSearch},
                         Start{true, false, false, S::WarpSearch}})
    EXPECT_EQ(ZVSphericalNewRenderBuffer::iq8Start(r.warp, r.readMode, r.index), r.start) << r.warp << r.readMode << r.index;
  // Warp and tone mapping are compiled into separate cube shaders, so each of the four
  // combinations needs its own pipeline.
  struct Variant {
    bool warp, gtm;
    ZVRendererStateOld::Pipeline pipeline;
  };
  for (const Variant& v : {Variant{true, true, ZVRendererStateOld::kOld_IQ8FisheyeToCubeGTMWarp},
                           Variant{true, false, ZVRendererStateOld::kOld_IQ8FisheyeToCubeWarp},
                           Variant{false, true, ZVRendererStateOld::kOld_IQ8FisheyeToCubeGTM},
                           Variant{false, false, ZVRendererStateOld::kOld_IQ8FisheyeToCube}})
    EXPECT_EQ(ZVSphericalNewRenderBuffer::iq8CubePipeline(v.warp, v.gtm), v.pipeline) << v.warp << v.gtm;
}

// Options for a dual-fisheye source blended on one level with nothing after the blend.
platform::Value fisheyeBlend(bool gtm = false) {
  // Tone mapping is set explicitly on top of the plain options, because it chooses between two
  // cube shaders and the tests below name the one they expect.
  platform::Value options = plainBlend();
  (*options.dictionaryPtr())[kZVRendererIQGtmKey] = platform::Value(gtm);
  return options;
}

// Checks the order of the command buffers for a dual-fisheye video frame: exposure of both lenses,
// the statistics image, its analysis, the two projections, then the blend. Each step reads what an
// earlier one has written.
TEST(ZVSphericalNewRenderBuffer, IQ8ChainStitchesAVideoFrameStepByStep) {
  const auto yuv = platform::media::kPixelFormatType420YpCbCr8BiPlanarVideoRange;
  Bed bed(1, false, fisheyeBlend(), nullptr, false, 1, backToBackV1Lenses(), true);
  bed.buffer->setupForStitch();
  // Set-up may encode passes of its own; clearing here leaves only those of the frame.
  bed.state->device()->recording()->clear();
  EXPECT_FALSE(bed.buffer->processPixelBuffersFromFrameData(
      frameOf({pixelBuffer(yuv, 64, 64), pixelBuffer(yuv, 64, 64)}), true));
  // Read without waiting: on this recording bed the test counts on the report being in when the
  // call returns.
  ASSERT_EQ(bed.log->delegateErrors.size(), 1u);
  EXPECT_EQ(code(bed.log->delegateErrors[0]), "none");
  EXPECT_TRUE(bed.buffer->setReadyToPresent());
  EXPECT_FALSE(bed.buffer->photoPipeline());

  std::vector<std::string> order;
  // Runs of passes from one command buffer become a single entry, so the list shows the steps and
  // not how many passes each takes.
  for (const auto& pass : bed.state->device()->recording()->passes())
    if (order.empty() || order.back() != pass.commandBuffer) order.push_back(pass.commandBuffer);
  const std::vector<std::string> expected = {
      "exposureCompensationFrontCommandBuffer", "exposureCompensationBackCommandBuffer", "eacStatsImageCommandBuffer",
      "ImageQualityScaleBuffer", "fishEyeToProjectionCommandBuffer", "noMultibandCommandBuffer"};
  EXPECT_EQ(order, expected);
  const auto passes = bed.state->device()->recording()->passes();
  std::vector<std::string> cubes;
  for (const auto& pass : passes)
    if (pass.commandBuffer == "fishEyeToProjectionCommandBuffer") cubes.push_back(pass.pipeline);
  // Two entries, one for each lens.
  EXPECT_EQ(cubes, std::vector<std::string>(2, "vertexTransformCubeFace/fragmentShaderFishEyeToCubeIQ8"))
      << "no warp, no tone mapping on screen";

  // Video exposure outputs are reduced by the divisor that the texture state works out from the
  // input size, so the expected width is 64 / d.
  const int32_t d = bed.snapshot->textureState()->thumbnailDivisionValueFromInputSize({64, 64});
  const auto front = bed.buffer->frontExposureCompensationOutputTexture()->texture();
  EXPECT_EQ(front->width(), static_cast<uint32_t>(64 / d));
  const platform::Size awb = bed.snapshot->IQState()->awbTextureSize();
  ASSERT_TRUE(bed.buffer->eacStatsEstimationOutputTexture());
  EXPECT_EQ(bed.buffer->eacStatsEstimationOutputTexture()->texture()->width(), static_cast<uint32_t>(awb.width));
}

// RGB input marks the frame as a photo. That turns tone mapping on without a writer and keeps the
// exposure outputs at 32, the full size of the input.
TEST(ZVSphericalNewRenderBuffer, IQ8PhotoTonemapsWithoutAWriter) {
  const auto bgra = platform::media::kPixelFormatType32BGRA;
  Bed bed(1, false, fisheyeBlend(true), nullptr, false, 1, backToBackV1Lenses(), true);
  bed.buffer->setupForStitch();
  bed.buffer->processPixelBuffersFromFrameData(frameOf({pixelBuffer(bgra, 32, 32), pixelBuffer(bgra, 32, 32)}), true);
  EXPECT_EQ(code(bed.log->delegateErrors.at(0)), "none");
  EXPECT_TRUE(bed.buffer->photoPipeline());
  EXPECT_TRUE(bed.buffer->willRunGTM());
  EXPECT_EQ(bed.buffer->frontExposureCompensationOutputTexture()->texture()->width(), 32u) << "a photo's own size";
  std::vector<std::string> cubes;
  for (const auto& pass : bed.state->device()->recording()->passes())
    if (pass.commandBuffer == "fishEyeToProjectionCommandBuffer") cubes.push_back(pass.pipeline);
  EXPECT_EQ(cubes, std::vector<std::string>(2, "vertexTransformCubeFace/fragmentShaderFishEyeToCubeIQ8GTM"));
}

// The exposure outputs outlive a frame, so they have to be replaced when the size changes and
// reused when it does not. Going 32, 48, 48 covers both.
TEST(ZVSphericalNewRenderBuffer, ExposureOutputsFollowTheFrameSize) {
  const auto bgra = platform::media::kPixelFormatType32BGRA;
  Bed bed(1, false, fisheyeBlend(), nullptr, false, 1, backToBackV1Lenses(), true);
  bed.buffer->setupForStitch();
  for (const int32_t side : {32, 48, 48}) {
    bed.buffer->processPixelBuffersFromFrameData(frameOf({pixelBuffer(bgra, side, side), pixelBuffer(bgra, side, side)}),
                                                 true);
    for (const ZVTexturePtr* output :
         {&bed.buffer->frontExposureCompensationOutputTexture(), &bed.buffer->backExposureCompensationOutputTexture()}) {
      ASSERT_TRUE(*output);
      EXPECT_EQ((*output)->texture()->width(), static_cast<uint32_t>(side));
      EXPECT_EQ((*output)->texture()->height(), static_cast<uint32_t>(side));
    }
  }
  EXPECT_EQ(bed.log->delegateErrors.size(), 3u);
  // Three frames leave four textures in use. A pair of 32 that was dropped without going back to
  // the pool would make it six.
  EXPECT_EQ(bed.textures().numberOfTexturesForTextureUsage(ZVTextureUsageHighColorThumbnail, false), 4u)
      << "the awb thumbnail, the statistics image and the two outputs: the first-size pair went back";
}

// Starts that cannot go on must free the pooled buffer too. Code 20 stands for input the chain
// cannot read, here lenses in different formats, and 21 for calibration without usable lens
// records.
TEST(ZVSphericalNewRenderBuffer, DualFisheyeStartsWithoutInputOrCalibrationReportAndTheNextStitchGetsTheBuffer) {
  const auto yuv = platform::media::kPixelFormatType420YpCbCr8BiPlanarVideoRange;
  const auto bgra = platform::media::kPixelFormatType32BGRA;
  struct Case {
    const char* name;
    std::shared_ptr<ZVSphericalGeometryCalibrationProvider> calibration;
    platform::media::FourCharCode back;
    int64_t error;
  };
  // The front is Y/CbCr in all three cases and the back varies. In the first case the lenses are
  // fine and the formats clash; in the other two the formats agree and the records are missing.
  const Case cases[] = {{"IQ8, a Y/CbCr front and an RGB back", backToBackV1Lenses(), bgra, 20},
                        {"IQ8 without lens records", std::make_shared<ZVSphericalGeometryCalibrationProvider>(), yuv, 21},
                        {"version 2 without lens records", backToBackLenses(3, 16), yuv, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bed bed(1, false, fisheyeBlend(), nullptr, false, 1, c.calibration, true);
    platform::ErrorPtr error;
    auto stitch = bed.manager->getRenderBufferForStitch(true, false, &error);
    ASSERT_TRUE(stitch) << code(error);
    // The call itself returns nothing for a pipeline that was started; the release of the buffer,
    // checked next, is the sign that the error was handled.
    EXPECT_FALSE(stitch->processPixelBuffersFromFrameData(frameOf({pixelBuffer(yuv), pixelBuffer(c.back)}), true));
    EXPECT_EQ(bed.manager->inFlightStitchBufferCount(), 0u) << "the error returned it";
    EXPECT_TRUE(bed.manager->getRenderBufferForStitch(true, false, &error));
  }
}

// With two buffers each lens reads its own texture. With one, both lenses lie side by side in the
// front texture, so the back lens's pass must read that one too.
TEST(ZVSphericalNewRenderBuffer, Version2LensesAreProjectedSeparatelyOrSideBySide) {
  const auto yuv = platform::media::kPixelFormatType420YpCbCr8BiPlanarVideoRange;
  const auto bgra = platform::media::kPixelFormatType32BGRA;
  struct Case {
    platform::media::FourCharCode format;
    int buffers;
    std::string fragment;
    std::string backPassReads;  // texture 0 of the back lens's pass
    bool photo;
  };
  const Case cases[] = {{yuv, 2, "fragmentShaderFisheyeYUVFunctionV2CubeMap", "textureY Back", false},
                        {yuv, 1, "fragmentShaderSideBySideFisheyeYUVFunctionV2CubeMap", "textureY Front", false},
                        {bgra, 2, "fragmentShaderFisheyeRGBFunctionV2CubeMap", "textureRGB Back", true},
                        {bgra, 1, "fragmentShaderSideBySideFisheyeRGBFunctionV2CubeMap", "textureRGB Front", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    Bed bed(1, false, fisheyeBlend(), nullptr, false, 1, backToBackLenses(2, 16), true);
    std::vector<platform::media::PixelBufferPtr> buffers;
    for (int i = 0; i < c.buffers; ++i) buffers.push_back(pixelBuffer(c.format, 16, 16));
    bed.buffer->processPixelBuffersFromFrameData(frameOf(buffers), true);
    EXPECT_EQ(code(bed.log->delegateErrors.at(0)), "none");
    EXPECT_EQ(bed.buffer->photoPipeline(), c.photo);
    std::vector<platform::gpu::RecordedPass> lenses;
    for (const auto& pass : bed.state->device()->recording()->passes())
      if (pass.commandBuffer == "fishEyeToProjectionCommandBuffer") lenses.push_back(pass);
    // One pass a lens, front first. The count is asserted because the checks below index both.
    ASSERT_EQ(lenses.size(), 2u);
    EXPECT_EQ(lenses[0].pipeline, "vertexTransformCubeFace/" + c.fragment);
    EXPECT_EQ(lenses[1].textures.at(0), c.backPassReads);
  }
}

// The working run beside the failing one shows that the set-up itself ends in a cube to present.
TEST(ZVSphericalNewRenderBuffer, AFailedLensCubeOfTheIQ8ChainIsAnErrorAndNothingToPresent) {
  const auto bgra = platform::media::kPixelFormatType32BGRA;
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing);
    const auto library =
        failing ? legacytest::libraryCopy("LegacyBufferFailingIQ8Cube", {}, {"fragmentShaderFishEyeToCubeIQ8"}) : nullptr;
    Bed bed(1, false, fisheyeBlend(), library, false, 1, backToBackV1Lenses());
    bed.buffer->setupForStitch();
    bed.buffer->processPixelBuffersFromFrameData(frameOf({pixelBuffer(bgra, 32, 32), pixelBuffer(bgra, 32, 32)}), true);
    bed.waitForTheFrame();
    EXPECT_EQ(code(bed.log->delegateErrors.at(0)), failing ? "ZVSphericalRenderBuffer 16" : "none");
    EXPECT_EQ(bed.buffer->setReadyToPresent(), !failing);
  }
}

// Gives each plane a recognisable content and checks that every step of the chain leaves its file,
// and that the two lenses do not share one.
TEST(ZVSphericalNewRenderBuffer, DebugExportWritesEachStepsImagesUnderTheirOwnNames) {
  const auto yuv = platform::media::kPixelFormatType420YpCbCr8BiPlanarVideoRange;
  testsupport::TemporaryFolder folder;
  Bed bed(1, false, fisheyeBlend(), nullptr, false, 1, backToBackV1Lenses());
  bed.buffer->setupForStitch();
  bed.buffer->setDebugExport(true);
  bed.buffer->setDebugOutputDirectory(folder.path().string());
  // The same time as the last analysis: debug export still runs a full one.
  bed.snapshot->IQState()->setPreviousTimeInSeconds(0);
  auto front = pixelBuffer(yuv, 32, 32), back = pixelBuffer(yuv, 32, 32);
  // Luma 20 against 220 makes the two Y images differ. Chroma is 128 in both, so the CbCr files
  // are checked for existence only.
  for (auto& [buffer, luma] : {std::pair{front, 20}, std::pair{back, 220}}) {
    // Bytes per row times height covers the row padding as well, so no byte of the plane is left
    // undefined.
    std::memset(buffer->baseAddressOfPlane(0), luma, buffer->bytesPerRowOfPlane(0) * buffer->heightOfPlane(0));
    std::memset(buffer->baseAddressOfPlane(1), 128, buffer->bytesPerRowOfPlane(1) * buffer->heightOfPlane(1));
  }
  bed.buffer->processPixelBuffersFromFrameData(frameOf({front, back}), true);
  bed.waitForTheFrame();
  EXPECT_EQ(code(bed.log->delegateErrors.at(0)), "none");
  for (const char* file : {"textureYFront.PNG", "textureCbCrFront.PNG", "textureYBack.PNG", "textureCbCrBack.PNG",
                           "frontExposureCompensationOutputTexture.PNG", "backExposureCompensationOutputTexture.PNG",
                           "eacStatsEstimationOutputTexture.PNG", "awbThumb.PNG", "awbStats.txt"})
    EXPECT_TRUE(std::filesystem::exists(folder / file)) << file;
  EXPECT_NE(testsupport::ReadFileBytes(folder / "textureYFront.PNG"), testsupport::ReadFileBytes(folder / "textureYBack.PNG"))
      << "each lens's own plane";
}

// Options for an overlap source with one blend level and no nadir, the rest as given.
platform::Value blendOptions(bool iqb, bool stabilization) {
  // Starts from the one-level options and then sets the two switches that decide which
  // continuation follows the blend.
  platform::Value options = plainBlend();
  (*options.dictionaryPtr())[kZVRendererIQPartBKey] = platform::Value(iqb);
  (*options.dictionaryPtr())[kZVRendererStabilizationKey] = platform::Value(stabilization);
  return options;
}

// Makes new buffers for each call, so frames of different cases share no pixel memory.
std::shared_ptr<ZVFrameData> overlapFrame() {
  const auto yuv = platform::media::kPixelFormatType420YpCbCr8BiPlanarVideoRange;
  return frameOf({pixelBuffer(yuv), pixelBuffer(yuv)});
}

// The snapshot of `bed` without one pipeline state.
std::shared_ptr<ZVRendererStateOld> without(const Bed& bed, ZVRendererStateOld::Pipeline missing) {
  const auto& s = bed.snapshot;
  // A copy of the table: the bed's own snapshot keeps all its pipelines, and only the state built
  // from the copy lacks one.
  ZVRendererStateOld::PipelineStates pipelines = s->pipelineStates();
  // A null entry rather than a removed one, so the key is still found and its value is what is
  // missing.
  pipelines[missing] = nullptr;
  return std::make_shared<ZVRendererStateOld>(s->textureState(), s->metalState(), s->kernels(), s->providers(),
                                              s->textureManager(), s->maskGenerator(), s->IQState(),
                                              s->stitchSettings(), pipelines);
}

// Runs all eight combinations of the three switches as whole frames, where
// SingleLevelBlendContinuations checks just the choice. With both image quality part B and
// stabilization off, the blend output itself is presented; otherwise a later pass has drawn into
// the working cube and that one is.
TEST(ZVSphericalNewRenderBuffer, AnOverlapPairStitchesEndToEndByItsContinuation) {
  struct Case {
    bool writer, iqb, stabilization;
    bool blendHandedOver;  // else the working cube was
  };
  const Case cases[] = {{false, false, false, true}, {false, false, true, false}, {false, true, false, false},
                        {false, true, true, false},  {true, false, false, true},  {true, false, true, false},
                        {true, true, false, false},  {true, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "writer " << c.writer << " IQB " << c.iqb << " stabilization " << c.stabilization);
    Bed bed(7, c.writer, blendOptions(c.iqb, c.stabilization));
    bed.punch();
    bed.buffer->setupForStitch();
    bed.buffer->setEACOverlapScales(threeScales());
    EXPECT_FALSE(bed.buffer->processPixelBuffersFromFrameData(overlapFrame(), true));
    bed.waitForTheFrame();
    ASSERT_EQ(bed.log->delegateErrors.size(), 1u);
    EXPECT_FALSE(bed.log->delegateErrors[0]) << code(bed.log->delegateErrors[0]);
    if (c.writer) {
      ASSERT_EQ(bed.log->events, (std::vector<std::string>{"delegate", "writer"}));
      EXPECT_TRUE(bed.log->writerBuffers[0]);
      EXPECT_FALSE(bed.log->writerErrors[0]);
    } else {
      EXPECT_EQ(bed.log->events, std::vector<std::string>{"delegate"});
    }
    EXPECT_TRUE(bed.buffer->setReadyToPresent());
    ASSERT_TRUE(bed.buffer->renderTexture());
    EXPECT_TRUE(bed.buffer->renderTexture()->zvTexture()->cubeMap());
    // The two expectations are opposites: exactly one of the cubes was moved into the render
    // texture, the other stays until free.
    EXPECT_EQ(!bed.buffer->noMultibandAdditionOutput(), c.blendHandedOver);
    EXPECT_EQ(!bed.buffer->workingStitchedTexture(), !c.blendHandedOver);
    EXPECT_FALSE(bed.buffer->iqPostStitchIntermediate()) << "the post-stitch textures live for the frame only";
  }
}

TEST(ZVSphericalNewRenderBuffer, DefaultOptionsStitchAnOverlapPairThroughTheMultibandBlend) {
  // Everything on: the overlap pair goes on to the multiband blend and its post-stitch step.
  Bed bed(7, false, platform::Value());
  // Needed here too: without scales an overlap pair is refused with code 18 before it gets to the
  // blend.
  bed.buffer->setEACOverlapScales(threeScales());
  bed.buffer->processPixelBuffersFromFrameData(overlapFrame(), true);
  bed.waitForTheFrame();
  ASSERT_EQ(bed.log->delegateErrors.size(), 1u);
  EXPECT_EQ(code(bed.log->delegateErrors[0]), "none");
  EXPECT_TRUE(bed.buffer->finalLaplacianPyramid());
  EXPECT_TRUE(bed.buffer->renderTexture());
}

// The stabilization shader fails both as a pass of its own and inside the post-stitch step. In
// either place the frame must end with code 16, the writer must not be asked for a buffer, and
// nothing may be left to present.
TEST(ZVSphericalNewRenderBuffer, AFailedStabilizationOrPostStitchPassIsNeverShownOrWritten) {
  struct Case {
    bool writer, iqb;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "writer " << c.writer << " IQB " << c.iqb);
    const auto library =
        legacytest::libraryCopy("LegacyBufferFailingStabilization", {}, {"fragmentShaderApplyStabilizationCube"});
    Bed bed(7, c.writer, blendOptions(c.iqb, true), library);
    bed.punch();
    bed.buffer->setupForStitch();
    bed.buffer->setEACOverlapScales(threeScales());
    bed.buffer->processPixelBuffersFromFrameData(overlapFrame(), true);
    bed.waitForTheFrame();
    EXPECT_EQ(code(bed.log->delegateErrors.at(0)), "ZVSphericalRenderBuffer 16");
    if (c.writer) {
      EXPECT_EQ(code(bed.log->writerErrors.at(0)), "ZVSphericalRenderBuffer 16");
      EXPECT_FALSE(bed.log->writerBuffers[0]);
      EXPECT_EQ(bed.writer->created, 0) << "nothing copied out of an unfinished texture";
    } else {
      // Checked without a writer only, where the render texture is what the screen would pick up.
      EXPECT_FALSE(bed.buffer->renderTexture()) << "nothing to present";
      EXPECT_FALSE(bed.buffer->setReadyToPresent());
    }
  }
}

// A missing pipeline is noticed while the pass is being encoded and gives code 17, unlike a pass
// that runs and fails, which gives 16.
TEST(ZVSphericalNewRenderBuffer, AMissingStabilizationPipelineIsAnError) {
  for (const bool iqb : {false, true}) {
    Bed bed(7, false, blendOptions(iqb, true));
    // Replaces the state of this buffer alone; bed.snapshot still refers to the complete one.
    bed.buffer->setRenderState(without(bed, ZVRendererStateOld::kOld_stabilization));
    bed.buffer->setEACOverlapScales(threeScales());
    bed.buffer->processPixelBuffersFromFrameData(overlapFrame(), true);
    bed.waitForTheFrame();
    EXPECT_EQ(code(bed.log->delegateErrors.at(0)), "ZVSphericalRenderBuffer 17") << iqb;
    EXPECT_FALSE(bed.buffer->renderTexture());
  }
}

// Calls the post-stitch step directly on a cube, with no frame or blend before it, and follows its
// temporary textures.
TEST(ZVSphericalNewRenderBuffer, PostStitchSharpensThroughItsOwnTexturesAndReturnsThem) {
  for (const bool sharpening : {false, true}) {
    SCOPED_TRACE(sharpening);
    Bed bed(1);
    ZVTextureManager& m = bed.textures();
    // Held in a local so that the input cube stays out of the pool until the frame is over.
    const std::shared_ptr<ZVRenderTexture> blended = bed.cube();
    bed.buffer->iq8PostStitchOnInputTexture(blended->zvTexture()->texture(), sharpening);
    bed.waitForTheFrame();
    EXPECT_FALSE(bed.log->delegateErrors.at(0)) << code(bed.log->delegateErrors[0]);
    ASSERT_TRUE(bed.buffer->renderTexture());
    EXPECT_FALSE(bed.buffer->workingStitchedTexture()) << "handed over";
    for (const ZVTexturePtr* t : {&bed.buffer->iqPostStitchIntermediate(), &bed.buffer->iqPostStitchLumaTexture(),
                                  &bed.buffer->iqPostStitchEdgeTexture(), &bed.buffer->iqPostStitchDilatedEdgeTexture()})
      EXPECT_FALSE(*t);
    // The luma, edge and dilated-edge cubes were made only to sharpen, and are back in the pool.
    EXPECT_EQ(m.numberOfTexturesForTextureUsage(ZVTextureUsageDerivativeOutput, true), sharpening ? 3u : 0u);
    EXPECT_EQ(m.numberOfTexturesForTextureUsage(ZVTextureUsageDerivativeOutput, false), 0u);
  }
}

// Sharpening adds passes between the blend and the output pass. The written frame has to come
// after them, so the usual order of delegate and writer is checked once more.
TEST(ZVSphericalNewRenderBuffer, ASharpenedFrameIsWrittenAfterThePostStitchStep) {
  Bed bed(1, true);
  bed.punch();
  bed.buffer->setupForStitch();
  const std::shared_ptr<ZVRenderTexture> blended = bed.cube();
  bed.buffer->iq8PostStitchOnInputTexture(blended->zvTexture()->texture(), true);
  bed.waitForTheFrame();
  ASSERT_EQ(bed.log->events, (std::vector<std::string>{"delegate", "writer"}));
  EXPECT_FALSE(bed.log->delegateErrors[0]) << code(bed.log->delegateErrors[0]);
  EXPECT_TRUE(bed.log->writerBuffers[0]);
  EXPECT_TRUE(bed.buffer->setReadyToPresent());
}

TEST(ZVSphericalNewRenderBuffer, AMissingSharpeningPipelineIsAnError) {
  Bed bed(1);
  bed.buffer->setRenderState(without(bed, ZVRendererStateOld::kOld_sharpenCombine));
  const std::shared_ptr<ZVRenderTexture> blended = bed.cube();
  bed.buffer->iq8PostStitchOnInputTexture(blended->zvTexture()->texture(), true);
  // Read without a wait, because the missing pipeline is reported during the call itself.
  EXPECT_EQ(code(bed.log->delegateErrors.at(0)), "ZVSphericalRenderBuffer 17");
  EXPECT_FALSE(bed.buffer->iqPostStitchIntermediate()) << "returned by the clean-up";
  EXPECT_FALSE(bed.buffer->renderTexture());
}

// Options of a dual-fisheye test stitch: stabilization as given.
platform::Value limitedOptions(bool stabilization) {
  // Everything but stabilization is left at its default, unlike the blend options above, which
  // switch several steps off.
  platform::Value options = platform::Value::dictionary({});
  (*options.dictionaryPtr())[kZVRendererStabilizationKey] = platform::Value(stabilization);
  return options;
}

// A bed ready for the limited test pipeline, which takes its lens textures from the buffer's
// fields instead of a frame. The work is done in the constructor body because it needs the
// finished base: textures come from its snapshot and the set-up from its buffer.
struct LimitedBed : Bed {
  LimitedBed(bool writer, bool stabilization, platform::gpu::LibraryPtr library = nullptr)
      : Bed(1, writer, limitedOptions(stabilization), std::move(library), false, 1,
            ZVSphericalGeometryCalibrationProvider::initWithDummyData()) {
    // The stabilization compute passes of a 2-D frame.
    ensureKernelFunction("applyStabilization");
    ensureKernelFunction("applyStabilizationERS");
    punch();
    buffer->setupForStitch();
    // Front and back are set by hand in place of intake. Both are 16 by 8, the size the exposure
    // output is later checked against.
    buffer->setTextureRGBFront(textures().getTextureWithUsage(ZVTextureUsageRGBImage, 16, 8));
    buffer->setTextureRGBBack(textures().getTextureWithUsage(ZVTextureUsageRGBImage, 16, 8));
  }
};

// This path stitches into a flat frame and makes a cube from it at the end. So the working texture
// is 2-D and stays on the buffer, while the render texture is a cube.
TEST(ZVSphericalNewRenderBuffer, TheLimitedTestPipelineStitchesAFisheyePairEndToEnd) {
  struct Case {
    bool writer, stabilization;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "writer " << c.writer << " stabilization " << c.stabilization);
    LimitedBed bed(c.writer, c.stabilization);
    // False selects the RGB fields, which the bed has filled.
    bed.buffer->limitedTestPipelineWithYCbCrInput(false);
    // Without a writer and without stabilization the report is already there when the call
    // returns. The other combinations may finish later, so for them the count is checked after the
    // wait.
    if (!c.writer && !c.stabilization)
      EXPECT_EQ(bed.log->delegateErrors.size(), 1u) << "reported before the call returns";
    bed.waitForTheFrame();
    ASSERT_EQ(bed.log->delegateErrors.size(), 1u);
    EXPECT_FALSE(bed.log->delegateErrors[0]) << code(bed.log->delegateErrors[0]);
    if (c.writer) EXPECT_TRUE(bed.log->writerBuffers.at(0));
    ASSERT_TRUE(bed.buffer->renderTexture());
    EXPECT_TRUE(bed.buffer->renderTexture()->zvTexture()->cubeMap()) << "what the output passes sample";
    ASSERT_TRUE(bed.buffer->workingStitchedTexture());
    EXPECT_FALSE(bed.buffer->workingStitchedTexture()->cubeMap()) << "the stitch itself is a 2-D frame";
    EXPECT_TRUE(bed.buffer->noMultibandAdditionOutput());
    ASSERT_TRUE(bed.buffer->frontExposureCompensationOutputTexture());
    EXPECT_EQ(bed.buffer->frontExposureCompensationOutputTexture()->texture()->width(), 16u);
  }
}

// Two runs on one buffer without free between them. The blend output is taken anew, while the
// working frame and the exposure output are reused.
TEST(ZVSphericalNewRenderBuffer, TheLimitedTestPipelineOnceAgainTakesANewBlendAndKeepsTheRest) {
  LimitedBed bed(false, true);
  bed.buffer->limitedTestPipelineWithYCbCrInput(false);
  bed.waitForTheFrame();
  // These shared pointers keep the first run's textures alive, so a different address later really
  // means a different texture and not a reused allocation.
  const ZVTexturePtr exposure = bed.buffer->frontExposureCompensationOutputTexture();
  const ZVTexturePtr blend = bed.buffer->noMultibandAdditionOutput();
  const ZVTexturePtr working = bed.buffer->workingStitchedTexture();
  ASSERT_TRUE(blend && working);
  // The old promise is spent and its future taken. Both are renewed before the second run, or the
  // wait below would throw.
  bed.log->finished = std::promise<void>(), bed.log->finishedSet = false;
  bed.buffer->limitedTestPipelineWithYCbCrInput(false);
  bed.waitForTheFrame();
  EXPECT_EQ(bed.log->delegateErrors.size(), 2u);
  EXPECT_FALSE(bed.log->delegateErrors[1]) << code(bed.log->delegateErrors[1]);
  ASSERT_TRUE(bed.buffer->noMultibandAdditionOutput());
  EXPECT_NE(bed.buffer->noMultibandAdditionOutput(), blend) << "a new blend output";
  EXPECT_EQ(bed.buffer->workingStitchedTexture(), working);
  EXPECT_EQ(bed.buffer->frontExposureCompensationOutputTexture(), exposure);
}

// Refusals of the limited path: a missing lens texture gives code 20, missing calibration gives
// 17.
TEST(ZVSphericalNewRenderBuffer, TheLimitedTestPipelineRefusesWhatItCannotStitch) {
  {
    LimitedBed bed(false, false);
    bed.buffer->setTextureRGBBack(nullptr);
    bed.buffer->limitedTestPipelineWithYCbCrInput(false);
    EXPECT_EQ(code(bed.log->delegateErrors.at(0)), "ZVSphericalRenderBuffer 20");
  }
  {
    // Without the lens calibrations there is nothing to project with.
    Bed bed(1, false, limitedOptions(false));
    // A plain Bed rather than a LimitedBed, as that one brings calibration along. The lens
    // textures are set the same way, so calibration is what stops the frame.
    bed.buffer->setTextureRGBFront(bed.textures().getTextureWithUsage(ZVTextureUsageRGBImage, 16, 8));
    bed.buffer->setTextureRGBBack(bed.textures().getTextureWithUsage(ZVTextureUsageRGBImage, 16, 8));
    bed.buffer->limitedTestPipelineWithYCbCrInput(false);
    EXPECT_EQ(code(bed.log->delegateErrors.at(0)), "ZVSphericalRenderBuffer 17");
    EXPECT_FALSE(bed.buffer->renderTexture());
  }
}

// A shader made to fail serves as a detector: code 16 proves that the rolling-shutter pass was
// taken, and "none" that the ordinary stabilization ran instead. Both routes are tried, with and
// without the post-stitch step.
TEST(ZVSphericalNewRenderBuffer, RollingShutterCorrectionRunsOnlyForAFrameWithQuaternions) {
  // The rolling-shutter pass fails here, so a frame that takes it ends in an error.
  const auto library = legacytest::libraryCopy("LegacyBufferFailingERS", {}, {"fragmentShaderApplyStabilizationERSCube"});
  // One frame of zero quaternions. Their values do not matter, since the pass that would read them
  // is the failing one.
  std::vector<float> values(ZVERSStabilizationParser::kValuesPerFrame);
  const auto parser = ZVERSStabilizationParser::initWithData(
      platform::ByteView(reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(float)));
  ASSERT_TRUE(parser);
  struct Case {
    bool iqb;
    std::optional<int64_t> index;
    const char* expected;
  };
  const Case cases[] = {{false, std::nullopt, "none"},
                        {false, 0, "ZVSphericalRenderBuffer 16"},
                        {true, std::nullopt, "none"},
                        {true, 0, "ZVSphericalRenderBuffer 16"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "IQB " << c.iqb << " quaternions " << c.index.has_value());
    Bed bed(7, false, blendOptions(c.iqb, true), library, false, 1,
            ZVSphericalGeometryCalibrationProvider::initWithDummyData());
    // Set in every case, so that the index alone decides whether quaternions are used.
    bed.buffer->setEACOverlapScales(threeScales());
    bed.buffer->setStabilizationParser(parser);
    // With an index the quaternion block is filled and the rolling-shutter pass chosen; with none,
    // the parser is there but unused.
    bed.buffer->setERSStabilizationArrayIndex(c.index);
    bed.buffer->processPixelBuffersFromFrameData(overlapFrame(), true);
    bed.waitForTheFrame();
    EXPECT_EQ(code(bed.log->delegateErrors.at(0)), c.expected);
    EXPECT_EQ(bed.buffer->cumulativeQuatsBuffer() != nullptr, c.index.has_value());
    // The overlap layout has no rolling-shutter block of its own: the pass takes a zero one.
    EXPECT_EQ(bed.buffer->workingERSUniformsBuffer() != nullptr, c.index.has_value());
  }
}

}  // namespace
