/*
 * Moves a group of players to one target time and absorbs targets that arrive meanwhile. A request
 * sets the chase time, a readiness check lets the seek start, and the completion compares the time
 * it sought with the chase time to decide between another round and the end. A generation number
 * cuts off completions from before a reset.
 */
#include "OmniraKit/Players/ZVPlayerChaseSeek.h"

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/PlayerItem.h"

using platform::media::PlayerItemStatus;
using Time = ZVPlayerChaseSeek::Time;

std::shared_ptr<ZVPlayerChaseSeek> ZVPlayerChaseSeek::create(Hooks hooks) {
  return std::shared_ptr<ZVPlayerChaseSeek>(new ZVPlayerChaseSeek(std::move(hooks)));
}

// Drops null players, so the loops here can use each entry unchecked.
ZVPlayerChaseSeek::Players ZVPlayerChaseSeek::players() const {
  Players all = hooks_.players ? hooks_.players() : Players{};
  std::erase(all, nullptr);
  return all;
}

void ZVPlayerChaseSeek::stopPlayingAndSeekSmoothlyToTime(Time time) {
  const Players all = players();
  for (const auto& player : all) player->pause();
  // With a seek to 2 s running, requests for 3 s and then 5 s only overwrite the chase time; when
  // the first seek ends, one more goes straight to 5 s.
  if (isSeeking_) {
    chaseTime_ = time;
    return;
  }
  if (time != chaseTime_) {
    chaseTime_ = time;
    trySeekToChaseTime();
  } else if (!all.empty() && time != all.front()->currentTime()) {
    trySeekToChaseTime();
  } else if (hooks_.endOfSeek) {
    hooks_.endOfSeek();
  }
}

void ZVPlayerChaseSeek::trySeekToChaseTime() {
  const Players all = players();
  if (all.empty()) return;
  for (const auto& player : all) {
    const auto item = player->currentItem();
    if (!item || item->status() != PlayerItemStatus::ReadyToPlay) return;
  }
  actuallySeekToTime();
}

void ZVPlayerChaseSeek::actuallySeekToTime() {
  isSeeking_ = true;
  const Time target = chaseTime_;
  const uint64_t generation = generation_;
  std::weak_ptr<ZVPlayerChaseSeek> weak = weak_from_this();
  seekToCMTime(target, [weak, target, generation] {
    const auto self = weak.lock();
    if (!self || self->generation_ != generation) return;
    if (self->chaseTime_ != target) {
      if (self->hooks_.chaseAgain) self->hooks_.chaseAgain();
      self->trySeekToChaseTime();
    } else {
      self->isSeeking_ = false;
      if (self->hooks_.endOfSeek) self->hooks_.endOfSeek();
    }
  });
}

void ZVPlayerChaseSeek::seekToCMTime(Time time, std::function<void()> completion) {
  const auto group = std::make_shared<platform::DispatchGroup>();
  for (const auto& player : players()) {
    group->enter();
    player->seekToTime(time, Time::zero(), Time::zero(), [group](bool) { group->leave(); });
  }
  // With no players the group is empty and the completion still runs.
  group->notify(platform::DispatchQueue::main(), [group, completion = std::move(completion)] {
    if (completion) completion();
  });
}

void ZVPlayerChaseSeek::reset() {
  ++generation_;
  isSeeking_ = false;
}
