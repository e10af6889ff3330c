#pragma once
// Changes one camera setting to one of its options, over any transport. The command needs only
// the setting's identifier (a ZVCameraSetting's `identifier`: the decimal setting number on
// cameras with a description, the legacy operation path such as "camera/VR" on legacy cameras)
// and the option's value (a ZVCameraSettingOption's `value`).
//
// A value the transport can't carry is refused with SDK error 10 and nothing is sent: the legacy
// parameter is one byte (0 to 255), the BLE value one or two bytes (0 to 65,535), and the BLE
// setting number one byte.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVSettingCommand : public ZVDescribedCommand {
 public:
  // None without a setting; no option sends the value 0.
  static std::shared_ptr<ZVSettingCommand> create(std::optional<std::string> settingIdentifier,
                                                  std::optional<int64_t> optionValue);

  const std::string& settingIdentifier() const { return settingIdentifier_; }
  int64_t optionValue() const { return optionValue_; }
  const ZVCommandDescription& description() const override;

  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;

 protected:
  ZVRequestArguments legacyArguments() const override;
  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  ZVSettingCommand(std::string settingIdentifier, int64_t optionValue)
      : settingIdentifier_(std::move(settingIdentifier)), optionValue_(optionValue) {}
  std::optional<uint8_t> settingNumber() const;

  std::string settingIdentifier_;
  int64_t optionValue_;
};
