/*
 * Tells which frame of the attached item is due at an item time and remembers the serial of the
 * last one given out. A caller turns a host time into an item time, asks whether a new frame is
 * due, then copies it. mutex_ guards the item link, the delegate pair and that serial, and is
 * released while the item itself is called.
 */
#include "platform/media/PlayerItemVideoOutput.h"

#include "platform/media/PlayerItem.h"

namespace platform::media {

std::shared_ptr<PlayerItemVideoOutput> PlayerItemVideoOutput::create(Value pixelBufferAttributes) {
  return std::shared_ptr<PlayerItemVideoOutput>(new PlayerItemVideoOutput(std::move(pixelBufferAttributes)));
}

void PlayerItemVideoOutput::setDelegate(std::weak_ptr<PlayerItemOutputPullDelegate> delegate, DispatchQueuePtr queue) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
  delegateQueue_ = std::move(queue);
}

std::shared_ptr<PlayerItemOutputPullDelegate> PlayerItemVideoOutput::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

DispatchQueuePtr PlayerItemVideoOutput::delegateQueue() const {
  std::lock_guard lock(mutex_);
  return delegateQueue_;
}

void PlayerItemVideoOutput::attach(const std::shared_ptr<PlayerItem>& item) {
  std::lock_guard lock(mutex_);
  item_ = item;
  // Serial 0 stands for no frame, so the first frame of the new item counts as new even if its
  // serial equals the last one of the item before.
  lastHandedOver_ = 0;
}

void PlayerItemVideoOutput::detach() {
  std::lock_guard lock(mutex_);
  item_.reset();
  lastHandedOver_ = 0;
}

Time PlayerItemVideoOutput::itemTimeForHostTime(Clock::TimePoint hostTime) const {
  std::shared_ptr<PlayerItem> item;
  {
    std::lock_guard lock(mutex_);
    item = item_.lock();
  }
  if (!item) return Time::invalid();
  const auto& timebase = item->timebase();
  const Time now = timebase->time();
  const double rate = timebase->rate();
  if (rate == 0) return now;
  // The real time left until hostTime, scaled by the rate: 0.5 s ahead at rate 2 is 1 s of item
  // time. A host time in the past gives a negative offset, hence the clamp to zero below.
  const double ahead = std::chrono::duration<double>(hostTime - Clock::current()->now()).count() * rate;
  const Time t = now + Time::makeWithSeconds(ahead, now.timescale() > 0 ? std::max(now.timescale(), 600000) : 600000);
  return t < Time::zero() ? Time::zero() : t;
}

bool PlayerItemVideoOutput::hasNewPixelBufferForItemTime(const Time& itemTime) {
  std::shared_ptr<PlayerItem> item;
  {
    std::lock_guard lock(mutex_);
    item = item_.lock();
  }
  if (!item) return false;
  uint64_t serial = 0;
  const PixelBufferPtr frame = item->frameForItemTime(itemTime, nullptr, &serial);
  std::lock_guard lock(mutex_);
  // Only compares; the frame stays new until copyPixelBufferForItemTime records its serial.
  return frame && serial != lastHandedOver_;
}

PixelBufferPtr PlayerItemVideoOutput::copyPixelBufferForItemTime(const Time& itemTime, Time* itemTimeForDisplay) {
  std::shared_ptr<PlayerItem> item;
  {
    std::lock_guard lock(mutex_);
    item = item_.lock();
  }
  if (!item) return nullptr;
  Time shown;
  uint64_t serial = 0;
  PixelBufferPtr frame = item->frameForItemTime(itemTime, &shown, &serial);
  if (!frame) return nullptr;
  std::lock_guard lock(mutex_);
  lastHandedOver_ = serial;
  if (itemTimeForDisplay) *itemTimeForDisplay = shown;
  return frame;
}

}  // namespace platform::media
