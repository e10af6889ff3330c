// Pointer and gesture input of the spherical player view, passed to its virtual camera, and the
// motion track: each update appends the camera's matrix and field of view at the current media
// time to the recorded segments. Input arrives on the main thread; the update from any thread.
#include "OmniraKit/AssetProviders/DirectorTrack/MotionSegment.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/Keyframing/KeyframingPlayer.h"
#include "OmniraKit/Players/ZVSphericalPlayerView.h"
#include "platform/media/Player.h"

using State = platform::GestureRecognizerState;

// Climbs the superview links to the root and returns that root's frame. A view with no superview
// answers with its own frame, so the optional comes back filled in either case. The rotate drags
// need it beside the pointer's window position.
std::optional<platform::Rect> ZVSphericalPlayerView::windowFrame() const {
  const platform::View* top = this;
  while (top->superview()) top = top->superview();
  return top->frame();
}

// Without a camera the answer is a zero field of view and a value-initialized matrix, so a caller
// that can't use those has to test for the camera first.
std::pair<float, platform::GLKMatrix4> ZVSphericalPlayerView::cameraView() const {
  if (!tarvikCamera_) return {0.0f, platform::GLKMatrix4{}};
  return {tarvikCamera_->fov(), tarvikCamera_->modelViewInverseMatrix()};
}

// ---- Pointer input ----

void ZVSphericalPlayerView::mouseDown(const platform::MouseEvent& event) {
  // Zoom is tested before rotate, so zoom wins when both flags are on. The flags are read again at
  // each event: they have to hold still from press to release for one drag to stay with one kind
  // of camera call.
  if (touchAndGesturesEnabled_ && tarvikCamera_) {
    if (dragZoomEnabled_)
      tarvikCamera_->macZoomDrag(event.locationInWindow, TarvikEyesCamera::DragBegan);
    else if (dragRotateEnabled_)
      tarvikCamera_->macRotateDrag(event.locationInWindow, windowFrame(), TarvikEyesCamera::DragBegan);
    else
      tarvikCamera_->startDrag(event.locationInWindow);
  }
  // The client hears of every click, taken or not.
  if (const auto delegate = playerDelegate_.lock()) delegate->sphericalPlayerViewTouched();
}

void ZVSphericalPlayerView::mouseDragged(const platform::MouseEvent& event) {
  if (!touchAndGesturesEnabled_ || !tarvikCamera_) return;
  // Tests the modes in the same order as mouseDown(), so that a drag begun as a zoom goes on as a
  // zoom.
  if (dragZoomEnabled_)
    tarvikCamera_->macZoomDrag(event.locationInWindow, TarvikEyesCamera::DragMoved);
  else if (dragRotateEnabled_)
    tarvikCamera_->macRotateDrag(event.locationInWindow, windowFrame(), TarvikEyesCamera::DragMoved);
  else
    tarvikCamera_->macDrag(event.locationInWindow);
}

void ZVSphericalPlayerView::mouseUp(const platform::MouseEvent& event) {
  if (!touchAndGesturesEnabled_ || !tarvikCamera_) return;
  // Zoom and rotate close with a phase value on the same call that began them, while the plain
  // drag has its own stopDrag() to match startDrag().
  if (dragZoomEnabled_)
    tarvikCamera_->macZoomDrag(event.locationInWindow, TarvikEyesCamera::DragEnded);
  else if (dragRotateEnabled_)
    tarvikCamera_->macRotateDrag(event.locationInWindow, windowFrame(), TarvikEyesCamera::DragEnded);
  else
    tarvikCamera_->stopDrag();
}

void ZVSphericalPlayerView::scrollWheel(const platform::MouseEvent& event) {
  if (touchAndGesturesEnabled_ && tarvikCamera_)
    tarvikCamera_->scrollZoom(event.scrollingDeltaY, event.hasPreciseScrollingDeltas);
}

// ---- Gestures ----

void ZVSphericalPlayerView::magnifyWithGestureRecognizer(const platform::MagnificationGestureRecognizer& recognizer) {
  if (!touchAndGesturesEnabled_ || !tarvikCamera_) return;
  switch (recognizer.state()) {
    case State::Began: tarvikCamera_->startZoom(); break;
    case State::Changed: tarvikCamera_->zoom(recognizer.magnification()); break;
    // However the pinch finishes, the camera is released the same way. The drag is stopped as
    // well, so a plain drag still open when the pinch came doesn't outlive it.
    case State::Ended:
    case State::Cancelled:
    case State::Failed:
      tarvikCamera_->stopZoom();
      tarvikCamera_->stopDrag();
      break;
    default: break;
  }
}

void ZVSphericalPlayerView::rotateWithGestureRecognizer(const platform::RotationGestureRecognizer& recognizer) {
  // A stabilized camera holds its roll.
  if (!touchAndGesturesEnabled_ || !tarvikCamera_ || tarvikCamera_->stabilizedModeEnabled()) return;
  // step() turns the recognizer's state and rotation into a change for the camera. When it yields
  // no value the camera is left alone, and while the camera is stabilized step() isn't fed at all.
  if (const auto delta = rotationGesture_.step(recognizer.state(), recognizer.rotation()))
    tarvikCamera_->rotate(*delta);
}

// ---- Camera reports ----

void ZVSphericalPlayerView::userMadePerspectiveChange() {
  // Nothing is reported while the scrubber is held. The flag can outlast the touch: after a
  // release in mid-seek it drops only in endOfSeek().
  if (touchingScrubber_) return;
  if (const auto delegate = playerDelegate_.lock()) delegate->userMovedPerspectiveWithTouch();
}

void ZVSphericalPlayerView::update(double fov) {
  // Only status 1 records. playerItemDidReachEndInternal() moves 1 to 2, which ends the recording
  // here too.
  if (framoraStatus_ != 1) return;
  updateMotionTrackWithFOV(static_cast<float>(fov), cameraView().second, true, nullptr, nullptr);
}

// ---- The motion track ----

void ZVSphericalPlayerView::updateMotionTrackWithFOV(float fov, const platform::GLKMatrix4& cameraRotation,
                                                     bool forFramoraVideo, std::function<void()> completion,
                                                     ImageCompletion imageCompletion) {
  // A segment's layout is the sixteen matrix elements in storage order, then the field of view as
  // the seventeenth value. Whoever reads segments depends on that order.
  std::vector<double> motion(std::begin(cameraRotation.m), std::end(cameraRotation.m));
  motion.push_back(fov);
  const bool video = videoProvider() != nullptr;
  Time time = Time::zero();
  if (video) {
    // The keyframing player's clock counts presentation time, which can run longer than the media,
    // so it is converted to media time before it is stored.
    if (const auto keyframing = keyframingPlayer()) {
      time = keyframing->mediaTimeForTime(keyframing->currentTime()).mediaTime;
    } else if (const auto player = masterPlayer()) {
      time = player->currentTime();
    }
  }
  // The segment list and the photo start time are touched inside this queue because updates can
  // come from any thread. Capturing the locals by reference holds because sync() returns after the
  // block has run.
  motionSegmentsQueue_->sync([&] {
    if (!video && forFramoraVideo) {
      // A video made from a still runs on the wall clock from its first segment.
      const auto now = platform::Clock::current()->now();
      // The first call stores the start and leaves the time at zero. A call 1.5 seconds later gets
      // 1,500,000,000 over a timescale of 1,000,000,000.
      if (!framoraVideoFromPhotoStartTime_) {
        framoraVideoFromPhotoStartTime_ = now;
      } else {
        const double elapsed = std::chrono::duration<double>(now - *framoraVideoFromPhotoStartTime_).count();
        time = Time::makeWithSeconds(elapsed, 1000000000);
      }
    }
    // With no list nothing is recorded, though a photo's start time may just have been set above,
    // and the completion below still runs.
    if (!motionSegments_) return;
    const auto segment = MotionSegment::initWithMotionArray(std::move(motion), time);
    // A paused clip records the same time again: its one segment takes the newer view.
    if (motionSegments_->size() == 1 && motionSegments_->front()->time() == time)
      motionSegments_->clear();
    // The replacement above applies only while the list holds exactly one segment. From two on,
    // each update is appended.
    motionSegments_->push_back(segment);
  });
  // Runs on the calling thread once the queue is released. At most one of the two callbacks is
  // called, the plain one first, and the image callback gets null because no image is made here.
  if (completion)
    completion();
  else if (imageCompletion)
    imageCompletion(nullptr);
}
