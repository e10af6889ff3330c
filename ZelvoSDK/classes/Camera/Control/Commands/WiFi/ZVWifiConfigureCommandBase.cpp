/*
 * Checks a new SSID and password against a dictionary of limits, then writes them to the camera
 * over one of three transports. The constraint builders fill the dictionary, fits() and matches()
 * read it, and each of the three flows refuses invalid credentials before it sends anything. The
 * legacy flow may put the camera to sleep before it joins writeCredentialsOverLegacy(), which
 * sends both values in one request and then the restart request. The BLE flow writes the SSID and
 * then the password as separate operations, and the control flow sends them in one request. The
 * static write functions take the credentials as parameters, so pending callbacks do not depend on
 * the command object.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureCommandBase.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLECameraRequestOperation.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Init/ZVInitCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVPowerCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVLegacyCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPRedaction.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoJSONParser.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

// Both bounds are inclusive and serve the SSID and the password alike: 7 units are too few, 8 and
// 32 pass, 33 are too many.
constexpr int64_t kMinimumLength = 8;
constexpr int64_t kMaximumLength = 32;
constexpr const char* kSSIDPattern = "^([A-Za-z0-9_\\-@]+)$";
// Adds the apostrophe and the space to the allowed set: the nine characters of Dad's cam match
// here but not under kSSIDPattern.
constexpr const char* kSSIDPatternV2 = "^([A-Za-z0-9_\\-@' ]+)$";

// The names pair by position with the query values in executeControlFlow(), SSID first and
// password second.
constexpr ZVControlForm kSSIDForm{.path = "/zv/zvControl/command/wireless/ap/ssid", .query = {"ssid", "pw"}};
constexpr ZVLegacyForm kRestartForm{.path = "/morvek/RS"};
// The legacy cameras that must sleep before they take new credentials.
constexpr uint64_t kSleepFirstModels[] = {2, 3};
// Restores the peripheral's own default.
constexpr double kDefaultConnectionTimeout = -1;

// The pattern is compiled here, so a malformed one throws std::regex_error when the constraints
// are built and not at the first match. matches() must ask for the same std::regex type to get it
// back.
platform::Value expression(const std::string& pattern) {
  return platform::Value::object(std::make_shared<const std::regex>(pattern));
}

// UTF-16 code units: one per UTF-8 sequence, two for the four-byte ones.
int64_t utf16Length(std::string_view text) {
  // Continuation bytes add nothing and a lead byte from 0xF0 up adds two. The bytes 61 C3 A9 F0 9F
  // 98 80 hold three characters and give 1 + 1 + 2 = 4.
  int64_t length = 0;
  // The bytes are read as unsigned because a signed char could never reach 0xF0, and four-byte
  // characters would then count as one unit.
  for (unsigned char byte : text) {
    if ((byte & 0xC0) == 0x80) continue;
    length += byte >= 0xF0 ? 2 : 1;
  }
  return length;
}

// A key that is missing from the constraints sets no limit on that side, and a length equal to a
// limit passes.
bool fits(const platform::Value& constraints, std::string_view minimumKey, std::string_view maximumKey,
          std::string_view text) {
  const int64_t length = utf16Length(text);
  if (const platform::Value* minimum = constraints.find(minimumKey); minimum && length < minimum->toInt64()) return false;
  if (const platform::Value* maximum = constraints.find(maximumKey); maximum && length > maximum->toInt64()) return false;
  return true;
}

bool matches(const platform::Value& constraints, std::string_view key, const std::string& text) {
  const platform::Value* value = constraints.find(key);
  // A missing pattern accepts every text, whereas an entry that holds something other than a
  // std::regex rejects every text at the end of this function.
  if (!value) return true;
  auto pattern = value->objectAs<std::regex>();
  return pattern && std::regex_match(text, *pattern);
}

}  // namespace

platform::Value ZVWifiConfigureCommandBase::wifiSSIDConstraints() {
  return platform::Value::dictionary({{kZVWiFiConstraintKey_SSIDMinimumLength, kMinimumLength},
                                      {kZVWiFiConstraintKey_SSIDMaximumLength, kMaximumLength},
                                      {kZVWiFiConstraintKey_SSIDRegularExpression, expression(kSSIDPattern)}});
}

platform::Value ZVWifiConfigureCommandBase::wifiSSIDConstraintsV2() {
  return platform::Value::dictionary({{kZVWiFiConstraintKey_SSIDMinimumLength, kMinimumLength},
                                      {kZVWiFiConstraintKey_SSIDMaximumLength, kMaximumLength},
                                      {kZVWiFiConstraintKey_SSIDRegularExpression, expression(kSSIDPatternV2)}});
}

platform::Value ZVWifiConfigureCommandBase::wifiPasswordConstraints() {
  // The factory password holds only pattern characters, so it goes into the pattern as it is.
  const std::string pattern =
      "^((?!" + std::string(kZVLegacyDefaultPasswordFactoryValue) + "$)[A-Za-z0-9_\\-@]+)$";
  // The lookahead ends in $, so it rules out the factory password only as the whole text; a longer
  // password that merely begins with it can still match.
  return platform::Value::dictionary({{kZVWiFiConstraintKey_PasswordMinimumLength, kMinimumLength},
                                      {kZVWiFiConstraintKey_PasswordMaximumLength, kMaximumLength},
                                      {kZVWiFiConstraintKey_PasswordRegularExpression, expression(pattern)}});
}

platform::Value ZVWifiConfigureCommandBase::wifiCredentialConstraints() {
  platform::Value constraints = wifiSSIDConstraints();
  // Kept in a local because the loop below runs over a pointer into it; a temporary could be
  // destroyed before the first pass of the loop.
  const platform::Value password = wifiPasswordConstraints();
  for (const auto& entry : *password.dictionaryPtr()) constraints.dictionaryPtr()->set(entry.first, entry.second);
  return constraints;
}

bool ZVWifiConfigureCommandBase::validateCredentials() const {
  return validateCredentials(ssid_, password_, constraints_);
}

bool ZVWifiConfigureCommandBase::validateCredentials(const std::string& ssid, const std::string& password,
                                                     const platform::Value& constraints) {
  // Lengths are checked before the patterns, so a text of the wrong length is turned down without
  // running a regular expression.
  if (!fits(constraints, kZVWiFiConstraintKey_SSIDMinimumLength, kZVWiFiConstraintKey_SSIDMaximumLength, ssid)) {
    return false;
  }
  if (!fits(constraints, kZVWiFiConstraintKey_PasswordMinimumLength, kZVWiFiConstraintKey_PasswordMaximumLength,
            password)) {
    return false;
  }
  return matches(constraints, kZVWiFiConstraintKey_SSIDRegularExpression, ssid) &&
         matches(constraints, kZVWiFiConstraintKey_PasswordRegularExpression, password);
}

namespace {

// Returns true when it has refused, and by then the completion block has been given the error. The
// caller must return without completing again.
bool refuseInvalid(bool valid, const ZVCommandCompletionBlock& completionBlock) {
  if (valid) return false;
  ZVCommandResponse::completeWithError(
      completionBlock, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData,
                                                 std::string(ZVWifiConfigureCommandBase::kInvalidCredentialsMessage)));
  return true;
}

}  // namespace

// The reverse sense of refuseInvalid(): true means go on, false means that the completion has
// already been dealt with.
bool ZVWifiConfigureCommandBase::checkCredentials(const ZVCommandCompletionBlock& completionBlock) const {
  return !refuseInvalid(validateCredentials(), completionBlock);
}

void ZVWifiConfigureCommandBase::executeLegacyFlow(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                   ZVCommandCompletionBlock completionBlock) const {
  // Runs before the init exchange, so invalid credentials cause no traffic and never put a camera
  // to sleep.
  if (!checkCredentials(completionBlock)) return;
  if (!sender) {
    ZVRequestArguments().completeIfRefused(completionBlock, false);
    return;
  }
  // The flow outlives this command: it carries its own copy of the credentials.
  ZVInitCommand().executeWithLegacyCommandSender(
      sender, [sender, ssid = ssid_, password = password_, completionBlock = std::move(completionBlock)](
                  ZVCommandResponsePtr init) {
        if (!init || init->error()) {
          if (completionBlock) completionBlock(std::move(init));
          return;
        }
        auto info = ZVCameraInfoJSONParser().infoWithJSONObject(init->data());
        // Info that cannot be parsed gives model 0, which is not in kSleepFirstModels, so the
        // credentials are then written without the sleep step.
        const uint64_t model = info ? info->model() : 0;
        // Models 2 and 3 go on to the sleep command below; model 4, for example, is written to at
        // once.
        if (std::find(std::begin(kSleepFirstModels), std::end(kSleepFirstModels), model) == std::end(kSleepFirstModels)) {
          writeCredentialsOverLegacy(sender, ssid, password, completionBlock);
          return;
        }
        ZVPowerCommand::create(false)->executeWithLegacyCommandSender(
            sender, [sender, ssid, password, completionBlock](ZVCommandResponsePtr sleep) {
              // A failed sleep command ends the flow here, with nothing written to the camera.
              if (!sleep || sleep->error()) {
                if (completionBlock) completionBlock(std::move(sleep));
                return;
              }
              // The reply to the sleep command does not start the write by itself; the write
              // follows kLegacySleepDelay later, from the main queue.
              platform::DispatchQueue::main()->asyncAfter(kLegacySleepDelay, [sender, ssid, password, completionBlock] {
                writeCredentialsOverLegacy(sender, ssid, password, completionBlock);
              });
            });
      });
}

// Joins the flow at its write step, without validation, init exchange or sleep, so a caller that
// needs any of these has to do it beforehand.
void ZVWifiConfigureCommandBase::finishExecuteWithLegacyCommandSender(
    const std::shared_ptr<ZVLegacyCommandSender>& sender, ZVCommandCompletionBlock completionBlock) const {
  writeCredentialsOverLegacy(sender, ssid_, password_, std::move(completionBlock));
}

void ZVWifiConfigureCommandBase::writeCredentialsOverLegacy(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                            const std::string& ssid, const std::string& password,
                                                            ZVCommandCompletionBlock completionBlock) {
  if (!sender) {
    ZVRequestArguments().completeIfRefused(completionBlock, false);
    return;
  }
  platform::ErrorPtr error;
  // The camera reads [password length][password][SSID length][SSID] once the query is decoded.
  const auto passwordParameter = ZVLegacyCommandSender::makeLengthPrefixedStringParameter(password, &error);
  // The SSID is encoded only if the password was, so an error from the first encoding is not
  // overwritten by the second.
  const auto ssidParameter =
      passwordParameter ? ZVLegacyCommandSender::makeLengthPrefixedStringParameter(ssid, &error) : std::nullopt;
  const auto base = sender->baseURL();
  // Covers three failures in one place. If both texts were encoded and only the base URL is
  // missing, error is still null and the fallback message is used.
  if (!passwordParameter || !ssidParameter || !base) {
    ZVCommandResponse::completeWithError(
        completionBlock, error ? error : ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, "no camera address"));
    return;
  }
  // The two parameters are joined without a separator, since each length tells where its text
  // ends. Password abcdefgh and SSID mycamera1 are read as 8, abcdefgh, 9, mycamera1, so swapping
  // them would exchange the two credentials.
  const auto url = platform::URL::fromString(std::string(kZVLegacyWriteCredentialsPath) + "?" +
                                                 std::string(kZVLegacyWriteCredentialsQueryItem) + "=" +
                                                 *passwordParameter + *ssidParameter,
                                             *base);
  sender->sendLegacyRequest(sender->requestWithURL(url), [sender, completionBlock = std::move(completionBlock)](
                                                             ZVCommandResponsePtr written) {
    if (!written || written->error()) {
      if (completionBlock) completionBlock(std::move(written));
      return;
    }
    // Sent only after the camera has accepted the write. The caller gets the outcome of this
    // request, so an error here can arrive although the credentials were already accepted.
    ZVLegacyCommandExecutor::execute(kRestartForm, {}, sender, completionBlock);
  });
}

void ZVWifiConfigureCommandBase::executeBLEFlow(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                ZVCommandCompletionBlock completionBlock) const {
  writeCredentialsOverBLE(sender, ssid_, password_, constraints_, std::move(completionBlock));
}

namespace {

// One unframed write of UTF-8 text to a characteristic of the access-point service; the write's
// acknowledgement is the answer.
void writeText(const std::shared_ptr<ZVBLECommandSender>& sender, const platform::BluetoothUUID& characteristic,
               const std::string& text, std::function<void(const platform::ErrorPtr& error)> done) {
  // The sender is dereferenced without a test, so callers must have ruled out null, as
  // writeCredentialsOverBLE() does.
  const ZVBLECameraRequest target(sender->peripheral(), {characteristic}, ZVBLECommandSender::accessPointServiceUUID());
  auto request =
      std::make_shared<const ZVBLECameraMutableRequest>(target, 0, 0, 0, platform::Bytes(text.begin(), text.end()));
  auto operation = ZVBLECameraRequestOperation::create(std::move(request));
  operation->setCompletionBlockWithSuccess(
      [done](const std::shared_ptr<ZVBLECameraRequestOperation>&, const platform::Value&) { done(nullptr); },
      [done](const std::shared_ptr<ZVBLECameraRequestOperation>&, const platform::ErrorPtr& error) {
        // The done callback takes a null error as success, so a failure that brings no error
        // object is given one here.
        done(error ? error : ZVSDKError::unknownErrorWithMessage("write failed"));
      });
  sender->addOperationRequest(operation);
}

}  // namespace

void ZVWifiConfigureCommandBase::writeCredentialsOverBLE(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                         const std::string& ssid, const std::string& password,
                                                         const platform::Value& constraints,
                                                         ZVCommandCompletionBlock completionBlock) {
  // The check sits here and not in executeBLEFlow(), so a direct call of this static function is
  // validated too.
  if (refuseInvalid(validateCredentials(ssid, password, constraints), completionBlock)) return;
  if (!sender || !sender->peripheral()) {
    ZVRequestArguments().completeIfRefused(completionBlock, false);
    return;
  }
  auto peripheral = sender->peripheral();
  // From this line on, each way out has to pass through finish, which puts the timeout back. The
  // refusals above return earlier and so leave the peripheral untouched.
  peripheral->setConnectionTimeout(kBLEConnectionTimeout);
  auto finish = [peripheral, completionBlock = std::move(completionBlock)](const platform::ErrorPtr& error) {
    // Restored before the completion block runs, so that work started from that block already
    // finds the default timeout in place.
    peripheral->setConnectionTimeout(kDefaultConnectionTimeout);
    if (error) {
      ZVCommandResponse::completeWithError(completionBlock, ZVSDKError::errorWithBluetoothError(error));
    } else if (completionBlock) {
      completionBlock(ZVCommandResponse::commandResponseWithData(platform::Value(), nullptr));
    }
  };
  // The password write starts only once the SSID write is acknowledged. An SSID failure ends the
  // flow with the password unsent; a password failure is reported with the SSID already written.
  writeText(sender, ZVBLECommandSender::accessPointSSIDUUID(), ssid,
            [sender, password, finish](const platform::ErrorPtr& error) {
              if (error) {
                finish(error);
                return;
              }
              writeText(sender, ZVBLECommandSender::accessPointPasswordUUID(), password, finish);
            });
}

void ZVWifiConfigureCommandBase::executeControlFlow(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                    ZVCommandCompletionBlock completionBlock) const {
  if (!checkCredentials(completionBlock)) return;
  // An empty password is passed as an absent value, not as empty text. This matters only with
  // constraints that let an empty password through, since the ones built above require at least 8
  // units.
  ZVRequestArguments arguments{.query = {ssid_, password_.empty() ? std::nullopt : std::optional(password_)}};
  ZVControlCommandExecutor::execute(
      kSSIDForm, arguments, sender, [completionBlock = std::move(completionBlock)](ZVCommandResponsePtr response) {
        if (!completionBlock) return;
        const platform::ErrorPtr error = response ? response->error() : nullptr;
        // The URL error that tells a lost connection apart is read from one level down, as the
        // underlying error of the one in the response. A response without an error leaves cause
        // null and is passed on as it is.
        const platform::ErrorPtr cause = error ? error->underlyingError() : nullptr;
        // The camera drops the link once it applies the new name. "Not connected" is no such
        // success: that request never left the host.
        if (cause && cause->is(platform::kURLErrorDomain, platform::kURLErrorNetworkConnectionLost)) {
          completionBlock(ZVCommandResponse::commandResponseWithData(platform::Value(), nullptr));
          return;
        }
        completionBlock(std::move(response));
      });
}
