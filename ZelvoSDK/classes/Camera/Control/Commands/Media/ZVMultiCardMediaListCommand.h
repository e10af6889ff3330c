#pragma once
// The camera's media list of every card, over the HTTP control API only, read by the multi-card
// list parser (or one the caller hands in; the second card's items get storage source 1).

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaListCommandBase.h"

class ZVMultiCardMediaListCommand : public ZVMediaListCommandBase {
 public:
  using ZVMediaListCommandBase::ZVMediaListCommandBase;
  // Read by the multi-card list parser.
  explicit ZVMultiCardMediaListCommand(bool cancelRequest);

  const ZVCommandDescription& description() const override;
};
