#pragma once
// The base of the two media-list requests whose reply a media-list parser turns into items (a
// ZVCameraMediaListParserResult object, or the parser's SDK error 9). The request waits up to 45
// seconds and goes out under the command class's identifier, so that a command of the same class
// made with the cancel option aborts it (queued or running: it ends with SDK error 6); the cancel
// command sends nothing and completes at once with an empty response.

#include <memory>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListParser.h"

class ZVMediaListCommandBase : public ZVDescribedCommand {
 public:
  static constexpr double kTimeout = 45;

  ZVMediaListCommandBase(bool cancelRequest, ZVCameraMediaListParserPtr parser)
      : cancelRequest_(cancelRequest), parser_(std::move(parser)) {}

  bool cancelRequest() const { return cancelRequest_; }
  const ZVCameraMediaListParserPtr& parser() const { return parser_; }

  void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completionBlock) override;
  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

  // The sender's response with its decoded JSON read by the parser, storage source 0.
  ZVCommandResponsePtr parsedMediaListResponseForResponse(const ZVCommandResponsePtr& response) const;

 private:
  static ZVCommandResponsePtr parsedMediaListResponse(const ZVCommandResponsePtr& response,
                                                      const ZVCameraMediaListParserPtr& parser);
  ZVCommandCompletionBlock parsing(ZVCommandCompletionBlock completionBlock) const;

  const bool cancelRequest_;
  const ZVCameraMediaListParserPtr parser_;
};
