#pragma once
// The settings of the camera's own access point: its SSID, its password when the transport can
// read it, and whether the camera still uses the factory credentials. An immutable value: any
// thread. The password is a secret: description() never shows it.

#include <optional>
#include <string>

class ZVCameraWiFiSettings {
 public:
  static ZVCameraWiFiSettings cameraWiFiSettingsWithSSID(std::string ssid, std::optional<std::string> password,
                                                         bool hasDefaultCredentials) {
    return ZVCameraWiFiSettings(std::move(ssid), std::move(password), hasDefaultCredentials);
  }

  const std::string& ssid() const { return ssid_; }
  const std::optional<std::string>& password() const { return password_; }
  bool hasDefaultCredentials() const { return hasDefaultCredentials_; }

  // "<ZVCameraWiFiSettings: ssid: …, password: set|none, hasDefaultCredentials: YES|NO>".
  std::string description() const;

 private:
  ZVCameraWiFiSettings(std::string ssid, std::optional<std::string> password, bool hasDefaultCredentials)
      : ssid_(std::move(ssid)), password_(std::move(password)), hasDefaultCredentials_(hasDefaultCredentials) {}

  std::string ssid_;
  std::optional<std::string> password_;
  bool hasDefaultCredentials_;
};
