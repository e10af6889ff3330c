/*
 * Plays the webcam daemon towards its clients: calls arrive through the listener, are dispatched
 * to the protocol methods and then recorded for tests to read or wait on. One mutex guards the
 * state, the switches and the record. Notifications and observers run after it is released, so
 * they may call back into the simulator. The optional real camera is driven from blocks on the
 * main queue, and queued blocks hold weak pointers so that they don't keep the simulator alive.
 */
#include "tools/WebcamDaemonSimulator.h"

#include "platform/dispatch/DispatchQueue.h"

using platform::Value;

std::shared_ptr<WebcamDaemonSimulator> WebcamDaemonSimulator::create(Options options, platform::ErrorPtr* error) {
  // The constructor is private, out of reach of make_shared, and weak_from_this works only once a
  // shared_ptr owns the object; so the handler and the story are set up here rather than in the
  // constructor.
  auto simulator = std::shared_ptr<WebcamDaemonSimulator>(new WebcamDaemonSimulator(options));
  simulator->listener_ =
      platform::XPCListener::create(options.socketPath, ZelvoWebcamDaemonProtocol::xpcInterface(), 0600, error);
  if (!simulator->listener_) return nullptr;
  // The simulator owns the listener and the listener keeps the handler, so a strong pointer would
  // be a cycle. The handler is in place before resume lets calls in.
  std::weak_ptr<WebcamDaemonSimulator> weak = simulator;
  simulator->listener_->setHandler(
      [weak](uint64_t client, const std::string& selector, const Value::Array& arguments, platform::XPCListener::Reply reply) {
        if (auto self = weak.lock()) self->handle(client, selector, arguments, reply);
      });
  simulator->listener_->resume();
  if (simulator->options_.cameraArrives) simulator->playArrival();
  return simulator;
}

// The parameter is moved into options_, which is declared first and so initialised first; the
// other members read from there.
WebcamDaemonSimulator::WebcamDaemonSimulator(Options options)
    : options_(std::move(options)),
      notifications_(options_.notificationDirectory),
      state_(options_.initialState),
      resolution_(options_.preferredResolution) {}

// The listener is null when create failed to make one and lets the half-built simulator go.
WebcamDaemonSimulator::~WebcamDaemonSimulator() {
  if (listener_) listener_->invalidate();
}

// A call is recorded once it has taken effect, so that what a test reads after seeing the call
// already reflects it.
void WebcamDaemonSimulator::handle(uint64_t client, const std::string& selector, const Value::Array& arguments,
                                   const platform::XPCListener::Reply& reply) {
  const bool understood = dispatch(*this, selector, arguments, reply);
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(Call{client, selector, arguments});
    // The oldest call goes once 4096 are held, but the count runs on, so waiting for call 5000
    // still works.
    if (calls_.size() > kRecordedCalls) calls_.pop_front();
    ++callCount_;
    // Copied under the lock and called after it, since the mutex isn't recursive and an observer
    // may ask for the state or the calls.
    observer = observer_;
  }
  changed_.notify_all();
  if (!observer) return;
  std::string line = "daemon: " + selector;
  for (const auto& a : arguments) line += " " + a.description();
  observer(line + " (connection " + std::to_string(client) + ")" + (understood ? "" : ": malformed, ignored"));
}

void WebcamDaemonSimulator::post() {
  // The client learns of the change from this notification only: a post that fails is said.
  const platform::ErrorPtr error = notifications_.post(kCameraEventNotification);
  if (!error) return;
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  if (observer) observer("daemon: the camera event could not be posted: " + error->localizedDescription());
}

// Acts only when paused; in other states nothing changes and no event goes out. The state is set
// before the post, so a client that asks on the event already reads 6.
void WebcamDaemonSimulator::startWebCam() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != 7) return;
    state_ = 6;
  }
  post();
  startRoad();
}

void WebcamDaemonSimulator::pauseWebCam() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != 6) return;
    state_ = 7;
  }
  post();
  stopRoad();
}

void WebcamDaemonSimulator::startRoad() {
  if (!options_.camera) return;
  std::weak_ptr<WebcamDaemonSimulator> weak = weak_from_this();
  platform::DispatchQueue::main()->async([weak] {
    auto self = weak.lock();
    if (!self) return;
    // Created on the first start and reused by later ones. Its log callback holds a weak pointer
    // because the simulator owns the road.
    if (!self->road_) {
      self->road_ = WebcamRoad::create(*self->options_.camera, [weak](const std::string& line) {
        auto daemon = weak.lock();
        if (!daemon) return;
        std::function<void(const std::string&)> observer;
        {
          std::lock_guard lock(daemon->mutex_);
          observer = daemon->observer_;
        }
        if (observer) observer(line);
      });
    }
    // Both values are read when the block runs, so a renderer switch or resolution set before the
    // road existed takes effect here.
    self->road_->setRendererEnabled(self->rendererEnabled());
    self->road_->start(self->preferedResolution());
  });
}

void WebcamDaemonSimulator::stopRoad() {
  if (!options_.camera) return;
  std::weak_ptr<WebcamDaemonSimulator> weak = weak_from_this();
  platform::DispatchQueue::main()->async([weak] {
    if (auto self = weak.lock(); self && self->road_) self->road_->stop();
  });
}

void WebcamDaemonSimulator::enableRenderer(bool enable) {
  {
    std::lock_guard lock(mutex_);
    renderer_ = enable;
  }
  std::weak_ptr<WebcamDaemonSimulator> weak = weak_from_this();
  platform::DispatchQueue::main()->async([weak, enable] {
    if (auto self = weak.lock(); self && self->road_) self->road_->setRendererEnabled(enable);
  });
}

// Only stored for tests to read; the real camera isn't told.
void WebcamDaemonSimulator::setFOV(uint64_t lens) {
  std::lock_guard lock(mutex_);
  lens_ = lens;
}

void WebcamDaemonSimulator::getCameraStatus(UnsignedReply reply) { reply(state()); }

void WebcamDaemonSimulator::getPreferedResolution(UnsignedReply reply) { reply(preferedResolution()); }

// A running camera keeps its resolution; the new one is picked up at the next startRoad.
void WebcamDaemonSimulator::setPreferedResolution(uint64_t resolution) {
  std::lock_guard lock(mutex_);
  resolution_ = resolution;
}

uint64_t WebcamDaemonSimulator::preferedResolution() {
  std::lock_guard lock(mutex_);
  return resolution_;
}

void WebcamDaemonSimulator::killDaemon() {
  {
    std::lock_guard lock(mutex_);
    ++kills_;
    // Reset before the links drop, so a client that reconnects finds the initial state. Lens and
    // renderer switch keep their values.
    state_ = options_.initialState;
  }
  // Runs on the listener's queue, which the links' readers never wait for.
  listener_->dropConnections();
  post();
  stopRoad();
  // The daemon comes back up and finds the camera again.
  if (options_.cameraArrives) playArrival();
}

void WebcamDaemonSimulator::playArrival() {
  uint64_t telling = 0;
  {
    std::lock_guard lock(mutex_);
    telling = ++story_;  // an earlier telling, cut short by a kill, stops here
  }
  std::weak_ptr<WebcamDaemonSimulator> weak = weak_from_this();
  for (size_t i = 0; i < std::size(kArrivalStory); ++i) {
    // All six steps are queued at once, with delays of 1 to 6 seconds. If a kill starts telling 2
    // after state 3, the steps left from telling 1 find a different number and do nothing.
    platform::DispatchQueue::global()->asyncAfter(1.0 + static_cast<double>(i), [weak, telling, state = kArrivalStory[i]] {
      auto self = weak.lock();
      if (!self) return;
      std::function<void(const std::string&)> observer;
      {
        std::lock_guard lock(self->mutex_);
        // Checked under the same lock as the write, so an old telling can't change the state once
        // a newer one has begun.
        if (self->story_ != telling) return;
        self->state_ = state;
        observer = self->observer_;
      }
      self->post();
      if (observer) observer("daemon: camera state " + std::to_string(state));
      // startWebCam would do nothing here, as it acts only from state 7.
      if (state == 6) self->startRoad();
    });
  }
}

void WebcamDaemonSimulator::getAnalyticEvent(AnalyticEventReply reply) { reply(Value(platform::Dictionary()), nullptr); }

// Posts even when the value is unchanged, and neither starts nor stops the real camera. A running
// arrival story goes on and overwrites the state at its next step.
void WebcamDaemonSimulator::setState(uint64_t state) {
  {
    std::lock_guard lock(mutex_);
    state_ = state;
  }
  post();
}

uint64_t WebcamDaemonSimulator::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::vector<WebcamDaemonSimulator::Call> WebcamDaemonSimulator::calls() const {
  std::lock_guard lock(mutex_);
  return {calls_.begin(), calls_.end()};
}

size_t WebcamDaemonSimulator::callCount() const {
  std::lock_guard lock(mutex_);
  return callCount_;
}

// Takes no lock itself: calls() does, and returns a copy to walk through.
std::vector<std::string> WebcamDaemonSimulator::selectors() const {
  std::vector<std::string> names;
  for (const auto& call : calls()) names.push_back(call.selector);
  return names;
}

void WebcamDaemonSimulator::clearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  callCount_ = 0;
}

// Returns true at once when enough calls have already come, and false when the time runs out
// first.
bool WebcamDaemonSimulator::waitForCalls(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return callCount_ >= count; });
}

bool WebcamDaemonSimulator::rendererEnabled() const {
  std::lock_guard lock(mutex_);
  return renderer_;
}

uint64_t WebcamDaemonSimulator::lens() const {
  std::lock_guard lock(mutex_);
  return lens_;
}

size_t WebcamDaemonSimulator::killCount() const {
  std::lock_guard lock(mutex_);
  return kills_;
}

// An empty function turns the lines off. A call in progress may still use the old observer, having
// copied it earlier.
void WebcamDaemonSimulator::setCallObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}
