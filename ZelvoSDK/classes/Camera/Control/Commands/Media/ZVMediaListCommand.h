#pragma once
// The camera's media list of one card (the legacy accessory's or the HTTP control API's), read by
// the single-card list parser (or one the caller hands in).

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaListCommandBase.h"

class ZVMediaListCommand : public ZVMediaListCommandBase {
 public:
  using ZVMediaListCommandBase::ZVMediaListCommandBase;
  // Read by the single-card list parser.
  explicit ZVMediaListCommand(bool cancelRequest);

  const ZVCommandDescription& description() const override;
};
