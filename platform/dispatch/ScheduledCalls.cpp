/*
 * Keeps two maps in step: calls_ is sorted so that its first entry is due next, and deadlines_
 * gives remove() the deadline it needs to rebuild a call's key from the token alone.
 */
#include "platform/dispatch/ScheduledCalls.h"

namespace platform {

Clock::Token ScheduledCalls::add(Clock::TimePoint deadline, Call call) {
  Clock::Token token = nextToken_++;
  calls_.emplace(std::make_pair(deadline, token), std::move(call));
  deadlines_.emplace(token, deadline);
  return token;
}

bool ScheduledCalls::remove(Clock::Token token, Call& removed) {
  auto it = deadlines_.find(token);
  if (it == deadlines_.end()) return false;
  auto node = calls_.extract(std::make_pair(it->second, token));
  deadlines_.erase(it);
  removed = std::move(node.mapped());
  return true;
}

bool ScheduledCalls::takeDue(Clock::TimePoint limit, Clock::TimePoint& deadline, Call& taken) {
  // The empty test must come first, since earliest() reads the first entry. A deadline equal to
  // the limit counts as due.
  if (calls_.empty() || earliest() > limit) return false;
  auto node = calls_.extract(calls_.begin());
  deadline = node.key().first;
  deadlines_.erase(node.key().second);
  taken = std::move(node.mapped());
  return true;
}

}  // namespace platform
