/*
 * Ties a presentation clock to a keyframing engine. A player is built from media times or from
 * saved state; either way it gets its engine and end time first and its clock values after that.
 * The engine answers the time mapping, while the player keeps its own media-time copies of start,
 * end and trim edges and holds one end trigger at the trim end or, without a trim, at the
 * timeline's end. When that trigger fires, the delegate is made to pause, seek and report the end.
 */
#include "OmniraKit/Keyframing/KeyframingPlayer.h"

#include "OmniraKit/Keyframing/KeyframingConversions.h"

using platform::media::Time;

namespace {

constexpr float kDefaultFrameRate = 29.97003f;

}  // namespace

// ---- Creation ---------------------------------------------------------------------------------

std::shared_ptr<KeyframingPlayer> KeyframingPlayer::initWithStartTime(const Time& startTime, const Time& endTime,
                                                                      const Time& currentTime, float currentRate) {
  // The shorter forms fill in defaults and pass on: 16:9 lying flat here, stabilization state 4 in
  // the next one.
  return initWithStartTime(startTime, endTime, currentTime, currentRate, KeyframingAspectRatio{3, false});
}

std::shared_ptr<KeyframingPlayer> KeyframingPlayer::initWithStartTime(const Time& startTime, const Time& endTime,
                                                                      const Time& currentTime, float currentRate,
                                                                      KeyframingAspectRatio aspectRatio) {
  return initWithStartTime(startTime, endTime, currentTime, currentRate, aspectRatio, 4);
}

std::shared_ptr<KeyframingPlayer> KeyframingPlayer::initWithStartTime(const Time& startTime, const Time& endTime,
                                                                      const Time& currentTime, float currentRate,
                                                                      KeyframingAspectRatio aspectRatio,
                                                                      uint64_t stabilizationState) {
  return fromMediaTimes(startTime, endTime, currentTime, currentRate, aspectRatio, stabilizationState, false);
}

std::shared_ptr<KeyframingPlayer> KeyframingPlayer::initForPhotoWithKeyframingAspectRatio(
    KeyframingAspectRatio aspectRatio, uint64_t stabilizationState) {
  // A photo has a timeline of no length and a clock that stands still at zero.
  return fromMediaTimes(Time::zero(), Time::zero(), Time::zero(), 0, aspectRatio, stabilizationState, true);
}

std::shared_ptr<KeyframingPlayer> KeyframingPlayer::fromMediaTimes(const Time& startTime, const Time& endTime,
                                                                   const Time& currentTime, float currentRate,
                                                                   KeyframingAspectRatio aspectRatio,
                                                                   uint64_t stabilizationState, bool photo) {
  std::shared_ptr<KeyframingPlayer> player(new KeyframingPlayer());
  player->photoSource_ = photo;
  player->startTime_ = startTime;
  // Kept apart from endTime_, which follows the engine when moments change the length; clearAll
  // goes back to this value.
  player->originalEndTime_ = endTime;
  player->updateEndTime(endTime);
  player->engine_ = std::make_unique<KeyframingEngine>();
  player->keyframingAspectRatio_ = aspectRatio;
  // Invalid stands for no trim edge, and the trim code tests for it throughout.
  player->trimTimeStart_ = Time::invalid();
  player->trimTimeEnd_ = Time::invalid();
  player->stepSeeking_ = false;
  player->stabilizationState_ = stabilizationState;
  // The engine gets times in whole microseconds, while startTime_ and endTime_ keep the caller's
  // timescale.
  player->engine_->initWith(engineTimeFromCMTime(player->startTime_), engineTimeFromCMTime(player->endTime_),
                            engineAspectRatioFromKeyframingAspectRatio(aspectRatio),
                            engineStabilizationFromCocoaStabilization(stabilizationState));
  // The clock may start running here, so it is set once the engine and the end time are in place.
  player->setClock(currentTime, currentRate);
  return player;
}

std::shared_ptr<KeyframingPlayer> KeyframingPlayer::initWithStateData(platform::ByteView stateData) {
  return fromStateData(stateData, Time::zero(), 0, false);
}

std::shared_ptr<KeyframingPlayer> KeyframingPlayer::initWithStateData(platform::ByteView stateData,
                                                                      const Time& currentTime, float currentRate) {
  return fromStateData(stateData, currentTime, currentRate, false);
}

std::shared_ptr<KeyframingPlayer> KeyframingPlayer::initForPhotoWithStateData(platform::ByteView stateData) {
  return fromStateData(stateData, Time::zero(), 0, true);
}

std::shared_ptr<KeyframingPlayer> KeyframingPlayer::fromStateData(platform::ByteView stateData,
                                                                  const Time& currentTime, float currentRate,
                                                                  bool photo) {
  // No bytes means no state to restore, and no player is made.
  if (stateData.empty()) return nullptr;
  std::shared_ptr<KeyframingPlayer> player(new KeyframingPlayer());
  player->photoSource_ = photo;
  // A damaged blob keeps what could be read; the engine's restore decides whether that will do.
  KeyframingEngineStateDto state;
  (void)state.ParsePartialFromArray(stateData.data(), static_cast<int>(stateData.size()));
  player->engine_ = std::make_unique<KeyframingEngine>();
  // On refusal the unfinished player is released on return and the caller gets null.
  if (!player->engine_->initWith(&state)) return nullptr;
  player->trimTimeStart_ = Time::invalid();
  player->trimTimeEnd_ = Time::invalid();
  player->startTime_ = CMTimeFromProtobufTime(state.starttime());
  player->originalEndTime_ = CMTimeFromProtobufTime(state.originalendtime());
  // Puts the end trigger at the timeline's end for now; processInitialState moves it if the saved
  // state has a trim range.
  player->updateEndTime(CMTimeFromProtobufTime(state.endtime()));
  player->setClock(currentTime, currentRate);
  // Comes last because it copies the three times set above, asks the restored engine for its trim
  // range and arms moments on a clock that must already show the right time.
  player->processInitialState(state);
  return player;
}

void KeyframingPlayer::setClock(const Time& time, float rate) {
  // Time before rate, so a running clock starts from the wanted time and not from its old one.
  timebase_->setTime(time);
  timebase_->setRate(rate);
}

KeyframingPlayer::~KeyframingPlayer() {
  // Everything that sits on the clock is taken off before timebase_ is released at the end.
  stopEndTrigger();
  engine_.reset();
  moments_.reset();  // each armed moment takes its triggers off the clock
  timebase_.reset();
}

// ---- Conversions ------------------------------------------------------------------------------

KeyframingTime KeyframingPlayer::engineTimeFromCMTime(const Time& time) {
  return KeyframingConversions::engineTimeFromCMTime(time);
}
Time KeyframingPlayer::CMTimeFromEngineTime(KeyframingTime time) { return KeyframingConversions::CMTimeFromEngineTime(time); }
Time KeyframingPlayer::CMTimeFromProtobufTime(int64_t microseconds) {
  return KeyframingConversions::CMTimeFromProtobufTime(microseconds);
}
KeyframeEasing KeyframingPlayer::engineEasingFromCocoaEasing(uint64_t easing) {
  return KeyframingConversions::engineEasingFromCocoaEasing(easing);
}
uint64_t KeyframingPlayer::cocoaEasingFromEngineEasing(int32_t easing) {
  return KeyframingConversions::cocoaEasingFromEngineEasing(easing);
}
int KeyframingPlayer::engineStabilizationFromCocoaStabilization(uint64_t state) {
  return KeyframingConversions::engineStabilizationFromCocoaStabilization(state);
}
uint64_t KeyframingPlayer::cocoaStabilizationFromEngineStabilization(int state) {
  return KeyframingConversions::cocoaStabilizationFromEngineStabilization(state);
}
Quat::Quaternion KeyframingPlayer::engineQuatFromGLKMatrix(const platform::GLKMatrix4& matrix) {
  return KeyframingConversions::engineQuatFromGLKMatrix(matrix);
}

std::pair<uint32_t, uint32_t> KeyframingPlayer::engineAspectRatioFromKeyframingAspectRatio(
    KeyframingAspectRatio aspectRatio) {
  std::pair<uint32_t, uint32_t> pair;
  switch (aspectRatio.aspectRatio) {
    case 1: pair = {1, 1}; break;
    case 2: pair = {4, 3}; break;
    case 5:
    case 6: pair = {5, 4}; break;
    default: pair = {16, 9}; break;  // 3, 4 and anything unknown
  }
  // The table lists the lying shapes only; an upright one swaps the sides, so code 2 gives 3:4. A
  // square is the same either way.
  if (aspectRatio.vertical) std::swap(pair.first, pair.second);
  return pair;
}

// ---- Initial state ----------------------------------------------------------------------------

void KeyframingPlayer::processInitialState(const KeyframingEngineStateDto& state) {
  const uint32_t w = state.aspectratiowidth(), h = state.aspectratioheight();
  KeyframingAspectRatio aspect;
  // Turns the engine's pair back into a code. Several codes share a pair, so a player saved with
  // code 4 comes back with 3, and one saved with 6 comes back with 5.
  std::pair<uint32_t, uint32_t> pair{w, h};
  if (w == h)
    aspect.aspectRatio = 1;
  else if ((w == 4 && h == 3) || (w == 3 && h == 4))
    aspect.aspectRatio = 2;
  else if ((w == 5 && h == 4) || (w == 4 && h == 5))
    aspect.aspectRatio = 5;
  else {
    aspect.aspectRatio = 3;
    // An unknown shape is treated as 16:9 lying flat. The pair is replaced as well, or 10 by 20
    // would come out as an upright 16:9.
    if (!((w == 16 && h == 9) || (w == 9 && h == 16))) pair = {16, 9};
  }
  aspect.vertical = pair.first < pair.second;
  keyframingAspectRatio_ = aspect;  // the engine keeps the pair it restored
  stabilizationState_ = cocoaStabilizationFromEngineStabilization(state.zvmfstabilizationstate());

  // A snapshot of what was restored, held until getAndClearInitialState hands it over.
  cocoaState_ = std::make_shared<CocoaKeyframingState>();
  cocoaState_->createStartTime(startTime_);
  cocoaState_->createOriginalEndTime(originalEndTime_);
  cocoaState_->createEndTime(endTime_);
  if (engine_->validTrimRange()) {
    const auto [start, end] = engine_->getTrimRange();
    // The restored edges are stored as the engine gives them, without the limits that
    // updateTimeInternal applies.
    trimTimeStart_ = CMTimeFromEngineTime(start);
    trimTimeEnd_ = CMTimeFromEngineTime(end);
    cocoaState_->createTrimStartTime(trimTimeStart_);
    cocoaState_->createTrimEndTime(trimTimeEnd_);
    // The trigger was at the timeline's end until now; a trim end takes its place.
    updateEndTimeTriggerWithTime(trimTimeEnd_);
  } else {
    trimTimeStart_ = Time::invalid();
    trimTimeEnd_ = Time::invalid();
  }

  for (const KeyframeDto& k : state.keyframes()) {
    // Older or sparse records may lack the blur fields: they read as motion blur off with a
    // shutter angle of 180.
    cocoaState_->addKeyframe(CocoaKeyframe::initWithKeyframeKey(
        k.key(), k.previouskey(), k.nextkey(), CMTimeFromProtobufTime(k.presentationtime()),
        cocoaEasingFromEngineEasing(k.easing()), k.has_motionblurenabled() ? k.motionblurenabled() : false,
        k.has_motionblurshutterangle() ? k.motionblurshutterangle() : 180.0f));
  }
  if (state.moments_size() == 0) return;
  if (!moments_) moments_.emplace();
  for (const MomentDto& m : state.moments()) {
    // Each record is built twice, once for the snapshot and once for the clock, so whoever
    // receives the snapshot does not hold the armed objects.
    const auto make = [&] {
      return CocoaMoment::initWithMomentKey(m.key(), m.previouskey(), m.nextkey(),
                                            CMTimeFromProtobufTime(m.presentationtime()),
                                            CMTimeFromProtobufTime(m.mediatime()), CMTimeFromProtobufTime(m.duration()));
    };
    cocoaState_->addMoment(make());
    // Without a clock there is nothing to arm, and the moment exists only in the snapshot.
    if (!timebase_) continue;
    auto armed = make();
    armed->setDelegate(self());
    armed->triggerEventWithTimebase(timebase_);
    moments_->push_back(std::move(armed));
  }
}

// Moving out leaves the member null, so the snapshot can be fetched once and a second call gets
// null.
std::shared_ptr<CocoaKeyframingState> KeyframingPlayer::getAndClearInitialState() { return std::move(cocoaState_); }

// ---- Playback ---------------------------------------------------------------------------------

void KeyframingPlayer::endOfSeek() {
  // Read before the base class finishes the seek, since that may change isPlaying_.
  const bool playing = isPlaying_;
  PresentationClock::endOfSeek();
  if (!playing && stepSeeking_) {
    // Cleared before the observers are called, so that an observer who steps again sets the flag
    // anew and does not have it wiped afterwards.
    stepSeeking_ = false;
    manualTimeObserverCall();
  }
}

void KeyframingPlayer::trySeekToChaseTime() {
  // During a frame step the observers hear of the time while the seek is still under way; an
  // ordinary seek reports nothing here.
  if (stepSeeking_) manualTimeObserverCall();
}

Time KeyframingPlayer::stepByCount(int64_t count, float frameRate) {
  const Time now = currentTime();
  // A step of zero starts no seek and leaves the step flag as it is.
  if (count == 0) return now;
  // Negative counts go back: -1 at 25 frames per second is -0.04 s. Without a usable rate a frame
  // lasts about 33.4 ms.
  const float seconds = static_cast<float>(count) / (frameRate > 0 ? frameRate : kDefaultFrameRate);
  const Time target = now + Time::makeWithSeconds(seconds, KeyframingConversions::kEngineTimescale);
  // Set before the seek, so that endOfSeek finds it even if the seek ends at once.
  stepSeeking_ = true;
  seekToTime(target);
  return target;
}

// ---- End trigger ------------------------------------------------------------------------------

void KeyframingPlayer::updateEndTime(const Time& time) {
  // The trigger moves to this time whether or not there is a trim end, so a caller with a trim
  // range has to arm it again afterwards, as the restore does.
  endTime_ = time;
  updateEndTimeTriggerWithTime(time);
}

void KeyframingPlayer::updateEndTimeTriggerWithTime(const Time& time) { armEndTrigger(time); }

void KeyframingPlayer::endTriggerFired() {
  // The clock and isPlaying stay as they are.
  const Time end = trimTimeEnd_.isValid() ? trimTimeEnd_ : endTime_;
  // The delegate seeks in media time, which falls behind presentation time wherever a moment holds
  // the picture. A 10 s clip with one 2 s moment ends at 12 s on this clock but at 10 s in the
  // media.
  const Time media = mediaTimeForTime(end).mediaTime;
  if (const auto delegate = playerSourceDelegate()) {
    // Pausing first keeps the media from running on past the place it is sent to; the end is
    // reported once both are done.
    delegate->delegatePause();
    delegate->seekToTimeInternal(media);
    delegate->delegatePlayerItemDidReachEnd();
  }
}

// ---- Time mapping -----------------------------------------------------------------------------

Time KeyframingPlayer::mediaTimeForCurrentTime() const { return mediaTimeForTime(currentTime()).mediaTime; }

KeyframingMediaTime KeyframingPlayer::mediaTimeForTime(const Time& time) const {
  const auto [media, inside] = engine_->mediaTimeForPresentationTime(engineTimeFromCMTime(time));
  return KeyframingMediaTime{CMTimeFromEngineTime(media), inside};
}

Time KeyframingPlayer::totalTimeExtended() const { return CMTimeFromEngineTime(engine_->totalTimeExtended()); }

bool KeyframingPlayer::insideSection() const {
  if (!timebase_) return false;
  return engine_->insideSection(engineTimeFromCMTime(currentTime()));
}

bool KeyframingPlayer::isPresentationTimeInsideSection(const Time& time) const {
  return engine_->insideSection(engineTimeFromCMTime(time));
}

Time KeyframingPlayer::playableSectionDuration() const {
  // A trim range counts only with both edges. With one edge set, the duration here and the start
  // below both fall back to the full timeline, so the two always describe the same section.
  if (trimTimeStart_.isValid() && trimTimeEnd_.isValid()) return trimTimeEnd_ - trimTimeStart_;
  return endTime_ - startTime_;
}

Time KeyframingPlayer::playableSectionStartTime() const {
  if (trimTimeStart_.isValid() && trimTimeEnd_.isValid()) return trimTimeStart_;
  return startTime_;
}

// ---- Trim -------------------------------------------------------------------------------------

void KeyframingPlayer::updateTimeInternal(const Time& time, bool forTrimStart) {
  if (forTrimStart) {
    // Each edge is held to its own end of the timeline: a start before startTime_ is raised to it,
    // and an end of 15 s on a 12 s timeline is stored as 12 s.
    trimTimeStart_ = time < startTime_ ? startTime_ : time;
  } else {
    trimTimeEnd_ = time > endTime_ ? endTime_ : time;
    // Only the end has a trigger, so moving the start arms nothing.
    updateEndTimeTriggerWithTime(trimTimeEnd_);
  }
}

void KeyframingPlayer::trimTimeUpdated(const Time& time, bool forTrimStart) {
  updateTimeInternal(time, forTrimStart);
  // The engine takes a range and not single edges, so the first edge set waits in the player until
  // the second arrives. What is sent are the limited values stored above.
  if (trimTimeStart_.isValid() && trimTimeEnd_.isValid())
    (void)engine_->setTrimRange(engineTimeFromCMTime(trimTimeStart_), engineTimeFromCMTime(trimTimeEnd_));
}

void KeyframingPlayer::trimTimesCleared() {
  engine_->clearTrimRange();
  // The part without the engine is separate because checkTrimRange needs it when the engine has
  // already dropped its range.
  trimTimesClearedWithoutEngineUpdate();
}

void KeyframingPlayer::trimTimesClearedWithoutEngineUpdate() {
  trimTimeStart_ = Time::invalid();
  trimTimeEnd_ = Time::invalid();
  // With the trim gone, the end of the whole timeline counts again.
  updateEndTimeTriggerWithTime(endTime_);
}

bool KeyframingPlayer::validTrimRange() const {
  // Both sides have to agree; a lone edge in the player or a range the engine does not hold is not
  // enough.
  return trimTimeStart_.isValid() && trimTimeEnd_.isValid() && engine_->validTrimRange();
}

// ---- Settings ---------------------------------------------------------------------------------

void KeyframingPlayer::setKeyframingAspectRatio(KeyframingAspectRatio aspectRatio) {
  // The player keeps the code as given while the engine gets only the pair of sides, so codes 3
  // and 4 look alike to it.
  keyframingAspectRatio_ = aspectRatio;
  const auto [w, h] = engineAspectRatioFromKeyframingAspectRatio(aspectRatio);
  engine_->setAspectRatio(w, h);
}

void KeyframingPlayer::setZVMFStabilizationState(uint64_t state) {
  stabilizationState_ = state;
  // The number is stored above as given, but the engine gets 0 for anything outside 1 to 4.
  engine_->setStabilizationState(engineStabilizationFromCocoaStabilization(state));
}
