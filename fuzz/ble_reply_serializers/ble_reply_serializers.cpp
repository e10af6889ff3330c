// Every BLE reply serializer on a camera's answer: the first byte picks the serializer, the rest
// is the reassembled payload (or the characteristic's value). Settings JSON inflation included.
// Promises: a failure in the out-parameter comes with no response or a response that says so,
// and every response describes itself.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraConnectBtcResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraInfoResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraLiveStreamStatusResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraPairBtcResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufGenericResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraQueryResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraRawDataResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraSettingsJSONResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraSettingsJSONVersionResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraStringResponseSerializer.h"
#include "fuzz/support/FuzzCheck.h"

namespace {

const std::vector<std::shared_ptr<const ZVBLEResponseSerializer>>& serializers() {
  static const std::vector<std::shared_ptr<const ZVBLEResponseSerializer>> all = {
      std::make_shared<ZVBLECameraResponseSerializer>(),
      std::make_shared<ZVBLECameraStringResponseSerializer>(),
      std::make_shared<ZVBLECameraQueryResponseSerializer>(),
      std::make_shared<ZVBLECameraRawDataResponseSerializer>(),
      std::make_shared<ZVBLECameraInfoResponseSerializer>(),
      std::make_shared<ZVBLECameraSettingsJSONResponseSerializer>(),
      std::make_shared<ZVBLECameraSettingsJSONVersionResponseSerializer>(),
      std::make_shared<ZVBLECameraProtoBufResponseSerializer>(),
      std::make_shared<ZVBLECameraProtoBufGenericResponseSerializer>(),
      std::make_shared<ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer>(),
      std::make_shared<ZVBLECameraPairBtcResponseSerializer>(),
      std::make_shared<ZVBLECameraConnectBtcResponseSerializer>(),
      std::make_shared<ZVBLECameraLiveStreamStatusResponseSerializer>(),
  };
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& all = serializers();
  const auto& serializer = all[data[0] % all.size()];
  platform::ErrorPtr error;
  const auto response = serializer->responseObjectWithData(platform::ByteView(data + 1, size - 1), &error);
  if (response) {
    (void)response->description();
    (void)response->data().description();
    // A response that carries its own failure hands it to the request too.
    if (response->error()) FUZZ_CHECK(error == response->error());
  }
  return 0;
}
