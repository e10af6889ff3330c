/*
 * Reads a camera's device information over BLE and writes it into the scan result.
 * resolveWithTimeout() takes the peripheral from the result, and requestCameraInfo() reads the
 * characteristics, turns the model text into a number and disconnects. Only after the disconnect
 * does applyCameraInfo() store version, model and name, and then the caller hears the outcome. On
 * a failed read the scan result stays as it was.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEScanResultResolver.h"

#include <cstdio>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLERequestOperationManager.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraRequest.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEScanResult.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraModelTable.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

// Restores the peripheral's default connection time-out.
constexpr double kDefaultConnectionTimeout = -1;

// A missing key and a value that is not a string both give none, so callers need no type check of
// their own.
std::optional<std::string> textAt(const platform::Dictionary& info, std::string_view key) {
  const platform::Value* value = info.find(key);
  return value && value->isString() ? std::optional<std::string>(value->string()) : std::nullopt;
}

}  // namespace

std::optional<uint64_t> ZVBLEScanResultResolver::hexadecimalNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // "0x1F" becomes "1F" and gives 31. A bare "0x" leaves nothing to read, so it ends as none, not
  // as zero.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  uint64_t value = 0;
  size_t digits = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    // Saturates rather than wrapping on absurdly long text.
    value = value > (UINT64_MAX >> 4) ? UINT64_MAX : (value << 4) | static_cast<uint64_t>(digit);
    ++digits;
  }
  // Counting digits tells the text "0", which gives 0, from text without a leading digit such as
  // "xyz", which gives none.
  return digits ? std::optional<uint64_t>(value) : std::nullopt;
}

void ZVBLEScanResultResolver::resolveWithTimeout(double timeout, Completion completionBlock) {
  auto peripheral = scanResult_ ? scanResult_->scannedPeripheral() : nullptr;
  // Without a peripheral nothing is started: the completion runs before this method returns, on
  // the caller's thread, and its scan result may be null.
  if (!peripheral) {
    if (completionBlock) {
      completionBlock(scanResult_, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState, "Peripheral not connected"));
    }
    return;
  }
  std::weak_ptr<ZVBLEScanResultResolver> weak = weak_from_this();
  requestCameraInfo(peripheral, timeout, [weak, completionBlock](std::optional<platform::Dictionary> info,
                                                                 platform::ErrorPtr error) {
    auto self = weak.lock();
    if (!self) return;
    if (!error && info) self->applyCameraInfo(*info);
    if (completionBlock) completionBlock(self->scanResult_, error);
  });
}

// Overwrites instead of merging: missing firmware text clears the version and a missing model
// number sets the model to 0. The name comes from the model table, or from the peripheral when the
// table has no entry.
void ZVBLEScanResultResolver::applyCameraInfo(const platform::Dictionary& info) {
  const auto firmware = textAt(info, kFirmwareRevisionCharacteristic);
  scanResult_->setVersion(firmware ? ZVVersion::versionWithString(*firmware) : std::nullopt);
  const platform::Value* model = info.find(kModelNumberCharacteristic);
  const uint64_t modelNumber = model && model->isNumber() ? model->toUInt64() : 0;
  scanResult_->setModel(modelNumber);
  if (const auto name = ZVCameraModelTable::productNameForModel(modelNumber)) {
    scanResult_->setDisplayName(std::string(*name));
  } else if (auto peripheral = scanResult_->scannedPeripheral()) {
    scanResult_->setDisplayName(peripheral->name());
  }
}

void ZVBLEScanResultResolver::requestCameraInfo(const std::shared_ptr<ZVBLEPeripheral>& peripheral, double timeout,
                                                CameraInfoBlock completionBlock) {
  // The reset comes before the time-out is set and the read is queued.
  peripheral->reset();
  peripheral->setConnectionTimeout(timeout);
  std::vector<platform::BluetoothUUID> characteristics;
  for (const auto uuid : {kManufacturerNameCharacteristic, kModelNumberCharacteristic, kSerialNumberCharacteristic,
                          kHardwareRevisionCharacteristic, kFirmwareRevisionCharacteristic}) {
    characteristics.emplace_back(uuid);
  }
  auto request = std::make_shared<const ZVBLECameraRequest>(peripheral, std::move(characteristics),
                                                            platform::BluetoothUUID(kDeviceInformationService));
  auto manager = ZVBLERequestOperationManager::manager();
  manager->READ(
      request,
      [peripheral, completionBlock, manager](const auto&, const platform::Value& values) {
        peripheral->setConnectionTimeout(kDefaultConnectionTimeout);
        platform::Dictionary info = values.isDictionary() ? *values.dictionaryPtr() : platform::Dictionary();
        // applyCameraInfo() accepts the model only as a number, so the text is replaced here: "13"
        // becomes 19. Text without a hexadecimal digit is removed, which later gives model 0.
        if (const platform::Value* model = info.find(kModelNumberCharacteristic)) {
          const auto number = model->isString() ? hexadecimalNumber(model->string()) : std::nullopt;
          if (number) info.set(kModelNumberCharacteristic, platform::Value(*number));
          else info.erase(kModelNumberCharacteristic);
        }
        // An error from the disconnect itself is dropped, because the values have already been
        // read.
        peripheral->disconnectWithCompletionBlock([completionBlock, info](platform::ErrorPtr) {
          if (completionBlock) completionBlock(info, nullptr);
        });
      },
      [peripheral, completionBlock, manager](const auto&, const platform::ErrorPtr& error) {
        peripheral->setConnectionTimeout(kDefaultConnectionTimeout);
        // The caller gets the error of the read, not that of the disconnect.
        peripheral->disconnectWithCompletionBlock([completionBlock, error](platform::ErrorPtr) {
          if (completionBlock) completionBlock(std::nullopt, error);
        });
      });
}

std::string ZVBLEScanResultResolver::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "< ZVBLEScanResultResolver: %p", static_cast<const void*>(this));
  return std::string(head) + ", scanResult: " + (scanResult_ ? scanResult_->description() : std::string("(null)")) + " >";
}
