/*
 * Turns a display time into an item time, asks each output whether it has a new frame for it, and
 * copies a set only when all of them do. Empty pulls before the first success are counted, and
 * enough of them trigger a request for new outputs.
 */
#include "OmniraKit/Players/ZVPlayerFramePull.h"

using Time = ZVPlayerFramePull::Time;

std::optional<ZVPlayerFramePull::Frame> ZVPlayerFramePull::pull(const Outputs& outputs,
                                                                const platform::media::DisplayTimeStamp& timeStamp,
                                                                Time* timeRead,
                                                                const std::function<void(size_t index)>& recreate) {
  if (outputs.empty() || !outputs.front()) return std::nullopt;
  Time itemTime = outputs.front()->itemTimeForDisplayTimeStamp(timeStamp);
  if (timeRead) *timeRead = itemTime;
  std::vector<bool> fresh(outputs.size());
  bool all = true;
  for (size_t i = 0; i < outputs.size(); ++i) {
    fresh[i] = outputs[i] && outputs[i]->hasNewPixelBufferForItemTime(itemTime);
    all = all && fresh[i];
  }
  if (all) {
    outputsWorking_ = true;
    auto buffers = std::make_shared<PixelBuffers>();
    buffers->reserve(outputs.size());
    // The first copy overwrites itemTime with the frame's own time. If 1.010 s was asked and the
    // first frame is stamped 1.000 s, the second output must still be asked for 1.010 s.
    const Time requested = itemTime;
    for (size_t i = 0; i < outputs.size(); ++i) {
      // The set's time is the first frame's own; the others are taken for the time asked.
      auto buffer = outputs[i]->copyPixelBufferForItemTime(requested, i == 0 ? &itemTime : nullptr);
      if (!buffer) return std::nullopt;  // an incomplete set is no frame
      buffers->push_back(std::move(buffer));
    }
    return Frame{std::move(buffers), itemTime};
  }
  if (!outputsWorking_ && ++failedCounter_ >= kRecoveryTicks) {
    // Only outputs without a new frame in this very pull are remade; one that had a frame is kept.
    for (size_t i = 0; i < outputs.size(); ++i)
      if (!fresh[i] && recreate) recreate(i);
    failedCounter_ = 0;
  }
  return std::nullopt;
}

void ZVPlayerFramePull::reset() {
  outputsWorking_ = false;
  failedCounter_ = 0;
}

std::shared_ptr<ZVPlayerFramePull::PixelBuffers> ZVPlayerFramePull::pixelBuffersOf(const platform::Value* array) {
  // A value that is no array gives null, while an empty array gives an empty set. Items that are
  // not pixel buffers are skipped.
  if (!array || !array->arrayPtr()) return nullptr;
  auto buffers = std::make_shared<PixelBuffers>();
  for (const auto& item : *array->arrayPtr())
    if (const auto buffer = item.objectAs<platform::media::PixelBuffer>())
      buffers->push_back(std::const_pointer_cast<platform::media::PixelBuffer>(buffer));
  return buffers;
}
