/*
 * Prints the caller's place and the expected queue, then aborts, unless that queue is current.
 */
#include "platform/dispatch/QueueCheck.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

void dcheckOn(const DispatchQueue* queue, const char* file, int line, const char* function) {
  if (queue && queue->isCurrent()) return;
  std::fprintf(stderr, "%s:%d: %s must run on queue \"%s\"\n", file, line, function,
               queue ? queue->label().c_str() : "(none)");
  // abort() need not write out buffered output, so the message is flushed first.
  std::fflush(stderr);
  std::abort();
}

}  // namespace platform
