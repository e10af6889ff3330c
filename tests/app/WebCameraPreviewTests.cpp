/*
 * Runs the live preview the way the menu opens it, from the app delegate through its window
 * controller to the WebCameraPreview, with fake cameras and alerts. Camera permission decides the
 * path: authorized access starts a session, undetermined access waits for the user's answer, and
 * refused access raises an alert and makes no session. Closing stops the session but keeps the
 * preview object, so opening again returns the same object with a new session. The label over the
 * picture reports whatever keeps the camera from showing.
 */
#include "app/WebCameraPreview.h"

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/ZelvoWebcamDaemonProxy.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"

using namespace app_test;
using platform::CaptureAuthorizationStatus;

namespace {

// The preview window as the menu opens it, against fake capture devices.
class WebCameraPreviewTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The virtual camera comes second, so a preview that simply took the first device would fail.
    // The last field says whether the device can mirror. Tests that need other devices replace
    // these after launch and before open(), because the preview looks for them when it opens.
    cameras->setDevices({{"Integrated Camera", "Integrated Camera", "/dev/video0", true},
                         {"ZelvoWebcam", "ZelvoWebcam", "/dev/video4", true}});
    launch();
  }

  // Returns null if no controller was made or its content is something else, so callers assert the
  // result. The main queue is drained to let work queued by showing the window run before the test
  // looks.
  std::shared_ptr<WebCameraPreview> open() {
    delegate->showPreview();
    auto controller = delegate->previewController();
    if (!controller) return nullptr;
    platform::DispatchQueue::drainMain();
    return std::dynamic_pointer_cast<WebCameraPreview>(controller->contentViewController());
  }
};

TEST_F(WebCameraPreviewTest, AuthorizedAccessShowsTheVirtualCameraMirrored) {
  auto preview = open();
  ASSERT_TRUE(preview);
  EXPECT_EQ(usage->count("Live Preview Started"), 1u);
  EXPECT_EQ(usage->count("Live Preview added Camera"), 1u);
  ASSERT_TRUE(preview->videoSession());
  EXPECT_TRUE(preview->videoSession()->isRunning());
  ASSERT_EQ(preview->videoSession()->inputs().size(), 1u);
  EXPECT_EQ(preview->videoSession()->inputs()[0]->device()->info().path, "/dev/video4");
  EXPECT_EQ(preview->videoSession()->sessionPreset(), platform::kCaptureSessionPresetPhoto);
  EXPECT_TRUE(preview->startingWebcamLabel()->isHidden());
  auto* connection = preview->previewLayer()->connection();
  ASSERT_TRUE(connection);
  EXPECT_TRUE(connection->isVideoMirrored());
  // Mirroring is set explicitly here, not left to automatic adjustment, which leaves it to the
  // button.
  EXPECT_FALSE(connection->automaticallyAdjustsVideoMirroring());
  EXPECT_EQ(preview->view().layer(), preview->previewLayer());
  EXPECT_TRUE(preview->view().wantsLayer());
  EXPECT_EQ(preview->previewLayer()->videoGravity(), platform::kLayerVideoGravityResizeAspectFill);

  // The title names what the next click will do: "mirror" while the picture is plain, "flip" while
  // it is mirrored. Both clicks act on the connection fetched above.
  ASSERT_TRUE(preview->mirrorButton()->performClick());
  EXPECT_FALSE(connection->isVideoMirrored());
  EXPECT_EQ(preview->mirrorButton()->title(), "mirror");
  preview->mirrorButton()->performClick();
  EXPECT_TRUE(connection->isVideoMirrored());
  EXPECT_EQ(preview->mirrorButton()->title(), "flip");
}

TEST_F(WebCameraPreviewTest, ADeviceThatCantMirrorShowsAsDeliveredUntilTheFirstClick) {
  cameras->setDevices({{"ZelvoWebcam", "ZelvoWebcam", "/dev/video4", false}});
  auto preview = open();
  ASSERT_TRUE(preview);
  auto* connection = preview->previewLayer()->connection();
  ASSERT_TRUE(connection);
  EXPECT_FALSE(connection->isVideoMirrored());
  // The device's mirroring flag decides only how the preview starts. The first click turns
  // mirroring on even for a device that reports it can't.
  preview->mirrorButton()->performClick();
  EXPECT_TRUE(connection->isVideoMirrored());
  EXPECT_EQ(preview->mirrorButton()->title(), "flip");
}

TEST_F(WebCameraPreviewTest, WithoutTheVirtualCameraTheLabelStaysAndSaysWhy) {
  cameras->setDevices({{"Integrated Camera", "Integrated Camera", "/dev/video0", true}});
  auto preview = open();
  ASSERT_TRUE(preview);
  EXPECT_EQ(usage->count("Live Preview Could not add Camera"), 1u);
  EXPECT_EQ(usage->count("Live Preview added Camera"), 0u);
  EXPECT_FALSE(preview->startingWebcamLabel()->isHidden());
  // No daemon answers this program.
  EXPECT_EQ(preview->startingWebcamLabel()->stringValue(),
            std::string(kNoVirtualCameraText) + " The webcam daemon does not answer.");
  // The session exists even without a camera; it just has no input.
  EXPECT_TRUE(preview->videoSession()->inputs().empty());

  // Shown again once the device is there, the label starts over.
  delegate->previewController()->close();
  cameras->setDevices({{"ZelvoWebcam", "ZelvoWebcam", "/dev/video4", true}});
  EXPECT_EQ(open(), preview);
  EXPECT_EQ(preview->startingWebcamLabel()->stringValue(), "Starting webcam...");
}

// The label says what is true: the device is missing, and what the daemon last said of itself.
TEST_F(WebCameraPreviewTest, WithoutTheVirtualCameraTheLabelSaysWhatTheDaemonReports) {
  const std::string missing = std::string(kNoVirtualCameraText) + " ";
  // The argument is the daemon's last reported status, and none means that it did not answer.
  // Status 6, a running webcam, is checked below through a real connection.
  EXPECT_EQ(WebCameraPreview::noVirtualCameraText(std::nullopt), missing + "The webcam daemon does not answer.");
  EXPECT_EQ(WebCameraPreview::noVirtualCameraText(0), missing + "The webcam daemon answers: no camera is connected.");
  EXPECT_EQ(WebCameraPreview::noVirtualCameraText(5), missing + "The webcam daemon answers: its webcam is not running yet.");
  EXPECT_EQ(WebCameraPreview::noVirtualCameraText(7), missing + "The webcam daemon answers: its webcam is paused.");

  // SetUp launched the program without a daemon. The delegate is dropped and launched again once
  // the daemon is up, so that the new one starts with status 6 to report.
  delegate.reset();
  startDaemon(6);
  launch();
  cameras->setDevices({{"Integrated Camera", "Integrated Camera", "/dev/video0", true}});
  auto preview = open();
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->startingWebcamLabel()->stringValue(), missing + "The webcam daemon answers: its webcam is running.");

  // The daemon goes away: shown again, the label no longer says it runs.
  delegate->previewController()->close();
  daemon.reset();
  // Nobody is left to reply, so the callback is empty; the call gives the delegate's connection a
  // reason to notice the loss. Without the wait, the label could still be written from the old
  // status 6.
  ZelvoWebcamDaemonProxy(delegate->connection()).getCameraStatus([](uint64_t) {});
  ASSERT_TRUE(waitFor([&] { return !delegate->isDaemonReachable(); }));
  EXPECT_EQ(open(), preview);
  EXPECT_EQ(preview->startingWebcamLabel()->stringValue(), missing + "The webcam daemon does not answer.");
}

TEST_F(WebCameraPreviewTest, ClosingAndReopeningStopsTheOldSessionAndStartsANewOne) {
  auto preview = open();
  ASSERT_TRUE(preview);
  // Held across the close, so that the old session can be checked for having stopped and compared
  // with the new one.
  auto first = preview->videoSession();
  delegate->previewController()->close();
  EXPECT_FALSE(first->isRunning());
  EXPECT_EQ(open(), preview);  // the controller is kept
  EXPECT_NE(preview->videoSession(), first);
  EXPECT_TRUE(preview->videoSession()->isRunning());
  // Two openings give one event, because it belongs to loading the view and not to starting a
  // session.
  EXPECT_EQ(usage->count("Live Preview Started"), 1u);  // the view loads once
}

TEST_F(WebCameraPreviewTest, UndeterminedAccessWaitsForTheUsersAnswer) {
  // Refusal has to come first: the usage counts add up over both rounds, so a count of 0 can be
  // expected only before the granted round adds its 1.
  for (bool granted : {false, true}) {
    SCOPED_TRACE(granted ? "granted" : "refused");
    cameras->setStatus(CaptureAuthorizationStatus::NotDetermined);
    auto preview = open();
    ASSERT_TRUE(preview);
    ASSERT_EQ(cameras->pendingRequests(), 1u);
    EXPECT_FALSE(preview->startingWebcamLabel()->isHidden());
    EXPECT_EQ(usage->count("Live Preview added Camera"), 0u);
    cameras->answer(granted);
    platform::DispatchQueue::drainMain();
    // The second drain picks up work that blocks run by the first may have queued in turn.
    platform::DispatchQueue::drainMain();
    EXPECT_EQ(usage->count("Live Preview added Camera"), granted ? 1u : 0u);
    EXPECT_EQ(preview->startingWebcamLabel()->isHidden(), granted);
    delegate->previewController()->close();
  }
}

// The settings pane of the first platform has no counterpart here: the alert says what the video
// devices ask of the user instead, and its first button opens nothing.
TEST_F(WebCameraPreviewTest, RefusedAccessSaysWhatGrantsItAndOpensNoForeignSettingsPane) {
  for (auto status : {CaptureAuthorizationStatus::Denied, CaptureAuthorizationStatus::Restricted}) {
    // Button 1 is "Later" and button 0 is "Take me there.", which makes four rounds with the two
    // statuses. Each round answers its alert, so exactly one is pending in the next.
    for (size_t button : {1u, 0u}) {
      cameras->setStatus(status);
      auto preview = open();
      ASSERT_TRUE(preview);
      ASSERT_EQ(backend->pendingAlertCount(), 1u);
      // The backend keeps earlier alerts too, so the newest one is taken.
      const auto& shown = backend->alerts().back();
      EXPECT_EQ(shown.alert->messageText(), "Camera Permission Needed");
      EXPECT_EQ(shown.alert->informativeText(),
                std::string("To proceed you must grant Camera access in Security and Privacy for this application.\n\n") +
                    FakeCaptureDeviceSource::kAdvice);
      EXPECT_EQ(shown.alert->buttons(), (std::vector<std::string>{"Take me there.", "Later"}));
      EXPECT_EQ(shown.window, delegate->previewController()->window());
      // Unlike a missing device, which leaves a session without inputs, refused access leaves no
      // session at all.
      EXPECT_FALSE(preview->videoSession());
      // Counted before the answer, so that the check covers only what this button opens, whatever
      // was opened earlier.
      const size_t opened = opener->urls().size();
      backend->answerAlert(button);
      EXPECT_EQ(opener->urls().size(), opened);
      delegate->previewController()->close();
    }
  }
}

}  // namespace
