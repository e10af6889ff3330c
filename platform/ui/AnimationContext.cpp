/*
 * Runs a group's changes at once on a fresh context, then submits its completion to the main
 * queue.
 */
#include "platform/ui/AnimationContext.h"

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

void AnimationContext::runAnimationGroup(const Changes& changes, Completion completion) {
  AnimationContext context;
  if (changes) changes(context);
  if (completion) DispatchQueue::main()->async(std::move(completion));
}

}  // namespace platform
