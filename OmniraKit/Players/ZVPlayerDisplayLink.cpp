/*
 * Creates, starts, stops and drops a display link held in the caller's field, and passes on only
 * the output time stamp of each tick.
 */
#include "OmniraKit/Players/ZVPlayerDisplayLink.h"

using platform::media::DisplayLinkPtr;
using platform::media::DisplayTimeStamp;

void ZVPlayerDisplayLink::setup(DisplayLinkPtr& link, Tick tick) {
  // A second call keeps the first tick and does not restart a stopped link.
  if (link) return;
  link = platform::media::DisplayLink::createWithActiveDisplays();
  link->setOutputCallback([tick = std::move(tick)](const DisplayTimeStamp&, const DisplayTimeStamp& output) {
    tick(output);
  });
  link->start();
}

void ZVPlayerDisplayLink::start(const DisplayLinkPtr& link) {
  if (link && !link->isRunning()) link->start();
}

void ZVPlayerDisplayLink::stop(const DisplayLinkPtr& link) {
  if (link) link->stop();
}

void ZVPlayerDisplayLink::release(DisplayLinkPtr& link) {
  stop(link);
  link.reset();
}
