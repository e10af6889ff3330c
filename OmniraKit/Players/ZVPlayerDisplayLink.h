#pragma once
// The display link a player view's frame loop runs on, kept in the view's own field: made and
// started once, started and stopped by the view, released when the view cleans up. The tick holds
// the view weakly, so a view that is going is never called.

#include <functional>

#include "platform/media/DisplayLink.h"

class ZVPlayerDisplayLink {
 public:
  using Tick = std::function<void(const platform::media::DisplayTimeStamp& output)>;

  // Makes the link on the active displays and starts it, unless `link` is set already.
  static void setup(platform::media::DisplayLinkPtr& link, Tick tick);
  // Starts a link that exists and is not running.
  static void start(const platform::media::DisplayLinkPtr& link);
  static void stop(const platform::media::DisplayLinkPtr& link);
  // Stops and drops the link.
  static void release(platform::media::DisplayLinkPtr& link);
};
