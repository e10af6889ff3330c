#pragma once
// What a data-file destination tells its owner (the data-file exporter) after each stitching
// pass: the pass's error, or none. Called on a GPU completion thread.

#include "platform/foundation/Error.h"

class ZVFileDestinationCompletionDelegate {
 public:
  virtual ~ZVFileDestinationCompletionDelegate() = default;
  virtual void doneWithPassWithError(const platform::ErrorPtr& error) = 0;
};
