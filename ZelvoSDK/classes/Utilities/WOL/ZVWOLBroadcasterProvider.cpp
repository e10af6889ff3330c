/*
 * Keeps one process-wide broadcaster behind a mutex; the getter returns a shared copy, so a
 * broadcaster in use outlives its replacement.
 */
#include "ZelvoSDK/classes/Utilities/WOL/ZVWOLBroadcasterProvider.h"

#include <mutex>

namespace {

std::mutex& providerMutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers hold providerMutex() while they use the returned reference.
std::shared_ptr<ZVWOLBroadcaster>& installed() {
  static std::shared_ptr<ZVWOLBroadcaster> broadcaster;
  return broadcaster;
}

}  // namespace

std::shared_ptr<ZVWOLBroadcaster> ZVWOLBroadcasterProvider::broadcater() {
  std::lock_guard lock(providerMutex());
  return installed();
}

void ZVWOLBroadcasterProvider::setBroadcaster(std::shared_ptr<ZVWOLBroadcaster> broadcaster) {
  std::lock_guard lock(providerMutex());
  installed() = std::move(broadcaster);
}
