#pragma once
// Asked by the video writer for the next frame whenever its video input wants more, on the
// writer's video serialization queue. A delegate with nothing ready yet is asked again later.

class ZVVideoWriterCoordinatorDelegate {
 public:
  virtual ~ZVVideoWriterCoordinatorDelegate() = default;
  virtual void readyForMedia() = 0;
};
