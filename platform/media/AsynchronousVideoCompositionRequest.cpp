/*
 * Carries one frame's sources to a compositor and the outcome back to the owner. Creation fills in
 * the fields before handing the request out, and after that only the finished flag changes, so the
 * source frames are read without a lock. The three ways to finish each build a result and meet in
 * one function.
 */
#include "platform/media/AsynchronousVideoCompositionRequest.h"

namespace platform::media {

std::shared_ptr<AsynchronousVideoCompositionRequest> AsynchronousVideoCompositionRequest::create(
    Time compositionTime, std::shared_ptr<const VideoCompositionInstruction> instruction,
    std::shared_ptr<VideoCompositionRenderContext> renderContext, std::map<TrackID, PixelBufferPtr> sourceFrames,
    Completion completion) {
  std::shared_ptr<AsynchronousVideoCompositionRequest> request(new AsynchronousVideoCompositionRequest);
  request->compositionTime_ = compositionTime;
  request->instruction_ = std::move(instruction);
  request->renderContext_ = std::move(renderContext);
  request->sourceFrames_ = std::move(sourceFrames);
  request->completion_ = std::move(completion);
  return request;
}

std::vector<TrackID> AsynchronousVideoCompositionRequest::sourceTrackIDs() const {
  std::vector<TrackID> ids;
  // The map is ordered by key, so the IDs come out ascending.
  for (const auto& [id, frame] : sourceFrames_) ids.push_back(id);
  return ids;
}

PixelBufferPtr AsynchronousVideoCompositionRequest::sourceFrameByTrackID(TrackID trackID) const {
  const auto it = sourceFrames_.find(trackID);
  return it == sourceFrames_.end() ? nullptr : it->second;
}

void AsynchronousVideoCompositionRequest::finishWithComposedVideoFrame(PixelBufferPtr frame) {
  finish({Outcome::Frame, std::move(frame), nullptr});
}

void AsynchronousVideoCompositionRequest::finishCancelledRequest() { finish({Outcome::Cancelled, nullptr, nullptr}); }

void AsynchronousVideoCompositionRequest::finishWithError(ErrorPtr error) {
  finish({Outcome::Error, nullptr, std::move(error)});
}

void AsynchronousVideoCompositionRequest::finish(Result result) {
  // The exchange returns the old value, so of two threads finishing at once just one sees false
  // and goes on. The flag is set before the completion runs, so finishing again from inside it
  // returns here.
  if (finished_.exchange(true)) return;
  if (completion_) completion_(result);
}

}  // namespace platform::media
