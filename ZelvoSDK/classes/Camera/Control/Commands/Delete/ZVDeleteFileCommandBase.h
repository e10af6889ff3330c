#pragma once
// The base of the single-file delete commands: the item's "<folder>/<name>" to the legacy
// accessory's media operation or the HTTP control API's storage delete. Without an item, or with
// names that can't stand in a URL, it refuses (SDK error 4 or 10) and sends nothing. A derived
// class supplies only its identifier, through its description.

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaCommand.h"

class ZVDeleteFileCommandBase : public ZVMediaCommand {
 public:
  using ZVMediaCommand::ZVMediaCommand;

  // The forms every single-file delete shares.
  static constexpr ZVLegacyForm kLegacyForm{.path = "/zv/zvMediaOp", .root = ZVLegacyRoot::Boss,
                                            .query = {{"p", "del"}, ZVQueryItemForm::filePath("f")}};
  static constexpr ZVControlForm kControlForm{.path = "/zv/zvControl/command/storage/delete",
                                              .query = {ZVQueryItemForm::filePath("p")}};
};
