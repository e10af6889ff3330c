#pragma once
// Receives each valid metadata record, on the main queue.

#include <memory>

class ZVCameraPlayerMetadataOutput;
class ZVCameraPlayerMetadataObject;

class ZVCameraPlayerMetadataOutputDelegate {
 public:
  virtual ~ZVCameraPlayerMetadataOutputDelegate() = default;
  virtual void output(ZVCameraPlayerMetadataOutput& output,
                      const std::shared_ptr<const ZVCameraPlayerMetadataObject>& didOutputMetadataObject) = 0;
};
