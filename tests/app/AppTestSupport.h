/*
 * Stands in for the services the application delegate reaches through its environment, and runs
 * the whole program in one process without a screen. The fakes guard their state with a mutex,
 * because the program may call them on one thread while the test reads on another, and their
 * getters hand out copies. SetUp fills the environment with the fakes; a test then adjusts them,
 * may call startDaemon, and calls launch, which builds the delegate from the environment as it
 * stands at that moment. After that, showState and tick move the program on, and the recorded
 * events, URLs and daemon calls tell what it did. TearDown takes the delegate down before the
 * daemon and the process-wide objects.
 */
#pragma once
// Fakes of the program's outside services and a fixture that runs the application delegate
// against the simulated daemon: a fresh application with the headless backend, a manual clock,
// a private folder for the daemon's socket, the notification directory and the login items.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/MainStoryboard.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestFolder.h"
#include "platform/media/CaptureDevice.h"
#include "platform/net/NetworkInterfaceSource.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessUIBackend.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/Workspace.h"
#include "tools/WebcamDaemonSimulator.h"

namespace app_test {

using namespace std::chrono_literals;

// Main-queue work the test waits for; real time is only a guard against a hang, wide for slow
// builds (ThreadSanitizer on a loaded machine).
inline bool waitFor(const std::function<bool()>& condition) {
  // The main queue's work runs inside this call, so the condition is evaluated on the waiting
  // thread and may change while earlier queued blocks run.
  return platform::DispatchQueue::runMainUntil(condition, std::chrono::seconds(60));
}

// Keeps events in the order they arrive. Tests compare counts from before and after a step, since
// one launch can track the same name more than once.
class RecordingUsageReportClient final : public platform::UsageReportClient {
 public:
  struct Event {
    std::string name;
    // No value means the event was tracked without properties, which differs from an empty set of
    // them.
    std::optional<platform::UsageEventProperties> properties;
  };

  void setTransmissionInterval(double seconds) override {
    std::lock_guard lock(mutex_);
    interval_ = seconds;
  }
  // A second start overwrites the first, so a test sees the arguments of the last call and not how
  // many there were.
  void start(const std::string& secret, const std::vector<platform::UsageReportService>& services) override {
    std::lock_guard lock(mutex_);
    secret_ = secret;
    services_ = services;
  }
  void trackEvent(const std::string& name, const std::optional<platform::UsageEventProperties>& properties) override {
    std::lock_guard lock(mutex_);
    events_.push_back({name, properties});
  }

  // Only counted: recorded events stay in the list, so a flush doesn't change what count()
  // returns.
  void flush() override {
    std::lock_guard lock(mutex_);
    ++flushes_;
  }
  size_t flushCount() const {
    std::lock_guard lock(mutex_);
    return flushes_;
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Compares whole names. The fixture also asks for the empty name, for states that track no
  // event; that gives 0 as long as no event with an empty name was tracked.
  size_t count(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return std::count_if(events_.begin(), events_.end(), [&](const Event& e) { return e.name == name; });
  }
  // Drops the events alone; interval, secret, services and flush count stay. A count taken before
  // this call is no longer a valid base for waiting on "one more".
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  double interval() const {
    std::lock_guard lock(mutex_);
    return interval_;
  }
  std::string secret() const {
    std::lock_guard lock(mutex_);
    return secret_;
  }
  std::vector<platform::UsageReportService> services() const {
    std::lock_guard lock(mutex_);
    return services_;
  }

 private:
  // Mutable so that the const getters can lock it.
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  double interval_ = 0;
  size_t flushes_ = 0;
  std::string secret_;
  std::vector<platform::UsageReportService> services_;
};

class FakeNetworkInterfaceSource final : public platform::NetworkInterfaceSource {
 public:
  std::vector<platform::NetworkInterface> allInterfaces() override {
    std::lock_guard lock(mutex_);
    return interfaces_;
  }
  // A failing query gives no value, which is not the same as an empty list. allInterfaces() still
  // answers while this one fails.
  std::optional<std::vector<platform::InterfaceAddress>> interfaceAddresses() override {
    std::lock_guard lock(mutex_);
    if (failing_) return std::nullopt;
    return addresses_;
  }

  // Replaces all three parts under one lock. `failing` falls back to false, so the next plain
  // set() ends a simulated failure.
  void set(std::vector<platform::NetworkInterface> interfaces, std::vector<platform::InterfaceAddress> addresses,
           bool failing = false) {
    std::lock_guard lock(mutex_);
    interfaces_ = std::move(interfaces);
    addresses_ = std::move(addresses);
    failing_ = failing;
  }
  // One camera link with `address`, or none.
  void setCameraLink(std::optional<std::string> address) {
    // Interfaces and addresses are tied by name, so "usb0" must read the same in both lists.
    // Loopback is there in both cases, so "no camera link" still isn't an empty list.
    if (!address) {
      set({{1, "lo", "lo", ""}}, {{"lo", AF_INET, "127.0.0.1"}});
    } else {
      set({{1, "lo", "lo", ""}, {2, "usb0", "Zelvo VEXA 360", "02:00:00:00:00:01"}},
          {{"lo", AF_INET, "127.0.0.1"}, {"usb0", AF_INET, *address}});
    }
  }

 private:
  std::mutex mutex_;
  std::vector<platform::NetworkInterface> interfaces_;
  std::vector<platform::InterfaceAddress> addresses_;
  bool failing_ = false;
};

class RecordingURLOpener final : public platform::URLOpener {
 public:
  bool openURL(const std::string& url) override {
    std::lock_guard lock(mutex_);
    urls_.push_back(url);
    // Claims success without starting a browser, so the program goes on as if the page had opened.
    return true;
  }
  std::vector<std::string> urls() const {
    std::lock_guard lock(mutex_);
    return urls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> urls_;
};

class FakeCaptureDeviceSource final : public platform::CaptureDeviceSource {
 public:
  std::vector<platform::CaptureDeviceInfo> videoDevices() override {
    std::lock_guard lock(mutex_);
    return devices_;
  }
  platform::CaptureAuthorizationStatus authorizationStatus() override {
    std::lock_guard lock(mutex_);
    return status_;
  }
  // The completion is stored and not called, so a test can look at the program while the question
  // is still open. It runs when answer() is called.
  void requestAccess(std::function<void(bool)> completion) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(completion));
  }
  std::string accessAdvice() override {
    std::lock_guard lock(mutex_);
    // Any status other than Authorized yields the advice, the undecided one included.
    return status_ == platform::CaptureAuthorizationStatus::Authorized ? std::string() : kAdvice;
  }
  static constexpr const char* kAdvice = "/dev/video4 belongs to the group \"video\" (crw-rw----).";

  void setDevices(std::vector<platform::CaptureDeviceInfo> devices) {
    std::lock_guard lock(mutex_);
    devices_ = std::move(devices);
  }
  void setStatus(platform::CaptureAuthorizationStatus status) {
    std::lock_guard lock(mutex_);
    status_ = status;
  }
  size_t pendingRequests() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }
  // The user answers the oldest access request; the answer comes on another thread.
  void answer(bool granted) {
    // Moved out under the lock and called after it is released: the completion may call back into
    // this source, and the mutex is not recursive. The status is not touched here, so a test that
    // wants it to match the answer calls setStatus itself.
    std::function<void(bool)> completion;
    {
      std::lock_guard lock(mutex_);
      // Without a pending request nothing happens and nothing is reported, so check
      // pendingRequests() first when the request matters.
      if (requests_.empty()) return;
      completion = std::move(requests_.front());
      requests_.erase(requests_.begin());
    }
    // The join means the completion has returned before answer() does. Work it posted to the main
    // queue still needs the queue's turn, and a completion that waited for the main queue would
    // hang here.
    std::thread([completion, granted] { completion(granted); }).join();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<platform::CaptureDeviceInfo> devices_;
  platform::CaptureAuthorizationStatus status_ = platform::CaptureAuthorizationStatus::Authorized;
  std::vector<std::function<void(bool)>> requests_;
};

// Answers every request with a fixed body (none: the transport fails) and records the URLs.
class FakeCameraHTTPClient final : public CameraHTTPClient {
 public:
  void get(const std::string& url, Completion completion) override {
    std::optional<platform::Bytes> body;
    {
      std::lock_guard lock(mutex_);
      urls_.push_back(url);
      // Copied while the URL is recorded, so a later setBody affects later requests and not this
      // one.
      body = body_;
    }
    // The thread owns copies of the completion and the body and uses nothing of this object, so
    // the client may be replaced while a reply is under way. The reply can come at any moment,
    // even before get() returns, so tests wait for its effect.
    std::thread([completion, body] { completion(body); }).detach();
  }
  void setBody(std::optional<std::string> body) {
    std::lock_guard lock(mutex_);
    // No value makes requests fail, while an empty string is a successful reply with an empty
    // body.
    body_ = body ? std::optional<platform::Bytes>(platform::bytesFromString(*body)) : std::nullopt;
  }
  std::vector<std::string> urls() const {
    std::lock_guard lock(mutex_);
    return urls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> urls_;
  // Holds nothing until setBody is called, so a test that sets no body sees its requests fail.
  std::optional<platform::Bytes> body_;
};

inline constexpr std::string_view kTestSecret = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the other objects are built, so that none of them can begin with the real
    // clock.
    clock = platform::ManualClock::install();
    platform::Bundle::setMain(std::make_shared<platform::Bundle>(ZELVO_APP_RESOURCES));
    application = std::make_shared<platform::Application>();
    backend = std::make_shared<platform::HeadlessUIBackend>();
    application->setBackend(backend);
    platform::Application::setShared(application);
    // The main run loop outlives a single test, so a mode left behind by an earlier one is put
    // back here.
    platform::RunLoop::main().setCurrentMode(platform::RunLoopMode::Default);
    platform::Workspace::shared().setURLOpener(opener);
    platform::CaptureDevice::setSource(cameras);
    // The default is a connected camera. A test for a missing one calls
    // setCameraLink(std::nullopt) before launch().
    network->setCameraLink("172.26.102.55");

    daemonExecutable = folder.write("ZelvoWebcamDaemon", "#!/bin/sh\n");
    ownProgram = folder.write("bin/ZelvoWebcam", "#!/bin/sh\n");
    std::filesystem::permissions(ownProgram, std::filesystem::perms::owner_all);
    environment.configuration.daemonSocketPath = (folder / "daemon.socket").string();
    // The simulator is created inside the test process, so the daemon's side of the socket belongs
    // to this same user.
    environment.configuration.daemonUserID = ::getuid();
    environment.configuration.daemonExecutablePath = daemonExecutable;
    // The configuration, the notification center and the simulator in startDaemon must all name
    // this one folder, or what one side posts would not reach the other.
    environment.configuration.notificationDirectory = folder / "notify";
    environment.configuration.usageReportSecret = std::string(kTestSecret);
    environment.usageReports = usage;
    environment.networkMonitor = std::make_shared<NetworkMonitor>(network);
    // Login items go to a folder of the test, so registering never touches the autostart entries
    // of the user who runs it.
    environment.startup =
        std::make_shared<LXStartup>(std::make_shared<platform::LoginItemsList>(folder / "autostart"), ownProgram);
    environment.darwinCenter = std::make_shared<platform::DarwinNotificationCenter>(folder / "notify");
    environment.cameraHTTP = http;
    // A plain pointer to a member of the fixture, which therefore has to outlive the delegate that
    // was built from this environment.
    environment.notificationCenter = &notifications;
  }

  void TearDown() override {
    // Null when the test never launched or dropped the delegate itself. The application lets go of
    // it first, so it can't be called during its own destruction.
    if (delegate) {
      application->setDelegate(nullptr);
      delegate.reset();
    }
    // Runs what the delegate left on the main queue while the daemon and the shared objects still
    // exist. The second drain below takes what their removal queued, so that no block runs in the
    // next test.
    platform::DispatchQueue::drainMain();
    daemon.reset();
    platform::Application::setShared(nullptr);
    platform::Workspace::shared().setURLOpener(nullptr);
    platform::CaptureDevice::setSource(nullptr);
    platform::Clock::setCurrent(nullptr);
    platform::DispatchQueue::drainMain();
  }

  // Call it before launch(): launch waits for a first state only if the daemon exists by then.
  void startDaemon(uint64_t state = 0, uint64_t resolution = 0) {
    platform::ErrorPtr error;
    daemon = WebcamDaemonSimulator::create(
        {environment.configuration.daemonSocketPath, folder / "notify", state, resolution}, &error);
    // An ASSERT leaves just this function, so the calling test goes on after a failure, with
    // `daemon` null.
    ASSERT_TRUE(daemon) << (error ? error->description() : "");
  }

  // Starts the program as it launches, and waits until it shows the daemon's first state when a
  // daemon runs.
  void launch() {
    // The storyboard gets the environment before the delegate exists. A change to `environment`
    // after this point needs another launch to count on.
    MainStoryboard::registerFor(environment);
    delegate = AppDelegate::create(environment);
    application->setDelegate(delegate);
    // Taken before finishLaunching, because the first state's event may be tracked at any time
    // after it.
    const size_t before = daemon ? usage->count(eventOf(daemon->state())) : 0;
    application->finishLaunching();
    if (daemon) {
      ASSERT_TRUE(waitForShown(daemon->state(), before));
    }
  }

  // The usage event a state tracks ("" for none), as the program's table has it.
  static std::string_view eventOf(uint64_t state) {
    static const std::map<uint64_t, std::string_view> events = {
        {0, "No Camera Found"}, {1, "Camera Found"},   {6, "Webcam Started"},
        {7, "Webcam Paused"},   {8, "Webcam Stopped"}, {9, "Webcam Disconnected"}};
    // States missing from the table, such as 2 to 5, give an empty view and have no event to wait
    // for.
    auto it = events.find(state);
    return it == events.end() ? std::string_view() : it->second;
  }

  // Waits until the program shows `state`: its state line reads the state's title and, for a state
  // with an event, the event was tracked once more than `eventsBefore`.
  bool waitForShown(uint64_t state, size_t eventsBefore) {
    // State, title and event must hold in the same check, so a title already updated doesn't end
    // the wait while its event is outstanding.
    return waitFor([&] {
      if (delegate->currentState() != state) return false;
      // Above 9 the current state alone decides; neither title nor event is looked at.
      if (state > 9) return true;
      const std::string_view event = eventOf(state);
      return item(kMenuStateLine)->title() == AppDelegate::stringForConnectionState(state) &&
             (event.empty() || usage->count(event) > eventsBefore);
    });
  }

  // Sets the daemon's state and waits until the program shows it.
  void showState(uint64_t state) {
    // Must be read before setState, or an event tracked quickly would already be in the base and
    // the wait would run out. Setting a state that is already shown passes only if its event is
    // tracked again.
    const size_t before = usage->count(eventOf(state));
    daemon->setState(state);
    ASSERT_TRUE(waitForShown(state, before)) << "state " << state;
  }

  // The daemon calls so far other than state requests, which daemon events cause at any time.
  std::vector<std::string> commands() const {
    // Needs a running daemon, unlike daemonCalls(), which answers 0 without one.
    auto s = daemon->selectors();
    std::erase(s, "getCameraStatus:");
    return s;
  }

  // The commands sent so far, once everything the program sent before this call has arrived: a
  // request on the same connection comes after them.
  std::vector<std::string> commandsSoFar() {
    // The request serves as a marker. Counting it first keeps an earlier request of the same kind
    // from ending the wait.
    const size_t before = daemonCalls("getPreferedResolution:");
    ZelvoWebcamDaemonProxy(delegate->connection()).getPreferedResolution([](uint64_t) {});
    EXPECT_TRUE(waitFor([&] { return daemonCalls("getPreferedResolution:") > before; }));
    auto sent = commands();
    // Removes the marker together with any such request the program made itself, so this selector
    // can't be checked through the result.
    std::erase(sent, "getPreferedResolution:");
    return sent;
  }

  size_t daemonCalls(std::string_view selector) const {
    if (!daemon) return 0;
    auto s = daemon->selectors();
    return std::count(s.begin(), s.end(), selector);
  }

  std::shared_ptr<platform::MenuItem> item(size_t index) const { return delegate->statusItem()->menu()->itemAtIndex(index); }
  // The next menu refresh: 0.3 seconds on the manual clock, and the main queue's turn.
  void tick() {
    clock->advance(std::chrono::milliseconds(300));
    platform::DispatchQueue::drainMain();
  }

  platform::testing::TestFolder folder;
  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<platform::Application> application;
  std::shared_ptr<platform::HeadlessUIBackend> backend;
  std::shared_ptr<RecordingUsageReportClient> usage = std::make_shared<RecordingUsageReportClient>();
  std::shared_ptr<FakeNetworkInterfaceSource> network = std::make_shared<FakeNetworkInterfaceSource>();
  std::shared_ptr<RecordingURLOpener> opener = std::make_shared<RecordingURLOpener>();
  std::shared_ptr<FakeCaptureDeviceSource> cameras = std::make_shared<FakeCaptureDeviceSource>();
  // A test that swaps this client must also assign it to environment.cameraHTTP, which holds its
  // own pointer.
  std::shared_ptr<FakeCameraHTTPClient> http = std::make_shared<FakeCameraHTTPClient>();
  // Declared before `environment` and `delegate`, hence destroyed after them, which the plain
  // pointer in the environment relies on.
  platform::NotificationCenter notifications;
  std::filesystem::path daemonExecutable;
  std::filesystem::path ownProgram;
  AppEnvironment environment;
  // Null until startDaemon; the helpers take that as "no daemon runs".
  std::shared_ptr<WebcamDaemonSimulator> daemon;
  std::shared_ptr<AppDelegate> delegate;
};

}  // namespace app_test
