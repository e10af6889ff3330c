#pragma once
// Receives the analytics file a camera has ready. The camera fetches it on the main queue after a
// status change, when the camera says its analytics are ready, and holds the delegate weakly.

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"

class ZVAnalyticsFetcherDelegate {
 public:
  virtual ~ZVAnalyticsFetcherDelegate() = default;

  virtual void fetcherWillRequestAnalytics() {}
  // True when the data is safely kept, so that the camera may clear its copy.
  virtual bool fetcherDidReceiveAnalytics(const platform::Bytes& data) = 0;
  virtual void fetcherDidFailToGetAnalytics(const platform::ErrorPtr&) {}
};
