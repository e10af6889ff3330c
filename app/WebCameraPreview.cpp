/*
 * Runs the live preview from appearance to disappearance. Each appearance resets the label and
 * checks the video authorization; with access, prepareCamera() builds a new session and layer and
 * adds the virtual camera, then startCamera() starts the session. Attaching the layer to the view
 * is queued on the main queue and so happens after the caller has finished. If the camera can't be
 * added, the label shows what the daemon says of itself.
 */
#include "app/WebCameraPreview.h"

#include "app/Localized.h"
#include "app/UsageEvents.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QueueCheck.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/Workspace.h"

using platform::CaptureAuthorizationStatus;
using platform::CaptureDevice;

// The button's action is set here and not in the constructor, because a weak pointer to the
// preview exists only once a shared_ptr owns it. A strong capture would make a cycle: the preview
// owns the button, which holds the action.
std::shared_ptr<WebCameraPreview> WebCameraPreview::create(std::shared_ptr<platform::UsageReportClient> usage) {
  auto preview = std::shared_ptr<WebCameraPreview>(new WebCameraPreview(std::move(usage)));
  std::weak_ptr<WebCameraPreview> weak = preview;
  preview->mirrorButton_->setAction([weak](const std::shared_ptr<platform::Button>& sender) {
    if (auto self = weak.lock()) self->flip(sender);
  });
  return preview;
}

WebCameraPreview::WebCameraPreview(std::shared_ptr<platform::UsageReportClient> usage)
    : usage_(std::move(usage)),
      mirrorButton_(platform::Button::create("mirrorButton", localized("mirror"))),
      startingWebcamLabel_(platform::TextField::create("startingWebcamLabel", localized("Starting webcam..."))) {
  setTitle(localized("Preview"));
  addControl(startingWebcamLabel_);
  addControl(mirrorButton_);
}

void WebCameraPreview::track(std::string_view event) {
  // A null client turns tracking off.
  if (usage_) usage_->trackEvent(std::string(event));
}

void WebCameraPreview::viewDidLoad() { track(kEventLivePreviewStarted); }

void WebCameraPreview::viewDidAppear() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  // Needed on every appearance: an earlier one may have hidden the label or replaced its text with
  // the missing-camera message.
  startingWebcamLabel_->setStringValue(localized("Starting webcam..."));
  startingWebcamLabel_->setHidden(false);
  switch (CaptureDevice::authorizationStatusForMediaType(platform::kMediaTypeVideo)) {
    case CaptureAuthorizationStatus::NotDetermined: {
      // The user may answer long after the view is gone, so the preview is held weakly and looked
      // up again on the main queue, where startCamera() has to run.
      std::weak_ptr<WebCameraPreview> weak = std::static_pointer_cast<WebCameraPreview>(shared_from_this());
      CaptureDevice::requestAccessForMediaType(platform::kMediaTypeVideo, [weak](bool granted) {
        if (!granted) return;
        platform::DispatchQueue::main()->async([weak] {
          if (auto self = weak.lock()) {
            self->prepareCamera();
            self->startCamera();
          }
        });
      });
      return;
    }
    case CaptureAuthorizationStatus::Restricted:
    case CaptureAuthorizationStatus::Denied:
      alertPermission();
      return;
    case CaptureAuthorizationStatus::Authorized:
      break;
    default:
      return;
  }
  prepareCamera();
  startCamera();
}

void WebCameraPreview::prepareCamera() {
  // Session and layer are replaced together, since the layer is tied to the session it was made
  // with.
  videoSession_ = std::make_shared<platform::CaptureSession>();
  videoSession_->setSessionPreset(platform::kCaptureSessionPresetPhoto);
  previewLayer_ = std::make_shared<platform::CaptureVideoPreviewLayer>(videoSession_);
  previewLayer_->setNeedsDisplay();
  previewLayer_->displayIfNeeded();
  previewLayer_->setVideoGravity(platform::kLayerVideoGravityResizeAspectFill);
  auto input = platform::CaptureDeviceInput::create(CaptureDevice::deviceWithUniqueID(kVirtualCameraUniqueID));
  if (!videoSession_->canAddInput(input)) {
    track(kEventLivePreviewCouldNotAddCamera);
    // Nothing will start: the label says why instead of promising a picture.
    startingWebcamLabel_->setStringValue(noVirtualCameraText(daemonState_ ? daemonState_() : std::nullopt));
    return;
  }
  videoSession_->addInput(std::move(input));
  track(kEventLivePreviewAddedCamera);
  std::weak_ptr<WebCameraPreview> weak = std::static_pointer_cast<WebCameraPreview>(shared_from_this());
  // Holds the layer itself, not previewLayer_, which a later prepareCamera() may have replaced by
  // the time this runs. The label is hidden only here, when the picture is about to take its
  // place.
  platform::DispatchQueue::main()->async([weak, layer = previewLayer_] {
    auto self = weak.lock();
    if (!self) return;
    self->startingWebcamLabel_->setHidden(true);
    if (auto* connection = layer->connection(); connection && connection->isVideoMirroringSupported()) {
      // Comes before setVideoMirrored(): in AVFoundation's model, mirroring may be set by hand
      // only while automatic adjustment is off.
      connection->setAutomaticallyAdjustsVideoMirroring(false);
      connection->setVideoMirrored(true);
    }
    platform::View& view = self->view();
    layer->setFrame(view.bounds());
    // The layer is set before setWantsLayer(). In AppKit's terms this makes the view host the
    // given layer; in the reverse order it would first create a backing layer of its own.
    view.setLayer(layer);
    view.setWantsLayer(true);
  });
}

std::string WebCameraPreview::noVirtualCameraText(std::optional<uint64_t> daemonState) {
  std::string text = localized(kNoVirtualCameraText) + " ";
  if (!daemonState) return text + localized("The webcam daemon does not answer.");
  // The state picks the second sentence: 6 says running, 7 paused, 0 and 9 no camera, and any
  // other number, such as 3, not running yet.
  switch (*daemonState) {
    case 6: return text + localized("The webcam daemon answers: its webcam is running.");
    case 7: return text + localized("The webcam daemon answers: its webcam is paused.");
    case 0:
    case 9: return text + localized("The webcam daemon answers: no camera is connected.");
    default: return text + localized("The webcam daemon answers: its webcam is not running yet.");
  }
}

void WebCameraPreview::startCamera() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  // Does nothing before prepareCamera() has made a session, or when that session already runs.
  if (videoSession_ && !videoSession_->isRunning()) videoSession_->startRunning();
}

// The stopped session stays in videoSession_ until the next prepareCamera() replaces it.
void WebCameraPreview::stopSession() {
  if (videoSession_ && videoSession_->isRunning()) videoSession_->stopRunning();
}

void WebCameraPreview::viewWillDisappear() { stopSession(); }

void WebCameraPreview::flip(const std::shared_ptr<platform::Button>&) {
  // There is no layer before the first prepareCamera(), and a layer can lack a connection; the
  // toggle is then skipped and the title becomes "mirror".
  auto* connection = previewLayer_ ? previewLayer_->connection() : nullptr;
  if (connection) connection->setVideoMirrored(!connection->isVideoMirrored());
  // Reads the connection again after the toggle, so the title follows the new state: a click on a
  // mirrored picture turns mirroring off and gives "mirror", the next one gives "flip".
  mirrorButton_->setTitle(localized(connection && connection->isVideoMirrored() ? "flip" : "mirror"));
}

void WebCameraPreview::alertPermission() {
  auto alert = platform::Alert::create();
  alert->setMessageText(localized("Camera Permission Needed"));
  // The settings pane the button names does not exist here; what takes its place is said at once.
  std::string text = localized("To proceed you must grant Camera access in Security and Privacy for this application.");
  if (auto answer = platform::Workspace::settingsPaneAnswer(kSecurityPreferencesURL)) text += "\n\n" + *answer;
  alert->setInformativeText(text);
  // The order of the buttons matters: the first one added answers with kAlertFirstButtonReturn,
  // which opens the settings below.
  alert->addButtonWithTitle(localized("Take me there."));
  alert->addButtonWithTitle(localized("Later"));
  alert->setAlertStyle(platform::AlertStyle::Critical);
  alert->setShowsSuppressionButton(false);
  alert->beginSheetModalForWindow(platform::Application::shared()->mainWindow(), [](int64_t response) {
    if (response == platform::kAlertFirstButtonReturn) platform::Workspace::shared().openURL(std::string(kSecurityPreferencesURL));
  });
}
