#pragma once
// Where the SDK asks for the Wake-on-LAN broadcaster. This host supplies none by default: callers
// take none to mean that waking over Wi-Fi is not available. A build (or a test) that has one
// installs it. Thread-safe.

#include <memory>

#include "ZelvoSDK/classes/Utilities/WOL/ZVWOLBroadcaster.h"

class ZVWOLBroadcasterProvider {
 public:
  ZVWOLBroadcasterProvider() = delete;

  static std::shared_ptr<ZVWOLBroadcaster> broadcater();
  // None removes it again.
  static void setBroadcaster(std::shared_ptr<ZVWOLBroadcaster> broadcaster);
};
