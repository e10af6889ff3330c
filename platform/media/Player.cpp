/*
 * Keeps the wanted rate and the current item behind one mutex and passes rate changes, seeks and
 * time queries on to the item, whose timebase does the running. Methods copy what they need under
 * the mutex and call the item and the observers after releasing it, so a callback may use the
 * player again. Work that fires later (the end notification, a scheduled start, periodic timers,
 * seek completions) holds only a weak pointer to the player and does not keep it alive.
 */
#include "platform/media/Player.h"

#include <algorithm>

namespace platform::media {

struct Player::PeriodicObserver {
  std::shared_ptr<DispatchTimer> timer;
};

Player::Player(PlayerItemPtr item) : queue_(DispatchQueue::createSerial("Player")), item_(std::move(item)) {}

std::shared_ptr<Player> Player::create(PlayerItemPtr item) {
  // observeEnd() takes a weak pointer to the player, which is empty until a shared_ptr owns it, so
  // the registration can't move into the constructor.
  std::shared_ptr<Player> player(new Player(std::move(item)));
  player->observeEnd();
  return player;
}

Player::~Player() {
  if (pendingStart_ && startClock_) startClock_->cancel(pendingStart_);
  if (endToken_) NotificationCenter::defaultCenter().removeObserver(endToken_);
  for (const auto& observer : periodicObservers_) observer->timer->cancel();
}

// Moves the end registration to the current item: the old one is dropped first, and a token of 0
// means there is none. It has to run again whenever item_ changes.
void Player::observeEnd() {
  if (endToken_) NotificationCenter::defaultCenter().removeObserver(endToken_);
  endToken_ = 0;
  const PlayerItemPtr item = currentItem();
  if (!item) return;
  std::weak_ptr<Player> weak = weak_from_this();
  std::weak_ptr<PlayerItem> weakItem = item;
  endToken_ = NotificationCenter::defaultCenter().addObserver(
      std::string(kPlayerItemDidPlayToEndTimeNotification), item, [weak, weakItem](const Notification&) {
        const auto self = weak.lock();
        const auto item = weakItem.lock();
        if (!self || !item) return;
        // Hold at the end.
        self->setRate(0);
        // The timer may fire a little past the end, so the time is set back to exactly the
        // duration. Going through the timebase rather than seekTo() keeps the decoded frames, so
        // the last picture stays available.
        item->timebase()->setTime(item->duration());
      });
}

PlayerStatus Player::status() const {
  std::lock_guard lock(mutex_);
  return item_ ? PlayerStatus::ReadyToPlay : PlayerStatus::Unknown;
}

Player::Token Player::addStatusObserver(std::function<void(PlayerStatus)> observer) {
  auto shared = std::make_shared<std::function<void(PlayerStatus)>>(std::move(observer));
  Token token;
  {
    std::lock_guard lock(mutex_);
    token = nextToken_++;
    statusObservers_[token] = shared;
  }
  (*shared)(status());
  return token;
}

void Player::removeStatusObserver(Token token) {
  std::lock_guard lock(mutex_);
  statusObservers_.erase(token);
}

// Registers before the first call, so a change in between is not missed, though the observer may
// then hear the same rate twice. The shared_ptr lets notifyRate() call the function without the
// mutex even if it is removed meanwhile.
Player::Token Player::addRateObserver(std::function<void(float)> observer) {
  auto shared = std::make_shared<std::function<void(float)>>(std::move(observer));
  Token token;
  {
    std::lock_guard lock(mutex_);
    token = nextToken_++;
    rateObservers_[token] = shared;
  }
  (*shared)(rate());
  return token;
}

void Player::removeRateObserver(Token token) {
  std::lock_guard lock(mutex_);
  rateObservers_.erase(token);
}

PlayerItemPtr Player::currentItem() const {
  std::lock_guard lock(mutex_);
  return item_;
}

// The old item is moved out and released only after the mutex is free, because dropping the last
// reference to an item joins its decoder thread. The new item takes over the player's rate, and
// the end registration follows it.
void Player::replaceCurrentItemWithPlayerItem(PlayerItemPtr item) {
  PlayerItemPtr old;
  {
    std::lock_guard lock(mutex_);
    old = std::move(item_);
    item_ = std::move(item);
  }
  if (old) old->setRate(0);
  if (const auto current = currentItem()) current->setRate(rate());
  observeEnd();
}

float Player::rate() const {
  std::lock_guard lock(mutex_);
  return rate_;
}

// Calls a copy of the list, since the mutex is not recursive and an observer may ask for rate() or
// remove itself. An observer removed after the copy is made can still get this one call.
void Player::notifyRate(float rate) {
  std::vector<std::shared_ptr<std::function<void(float)>>> observers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [token, observer] : rateObservers_) observers.push_back(observer);
  }
  for (const auto& observer : observers) (*observer)(rate);
}

void Player::setRate(float rate) {
  PlayerItemPtr item;
  bool changed;
  {
    std::lock_guard lock(mutex_);
    // Any plain rate change replaces a start that is still waiting.
    if (pendingStart_ && startClock_) startClock_->cancel(pendingStart_);
    pendingStart_ = 0;
    changed = rate_ != rate;
    rate_ = rate;
    item = item_;
  }
  // Set even when rate_ is unchanged: during a waiting start rate_ is already 1 while the item
  // stands at 0, and a play() then has to start the item at once, without a second notification.
  if (item) item->setRate(rate);
  if (changed) notifyRate(rate);
}

// A host time still to come holds the item at itemTime and schedules the start; one already past
// moves the item to where it would be by now. Without an item or a numeric time this is a plain
// setRate().
void Player::setRate(float rate, const Time& itemTime, Clock::TimePoint hostTime) {
  const PlayerItemPtr item = currentItem();
  const auto clock = Clock::current();
  if (item && itemTime.isNumeric() && hostTime > clock->now()) {
    // Waits at itemTime until the host time comes; the rate is the wanted one from now on.
    setRate(0);
    item->seekTo(itemTime);
    std::weak_ptr<Player> weak = weak_from_this();
    {
      std::lock_guard lock(mutex_);
      rate_ = rate;
      startClock_ = clock;
      pendingStart_ = clock->schedule(hostTime, [weak, rate] {
        const auto self = weak.lock();
        if (!self) return;
        PlayerItemPtr started;
        {
          std::lock_guard lock(self->mutex_);
          // A setRate() that got the mutex first has zeroed pendingStart_, so this start no longer
          // counts.
          if (!self->pendingStart_) return;
          self->pendingStart_ = 0;
          started = self->item_;
        }
        // Goes straight to the item: rate_ was set and the observers were told when the start was
        // scheduled.
        if (started) started->setRate(rate);
      });
    }
    // For a rate of 0 the setRate(0) above has already told the observers if anything changed.
    if (rate != 0) notifyRate(rate);
    return;
  }
  if (item && itemTime.isNumeric()) {
    // Where the item stands now if it was at itemTime at hostTime.
    const double since = std::chrono::duration<double>(Clock::current()->now() - hostTime).count() * rate;
    // With itemTime 10 s, a host time 0.5 s ago and a rate of 2, since is 1 s and the item belongs
    // at 11 s.
    const Time now = itemTime + Time::makeWithSeconds(since, 600000);
    const Time held = std::clamp(now, Time::zero(), item->duration());
    // A seek flushes the decoded frames, so it is skipped when the item already stands there.
    if (held != item->currentTime()) item->seekTo(held);
  }
  setRate(rate);
}

Time Player::currentTime() const {
  const PlayerItemPtr item = currentItem();
  return item ? item->currentTime() : Time::zero();
}

// The completion reports whether a later seek was asked before its block ran, not whether a frame
// has been decoded. If seeks 1 and 2 are both asked before the queue gets to run, the first block
// finds generation 2 and reports false, the second true. Without an item the seek still counts and
// completes.
void Player::seekToTime(const Time& time, const Time&, const Time&, std::function<void(bool)> completion) {
  uint64_t generation;
  PlayerItemPtr item;
  {
    std::lock_guard lock(mutex_);
    generation = ++seekGeneration_;
    ++seekCount_;
    item = item_;
  }
  if (item) item->seekTo(time);
  if (!completion) return;
  std::weak_ptr<Player> weak = weak_from_this();
  queue_->async([weak, generation, completion = std::move(completion)] {
    bool finished = true;
    if (const auto self = weak.lock()) {
      std::lock_guard lock(self->mutex_);
      finished = self->seekGeneration_ == generation;
    }
    completion(finished);
  });
}

uint64_t Player::seekCount() const {
  std::lock_guard lock(mutex_);
  return seekCount_;
}

Player::TimeObserver Player::addPeriodicTimeObserverForInterval(const Time& interval, DispatchQueuePtr queue,
                                                                std::function<void(Time)> block) {
  if (!interval.isNumeric() || interval <= Time::zero() || !block) return nullptr;
  auto observer = std::make_shared<PeriodicObserver>();
  observer->timer = DispatchTimer::create(queue ? std::move(queue) : DispatchQueue::main());
  std::weak_ptr<Player> weak = weak_from_this();
  // The player owns the observer, its timer and so this handler; a strong pointer here would be a
  // cycle. The timer keeps running through a pause and the handler just skips the block while the
  // rate is 0.
  observer->timer->setHandler([weak, block = std::move(block)] {
    const auto self = weak.lock();
    if (self && self->rate() != 0) block(self->currentTime());
  });
  const auto period = secondsToDuration(interval.seconds());
  observer->timer->schedule(period, period);
  observer->timer->resume();
  std::lock_guard lock(mutex_);
  periodicObservers_.push_back(observer);
  return observer;
}

// Compares by address, so a null, foreign or already removed observer gives false. The timer is
// cancelled outside the mutex, which its handler also takes through rate().
bool Player::removeTimeObserver(const TimeObserver& observer) {
  std::shared_ptr<PeriodicObserver> found;
  {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(periodicObservers_.begin(), periodicObservers_.end(),
                                 [&](const auto& o) { return o == observer; });
    if (it == periodicObservers_.end()) return false;
    found = *it;
    periodicObservers_.erase(it);
  }
  found->timer->cancel();
  return true;
}

float Player::volume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

void Player::setVolume(float volume) {
  std::lock_guard lock(mutex_);
  volume_ = volume;
}

bool Player::automaticallyWaitsToMinimizeStalling() const {
  std::lock_guard lock(mutex_);
  return waitsToMinimizeStalling_;
}

void Player::setAutomaticallyWaitsToMinimizeStalling(bool waits) {
  std::lock_guard lock(mutex_);
  waitsToMinimizeStalling_ = waits;
}

uint64_t Player::preferredVideoDecoderGPURegistryID() const {
  std::lock_guard lock(mutex_);
  return decoderRegistryID_;
}

void Player::setPreferredVideoDecoderGPURegistryID(uint64_t id) {
  std::lock_guard lock(mutex_);
  decoderRegistryID_ = id;
}

}  // namespace platform::media
