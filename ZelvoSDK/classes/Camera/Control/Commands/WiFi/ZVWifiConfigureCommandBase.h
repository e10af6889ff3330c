#pragma once
// What the two access-point configure commands share: the new SSID and password, the constraint
// set they are checked against before anything is sent, and the three flows. Credentials that
// fail the check complete with SDK error 9 "WiFi credentials are invalid." and nothing is sent.
// - Legacy: the init exchange, for model 2 and 3 cameras the power command to sleep and 5 seconds
//   on the main queue (on platform::Clock), then "/morvek/WP" with the length-prefixed password
//   and SSID, and after it "/morvek/RS", whose reply is the one reported.
// - HTTP control API: "ssid" and, when there is one, "pw".
// - BLE: the SSID, then the password, written as UTF-8 to the access-point service, with the
//   peripheral's connection time-out at 10 seconds for the duration; a failed SSID write never
//   writes the password.
//
// A constraint set is a dictionary keyed by the kZVWiFiConstraintKey_ constants: lengths are
// numbers counted in UTF-16 code units, expressions are compiled std::regex objects in the
// value's object slot that must match the whole text. An absent constraint is not checked.
//
// The password is a secret: it is never logged and never part of a description.

#include <regex>
#include <string>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/ZVCommand.h"
#include "platform/foundation/Value.h"

inline constexpr std::string_view kZVWiFiConstraintKey_SSIDMinimumLength = "ZVWiFiConstraintKey_SSIDMinimumLength";
inline constexpr std::string_view kZVWiFiConstraintKey_SSIDMaximumLength = "ZVWiFiConstraintKey_SSIDMaximumLength";
inline constexpr std::string_view kZVWiFiConstraintKey_SSIDRegularExpression =
    "ZVWiFiConstraintKey_SSIDRegularExpression";
inline constexpr std::string_view kZVWiFiConstraintKey_PasswordMinimumLength =
    "ZVWiFiConstraintKey_PasswordMinimumLength";
inline constexpr std::string_view kZVWiFiConstraintKey_PasswordMaximumLength =
    "ZVWiFiConstraintKey_PasswordMaximumLength";
inline constexpr std::string_view kZVWiFiConstraintKey_PasswordRegularExpression =
    "ZVWiFiConstraintKey_PasswordRegularExpression";

class ZVBLECommandSender;
class ZVControlCommandSender;
class ZVLegacyCommandSender;

class ZVWifiConfigureCommandBase {
 public:
  static constexpr std::string_view kInvalidCredentialsMessage = "WiFi credentials are invalid.";

  // Each call builds a new set.
  static platform::Value wifiSSIDConstraints();
  static platform::Value wifiSSIDConstraintsV2();
  // Refuses the legacy protocol's factory access password as a whole password.
  static platform::Value wifiPasswordConstraints();
  static platform::Value wifiCredentialConstraints();

  const std::string& ssid() const { return ssid_; }
  void setSSID(std::string ssid) { ssid_ = std::move(ssid); }
  const std::string& password() const { return password_; }
  void setPassword(std::string password) { password_ = std::move(password); }
  const platform::Value& constraints() const { return constraints_; }

  bool validateCredentials() const;
  static bool validateCredentials(const std::string& ssid, const std::string& password,
                                  const platform::Value& constraints);

  // The last two requests of the legacy flow: "/morvek/WP" with the credentials, then, when it
  // succeeded, "/morvek/RS". SDK error 10 when a credential is too long for its length byte.
  void finishExecuteWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                            ZVCommandCompletionBlock completionBlock) const;

  // Seconds between a model 2 or 3 camera's sleep reply and the credentials.
  static constexpr double kLegacySleepDelay = 5.0;
  // The peripheral's connection time-out while the credentials are written.
  static constexpr double kBLEConnectionTimeout = 10.0;

 protected:
  ZVWifiConfigureCommandBase(std::string ssid, std::string password, platform::Value constraints)
      : ssid_(std::move(ssid)), password_(std::move(password)), constraints_(std::move(constraints)) {}
  ~ZVWifiConfigureCommandBase() = default;

  // Completes with SDK error 9 and answers false when the credentials fail the check.
  bool checkCredentials(const ZVCommandCompletionBlock& completionBlock) const;

  // Sends "ssid" and, when there is one, "pw". A reply error caused by the camera dropping the
  // link once it applied the new name is the success it stands for.
  void executeControlFlow(const std::shared_ptr<ZVControlCommandSender>& sender,
                          ZVCommandCompletionBlock completionBlock) const;
  void executeLegacyFlow(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                         ZVCommandCompletionBlock completionBlock) const;
  void executeBLEFlow(const std::shared_ptr<ZVBLECommandSender>& sender, ZVCommandCompletionBlock completionBlock) const;
  // The BLE flow with credentials of the caller's choosing, checked against `constraints`.
  static void writeCredentialsOverLegacy(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                         const std::string& ssid, const std::string& password,
                                         ZVCommandCompletionBlock completionBlock);
  static void writeCredentialsOverBLE(const std::shared_ptr<ZVBLECommandSender>& sender, const std::string& ssid,
                                      const std::string& password, const platform::Value& constraints,
                                      ZVCommandCompletionBlock completionBlock);

 private:
  std::string ssid_;
  std::string password_;
  platform::Value constraints_;
};
