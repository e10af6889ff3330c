/*
 * The default main loop is the main queue's own; backends may override both.
 */
#include "platform/ui/UIBackend.h"

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

void UIBackend::runMainLoop() { DispatchQueue::runMain(); }

void UIBackend::stopMainLoop() { DispatchQueue::stopMain(); }

}  // namespace platform
