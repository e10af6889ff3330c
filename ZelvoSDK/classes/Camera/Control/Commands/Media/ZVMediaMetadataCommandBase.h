#pragma once
// The base of the two newer media metadata requests, which differ only in the request type "t"
// they send: "v4info" for command version 0, "v5info" for 1, and an empty one for any other.
// Over the HTTP control API only; refuses without an item or with unsafe names (SDK error 4 or 10).
// The reply must be a JSON object.

#include <cstdint>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaCommand.h"

class ZVMediaMetadataCommandBase : public ZVMediaCommand {
 public:
  ZVMediaMetadataCommandBase(ZVCameraMediaPtr media, uint64_t commandVersion);

  const std::optional<std::string>& requestQueryParameter() const { return requestQueryParameter_; }

  static constexpr ZVControlForm kControlForm{.path = "/zv/zvMediaMetadata",
                                              .query = {ZVQueryItemForm::filePath("p"), "t"},
                                              .requiresDictionary = true,
                                              .timeout = 45};

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  std::optional<std::string> requestQueryParameter_;
};
