#pragma once
// Lists the camera's system log files as the URLs they can be downloaded from: for every
// directory entry ("d") and each of its files ("n" of each "fs" object), in order,
// <baseURL>/logs/<directory>/<file>, each name escaped as one path segment. A name that can't
// stand as one (ZVMediaFilePath) is skipped, so a download never leaves the logs folder. A reply
// that is not a JSON array is SDK error 9 "Invalid response data". Over the HTTP control API only.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "platform/net/URL.h"

class ZVSystemLogListCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;

  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

  // The URLs (platform::URL objects) of a decoded list reply, resolved against `baseURL`.
  static ZVCommandResponsePtr logFileURLs(const platform::Value& reply, const std::optional<platform::URL>& baseURL);
};
