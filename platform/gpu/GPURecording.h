#pragma once
// What a recording device's encoders were asked to do, pass by pass, for tests of pass order and
// bindings: nothing runs. Thread-safe.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform::gpu {

struct RecordedPass {
  std::string kind;           // "compute", "render", "blit", "signalEvent", "waitForEvent"
  std::string commandBuffer;  // its command buffer's label
  std::string label;          // the encoder's label (the event's for signals and waits)
  std::string pipeline;       // compute: the kernel's name; render: "vertex/fragment"
  // Bindings by index, as labels (compute, or the fragment stage of a render pass).
  std::map<size_t, std::string> textures;
  std::map<size_t, std::string> buffers;
  std::map<size_t, std::vector<uint8_t>> bytes;
  std::map<size_t, std::string> vertexBuffers;
  std::vector<std::string> attachments;  // render: "label[slice]"
  // In order: "waitForFence f", "updateFence f", "dispatchThreads 1920x1080x1 32x32x1",
  // "dispatchThreadgroups 60x34x1 32x32x1", "draw triangleStrip 0 4", "copy …", "value 3".
  std::vector<std::string> work;
};

class GPURecording {
 public:
  void add(RecordedPass pass);
  std::vector<RecordedPass> passes() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedPass> passes_;
};

}  // namespace platform::gpu
