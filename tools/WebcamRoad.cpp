/*
 * Connects to one camera over HTTP, runs its webcam stream and counts the frames that come back. A
 * start without a webcam goes through connect, which sends the init command, builds the camera
 * from the description, reads its status and then looks up the webcam feature; only then does
 * startPreview run. Decoded frames arrive in webcam(), which counts them and, with the effect on,
 * passes them to a renderer whose output is counted separately. Replies from the network hop to
 * the main queue before they touch members, and they hold the road weakly until then.
 */
#include "tools/WebcamRoad.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "OmniraKit/AssetProviders/Live/ZVLTPAssetProvider.h"
#include "OmniraKit/Renderer/WebCamRenderer.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Init/ZVInitCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderManager.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLJSONResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONParser.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/proto/vorp_enum_window_size.pb.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/net/HTTPEndpoint.h"
#include "platform/net/URLRequest.h"

// The constructor is private, so std::make_shared can't reach it. The object must be owned by a
// shared_ptr, because the methods call weak_from_this and shared_from_this.
std::shared_ptr<WebcamRoad> WebcamRoad::create(Options options, Log log) {
  return std::shared_ptr<WebcamRoad>(new WebcamRoad(std::move(options), std::move(log)));
}

void WebcamRoad::start(uint64_t resolution) {
  // Both are recorded before any early return, so a start that comes while a connection is under
  // way still changes what happens when it completes: start(0) then start(2) connects once and
  // previews with choice 2.
  wantsStream_ = true;
  pendingResolution_ = resolution;
  if (webcam_) {
    startPreview(resolution);
    return;
  }
  if (connecting_) return;
  connecting_ = true;
  std::weak_ptr<WebcamRoad> weak = weak_from_this();
  connect([weak] {
    auto self = weak.lock();
    if (!self) return;
    // Cleared on failure too, since connect reports a missing description or webcam through the
    // same callback; a later start can then connect afresh.
    self->connecting_ = false;
    // A stop during the connection has cleared wantsStream_, so the camera stays connected but no
    // preview begins.
    if (self->webcam_ && self->wantsStream_) self->startPreview(self->pendingResolution_);
  });
}

void WebcamRoad::stop() {
  wantsStream_ = false;
  // With no webcam yet, clearing wantsStream_ is all that is needed: the pending connection checks
  // it before starting.
  if (!webcam_) return;
  // A strong reference, unlike in connect: the completion logs through the road, so the road has
  // to live until the camera answers.
  auto self = shared_from_this();
  webcam_->stopPreviewWithCompletion([self](const platform::ErrorPtr& error) {
    self->log_(error ? "daemon: webcam stop failed: " + error->localizedDescription()
                     : "daemon: webcam stopped after " + std::to_string(self->framesDecoded()) + " frames");
  });
}

void WebcamRoad::connect(std::function<void()> connected) {
  client_ = ZVHTTPCameraClient::create();
  auto sender = ZVControlCommandSender::commandSenderForEthernetWithHTTPClient(client_, options_.cameraAddress, options_.cameraPort, "");
  log_("daemon: connecting to the camera at " + options_.cameraAddress + ":" + std::to_string(options_.cameraPort));
  std::weak_ptr<WebcamRoad> weak = weak_from_this();
  // The callback holds the sender, which is otherwise a local of this method, until the reply has
  // been handled and the sender is registered with the camera's manager.
  sender->processCommand(std::make_shared<ZVInitCommand>(), [weak, sender, connected](ZVCommandResponsePtr response) {
    platform::DispatchQueue::main()->async([weak, sender, connected, response] {
      auto self = weak.lock();
      if (!self) return;
      platform::ErrorPtr error = response->error();
      // A transport error skips the parser; otherwise the parser may fill in the same error, so
      // one check of the descriptor covers both failures.
      auto descriptor = error ? nullptr : ZVCameraDescriptionJSONParser::parse(response->data(), &error);
      if (!descriptor) {
        self->log_("daemon: the camera gave no description: " + (error ? error->localizedDescription() : std::string()));
        connected();
        return;
      }
      auto camera = ZVCamera::create(descriptor);
      auto senders = std::make_shared<ZVCommandSenderManager>();
      senders->registerCommandSender(sender);
      camera->setCommandSenderManager(senders);
      // Must be set before readStatus, whose completion returns without calling back when there is
      // no camera_.
      self->camera_ = camera;
      self->readStatus([weak, connected] {
        auto self = weak.lock();
        if (!self) return;
        self->webcam_ = self->camera_->featureByClass<ZVCameraFeatureWebcam>();
        if (!self->webcam_) {
          self->log_("daemon: the camera has no webcam");
        } else {
          // Ports and delegate are set before connected() runs, because that callback may start
          // the preview at once.
          auto server = self->webcam_->webcam()->server();
          server->setPort(self->options_.cameraStreamPort);
          server->setLocalPort(self->options_.localStreamPort);
          self->webcam_->setDelegate(self);
          std::string resolutions;
          for (int64_t r : self->webcam_->supportedResolutions()) resolutions += " " + std::to_string(r);
          self->log_("daemon: connected; webcam resolutions" + resolutions);
        }
        connected();
      });
    });
  });
}

void WebcamRoad::readStatus(std::function<void()> done) {
  const auto endpoint = platform::HTTPEndpoint::make("http", options_.cameraAddress, options_.cameraPort);
  const auto url = endpoint ? endpoint->url("/zv/zvControl/status") : std::nullopt;
  std::weak_ptr<WebcamRoad> weak = weak_from_this();
  // Takes a null pointer for a failed request, so success and failure share one path and the
  // connection goes on either way.
  auto finish = [weak, done](const platform::Value* answer) {
    // The answer is copied into the block because the pointer refers to the caller's object, which
    // need not outlive the hop. The separate flag keeps a failed request distinct from an empty
    // answer.
    platform::DispatchQueue::main()->async([weak, done, reply = answer != nullptr, status = answer ? *answer : platform::Value()] {
      auto self = weak.lock();
      if (!self || !self->camera_) return;
      // A camera that answers is on; what it says of itself comes on top.
      platform::Value values = status.find(std::string_view("status")) ? *status.find(std::string_view("status"))
                                                                       : platform::Value(platform::Dictionary());
      // Without a "status" entry an empty dictionary stands in, so the powered-on value is still
      // recorded: true after an answer, false after a failure. A "status" that isn't a dictionary
      // is passed on unchanged.
      if (values.isDictionary()) {
        values.dictionaryPtr()->set(platform::Value(std::string(kZVCameraCustomStatus_PoweredOn)), platform::Value(reply));
      }
      self->camera_->updateStatus(values);
      if (const platform::Value* values = status.find(std::string_view("settings"))) self->camera_->updateSettings(*values);
      done();
    });
  };
  client_->sendRequest(
      url ? std::optional<platform::URLRequest>(platform::URLRequest(*url)) : std::nullopt,
      std::make_shared<ZVURLJSONResponseSerializer>(),
      [finish](const std::shared_ptr<ZVHTTPClient>&, const platform::Value& object) { finish(&object); },
      [finish](const std::shared_ptr<ZVHTTPClient>&, const platform::ErrorPtr&) { finish(nullptr); });
}

namespace {

// Lines of a window size code, as the camera's protocol names them; 0 for a code it doesn't.
int64_t linesOf(int64_t code) {
  switch (code) {
    case VORP_EnumWindowSizeVorpWindowSize480: return 480;
    case VORP_EnumWindowSizeVorpWindowSize720: return 720;
    case VORP_EnumWindowSizeVorpWindowSize1080: return 1080;
    // Zero marks the code as unusable for comparison; windowSizeFor skips it.
    default: return 0;
  }
}

}  // namespace

uint64_t WebcamRoad::windowSizeFor(uint64_t choice, const std::vector<int64_t>& offered) {
  if (offered.empty()) return 0;
  // Indexed by the choice, so the order is part of the interface: 0 is 1080, 1 is 720, 2 is 480.
  static constexpr int64_t kChoiceLines[] = {1080, 720, 480};
  if (choice >= std::size(kChoiceLines)) return static_cast<uint64_t>(offered.front());
  const int64_t wanted = kChoiceLines[choice];
  std::optional<int64_t> best;
  // Compares by lines, not by code value. Choice 1 wants 720; with 1080 and 480 offered the
  // distances are 360 and 240, so the code for 480 wins.
  for (int64_t code : offered) {
    const int64_t lines = linesOf(code);
    if (lines == 0) continue;
    // Nearest in lines; between two as near, the smaller, which the link surely carries.
    if (!best || std::abs(lines - wanted) < std::abs(linesOf(*best) - wanted) ||
        (std::abs(lines - wanted) == std::abs(linesOf(*best) - wanted) && lines < linesOf(*best))) {
      best = code;
    }
  }
  // When none of the offered codes has known lines, best is still empty and the camera's first
  // code is used.
  return static_cast<uint64_t>(best.value_or(offered.front()));
}

// Callers check webcam_ first. The choice is translated afresh at each start from what the camera
// offers then.
void WebcamRoad::startPreview(uint64_t choice) {
  const uint64_t resolution = windowSizeFor(choice, webcam_->supportedResolutions());
  // Counting restarts with each preview, so the total that stop() logs belongs to the latest
  // start.
  frames_.store(0);
  auto self = shared_from_this();
  log_("daemon: starting the webcam at window size " + std::to_string(resolution) + " for the preferred resolution " +
       std::to_string(choice));
  webcam_->startPreviewWithResolutionIsLowPower(resolution, false, [self](const platform::ErrorPtr& error) {
    self->log_(error ? "daemon: webcam start failed: " + error->localizedDescription() : "daemon: webcam started");
  });
}

// Counts what the renderer delivers and reports it on the main queue now and then.
class RenderedFrameCounter : public ZVWebCamRendererDelegate {
 public:
  // Shares only the counter and the log callback, not the road, so a renderer that holds this
  // delegate doesn't keep the road alive.
  RenderedFrameCounter(std::shared_ptr<std::atomic<uint64_t>> count, WebcamRoad::Log log)
      : count_(std::move(count)), log_(std::move(log)) {}
  void renderedPixelBuffer(const platform::media::PixelBufferPtr& buffer) override {
    // fetch_add returns the old value, so adding one gives each frame its own number even when
    // frames are counted on several threads.
    const uint64_t n = count_->fetch_add(1) + 1;
    // Reports frames 1, 150, 300 and so on.
    if (n != 1 && n % 150 != 0) return;
    const std::string line = "daemon: " + std::to_string(n) + " frames rendered with the Sobel effect (" +
                             std::to_string(buffer->width()) + "x" + std::to_string(buffer->height()) + ")";
    // Log and line are captured by value, so the block doesn't depend on this object still
    // existing.
    platform::DispatchQueue::main()->async([log = log_, line] { log(line); });
  }

 private:
  std::shared_ptr<std::atomic<uint64_t>> count_;
  WebcamRoad::Log log_;
};

void WebcamRoad::setRendererEnabled(bool enabled) {
  // A repeated "on" must not drop a working renderer or reset its count.
  if (enabled == rendererEnabled_) return;
  rendererEnabled_ = enabled;
  // Nothing is built here even when enabling: webcam() makes the renderer at the next frame, when
  // the image size is known.
  renderer_.reset();
  provider_.reset();
  counter_.reset();
  // Reset only when switching on, so the count stays readable after the effect goes off and the
  // line below can report it.
  if (enabled) rendered_->store(0);
  log_(enabled ? "daemon: the Sobel effect is on" : "daemon: the Sobel effect is off after " +
                                                        std::to_string(rendered_->load()) + " rendered frames");
}

void WebcamRoad::webcam(ZVCameraFeatureWebcam&, const platform::media::SampleBufferPtr& sampleBuffer) {
  if (rendererEnabled_ && sampleBuffer && sampleBuffer->imageBuffer()) {
    const auto& image = sampleBuffer->imageBuffer();
    // A stream of another size gets a renderer of its size.
    if (!provider_ || provider_->assetSize().width != image->width() ||
        provider_->assetSize().height != image->height()) {
      renderer_.reset();
      provider_ = ZVLTPAssetProvider::initWithWidth(image->width(), image->height());
      renderer_ = WebCamRenderer::initWithAssetProvider(provider_, platform::DispatchQueue::main());
      // The counter outlives a size change, so rendered frames keep adding up across renderers
      // until the effect is switched.
      if (!counter_) counter_ = std::make_shared<RenderedFrameCounter>(rendered_, log_);
      renderer_->setDelegate(counter_);
    }
    // Comes after the delegate is set, so the frame that caused a new renderer is handed to it as
    // well.
    provider_->updateSampleBuffers({sampleBuffer});
  }
  // Decoded frames count whether or not the effect is on.
  const uint64_t count = frames_.fetch_add(1) + 1;
  if (count == 1 || count % 150 == 0) {
    const auto image = sampleBuffer->imageBuffer();
    log_("daemon: " + std::to_string(count) + " frames decoded from the camera (" +
         (image ? std::to_string(image->width()) + "x" + std::to_string(image->height()) : std::string("?")) + ", PTS " +
         std::to_string(sampleBuffer->presentationTimeStamp().seconds()) + " s)");
  }
}
