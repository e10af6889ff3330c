#pragma once
// Sets the live view's exposure mode and the point it meters on (x and y as the camera's
// coordinates, sent as their shortest text: 0.5 as "0.5", 1.0 as "1"). Only the HTTP control API
// carries it.

#include <cstdint>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "platform/ui/Geometry.h"

class ZVExposureCommand : public ZVDescribedCommand {
 public:
  ZVExposureCommand(uint64_t mode, platform::Point pointOfInterest) : mode_(mode), pointOfInterest_(pointOfInterest) {}

  uint64_t mode() const { return mode_; }
  const platform::Point& pointOfInterest() const { return pointOfInterest_; }
  const ZVCommandDescription& description() const override;
  // "< ZVExposureCommand: <address>, identifier: ..., mode: 2, pointOfInterest: (0.25, 0.75) >".
  std::string debugDescription() const;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  uint64_t mode_;
  platform::Point pointOfInterest_;
};
