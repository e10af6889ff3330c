#pragma once
// ZV_DCHECK_ON(queue): states, at the top of a member, the queue its class's header says it runs
// on, and stops the process with a message naming that queue and the member when the caller is
// not running on it. Active in the sanitizer build (ZELVO_DCHECK_QUEUES), where every test runs;
// compiled out otherwise, leaving the queue expression unevaluated. The main queue counts as
// current anywhere on the main thread, as DispatchQueue::isCurrent() says.

#include <memory>

namespace platform {

class DispatchQueue;

// Aborts unless the calling thread runs on `queue`; a missing queue fails too.
void dcheckOn(const DispatchQueue* queue, const char* file, int line, const char* function);
inline void dcheckOn(const std::shared_ptr<DispatchQueue>& queue, const char* file, int line, const char* function) {
  dcheckOn(queue.get(), file, line, function);
}

}  // namespace platform

#if defined(ZELVO_DCHECK_QUEUES) && ZELVO_DCHECK_QUEUES
#define ZV_DCHECK_ON(queue) ::platform::dcheckOn((queue), __FILE__, __LINE__, __func__)
#else
#define ZV_DCHECK_ON(queue) static_cast<void>(sizeof(queue))
#endif
