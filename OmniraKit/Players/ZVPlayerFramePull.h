#pragma once
// Pulls the frames of one instant from the video outputs of a movie's tracks: one output, or a
// pair that must show the same instant. A set is taken only when every output has a new frame for
// the same item time, and its time is the first output's display time. Outputs that never deliver
// are recovered: after 30 pulls without a set, before the first set ever arrived, the owner is
// asked to remake the outputs that had nothing, and the count starts again. Once a set has
// arrived, pulls without one are not counted (a paused movie has nothing new).
//
// Threads: pulls on the frame loop's thread; the counters may be read from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/media/DisplayLink.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "platform/media/Time.h"

class ZVPlayerFramePull {
 public:
  using Time = platform::media::Time;
  using Outputs = std::vector<std::shared_ptr<platform::media::PlayerItemVideoOutput>>;
  using PixelBuffers = std::vector<platform::media::PixelBufferPtr>;
  static constexpr int32_t kRecoveryTicks = 30;

  struct Frame {
    std::shared_ptr<PixelBuffers> buffers;  // one per output, in the outputs' order
    Time sampleTime;                         // the first buffer's display time
  };

  // `outputs` must all exist. The item time asked of them (read from the first output) goes to
  // `timeRead` when given. `recreate` gets the index of each output to remake.
  std::optional<Frame> pull(const Outputs& outputs, const platform::media::DisplayTimeStamp& timeStamp,
                            Time* timeRead, const std::function<void(size_t index)>& recreate);

  // The pixel buffers of a frame-data array value (a photo's or a live batch's); none when the
  // value is no array.
  static std::shared_ptr<PixelBuffers> pixelBuffersOf(const platform::Value* array);

  // A new set of outputs: nothing delivered yet, nothing counted.
  void reset();
  bool outputsWorking() const { return outputsWorking_; }
  int32_t failedCounter() const { return failedCounter_; }

 private:
  std::atomic<bool> outputsWorking_{false};
  std::atomic<int32_t> failedCounter_{0};
};
