#pragma once
// Hands the frames of the PlayerItem it is attached to over to its owner, in the manner of
// AVPlayerItemVideoOutput: for an item time (or the host time of a display refresh) it answers
// whether a frame other than the last one handed over is due, and hands that frame over. Frames
// come as the decoder makes them ('420f'); the requested attributes are kept for the owner to
// read. Thread-safe; usually asked on one display-link thread.

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/media/DisplayLink.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/Time.h"

namespace platform::media {

class PlayerItem;

// The delegate of an output; it has no required operations.
class PlayerItemOutputPullDelegate {
 public:
  virtual ~PlayerItemOutputPullDelegate() = default;
};

class PlayerItemVideoOutput : public std::enable_shared_from_this<PlayerItemVideoOutput> {
 public:
  // `pixelBufferAttributes` is a dictionary of pixel-buffer attribute keys, or null.
  static std::shared_ptr<PlayerItemVideoOutput> create(Value pixelBufferAttributes = {});

  const Value& pixelBufferAttributes() const { return attributes_; }
  void setDelegate(std::weak_ptr<PlayerItemOutputPullDelegate> delegate, DispatchQueuePtr queue);
  std::shared_ptr<PlayerItemOutputPullDelegate> delegate() const;
  DispatchQueuePtr delegateQueue() const;

  // The item time shown at the refresh of `timeStamp`: the item's time at that host time. Invalid
  // when the output is not attached to an item.
  Time itemTimeForHostTime(Clock::TimePoint hostTime) const;
  Time itemTimeForDisplayTimeStamp(const DisplayTimeStamp& timeStamp) const {
    return itemTimeForHostTime(timeStamp.hostTime);
  }
  bool hasNewPixelBufferForItemTime(const Time& itemTime);
  // The frame due at `itemTime` and, in *itemTimeForDisplay, its own time; none when there is
  // none. The frame counts as handed over.
  PixelBufferPtr copyPixelBufferForItemTime(const Time& itemTime, Time* itemTimeForDisplay);

  // Called by PlayerItem::addOutput / removeOutput.
  void attach(const std::shared_ptr<PlayerItem>& item);
  void detach();

 private:
  explicit PlayerItemVideoOutput(Value attributes) : attributes_(std::move(attributes)) {}

  const Value attributes_;
  mutable std::mutex mutex_;
  std::weak_ptr<PlayerItem> item_;
  std::weak_ptr<PlayerItemOutputPullDelegate> delegate_;
  DispatchQueuePtr delegateQueue_;
  // The frame handed over last (its item serial, 0 for none); a frame is new when it is another.
  uint64_t lastHandedOver_ = 0;
};

}  // namespace platform::media
