#pragma once
// Puts the camera into webcam or preview mode and takes it out again, over the HTTP control API
// only: GET "/zv/zvWebcam/<component>" with the command's query items. A reply that is not a
// JSON object fails with SDK error 9. Made only through the three factories.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "platform/net/URLComponents.h"

class ZVWebcamCommand : public ZVDescribedCommand {
 public:
  // The live-preview datagram stream: "PREVIEWLTP" in low power, else "STARTLTP", with "res".
  static std::shared_ptr<ZVWebcamCommand> startLTPStreamCommandWithResolution(uint64_t resolution, bool isLowPower);
  // A plain transport stream: "PREVIEW" in low power, else "START", with "res".
  static std::shared_ptr<ZVWebcamCommand> startTSStreamCommandWithResolution(uint64_t resolution, bool isLowPower);
  // "STOP", without a query.
  static std::shared_ptr<ZVWebcamCommand> stopStreamCommand();

  const std::string& URLPathComponentString() const { return component_; }
  // None for a request without a query.
  std::optional<std::vector<platform::URLQueryItem>> queryItems() const;
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  ZVWebcamCommand(std::string component, std::optional<uint64_t> resolution)
      : component_(std::move(component)), resolution_(resolution) {}

  std::string component_;
  std::optional<uint64_t> resolution_;
};
