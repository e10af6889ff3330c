/*
 * Keeps a per-thread stack of queues: constructing a scope pushes one, destroying it pops the
 * last, so scopes must end in reverse order on the thread that made them.
 */
#include "platform/dispatch/RunningQueueScope.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

namespace {
thread_local std::vector<const DispatchQueue*> tlRunning;
}

RunningQueueScope::RunningQueueScope(const DispatchQueue* queue) { tlRunning.push_back(queue); }

RunningQueueScope::~RunningQueueScope() { tlRunning.pop_back(); }

bool RunningQueueScope::contains(const DispatchQueue* queue) {
  // Searches the whole stack, not just its top: in a block of B run by sync() from a block of A,
  // both count as running.
  return std::find(tlRunning.begin(), tlRunning.end(), queue) != tlRunning.end();
}

void RunningQueueScope::abortIfRunning(const DispatchQueue& queue) {
  if (!contains(&queue)) return;
  std::fprintf(stderr, "sync() into queue \"%s\" from a block it is running would deadlock\n",
               queue.label().c_str());
  std::abort();
}

}  // namespace platform
