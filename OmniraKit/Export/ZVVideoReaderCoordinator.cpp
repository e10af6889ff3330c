/*
 * Turns one or two file readers into a stream of answered frame requests. A start call records the
 * current reader, starts reading through startReader, and lets a grab method store the reader's
 * track outputs under mutex_; a later get call grabs again without the start. The delivery step
 * then runs on the high-priority queue, copies the stored outputs out of the lock, pulls a sample
 * buffer from each, tells the delegate and answers the completion. Start must come before get,
 * because only the start calls set the reader whose frame number feeds the end test.
 */
#include "OmniraKit/Export/ZVVideoReaderCoordinator.h"

#include <algorithm>

#include "platform/foundation/SystemLog.h"

using platform::DispatchQueue;
using platform::QueuePriority;
using platform::media::TimeRange;

namespace {

void logError() { platform::SystemLog::write("OmniraKit", "ZVVideoReaderCoordinator", platform::LogType::Error, "error"); }

// Global queues are concurrent, so the queue itself puts no order between two deliveries; only
// waiting for a completion before the next request does.
platform::DispatchQueuePtr deliveryQueue() { return DispatchQueue::global(QueuePriority::High); }

}  // namespace

// Gives both readers the same requested range and keeps the shorter result, so the stored range
// never runs past either file. With 10.0 s left in the front file and 9.8 s in the back one, the
// back range is stored; on a tie the front range stays. Only the stored value is shortened here:
// each reader keeps its own cut.
std::shared_ptr<ZVVideoReaderCoordinator> ZVVideoReaderCoordinator::initWithFrontURL(const platform::URL& frontURL,
                                                                                     const platform::URL& backURL,
                                                                                     TimeRange timeRange) {
  // The constructor is private, which rules out make_shared. The object must be held by a
  // shared_ptr, since the asynchronous steps call shared_from_this().
  std::shared_ptr<ZVVideoReaderCoordinator> coordinator(new ZVVideoReaderCoordinator());
  coordinator->frontURL_ = frontURL;
  coordinator->backURL_ = backURL;
  coordinator->frontReader_ = VideoReaderIOS::initWithURL(frontURL);
  coordinator->backReader_ = VideoReaderIOS::initWithURL(backURL);
  coordinator->frontReader_->setTimeRange(timeRange);
  coordinator->backReader_->setTimeRange(timeRange);
  // Each reader cut the range to its own file; the shorter one is read.
  TimeRange range = coordinator->frontReader_->timeRange();
  const TimeRange back = coordinator->backReader_->timeRange();
  if (range.duration > back.duration) range = back;
  coordinator->timeRange_ = range;
  return coordinator;
}

std::shared_ptr<ZVVideoReaderCoordinator> ZVVideoReaderCoordinator::initWithSingleURL(const platform::URL& singleURL,
                                                                                      TimeRange timeRange) {
  std::shared_ptr<ZVVideoReaderCoordinator> coordinator(new ZVVideoReaderCoordinator());
  coordinator->singleURL_ = singleURL;
  coordinator->singleReader_ = VideoReaderIOS::initWithURL(singleURL);
  coordinator->singleReader_->setTimeRange(timeRange);
  coordinator->timeRange_ = coordinator->singleReader_->timeRange();
  return coordinator;
}

// Turns the weak reference into a strong one under the lock, so the listener stays alive for the
// call made after the lock is released. Null when none is set or it has gone.
std::shared_ptr<ZVVideoReaderCoordinatorDelegate> ZVVideoReaderCoordinator::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void ZVVideoReaderCoordinator::setDelegate(std::weak_ptr<ZVVideoReaderCoordinatorDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

ZVVideoReaderCoordinator::TrackOutput ZVVideoReaderCoordinator::audioOutput() const {
  std::lock_guard lock(mutex_);
  return audioOutput_;
}

std::shared_ptr<VideoReaderIOS> ZVVideoReaderCoordinator::currentFrameReader() const {
  std::lock_guard lock(mutex_);
  return currentFrameReader_;
}

TimeRange ZVVideoReaderCoordinator::timeRange() const {
  std::lock_guard lock(mutex_);
  return timeRange_;
}

// Replaces the stored value only; the readers keep the range they were given when the coordinator
// was made.
void ZVVideoReaderCoordinator::setTimeRange(TimeRange timeRange) {
  std::lock_guard lock(mutex_);
  timeRange_ = timeRange;
}

// Zero stands for "not known yet": a count set earlier, here or through setMaxframe, is kept,
// while a reader that still reports 0 is asked again on the next request. For a pair the smaller
// count holds, because a pair needs a frame from both files: 300 and 297 give 297.
void ZVVideoReaderCoordinator::fillMaxframe() {
  if (maxframe_ != 0) return;
  if (frontReader_ && backReader_) {
    maxframe_ = std::min(frontReader_->approximateFrameCount(), backReader_->approximateFrameCount());
  } else if (singleReader_) {
    maxframe_ = singleReader_->approximateFrameCount();
  }
}

// In front/back mode this is the front reader's number, as the start call makes that one current.
// Before any start there is no current reader and the answer is 0.
int32_t ZVVideoReaderCoordinator::currentFrameNumber() const {
  const auto reader = currentFrameReader();
  return reader ? reader->frameNum() : 0;
}

// The frame counts are approximate, hence the margin of five. With maxframe 300, frame 295 counts
// as finished and 294 does not; with maxframe 4 the bound is -1, so a clip that short passes from
// frame 0 on.
bool ZVVideoReaderCoordinator::isFinishedWithCurrentFrame(int32_t frameNumber) const {
  return frameNumber >= maxframe_ - 5;
}

bool ZVVideoReaderCoordinator::finishedAfterMissingFrame() const {
  // A reader that never started has not reached the end of anything.
  if (startFailed_) return false;
  return isFinishedWithCurrentFrame(currentFrameNumber());
}

// Both outputs are read before either result is checked, so a gap on one side does not keep the
// other from advancing. Must be called without mutex_ held: the frame number and the delegate are
// each fetched under that same lock, and std::mutex is not recursive.
void ZVVideoReaderCoordinator::deliverPair(const TrackOutput& first, const TrackOutput& second,
                                           const PairCompletion& completion) {
  SampleBufferPtr firstBuffer = first ? first->copyNextSampleBuffer() : nullptr;
  SampleBufferPtr secondBuffer = second ? second->copyNextSampleBuffer() : nullptr;
  const int32_t frameNumber = currentFrameNumber();
  if (firstBuffer && secondBuffer) {
    if (const auto listener = delegate()) listener->updateForCurrentFrame(frameNumber);
    completion(std::move(firstBuffer), std::move(secondBuffer), false);
    return;
  }
  // Half a pair is no frame: the buffer read goes.
  completion(nullptr, nullptr, finishedAfterMissingFrame());
}

// A missing reader is answered with null outputs rather than silence, so the caller's callback
// still runs.
void ZVVideoReaderCoordinator::getFrameFromReader(const std::shared_ptr<VideoReaderIOS>& reader,
                                                  const VideoReaderIOS::FrameCallback& completion) {
  if (!reader) {
    if (completion) completion(nullptr, nullptr);
    return;
  }
  reader->processNextFrame(completion);
}

void ZVVideoReaderCoordinator::getDualTrackFrameFromReader(const std::shared_ptr<VideoReaderIOS>& reader,
                                                           const VideoReaderIOS::DualTrackFrameCallback& completion) {
  if (!reader) {
    if (completion) completion(nullptr, nullptr, nullptr);
    return;
  }
  reader->processNextDualTrackFrame(completion);
}

void ZVVideoReaderCoordinator::grabFrontFrame() {
  getFrameFromReader(frontReader_, [&](const TrackOutput& video, const TrackOutput& audio) {
    std::lock_guard lock(mutex_);
    frontOutputVideo_ = video;
    frontOutputAudio_ = audio;
  });
}

// The sound handed out by audioOutput() in front/back mode comes from this file; the front file's
// audio goes to frontOutputAudio_ instead.
void ZVVideoReaderCoordinator::grabBackFrame() {
  getFrameFromReader(backReader_, [&](const TrackOutput& video, const TrackOutput& audio) {
    std::lock_guard lock(mutex_);
    backOutputVideo_ = video;
    audioOutput_ = audio;
  });
}

void ZVVideoReaderCoordinator::grabSingleFrame() {
  getFrameFromReader(singleReader_, [&](const TrackOutput& video, const TrackOutput& audio) {
    std::lock_guard lock(mutex_);
    singleOutputVideo_ = video;
    audioOutput_ = audio;
  });
}

void ZVVideoReaderCoordinator::grabDualTrackFrame() {
  getDualTrackFrameFromReader(singleReader_, [&](const TrackOutput& top, const TrackOutput& bottom, const TrackOutput& audio) {
    std::lock_guard lock(mutex_);
    singleTopOutputVideo_ = top;
    singleBottomOutputVideo_ = bottom;
    audioOutput_ = audio;
  });
}

// `grab` selects which outputs the first frame is stored in. `then` runs after a failed start as
// well, otherwise the group would never empty and the request would stay unanswered. The failure
// flag is not cleared again, so from then on a missing frame is reported as not finished. The
// captured self keeps the coordinator alive until the reader calls back.
void ZVVideoReaderCoordinator::startReader(const std::shared_ptr<VideoReaderIOS>& reader, void (ZVVideoReaderCoordinator::*grab)(),
                                           std::function<void()> then) {
  reader->startReadingWithGroup(nullptr, deliveryQueue(), [self = shared_from_this(), grab, then = std::move(then)](bool success) {
    if (!success) {
      logError();
      self->startFailed_ = true;
    } else {
      (self.get()->*grab)();
    }
    then();
  });
}

void ZVVideoReaderCoordinator::deliverFrontBackPair(PairCompletion completion) {
  // The outputs are copied in a short locked block, since deliverPair takes mutex_ again further
  // down.
  TrackOutput front, back;
  {
    std::lock_guard lock(mutex_);
    front = frontOutputVideo_;
    back = backOutputVideo_;
  }
  deliverPair(front, back, completion);
}

void ZVVideoReaderCoordinator::startReadingAndGrabFirstFrame(PairCompletion completion) {
  if (!completion) return;
  if (!frontReader_ || !backReader_) {
    completion(nullptr, nullptr, false);
    return;
  }
  auto group = std::make_shared<platform::DispatchGroup>();
  // Both entries come before either start: a reader that finished quickly could otherwise empty
  // the group, and the notification would run with only one side set up.
  group->enter();
  group->enter();
  {
    std::lock_guard lock(mutex_);
    currentFrameReader_ = frontReader_;
  }
  startReader(frontReader_, &ZVVideoReaderCoordinator::grabFrontFrame, [group] { group->leave(); });
  startReader(backReader_, &ZVVideoReaderCoordinator::grabBackFrame, [group] { group->leave(); });
  // Both readers have set up by now: their frame counts are known.
  group->notify(deliveryQueue(), [self = shared_from_this(), completion = std::move(completion)] {
    self->fillMaxframe();
    self->deliverFrontBackPair(completion);
  });
}

// Replaces both stored outputs first and only then queues the delivery, which reads them. The hop
// to the queue also keeps the completion off the caller's stack.
void ZVVideoReaderCoordinator::getDualFrameBufferWithCompletion(PairCompletion completion) {
  if (!completion) return;
  if (!frontReader_ || !backReader_) {
    completion(nullptr, nullptr, false);
    return;
  }
  fillMaxframe();
  grabFrontFrame();
  grabBackFrame();
  deliveryQueue()->async([self = shared_from_this(), completion = std::move(completion)] {
    self->deliverFrontBackPair(completion);
  });
}

void ZVVideoReaderCoordinator::startReadingAndGrabFirstSingleFrame(SingleCompletion completion) {
  if (!completion) return;
  if (!singleReader_) {
    completion(nullptr, false);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    currentFrameReader_ = singleReader_;
  }
  // The reader's callback fills in the frame count before delivery is queued, because the end test
  // compares against it.
  startReader(singleReader_, &ZVVideoReaderCoordinator::grabSingleFrame,
              [self = shared_from_this(), completion = std::move(completion)] {
                self->fillMaxframe();
                self->singleHandlerCompletion(completion);
              });
}

void ZVVideoReaderCoordinator::getFrameBufferWithCompletion(SingleCompletion completion) {
  if (!completion) return;
  if (!singleReader_) {
    completion(nullptr, false);
    return;
  }
  fillMaxframe();
  grabSingleFrame();
  singleHandlerCompletion(std::move(completion));
}

// Shared last step of the first and the later single-frame requests. The lock covers only the copy
// of the output; reading the buffer, the delegate call and the completion run without it, so a
// receiver may call back into the coordinator.
void ZVVideoReaderCoordinator::singleHandlerCompletion(SingleCompletion completion) {
  if (!completion) return;
  deliveryQueue()->async([self = shared_from_this(), completion = std::move(completion)] {
    TrackOutput output;
    {
      std::lock_guard lock(self->mutex_);
      output = self->singleOutputVideo_;
    }
    SampleBufferPtr buffer = output ? output->copyNextSampleBuffer() : nullptr;
    const int32_t frameNumber = self->currentFrameNumber();
    if (buffer) {
      if (const auto listener = self->delegate()) listener->updateForCurrentFrame(frameNumber);
      completion(std::move(buffer), false);
      return;
    }
    // No buffer means one of two things: near the last frames of a started reader it is the end
    // (true), anywhere else it is a failure (false).
    completion(nullptr, self->finishedAfterMissingFrame());
  });
}

void ZVVideoReaderCoordinator::startReadingAndGrabFirstDualTrackFrame(PairCompletion completion) {
  if (!completion) return;
  if (!singleReader_) {
    completion(nullptr, nullptr, false);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    currentFrameReader_ = singleReader_;
  }
  // Same course as the single-frame start, but the grab stores two video outputs from the one
  // reader, so both halves of a pair share a frame number.
  startReader(singleReader_, &ZVVideoReaderCoordinator::grabDualTrackFrame,
              [self = shared_from_this(), completion = std::move(completion)] {
                self->fillMaxframe();
                self->singleDualTrackHandlerCompletion(completion);
              });
}

void ZVVideoReaderCoordinator::getDualTrackFrameBuffersWithCompletion(PairCompletion completion) {
  if (!completion) return;
  if (!singleReader_) {
    completion(nullptr, nullptr, false);
    return;
  }
  fillMaxframe();
  grabDualTrackFrame();
  singleDualTrackHandlerCompletion(std::move(completion));
}

// Reads the top and bottom outputs together under one lock, so the pair comes from the same grab,
// then leaves the half-pair and end rules to deliverPair.
void ZVVideoReaderCoordinator::singleDualTrackHandlerCompletion(PairCompletion completion) {
  if (!completion) return;
  deliveryQueue()->async([self = shared_from_this(), completion = std::move(completion)] {
    TrackOutput top, bottom;
    {
      std::lock_guard lock(self->mutex_);
      top = self->singleTopOutputVideo_;
      bottom = self->singleBottomOutputVideo_;
    }
    self->deliverPair(top, bottom, completion);
  });
}

// Works in every layout by cancelling whichever readers exist. Stored outputs and the failure flag
// stay as they are, and no completion is called from here.
void ZVVideoReaderCoordinator::cancel() {
  if (frontReader_) frontReader_->cancel();
  if (backReader_) backReader_->cancel();
  if (singleReader_) singleReader_->cancel();
}

void ZVVideoReaderCoordinator::signalNextFrameBuffer() {}
