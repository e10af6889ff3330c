#pragma once
// Completes a BLE scan result from the camera's standard Device Information service: model
// number (hexadecimal text) and firmware revision. It reads with the peripheral's connection
// time-out set for the read, disconnects, and only then answers, on the main queue. A call holds
// the resolver weakly: a resolver released meanwhile answers nothing.
// Holds its scan result strongly. Any thread may start it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/Discovery/ZVScanResultResolver.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"
#include "platform/foundation/Value.h"

class ZVBLEScanResult;

class ZVBLEScanResultResolver : public ZVScanResultResolver,
                                public std::enable_shared_from_this<ZVBLEScanResultResolver> {
 public:
  // Keys of the values requestCameraInfo answers: the characteristics' UUID strings.
  static constexpr std::string_view kDeviceInformationService = "180A";
  static constexpr std::string_view kManufacturerNameCharacteristic = "2A29";
  static constexpr std::string_view kModelNumberCharacteristic = "2A24";
  static constexpr std::string_view kSerialNumberCharacteristic = "2A25";
  static constexpr std::string_view kHardwareRevisionCharacteristic = "2A27";
  static constexpr std::string_view kFirmwareRevisionCharacteristic = "2A26";

  // Characteristic UUID string to its text; the model number as an unsigned number.
  using CameraInfoBlock = std::function<void(std::optional<platform::Dictionary> info, platform::ErrorPtr error)>;

  explicit ZVBLEScanResultResolver(std::shared_ptr<ZVBLEScanResult> scanResult) : scanResult_(std::move(scanResult)) {}

  const std::shared_ptr<ZVBLEScanResult>& scanResult() const { return scanResult_; }

  void resolveWithTimeout(double timeout, Completion completionBlock) override;
  // Reads the five Device Information characteristics of `peripheral`, which must be connected.
  void requestCameraInfo(const std::shared_ptr<ZVBLEPeripheral>& peripheral, double timeout,
                         CameraInfoBlock completionBlock);

  // The number that hexadecimal text gives (an optional 0x prefix, then hexadecimal digits up to
  // the first other character); none without a digit.
  static std::optional<uint64_t> hexadecimalNumber(std::string_view text);

  std::string description() const;

 private:
  void applyCameraInfo(const platform::Dictionary& info);

  const std::shared_ptr<ZVBLEScanResult> scanResult_;
};
