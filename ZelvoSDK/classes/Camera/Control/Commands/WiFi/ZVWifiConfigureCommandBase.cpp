#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureCommandBase.h"

#include <memory>
#include <optional>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

constexpr int64_t kMinimumLength = 8;
constexpr int64_t kMaximumLength = 32;
constexpr const char* kSSIDPattern = "^([A-Za-z0-9_\\-@]+)$";
constexpr const char* kSSIDPatternV2 = "^([A-Za-z0-9_\\-@' ]+)$";

constexpr ZVControlForm kSSIDForm{.path = "/zv/zvControl/command/wireless/ap/ssid", .query = {"ssid", "pw"}};

platform::Value expression(const std::string& pattern) {
  return platform::Value::object(std::make_shared<const std::regex>(pattern));
}

// UTF-16 code units: one per UTF-8 sequence, two for the four-byte ones.
int64_t utf16Length(std::string_view text) {
  int64_t length = 0;
  for (unsigned char byte : text) {
    if ((byte & 0xC0) == 0x80) continue;
    length += byte >= 0xF0 ? 2 : 1;
  }
  return length;
}

bool fits(const platform::Value& constraints, std::string_view minimumKey, std::string_view maximumKey,
          std::string_view text) {
  const int64_t length = utf16Length(text);
  if (const platform::Value* minimum = constraints.find(minimumKey); minimum && length < minimum->toInt64()) return false;
  if (const platform::Value* maximum = constraints.find(maximumKey); maximum && length > maximum->toInt64()) return false;
  return true;
}

bool matches(const platform::Value& constraints, std::string_view key, const std::string& text) {
  const platform::Value* value = constraints.find(key);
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
  return platform::Value::dictionary({{kZVWiFiConstraintKey_PasswordMinimumLength, kMinimumLength},
                                      {kZVWiFiConstraintKey_PasswordMaximumLength, kMaximumLength},
                                      {kZVWiFiConstraintKey_PasswordRegularExpression, expression(pattern)}});
}

platform::Value ZVWifiConfigureCommandBase::wifiCredentialConstraints() {
  platform::Value constraints = wifiSSIDConstraints();
  const platform::Value password = wifiPasswordConstraints();
  for (const auto& entry : *password.dictionaryPtr()) constraints.dictionaryPtr()->set(entry.first, entry.second);
  return constraints;
}

bool ZVWifiConfigureCommandBase::validateCredentials() const {
  if (!fits(constraints_, kZVWiFiConstraintKey_SSIDMinimumLength, kZVWiFiConstraintKey_SSIDMaximumLength, ssid_)) {
    return false;
  }
  if (!fits(constraints_, kZVWiFiConstraintKey_PasswordMinimumLength, kZVWiFiConstraintKey_PasswordMaximumLength,
            password_)) {
    return false;
  }
  return matches(constraints_, kZVWiFiConstraintKey_SSIDRegularExpression, ssid_) &&
         matches(constraints_, kZVWiFiConstraintKey_PasswordRegularExpression, password_);
}

bool ZVWifiConfigureCommandBase::checkCredentials(const ZVCommandCompletionBlock& completionBlock) const {
  if (validateCredentials()) return true;
  if (completionBlock) {
    ZVCommandResponse::completeWithError(
        completionBlock, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, std::string(kInvalidCredentialsMessage)));
  }
  return false;
}

void ZVWifiConfigureCommandBase::executeControlFlow(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                    ZVCommandCompletionBlock completionBlock) const {
  if (!checkCredentials(completionBlock)) return;
  ZVRequestArguments arguments{.query = {ssid_, password_.empty() ? std::nullopt : std::optional(password_)}};
  ZVControlCommandExecutor::execute(
      kSSIDForm, arguments, sender, [completionBlock = std::move(completionBlock)](ZVCommandResponsePtr response) {
        if (!completionBlock) return;
        const platform::ErrorPtr error = response ? response->error() : nullptr;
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
