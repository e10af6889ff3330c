#include "ZVBLETestSupport.h"

namespace zvble_test {

using ble_test::CharacteristicSpec;

PeripheralNotifications::PeripheralNotifications(const std::shared_ptr<ZVBLEPeripheral>& peripheral) {
  auto& center = platform::NotificationCenter::defaultCenter();
  const std::shared_ptr<const void> object = peripheral;
  tokens_.push_back(center.addObserver(std::string(kZVBLEPeripheralDidConnectNotification), object,
                                       [this](const platform::Notification&) { events_.push_back("connect"); }));
  tokens_.push_back(center.addObserver(
      std::string(kZVBLEPeripheralDidDisconnectNotification), object, [this](const platform::Notification& n) {
        const platform::Value* entry = n.userInfo.find(kZVBLEPeripheralDidDisconnectErrorKey);
        lastError = entry ? entry->objectAs<platform::Error>() : nullptr;
        events_.push_back(lastError ? "disconnect " + describe(lastError) : "disconnect");
      }));
}

PeripheralNotifications::~PeripheralNotifications() {
  for (auto token : tokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

std::string describe(const platform::ErrorPtr& error) {
  if (!error) return "none";
  return error->domain() + " " + std::to_string(error->code());
}

void ZVBLETest::SetUp() {
  camera_ = bed_.addPeripheral(
      kCameraId, "Camera",
      {{kInfoService,
        {CharacteristicSpec(kModel, platform::BLECharacteristicPropertyRead, platform::bytesFromString("H11")),
         CharacteristicSpec(kSerial, platform::BLECharacteristicPropertyRead, platform::bytesFromString("C321")),
         CharacteristicSpec(kFirmware, platform::BLECharacteristicPropertyRead, platform::bytesFromString("1.0"))}},
       {kControlService, {CharacteristicSpec(kCommand), CharacteristicSpec(kResponse)}}});
  central_ = ZVBLECentralManager::create();
  settle();
}

std::shared_ptr<ZVBLEPeripheralDevice> ZVBLETest::connectedCamera() {
  auto camera = device();
  Completion connected;
  camera->connectWithCompletionBlock(connected.block());
  settle();
  EXPECT_EQ(connected.calls, 1);
  EXPECT_FALSE(connected.error);
  return camera;
}

}  // namespace zvble_test
