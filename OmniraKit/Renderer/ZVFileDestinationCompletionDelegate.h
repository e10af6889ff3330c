#pragma once
// The client of a side-file destination: told after every stitching pass, on a GPU completion
// thread, with the pass's error or none.
#include "platform/foundation/Error.h"

class ZVFileDestinationCompletionDelegate {
 public:
  virtual ~ZVFileDestinationCompletionDelegate() = default;
  virtual void doneWithPassWithError(const platform::ErrorPtr& error) = 0;
};
