#pragma once
// The hand-over slot between a player view's frame sources (the frame loop's pulls, a live feed,
// a still) and its renderer: one frame at a time, with its stabilization and orientation
// rotations, its rows of the stabilization, warp and nadir side files, its time and its lens
// record, and a new-frame mark. A frame not taken yet is replaced by the next. Taking the frame
// clears the mark in the same step, and the frame data taken holds its own buffer references, so
// a later clear or hand-over never empties the buffers of a stitch that is running on them.
//
// Threads: any; every read and write is one synchronous block on the serial queue
// "com.pixelBuffer.serialQueue", never entered from inside itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "OmniraKit/AssetProviders/FrameMetadata/ZVSphericalFrameMetadata.h"
#include "OmniraKit/Renderer/ZVFrameData.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/gpu/SIMD.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/Time.h"

class ZVPlayerFrameSlot {
 public:
  using PixelBuffers = std::vector<platform::media::PixelBufferPtr>;
  using Matrix = platform::simd_float4x4;
  using Time = platform::media::Time;

  struct Frame {
    std::shared_ptr<PixelBuffers> pixelBuffers;
    Matrix frameStabilizationMatrix;
    std::optional<int64_t> frameERSStabilizationArrayIndex, warpFileFrameIndex, nadirFileFrameIndex;
    Matrix frameIORIMatrix;
    Time sampleTime = Time::invalid();
    std::shared_ptr<ZVSphericalFrameMetadata> frameMetadata;
  };

  ZVPlayerFrameSlot();

  // Replaces the frame and sets the mark.
  void handOver(Frame frame);
  bool hasNewFrame() const;
  // The frame as frame data of its own buffers, `expected` buffers promised; clears the mark.
  std::shared_ptr<ZVFrameData> takeFrameData(int32_t expected);
  // The frame's buffer list itself; clears the mark.
  std::shared_ptr<PixelBuffers> takePixelBuffers();
  // Empties the buffer list, drops the lens record and clears the mark.
  void clear();
  // Drops the buffer list as well (the view is cleaned up).
  void release();
  // Sets the mark: always, or only while the slot holds buffers.
  void markNew();
  void markNewIfHoldingBuffers();
  // A copy of the frame's fields (the buffer list shared).
  Frame frame() const;
  // Identity rotations, no ERS row.
  void resetRotations();
  // Runs `body` on the frame inside the slot's block (for updates of one field from another).
  void update(const std::function<void(Frame&)>& body);

  const platform::DispatchQueuePtr& queue() const { return queue_; }

 private:
  platform::DispatchQueuePtr queue_;
  Frame frame_;
  bool isNew_ = false;
};
