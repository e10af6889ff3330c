#pragma once
// Resets the whole camera; the type says what the camera resets. Offered to clients; nothing in
// the SDK sends it.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVFactoryResetCommand : public ZVDescribedCommand {
 public:
  explicit ZVFactoryResetCommand(uint64_t type) : type_(type) {}

  uint64_t type() const { return type_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  uint64_t type_;
};
