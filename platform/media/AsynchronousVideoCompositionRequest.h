#pragma once
// One frame a custom compositor is asked to make, in the manner of an asynchronous video
// composition request: the source frame of each track at the composition time, the instruction
// in force and the render context, and three ways to finish: with a frame, as cancelled, or with
// an error. The first finish counts; later ones are ignored, so a compositor racing a cancel
// cannot report twice. Its owner hears the outcome through the completion it gave, on the thread
// that finishes. Thread-safe.

#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "platform/foundation/Error.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/Time.h"
#include "platform/media/VideoCompositionInstruction.h"
#include "platform/media/VideoCompositionRenderContext.h"

namespace platform::media {

class AsynchronousVideoCompositionRequest {
 public:
  enum class Outcome { Frame, Cancelled, Error };
  struct Result {
    Outcome outcome = Outcome::Error;
    PixelBufferPtr frame;
    // For Outcome::Error; may be null when the compositor had none to give.
    ErrorPtr error;
  };
  using Completion = std::function<void(const Result&)>;

  static std::shared_ptr<AsynchronousVideoCompositionRequest> create(
      Time compositionTime, std::shared_ptr<const VideoCompositionInstruction> instruction,
      std::shared_ptr<VideoCompositionRenderContext> renderContext, std::map<TrackID, PixelBufferPtr> sourceFrames,
      Completion completion);

  Time compositionTime() const { return compositionTime_; }
  const std::shared_ptr<const VideoCompositionInstruction>& videoCompositionInstruction() const { return instruction_; }
  const std::shared_ptr<VideoCompositionRenderContext>& renderContext() const { return renderContext_; }
  std::vector<TrackID> sourceTrackIDs() const;
  // None for a track the request carries no frame of.
  PixelBufferPtr sourceFrameByTrackID(TrackID trackID) const;

  void finishWithComposedVideoFrame(PixelBufferPtr frame);
  void finishCancelledRequest();
  void finishWithError(ErrorPtr error);
  bool isFinished() const { return finished_.load(); }

 private:
  AsynchronousVideoCompositionRequest() = default;
  void finish(Result result);

  Time compositionTime_;
  std::shared_ptr<const VideoCompositionInstruction> instruction_;
  std::shared_ptr<VideoCompositionRenderContext> renderContext_;
  std::map<TrackID, PixelBufferPtr> sourceFrames_;
  Completion completion_;
  std::atomic<bool> finished_{false};
};

}  // namespace platform::media
