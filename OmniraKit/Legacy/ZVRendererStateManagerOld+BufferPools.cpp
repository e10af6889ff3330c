// The state manager's buffer pools, the texture to present and the debug output folder.
#include <ctime>

#include "OmniraKit/Legacy/ZVRendererStateManagerOld.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "platform/foundation/FileManager.h"

namespace {

// A null slot means the caller does not want the reason, and no error is built.
void setError(platform::ErrorPtr* slot, int64_t code, std::string_view description) {
  if (slot) *slot = ZVRendererUtilities::errorWithDescription(kZVRendererStateOldManagerOldErrorDomain, code, description);
}

}  // namespace

std::shared_ptr<ZVSphericalNewRenderBuffer> ZVRendererStateManagerOld::getRenderBufferWithPunchState(
    const std::shared_ptr<PunchState>& punchState, bool forStitch, platform::ErrorPtr* error) {
  const auto state = getRendererState();
  const bool debugRequest = state && state->dumpStitchOutput();
  auto buffer = getRenderBufferForStitch(forStitch, debugRequest, error);
  if (!buffer) {
    // Keeps the rule that a null result comes with an error whenever the caller passed a slot for
    // one.
    if (error && !*error) setError(error, 1, "No renderbuffer but no error given.");
    return nullptr;
  }
  if (forStitch) {
    buffer->setupForStitch();
    // Offline, the stitch buffer also renders the frame for the writer.
    if (state->providers() && state->providers()->writerProvider()) buffer->updatePunchState(punchState);
  } else {
    // The flags go into the caller's punch state itself, and before updatePunchState() so that the
    // buffer receives them.
    if (buffer->debugExport() && punchState) punchState->setERPOutput(true, false);
    buffer->updatePunchState(punchState);
  }
  return buffer;
}

// Hands out a pooled buffer, or a new one if none is free and fewer than `maximum` are in flight,
// so free and in-flight buffers together stay within `maximum`. Null comes with code 4 for a mask
// not yet drawn, 2 for a missing state or queue and 3 for an exhausted pool.
std::shared_ptr<ZVSphericalNewRenderBuffer> ZVRendererStateManagerOld::getRenderBufferForStitch(
    bool forStitch, bool exportDebug, platform::ErrorPtr* error) {
  const auto state = getRendererState();
  // A snapshot without a generator passes, as it does for media that needs no stitching.
  if (forStitch && state && state->maskGenerator() && !state->maskGenerator()->maskGenerated()) {
    setError(error, 4, "Mask not generated.");
    return nullptr;
  }
  const platform::gpu::CommandQueuePtr& commandQueue =
      forStitch ? metalState_->stitchCommandQueue() : metalState_->renderCommandQueue();
  Pool& p = pool(forStitch);
  if (!state || !commandQueue || !p.queue) {
    setError(error, 2, "Objects needed for render buffers not present.");
    return nullptr;
  }
  std::shared_ptr<ZVSphericalNewRenderBuffer> buffer;
  // Weak, because the manager owns the pools and through them the buffers.
  std::weak_ptr<ZVSphericalRenderBufferCompletionDelegate> delegate =
      std::static_pointer_cast<ZVSphericalRenderBufferCompletionDelegate>(shared_from_this());
  // The pool's serial queue serves as its lock. The call waits for the block, so the locals
  // captured by reference stay valid; calling this from that same queue would deadlock.
  p.queue->sync([&] {
    if (!p.free.empty()) {
      // Freed buffers enter at the front and leave from the back, so the one free longest goes
      // first: after A and then B are freed the list is B, A and the next request gets A.
      buffer = p.free.back();
      p.free.pop_back();
      // A reused buffer may still carry the snapshot of an earlier request.
      buffer->setRenderState(state);
    } else if (p.inFlight.size() < p.maximum) {
      buffer = ZVSphericalNewRenderBuffer::initWithState(state);
    } else {
      setError(error, 3, "Objects needed for render buffers not present.");
      return;
    }
    // A dump request is taken by exactly one buffer.
    bool mark = false;
    if (exportDebug) mark = forStitch ? state->takeDumpStitchOutput() : state->takeDumpRenderOutput();
    buffer->setCommandQueue(commandQueue);
    buffer->setDebugExport(mark);
    buffer->setStitch(forStitch);
    buffer->setCompletionDelegate(delegate);
    p.inFlight.push_back(buffer);
  });
  return buffer;
}

void ZVRendererStateManagerOld::freeRenderBuffer(const std::shared_ptr<ZVSphericalNewRenderBuffer>& buffer) {
  if (!buffer) return;
  // The stitch mark set when the buffer was handed out leads it back to the pool it came from.
  Pool& p = pool(buffer->stitch());
  buffer->free();
  p.queue->sync([&] {
    const auto it = std::find(p.inFlight.begin(), p.inFlight.end(), buffer);
    // A buffer returned twice must not be in the free list twice.
    if (it == p.inFlight.end()) return;
    p.inFlight.erase(it);
    p.free.insert(p.free.begin(), buffer);
  });
}

// Ends a buffer's trip. Its texture is published only without an error and when
// setReadyToPresent() agrees, but the buffer goes back in either case; otherwise the pool would
// run out after `maximum` failures.
void ZVRendererStateManagerOld::renderBuffer(const std::shared_ptr<ZVSphericalNewRenderBuffer>& buffer,
                                             const platform::ErrorPtr& error) {
  if (!buffer) return;
  if (!error && buffer->renderTexture() && buffer->setReadyToPresent())
    setNewReadyToPresentTextureFromRenderBuffer(buffer);
  freeRenderBuffer(buffer);
}

void ZVRendererStateManagerOld::setNewReadyToPresentTextureFromRenderBuffer(
    const std::shared_ptr<ZVSphericalNewRenderBuffer>& buffer) {
  if (!buffer) return;
  std::shared_ptr<ZVRenderTexture> texture = buffer->renderTexture();
  // Detached before the buffer returns to the pool, so a reused buffer does not share the texture
  // that is being presented.
  buffer->setRenderTexture(nullptr);
  std::shared_ptr<ZVRenderTexture> replaced;
  {
    std::lock_guard lock(mutex_);
    replaced = std::move(readyToPresentStitchedTexture_);
    readyToPresentStitchedTexture_ = std::move(texture);
  }
  // The replaced texture goes back to the texture manager here, outside the lock.
}

std::shared_ptr<ZVRenderTexture> ZVRendererStateManagerOld::readyToPresentStitchedTexture() const {
  std::lock_guard lock(mutex_);
  return readyToPresentStitchedTexture_;
}

void ZVRendererStateManagerOld::setReadyToPresentStitchedTexture(std::shared_ptr<ZVRenderTexture> texture) {
  std::lock_guard lock(mutex_);
  readyToPresentStitchedTexture_ = std::move(texture);
}

void ZVRendererStateManagerOld::nadirFixBuffer(const platform::gpu::BufferPtr& buffer) {
  if (const auto state = getRendererState()) state->setNadirFixBuffer(buffer);
}

// Read on the pool's queue, so a handout in progress is finished first; the number may be out of
// date once it is returned.
size_t ZVRendererStateManagerOld::count(bool stitch, bool inFlight) const {
  const Pool& p = pool(stitch);
  size_t n = 0;
  p.queue->sync([&] { n = inFlight ? p.inFlight.size() : p.free.size(); });
  return n;
}

size_t ZVRendererStateManagerOld::inFlightRenderBufferCount() const { return count(false, true); }
size_t ZVRendererStateManagerOld::freeRenderBufferCount() const { return count(false, false); }
size_t ZVRendererStateManagerOld::inFlightStitchBufferCount() const { return count(true, true); }
size_t ZVRendererStateManagerOld::freeStitchBufferCount() const { return count(true, false); }

// Month first, in local time and down to the second, so two calls within one second give the same
// name. The date takes 19 characters and a terminator, which fits the array.
std::string ZVRendererStateManagerOld::debugDirectoryName(std::chrono::system_clock::time_point time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&t, &local);
  char date[32];
  std::strftime(date, sizeof date, "%m-%d-%Y_%H:%M:%S", &local);
  return std::string("DebugOutput_") + date;
}

platform::ErrorPtr ZVRendererStateManagerOld::createNewDebugDirectory() {
  const std::filesystem::path path = platform::FileManager::userDirectory(platform::UserDirectory::Documents) /
                                     debugDirectoryName(std::chrono::system_clock::now());
  {
    // The lock covers only the path and is released before the disk work. The path is stored
    // first, so debugOutputDirectory() names it whatever createDirectory() returns.
    std::lock_guard lock(mutex_);
    debugOutputDirectory_ = path;
  }
  return platform::FileManager::createDirectory(path, true);
}

std::filesystem::path ZVRendererStateManagerOld::debugOutputDirectory() const {
  std::lock_guard lock(mutex_);
  return debugOutputDirectory_;
}
