/*
 * Builds a listener around a dispatch queue, refusing a null one so that SharedEvent::post() can
 * use the queue unchecked.
 */
#include "platform/gpu/SharedEventListener.h"

namespace platform::gpu {

std::shared_ptr<SharedEventListener> SharedEventListener::create(std::shared_ptr<DispatchQueue> queue) {
  if (!queue) return nullptr;
  return std::shared_ptr<SharedEventListener>(new SharedEventListener(std::move(queue)));
}

}  // namespace platform::gpu
