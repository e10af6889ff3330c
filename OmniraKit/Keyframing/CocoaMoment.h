#pragma once
// One moment of the keyframing engine on the media side: its keys (0 none) and times. A moment
// that the keyframing player arms also has start and end triggers on the player's clock
// (TimedMoment). Made by the player, the result parser and the moment listing; only the player's
// are armed.
#include <cstdint>
#include <memory>

#include "OmniraKit/Keyframing/TimedMoment.h"
#include "platform/media/Time.h"

class CocoaMoment : public TimedMoment {
 public:
  // Stores the keys, then the times through updatePresentationTime (which arms nothing: a new
  // moment has no clock).
  static std::shared_ptr<CocoaMoment> initWithMomentKey(uint32_t momentKey, uint32_t previousKey, uint32_t nextKey,
                                                        const platform::media::Time& presentationTime,
                                                        const platform::media::Time& mediaTime,
                                                        const platform::media::Time& duration);

  // The same moment when the keys are equal.
  bool isEqualToMoment(const CocoaMoment& other) const { return momentKey_ == other.momentKey_; }

  // Stores the three times. A start that compares unequal re-arms both triggers; otherwise a
  // length that compares unequal re-arms the end trigger; otherwise nothing is re-armed (the
  // media time alone changed). Comparisons are by value across timescales.
  void updatePresentationTime(const platform::media::Time& presentationTime, const platform::media::Time& mediaTime,
                              const platform::media::Time& duration);

  uint32_t momentKey() const { return momentKey_; }
  void setMomentKey(uint32_t key) { momentKey_ = key; }
  uint32_t previousKey() const { return previousKey_; }
  void setPreviousKey(uint32_t key) { previousKey_ = key; }
  uint32_t nextKey() const { return nextKey_; }
  void setNextKey(uint32_t key) { nextKey_ = key; }

 private:
  CocoaMoment() = default;

  uint32_t momentKey_ = 0;
  uint32_t previousKey_ = 0;
  uint32_t nextKey_ = 0;
};
