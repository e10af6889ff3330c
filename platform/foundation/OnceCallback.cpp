/*
 * Prints the broken rule with the callback's name and aborts in the checking build; otherwise does
 * nothing.
 */
#include "platform/foundation/OnceCallback.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void onceCallbackFault(const char* what, const char* name) {
#if defined(ZELVO_DCHECK_QUEUES) && ZELVO_DCHECK_QUEUES
  std::fprintf(stderr, "once callback \"%s\" %s\n", name ? name : "completion", what);
  // abort need not flush streams.
  std::fflush(stderr);
  std::abort();
#else
  (void)what;
  (void)name;
#endif
}

}  // namespace platform
