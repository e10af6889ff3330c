/*
 * Gathers an SSID, an optional password and a factory-credentials flag, and ends each successful
 * path in complete(), which wraps them as one settings object. The legacy path chains two commands
 * and carries the SSID from the first reply to the second; the control path needs one exchange,
 * and the BLE path one operation for two characteristics. A failed step ends its path: the legacy
 * and control paths pass the failed response on unchanged, while BLE first converts the error to
 * an SDK error.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWiFiGetSettingsCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLECameraRequestOperation.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraStringResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Init/ZVInitCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVGetMorvekPasswordCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoJSONParser.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraWiFiSettings.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

// Every transport has a flow of its own; the forms only say that all three are offered.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_GetWiFiSettings,
    .legacy = ZVLegacyForm{},
    .ble = ZVBLEForm{},
    .control = ZVControlForm{},
};

// The response must not be null; the legacy flow tests that before it calls this. Data that the
// parser cannot read gives no SSID rather than an error.
std::optional<std::string> ssidOfInitResponse(const ZVCommandResponsePtr& response) {
  auto info = ZVCameraInfoJSONParser().infoWithJSONObject(response->data());
  return info ? info->ssid() : std::nullopt;
}

// The settings are stored as a shared const object, the type that settingsOfResponse() asks for
// when it takes them out again.
void complete(const ZVCommandCompletionBlock& completion, ZVCameraWiFiSettings settings) {
  if (!completion) return;
  completion(ZVCommandResponse::commandResponseWithData(
      platform::Value::object(std::make_shared<const ZVCameraWiFiSettings>(std::move(settings))), nullptr));
}

// Values are keyed by the UUID's string form. A missing entry or one that is not a string gives
// nullopt, so the caller can still build settings from the other characteristic.
std::optional<std::string> textOf(const platform::Value& values, const platform::BluetoothUUID& uuid) {
  const platform::Value* value = values.find(uuid.uuidString());
  const std::string* text = value ? value->stringPtr() : nullptr;
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

const ZVCommandDescription& ZVWiFiGetSettingsCommand::description() const { return kDescription; }

bool ZVWiFiGetSettingsCommand::isDefaultPassword(const std::optional<std::string>& password) {
  return password && !password->empty() && *password == kZVLegacyDefaultPasswordFactoryValue;
}

// A null response is accepted and gives null, so a caller can pass in whatever its completion
// block received.
std::shared_ptr<const ZVCameraWiFiSettings> ZVWiFiGetSettingsCommand::settingsOfResponse(
    const ZVCommandResponsePtr& response) {
  return response ? response->data().objectAs<ZVCameraWiFiSettings>() : nullptr;
}

void ZVWiFiGetSettingsCommand::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                              ZVCommandCompletionBlock completionBlock) {
  if (!sender) {
    ZVRequestArguments().completeIfRefused(completionBlock, false);
    return;
  }
  // The init exchange goes first because its reply supplies the SSID. The callback holds a copy of
  // the sender, which it needs to issue the second command.
  sender->processCommand(
      std::make_shared<ZVInitCommand>(),
      [sender, completionBlock = std::move(completionBlock)](ZVCommandResponsePtr init) {
        // The response is passed on as it came, so the caller's block has to expect null as well
        // as an error.
        if (!init || init->error()) {
          if (completionBlock) completionBlock(std::move(init));
          return;
        }
        std::optional<std::string> ssid = ssidOfInitResponse(init);
        sender->processCommand(std::make_shared<ZVGetMorvekPasswordCommand>(),
                               [ssid = std::move(ssid), completionBlock](ZVCommandResponsePtr reply) {
                                 if (!reply || reply->error()) {
                                   if (completionBlock) completionBlock(std::move(reply));
                                   return;
                                 }
                                 std::optional<std::string> password;
                                 // A reply that holds no string leaves the password unset; the
                                 // settings are still delivered, with the factory flag false.
                                 if (const std::string* text = reply->data().stringPtr()) password = *text;
                                 // Worked out before the call below, because the password is moved
                                 // away in that call's arguments and their order of evaluation is
                                 // not fixed.
                                 const bool isDefault = isDefaultPassword(password);
                                 complete(completionBlock, ZVCameraWiFiSettings::cameraWiFiSettingsWithSSID(
                                                               ssid.value_or(""), std::move(password), isDefault));
                               });
      });
}

void ZVWiFiGetSettingsCommand::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                                 ZVCommandCompletionBlock completionBlock) {
  ZVInitCommand().executeWithZVControlCommandSender(
      sender, [completionBlock = std::move(completionBlock)](ZVCommandResponsePtr init) {
        if (!init || init->error()) {
          if (completionBlock) completionBlock(std::move(init));
          return;
        }
        auto info = ZVCameraInfoJSONParser().infoWithJSONObject(init->data());
        // Camera info that cannot be parsed still completes as a success, with an empty SSID and
        // the factory flag false. The nullopt password tells the caller that it is unknown, not
        // that it is empty.
        complete(completionBlock, ZVCameraWiFiSettings::cameraWiFiSettingsWithSSID(
                                      info && info->ssid() ? *info->ssid() : std::string(), std::nullopt,
                                      info && info->hasDefaultCredentials()));
      });
}

void ZVWiFiGetSettingsCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                           ZVCommandCompletionBlock completionBlock) {
  if (!sender) {
    ZVRequestArguments().completeIfRefused(completionBlock, false);
    return;
  }
  // Both characteristics go into one request, so a single success block receives the two values
  // together.
  auto request = std::make_shared<const ZVBLECameraRequest>(
      sender->peripheral(),
      std::vector<platform::BluetoothUUID>{ZVBLECommandSender::accessPointSSIDUUID(),
                                           ZVBLECommandSender::accessPointPasswordUUID()},
      ZVBLECommandSender::accessPointServiceUUID());
  auto operation = ZVBLECameraRequestOperation::create(std::move(request));
  // textOf() accepts string values only, so the operation needs the string serializer; with raw
  // bytes both fields would come out as missing.
  operation->setResponseSerializer(std::make_shared<ZVBLECameraStringResponseSerializer>());
  operation->setCompletionBlockWithSuccess(
      [completionBlock](const std::shared_ptr<ZVBLECameraRequestOperation>&, const platform::Value& values) {
        std::optional<std::string> password = textOf(values, ZVBLECommandSender::accessPointPasswordUUID());
        // Taken before the password is moved into the settings, as in the legacy flow.
        const bool isDefault = isDefaultPassword(password);
        complete(completionBlock,
                 ZVCameraWiFiSettings::cameraWiFiSettingsWithSSID(
                     textOf(values, ZVBLECommandSender::accessPointSSIDUUID()).value_or(""), std::move(password),
                     isDefault));
      },
      [completionBlock](const std::shared_ptr<ZVBLECameraRequestOperation>&, const platform::ErrorPtr& error) {
        ZVCommandResponse::completeWithError(completionBlock, ZVSDKError::errorWithBluetoothError(error));
      });
  sender->addOperationRequest(operation);
}
