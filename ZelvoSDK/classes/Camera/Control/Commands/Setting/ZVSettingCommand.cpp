/*
 * Expresses one setting change in three wire forms: legacy, BLE and HTTP control. The legacy and
 * control forms put the identifier into the path as text, while BLE needs it as a one-byte number
 * that serves as command and response id. Because that id varies by object, the BLE execute
 * operation is overridden to complete a copy of the described form before handing it to the
 * executor.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Setting/ZVSettingCommand.h"

#include <charconv>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/foundation/ByteWriter.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_ChangeSetting,
    // The setting's identifier is the operation path below the root.
    .legacy = ZVLegacyForm{.path = "/{*}"},
    // Feature 0 on the settings pair; command and response id are the setting number.
    .ble = ZVBLEForm{.channel = ZVBLEChannel::Settings},
    .control = ZVControlForm{.path = "/zv/zvControl/setting/{}/{}"},
};

constexpr int64_t kLargestBLEValue = 0xFFFF;

}  // namespace

std::shared_ptr<ZVSettingCommand> ZVSettingCommand::create(std::optional<std::string> settingIdentifier,
                                                           std::optional<int64_t> optionValue) {
  // Callers must be ready for a null pointer here, since no command object exists without an
  // identifier.
  if (!settingIdentifier) return nullptr;
  return std::shared_ptr<ZVSettingCommand>(new ZVSettingCommand(std::move(*settingIdentifier), optionValue.value_or(0)));
}

const ZVCommandDescription& ZVSettingCommand::description() const { return kDescription; }

// Gives the identifier as a BLE id, or nothing if it isn't a plain decimal number from 0 to 255.
std::optional<uint8_t> ZVSettingCommand::settingNumber() const {
  unsigned number = 0;
  const char* begin = settingIdentifier_.data();
  const char* end = begin + settingIdentifier_.size();
  const auto [next, error] = std::from_chars(begin, end, number);
  // Three cases fail: no leading digit ("camera/VR" or an empty string) sets the error, trailing
  // text ("12a") leaves next short of end, and "256" parses but exceeds one byte.
  if (error != std::errc() || next != end || number > 0xFF) return std::nullopt;
  return static_cast<uint8_t>(number);
}

ZVRequestArguments ZVSettingCommand::legacyArguments() const {
  ZVRequestArguments arguments = ZVRequestArguments::legacyParameter(optionValue_);
  arguments.path = {settingIdentifier_};
  return arguments;
}

ZVRequestArguments ZVSettingCommand::bleArguments() const {
  // The sign is tested before the cast below, which would turn -1 into a huge unsigned number.
  if (optionValue_ < 0 || optionValue_ > kLargestBLEValue) {
    return ZVRequestArguments::refused(
        ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter,
                                  "value " + std::to_string(optionValue_) + " does not fit a BLE setting value"));
  }
  // One byte up to 255, else two, big-endian.
  platform::ByteWriter value;
  // 255 goes out as the single byte FF, 256 as the two bytes 01 00.
  value.writeUIntBE(static_cast<uint64_t>(optionValue_), optionValue_ > 0xFF ? 2 : 1);
  return {.parameters = {value.take()}};
}

ZVRequestArguments ZVSettingCommand::controlArguments() const {
  // The order matches the path's two placeholders: setting "2" with value 9 gives
  // "/zv/zvControl/setting/2/9".
  return {.path = {settingIdentifier_, std::to_string(optionValue_)}};
}

void ZVSettingCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                   ZVCommandCompletionBlock completionBlock) {
  // An identifier without a number ends here with an error, before the sender is used.
  const auto number = settingNumber();
  if (!number) {
    ZVCommandResponse::completeWithError(
        completionBlock, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter,
                                                   "setting " + settingIdentifier_ + " has no BLE setting number"));
    return;
  }
  // The shared description is constant, so the ids are set on a copy. The dereference relies on
  // kDescription having a BLE form.
  ZVBLEForm form = *kDescription.ble;
  form.commandId = *number;
  form.responseId = *number;
  ZVBLECommandExecutor::execute(form, bleArguments(), sender, std::move(completionBlock));
}
