/*
 * Encodes compute and blit work, runs it through command queues and checks the resulting texels,
 * statuses and order. The kernels are ordinary functions registered below under a library name;
 * the fixture looks them up by that name and builds pipelines from them. Tests follow the path
 * encode, end the encoder, commit, wait, and read results only after the wait. The shared event
 * tests add a listener on a dispatch queue that lets a waiting buffer go on. The last test uses a
 * device that records passes in place of running them.
 */
#include "platform/gpu/CommandQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/gpu/BlitCommandEncoder.h"
#include "platform/gpu/ComputeCommandEncoder.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/ShaderLibraryRegistry.h"
#include "tests/platform/gpu/GPUTestSupport.h"

namespace platform::gpu {
namespace {

// Used both to register the functions and to find the library; a name that was never registered
// gives no library.
constexpr char kLibrary[] = "GPUCommandQueueTests";

// Adds one to every texel of texture 0 (R32Float) inside its size: texels visited twice or never
// show up as other than 1.
void countVisits(const ArgumentTable& args, const ComputeRows& rows) {
  Texture* t = args.texture(0);
  if (t == nullptr) return args.fail("no texture");
  // A dispatch may cover more than the texture. Three by two groups of 32 span 96 by 64 texels
  // over a texture of 70 by 45, so slice, width and rows are all held to the texture's own size.
  if (rows.slice >= t->sliceCount()) return;
  const uint32_t width = std::min(rows.width, t->width());
  for (uint32_t y = rows.firstRow; y < std::min(rows.endRow, t->height()); ++y) {
    float* row = reinterpret_cast<float*>(t->row(y, rows.slice));
    for (uint32_t x = 0; x < width; ++x) row[x] += 1.0f;
  }
}

// Writes the float at buffer 0 into every texel of texture 0.
void fill(const ArgumentTable& args, const ComputeRows& rows) {
  Texture* t = args.texture(0);
  // Null when nothing is bound at index 0, which the row "fill without its value" below depends
  // on.
  const float* value = args.as<float>(0);
  if (t == nullptr || value == nullptr) return args.fail("fill needs a texture and a value");
  // Only the width is limited here. The grid's height and slices have to match the texture, as
  // they do in the 8 by 8 dispatches below.
  for (uint32_t y = rows.firstRow; y < rows.endRow; ++y) {
    float* row = reinterpret_cast<float*>(t->row(y, rows.slice));
    for (uint32_t x = 0; x < std::min(rows.width, t->width()); ++x) row[x] = *value;
  }
}

// Registered while static objects are set up, before the tests run. "fails" and "throws" are the
// two ways a kernel can report trouble, and "aFragment" does nothing because only its kind
// matters.
const ShaderLibraryRegistry::Registration kFunctions(
    kLibrary, {Function::kernel("countVisits", countVisits), Function::kernel("fill", fill),
               Function::kernel("fails", [](const ArgumentTable& a, const ComputeRows&) { a.fail("bad input"); }),
               Function::kernel("throws", [](const ArgumentTable&, const ComputeRows&) { throw std::runtime_error("x"); }),
               Function::fragment("aFragment", [](const ArgumentTable&, const FragmentRows&) {})});

// GoogleTest builds a new fixture for each test. The members are initialised in the order of their
// declaration, so device_ has to stay first: the other two are made from it.
class GPUCommandQueue : public ::testing::Test {
 protected:
  // Does not check the lookup. A misspelt name gives a null function and from that a null
  // pipeline, which shows up only when the buffer fails.
  ComputePipelineStatePtr pipeline(const char* name) {
    return device_->newComputePipelineState(library_->newFunctionWithName(name));
  }

  DevicePtr device_ = Device::createSystemDefault();
  LibraryPtr library_ = device_->newDefaultLibrary(kLibrary);
  CommandQueuePtr queue_ = device_->newCommandQueue();
};

TEST_F(GPUCommandQueue, LibrariesGiveTheirFunctionsByNameAndNothingElse) {
  ASSERT_TRUE(library_);
  EXPECT_TRUE(library_->newFunctionWithName("fill"));
  // A name has to match in full; the start of one is not enough.
  EXPECT_FALSE(library_->newFunctionWithName("fil"));
  ErrorPtr error;
  EXPECT_FALSE(device_->newDefaultLibrary("NoSuchBundle", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), kLibraryErrorDomain);
  EXPECT_FALSE(device_->newComputePipelineState(nullptr, &error));
  // The function exists but is of the wrong kind, which has to be refused like a null one.
  EXPECT_FALSE(device_->newComputePipelineState(library_->newFunctionWithName("aFragment"), &error));
  // The same variable held a library error before, so the new domain also shows that a later
  // failure replaces the earlier error.
  EXPECT_EQ(error->domain(), kPipelineErrorDomain);
  RenderPipelineDescriptor d;
  // The fragment function is a proper one, which leaves the kernel in the vertex slot as the thing
  // to refuse.
  d.vertexFunction = library_->newFunctionWithName("fill");
  d.fragmentFunction = library_->newFunctionWithName("aFragment");
  EXPECT_FALSE(device_->newRenderPipelineState(d, &error)) << "a kernel is no vertex function";
}

// Both dispatch forms over 2-D and cube destinations, sizes that are and are not multiples of
// the group: every texel once.
TEST_F(GPUCommandQueue, DispatchesVisitEveryTexelOnce) {
  struct Case {
    bool cube;
    uint32_t width, height;
    // Says how grid is read: as a count of texels when true, as a count of groups when false.
    bool threads;
    Size3 grid, group;
  };
  // Group counts are rounded up to cover the texture: 70 by 45 in groups of 32 needs 3 by 2, and a
  // cube face of 33 needs 2 by 2. The third number of a cube's grid is its six faces.
  const Case cases[] = {
      {false, 70, 45, true, {70, 45, 1}, {32, 32, 1}},
      {false, 70, 45, false, {3, 2, 1}, {32, 32, 1}},
      {false, 1, 1, false, {1, 1, 1}, {32, 1, 1}},
      {true, 33, 33, true, {33, 33, 6}, {32, 32, 1}},
      {true, 33, 33, false, {2, 2, 6}, {32, 32, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.cube ? "cube " : "2-D ") << c.width << "x" << c.height
                                    << (c.threads ? " threads" : " groups"));
    // Each case gets its own texture, since the count has to start from zero.
    TexturePtr t = device_->newTexture(c.cube ? TextureDescriptor::textureCube(PixelFormat::R32Float, c.width)
                                              : TextureDescriptor::texture2D(PixelFormat::R32Float, c.width, c.height));
    CommandBufferPtr buffer = queue_->commandBuffer();
    auto encoder = buffer->computeCommandEncoder();
    encoder->setComputePipelineState(pipeline("countVisits"));
    encoder->setTexture(t, 0);
    if (c.threads)
      encoder->dispatchThreads(c.grid, c.group);
    else
      encoder->dispatchThreadgroups(c.grid, c.group);
    encoder->endEncoding();
    buffer->commit();
    buffer->waitUntilCompleted();
    ASSERT_EQ(buffer->status(), CommandBufferStatus::Completed);
    // Looks at every slice, so a cube face that was skipped or run twice is found as well.
    for (uint32_t s = 0; s < t->sliceCount(); ++s)
      for (uint32_t y = 0; y < t->height(); ++y)
        for (uint32_t x = 0; x < t->width(); ++x) ASSERT_EQ(gputest::texel(*t, x, y, s).x, 1.0f) << x << "," << y << "," << s;
  }
}

// Bindings are taken when the dispatch is encoded; buffers run in commit order, each seeing
// the one before; handlers run with the final status.
TEST_F(GPUCommandQueue, BuffersRunInOrderWithTheBindingsOfTheirDispatch) {
  TexturePtr t = gputest::texture2D(PixelFormat::R32Float, 8, 8);
  std::vector<int> order;
  std::mutex mutex;
  std::vector<CommandBufferPtr> buffers;
  for (int i = 0; i < 3; ++i) {
    CommandBufferPtr buffer = queue_->commandBuffer();
    auto encoder = buffer->computeCommandEncoder();
    encoder->setComputePipelineState(pipeline("fill"));
    encoder->setTexture(t, 0);
    const float value = static_cast<float>(i + 1);
    // This variable lives for one turn of the loop while the buffer may run later, so its bytes
    // have to be taken during encoding.
    encoder->setBytes(&value, sizeof value, 0);
    encoder->dispatchThreads({8, 8, 1}, {8, 8, 1});
    const float later = 99;
    encoder->setBytes(&later, sizeof later, 0);  // too late for the dispatch above
    encoder->endEncoding();
    // i and t are captured by value because the handler can run after this turn of the loop has
    // ended. The handler has to finish before the next buffer overwrites the texture: buffer 0
    // must still see 1, buffer 1 must see 2.
    buffer->addCompletedHandler([&, i, t](CommandBuffer& b) {
      std::lock_guard lock(mutex);
      EXPECT_EQ(b.status(), CommandBufferStatus::Completed);
      EXPECT_EQ(gputest::texel(*t, 7, 7).x, static_cast<float>(i + 1));
      order.push_back(i);
    });
    buffer->commit();
    buffers.push_back(buffer);
  }
  // Waiting for the last buffer covers the earlier ones, as a queue runs them in commit order. Its
  // handler must have returned by then too, or order could still lack the 2.
  buffers.back()->waitUntilCompleted();
  std::lock_guard lock(mutex);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// Failed work is never reported as done: the status is Error with a description, and the work
// after the failure does not run.
TEST_F(GPUCommandQueue, FailedWorkCompletesWithAnError) {
  struct Case {
    const char* what;
    const char* kernel;  // null: no pipeline set
    Size3 group;
  };
  // A group of 64 by 32 is 2048 threads, while 32 by 32 is accepted in the tests above. The last
  // row fails inside the kernel, since this test never binds a value.
  const Case cases[] = {
      {"kernel calls fail", "fails", {8, 8, 1}},
      {"kernel throws", "throws", {8, 8, 1}},
      {"no pipeline", nullptr, {8, 8, 1}},
      {"group too large", "fill", {64, 32, 1}},
      {"fill without its value", "fill", {8, 8, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TexturePtr t = gputest::texture2D(PixelFormat::R32Float, 8, 8);
    CommandBufferPtr buffer = queue_->commandBuffer();
    auto encoder = buffer->computeCommandEncoder();
    if (c.kernel) encoder->setComputePipelineState(pipeline(c.kernel));
    encoder->setTexture(t, 0);
    encoder->dispatchThreads({8, 8, 1}, c.group);
    // Valid work after the failing dispatch. Had it run, texel 0,0 would read 1, so the zero
    // expected at the end shows that it was skipped.
    encoder->setComputePipelineState(pipeline("countVisits"));
    encoder->dispatchThreads({8, 8, 1}, {8, 8, 1});
    encoder->endEncoding();
    std::atomic<int> handled{0};
    buffer->addCompletedHandler([&](CommandBuffer& b) {
      EXPECT_EQ(b.status(), CommandBufferStatus::Error);
      handled.fetch_add(1);
    });
    buffer->commit();
    buffer->waitUntilCompleted();
    // The handler runs for failed buffers too, exactly once, and has finished when the wait
    // returns. It refers to a local of this loop, so it may not run any later.
    EXPECT_EQ(handled.load(), 1);
    EXPECT_EQ(buffer->status(), CommandBufferStatus::Error);
    // An ASSERT because the checks below it dereference the error.
    ASSERT_TRUE(buffer->error());
    EXPECT_EQ(buffer->error()->domain(), kCommandBufferErrorDomain);
    EXPECT_FALSE(buffer->error()->localizedDescription().empty());
    EXPECT_EQ(gputest::texel(*t, 0, 0).x, 0.0f) << "the work after the failure ran";
  }
}

TEST_F(GPUCommandQueue, BlitsCopyBetweenBuffersAndTexturesAndRefuseOutOfBounds) {
  const float values[4] = {1, 2, 3, 4};
  BufferPtr in = device_->newBuffer(values, sizeof values), out = device_->newBuffer(sizeof values);
  TexturePtr a = gputest::texture2D(PixelFormat::R32Float, 2, 2), b = gputest::texture2D(PixelFormat::R32Float, 4, 4);
  CommandBufferPtr buffer = queue_->commandBuffer();
  auto blit = buffer->blitCommandEncoder();
  // The numbers 8 and 16 are the bytes in a row, two floats of four bytes, and in the whole image
  // of two rows.
  blit->copyFromBuffer(in, 0, 8, 16, {2, 2, 1}, a, 0, 0, {0, 0, 0});
  // Lands in the lower right quarter of b, so the 4 at 1,1 in a arrives at 3,3. Copying that
  // quarter back out must then give the four input values again.
  blit->copyFromTexture(a, 0, 0, {0, 0, 0}, {2, 2, 1}, b, 0, 0, {2, 2, 0});
  blit->copyFromTextureToBuffer(b, 0, 0, {2, 2, 0}, {2, 2, 1}, out, 0, 8, 16);
  blit->endEncoding();
  buffer->commit();
  buffer->waitUntilCompleted();
  ASSERT_EQ(buffer->status(), CommandBufferStatus::Completed);
  EXPECT_EQ(std::memcmp(out->contents(), values, sizeof values), 0);
  EXPECT_EQ(gputest::texel(*b, 3, 3).x, 4.0f);

  CommandBufferPtr bad = queue_->commandBuffer();
  auto outside = bad->blitCommandEncoder();
  // Two texels from 3 would reach column 5 of a texture that is 4 wide, so the copy must fail as a
  // whole.
  outside->copyFromTexture(a, 0, 0, {0, 0, 0}, {2, 2, 1}, b, 0, 0, {3, 3, 0});
  outside->endEncoding();
  bad->commit();
  bad->waitUntilCompleted();
  EXPECT_EQ(bad->status(), CommandBufferStatus::Error);
}

// A buffer waiting for an event blocks its queue only; the listener runs on its own queue, not on
// the thread that set the value, and its even value lets the waiting buffer go on.
TEST_F(GPUCommandQueue, AWaitOnASharedEventBlocksOnlyItsQueue) {
  // The order to keep in mind: the stitch buffer signals 1 and waits for 2; the listener wakes at
  // 1 and blocks on renderDone; the render buffer runs to its end meanwhile; only then is
  // renderDone set, the listener signals 2 and the stitch buffer finishes.
  CommandQueuePtr stitch = device_->newCommandQueue(), render = device_->newCommandQueue();
  SharedEventPtr event = device_->newSharedEvent();
  auto listenerQueue = DispatchQueue::createSerial("gpu.tests.listener");
  auto listener = SharedEventListener::create(listenerQueue);

  std::promise<void> renderDone;
  std::atomic<bool> stitchDone{false}, listenerOnItsQueue{false};
  // listenerThread needs no lock: the listener writes it before signalling 2, and it is read after
  // the wait for the buffer that depends on that 2.
  std::thread::id committer = std::this_thread::get_id(), listenerThread;
  event->notifyListener(listener, 1, [&](SharedEvent& e, uint64_t value) {
    listenerOnItsQueue = listenerQueue->isCurrent();
    listenerThread = std::this_thread::get_id();
    // Holds the stitch buffer until the render buffer on the other queue is done.
    renderDone.get_future().wait();
    e.setSignaledValue(value + 1);
  });

  CommandBufferPtr waiting = stitch->commandBuffer();
  waiting->encodeSignalEvent(event, 1);
  // The signal has to be encoded before the wait. The other way round the buffer would stop at the
  // wait, value 1 would not be signalled and the listener would not wake.
  waiting->encodeWaitForEvent(event, 2);
  waiting->addCompletedHandler([&](CommandBuffer&) { stitchDone = true; });
  waiting->commit();

  TexturePtr t = gputest::texture2D(PixelFormat::R32Float, 4, 4);
  CommandBufferPtr other = render->commandBuffer();
  auto encoder = other->computeCommandEncoder();
  encoder->setComputePipelineState(pipeline("countVisits"));
  encoder->setTexture(t, 0);
  encoder->dispatchThreads({4, 4, 1}, {4, 4, 1});
  encoder->endEncoding();
  other->commit();
  // If a waiting buffer held up other queues, the test would hang here.
  other->waitUntilCompleted();
  EXPECT_EQ(other->status(), CommandBufferStatus::Completed);
  // Certain at this point, not a matter of timing: the listener is still held by the promise, so
  // value 2 cannot have been set.
  EXPECT_FALSE(stitchDone.load());
  // Has to come before the wait below, which otherwise would not return.
  renderDone.set_value();

  waiting->waitUntilCompleted();
  EXPECT_EQ(waiting->status(), CommandBufferStatus::Completed);
  EXPECT_EQ(event->signaledValue(), 2u);
  EXPECT_TRUE(listenerOnItsQueue.load());
  EXPECT_NE(listenerThread, committer);
}

// The per-frame scheme of the renderer: the handler holds its owner weakly, and when the owner is
// gone it still sets the even value, so the GPU never waits for ever.
TEST_F(GPUCommandQueue, AListenerWhoseOwnerIsGoneStillSetsTheValue) {
  SharedEventPtr event = device_->newSharedEvent();
  auto listener = SharedEventListener::create(DispatchQueue::createSerial("gpu.tests.listener"));
  auto owner = std::make_shared<int>(7);
  std::weak_ptr<int> weakOwner = owner;
  // Starts as true, so the false expected at the end can only come from the handler.
  std::atomic<bool> ownerSeen{true};
  event->notifyListener(listener, 3, [weakOwner, &ownerSeen](SharedEvent& e, uint64_t value) {
    ownerSeen = weakOwner.lock() != nullptr;
    e.setSignaledValue(value + 1);
  });
  // Released before the commit, so the owner is surely gone when value 3 is signalled and the
  // handler runs.
  owner.reset();
  CommandBufferPtr buffer = queue_->commandBuffer();
  buffer->encodeSignalEvent(event, 3);
  // Goes on only when the handler sets 3 + 1 = 4. A handler that returned early without an owner
  // would leave the wait below hanging.
  buffer->encodeWaitForEvent(event, 4);
  buffer->commit();
  buffer->waitUntilCompleted();
  EXPECT_EQ(buffer->status(), CommandBufferStatus::Completed);
  EXPECT_FALSE(ownerSeen.load());
  EXPECT_EQ(event->signaledValue(), 4u);
}

TEST_F(GPUCommandQueue, AListenerForAValueAlreadyReachedIsPostedNotCalledInline) {
  SharedEventPtr event = device_->newSharedEvent();
  event->setSignaledValue(5);
  auto queue = DispatchQueue::createSerial("gpu.tests.listener");
  // Carries both observations to this thread, and getting the future waits until the listener has
  // run.
  std::promise<std::pair<uint64_t, bool>> seen;
  const std::thread::id caller = std::this_thread::get_id();
  event->notifyListener(SharedEventListener::create(queue), 2, [&](SharedEvent&, uint64_t value) {
    seen.set_value({value, queue->isCurrent() && std::this_thread::get_id() != caller});
  });
  const auto [value, onItsQueue] = seen.get_future().get();
  // The handler is given the value the event has reached, 5, not the 2 it was registered for.
  EXPECT_EQ(value, 5u);
  EXPECT_TRUE(onItsQueue);
}

// The recording device logs what was encoded and runs nothing.
TEST(GPURecordingDevice, LogsPassesAndRunsNothing) {
  DevicePtr device = Device::createRecording();
  ASSERT_TRUE(device->recording());
  LibraryPtr library = device->newDefaultLibrary(kLibrary);
  TexturePtr t = gputest::texture2D(PixelFormat::R32Float, 4, 4, "destination");
  // The log refers to textures, buffers and fences by label, so each one gets a label the checks
  // below can recognise.
  BufferPtr params = device->newBuffer(16);
  params->setLabel("params");
  FencePtr fence = device->newFence();
  fence->setLabel("f");
  CommandBufferPtr buffer = device->newCommandQueue()->commandBuffer();
  buffer->setLabel("frame");
  auto encoder = buffer->computeCommandEncoder();
  encoder->setLabel("count Encoder");
  encoder->waitForFence(fence);
  encoder->setComputePipelineState(device->newComputePipelineState(library->newFunctionWithName("countVisits")));
  encoder->setTexture(t, 0);
  encoder->setBuffer(params, 0, 0);
  const uint8_t flag = 1;
  // Index 1, because index 0 is taken by the buffer. The log keeps the two apart: buffers by
  // label, bytes by content.
  encoder->setBytes(&flag, 1, 1);
  // Far larger than the 4 by 4 texture, which does not matter as nothing is executed. The 60 by 34
  // groups below cover the same area: 1920 / 32 is 60, and 1080 / 32 is 33.75, rounded up.
  encoder->dispatchThreads({1920, 1080, 1}, {32, 32, 1});
  encoder->dispatchThreadgroups({60, 34, 1}, {32, 32, 1});
  encoder->updateFence(fence);
  encoder->endEncoding();
  buffer->commit();
  buffer->waitUntilCompleted();
  // A recorded buffer still completes normally, so code that waits for it works unchanged.
  EXPECT_EQ(buffer->status(), CommandBufferStatus::Completed);
  EXPECT_EQ(gputest::texel(*t, 0, 0).x, 0.0f) << "the kernel ran";

  const std::vector<RecordedPass> passes = device->recording()->passes();
  // One encoder makes one pass, even with two dispatches in it.
  ASSERT_EQ(passes.size(), 1u);
  const RecordedPass& p = passes[0];
  EXPECT_EQ(p.kind, "compute");
  EXPECT_EQ(p.commandBuffer, "frame");
  EXPECT_EQ(p.label, "count Encoder");
  EXPECT_EQ(p.pipeline, "countVisits");
  EXPECT_EQ(p.textures, (std::map<size_t, std::string>{{0, "destination"}}));
  EXPECT_EQ(p.buffers, (std::map<size_t, std::string>{{0, "params"}}));
  EXPECT_EQ(p.bytes, (std::map<size_t, std::vector<uint8_t>>{{1, {1}}}));
  // Dispatches and fence calls appear in the order they were encoded; pipeline and bindings have
  // fields of their own.
  EXPECT_EQ(p.work, (std::vector<std::string>{"waitForFence f", "dispatchThreads 1920x1080x1 32x32x1",
                                              "dispatchThreadgroups 60x34x1 32x32x1", "updateFence f"}));
}

}  // namespace
}  // namespace platform::gpu
