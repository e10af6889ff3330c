/*
 * Checks how cameras are found and taken into a session, without needing real hardware. A fixed
 * list of devices replaces the process-wide source, and a device found there by its ID is wrapped
 * in an input, added to a session and seen through a preview layer's connection. The Video4Linux
 * source is then tried on a temporary folder that stands in for the device folder.
 */
#include "platform/media/CaptureDevice.h"

#include <gtest/gtest.h>

#include "platform/foundation/TestFolder.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/V4L2CaptureDeviceSource.h"
#include "platform/ui/CaptureVideoPreviewLayer.h"

namespace {

class ListedDevices final : public platform::CaptureDeviceSource {
 public:
  std::vector<platform::CaptureDeviceInfo> videoDevices() override {
    return {{"Integrated Camera", "Integrated Camera", "/dev/video0", true}, {"ZelvoWebcam", "Zelvo", "/dev/video4", false}};
  }
  platform::CaptureAuthorizationStatus authorizationStatus() override { return platform::CaptureAuthorizationStatus::Denied; }
  void requestAccess(std::function<void(bool)> completion) override { completion(false); }
};

TEST(CaptureDeviceTest, DevicesAreFoundByUniqueIDAndASessionTakesEachOnce) {
  // The source is shared by the whole process, so the test resets it at its end to keep these
  // devices out of later tests.
  platform::CaptureDevice::setSource(std::make_shared<ListedDevices>());
  auto device = platform::CaptureDevice::deviceWithUniqueID("ZelvoWebcam");
  ASSERT_TRUE(device);
  EXPECT_EQ(device->info().path, "/dev/video4");
  // IDs are matched exactly, including upper and lower case.
  EXPECT_FALSE(platform::CaptureDevice::deviceWithUniqueID("zelvowebcam"));
  EXPECT_EQ(platform::CaptureDevice::authorizationStatusForMediaType(platform::kMediaTypeVideo),
            platform::CaptureAuthorizationStatus::Denied);
  // The source's Denied is about video only; another media type does not inherit it.
  EXPECT_EQ(platform::CaptureDevice::authorizationStatusForMediaType("soun"),
            platform::CaptureAuthorizationStatus::NotDetermined);

  platform::ErrorPtr error;
  EXPECT_FALSE(platform::CaptureDeviceInput::create(nullptr, &error));
  EXPECT_TRUE(error);
  auto session = std::make_shared<platform::CaptureSession>();
  platform::CaptureVideoPreviewLayer layer(session);
  EXPECT_FALSE(layer.connection());  // nothing to show yet
  auto input = platform::CaptureDeviceInput::create(device);
  EXPECT_FALSE(session->canAddInput(nullptr));
  ASSERT_TRUE(session->canAddInput(input));
  session->addInput(input);
  // A new input for the same device is refused: the session compares devices, not input objects.
  EXPECT_FALSE(session->canAddInput(platform::CaptureDeviceInput::create(device)));
  // The layer was made before the input was added, so its connection follows the session's present
  // state.
  ASSERT_TRUE(layer.connection());
  EXPECT_FALSE(layer.connection()->isVideoMirroringSupported());
  platform::CaptureDevice::setSource(nullptr);
}

TEST(CaptureDeviceTest, WithoutVideoDevicesTheSystemHasNothingToDeny) {
  platform::testing::TestFolder dev;
  dev.write("null", "");
  platform::V4L2CaptureDeviceSource source(dev.path());
  EXPECT_TRUE(source.videoDevices().empty());
  // With no camera listed there is no access to be refused, so the status is Authorized, not
  // Denied.
  EXPECT_EQ(source.authorizationStatus(), platform::CaptureAuthorizationStatus::Authorized);
  // A node that is no video device is not listed.
  dev.write("video0", "not a device");
  EXPECT_TRUE(source.videoDevices().empty());
}

}  // namespace
