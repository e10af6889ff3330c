#pragma once
// What the two paged list commands (scan results, whitelist) share: the page index, sent as "p"
// only when one is given, and the reading of the reply through a parser into the page object. The
// derived class gives the path and the parser.

#include <cstdint>
#include <optional>

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorReplyReader.h"

class ZVBLESensorListPageCommand : public ZVDescribedCommand {
 public:
  const std::optional<int64_t>& index() const { return index_; }

  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

 protected:
  explicit ZVBLESensorListPageCommand(std::optional<int64_t> index) : index_(index) {}

  ZVRequestArguments controlArguments() const override;
  // The page of a reply dictionary (in the object slot), or none with the parser's error.
  virtual ZVBLESensorReplyReader::Reader pageReader() const = 0;

 private:
  std::optional<int64_t> index_;
};
