/*
 * Keeps the bindings in two forms: the live table that work is run with and, on a recording
 * device, labels and bytes for the log. Recorded work gathers in the pass until endEncoding()
 * stamps it with its kind and label and gives it to the command buffer. Banded work reports
 * through the argument table's failure record, which the bands share.
 */
#include "platform/gpu/CommandEncoder.h"

#include <cstdint>
#include <exception>
#include <vector>

#include "platform/dispatch/ForkJoinPool.h"

namespace platform::gpu {
namespace {

// Bands of at least this many rows: a split must pay for its wake-up.
constexpr uint32_t kMinRowsPerBand = 8;

}  // namespace
void CommandEncoder::bindTexture(TexturePtr texture, size_t index) {
  // The label must be taken before the move empties the pointer.
  if (recording()) recorded_.textures[index] = labelOf(texture);
  bindings_.setTexture(std::move(texture), index);
}

void CommandEncoder::bindBuffer(BufferPtr buffer, size_t offset, size_t index) {
  if (recording()) {
    recorded_.buffers[index] = labelOf(buffer);
    recorded_.bytes.erase(index);
  }
  bindings_.setBuffer(std::move(buffer), offset, index);
}

void CommandEncoder::bindBytes(const void* bytes, size_t length, size_t index) {
  if (recording()) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    recorded_.bytes[index] = b ? std::vector<uint8_t>(b, b + length) : std::vector<uint8_t>();
    recorded_.buffers.erase(index);
  }
  bindings_.setBytes(bytes, length, index);
}

void CommandEncoder::recordWork(std::string work) {
  if (recording()) recorded_.work.push_back(std::move(work));
}

void CommandEncoder::waitForFence(const FencePtr& fence) {
  if (fence) recordWork("waitForFence " + fence->label());
}

void CommandEncoder::updateFence(const FencePtr& fence) {
  if (fence) recordWork("updateFence " + fence->label());
}

std::string CommandEncoder::runBands(const ArgumentTable& arguments, uint32_t rows,
                                     const std::function<void(uint32_t first, uint32_t end)>& band) {
  ForkJoinPool::shared().parallelRows(
      rows,
      [&](uint32_t first, uint32_t end) {
        // Caught inside the band, a throw becomes a failure in the shared record instead of
        // travelling into the pool.
        try {
          band(first, end);
        } catch (const std::exception& e) {
          arguments.fail(e.what());
        } catch (...) {
          arguments.fail("unknown exception");
        }
      },
      kMinRowsPerBand);
  // Also returns what a kernel reported through fail() without throwing.
  return arguments.failure();
}

void CommandEncoder::endEncoding() {
  // A second call must stop here, because the recorded pass has already been moved away.
  if (ended_) return;
  ended_ = true;
  if (recording()) {
    recorded_.kind = kind_;
    recorded_.label = label_;
    buffer_->record(std::move(recorded_));
  }
}

}  // namespace platform::gpu
