// The USB-Ethernet road between two network namespaces this test makes: the SDK side (a child
// process started in one) and the simulated camera (in the other), joined by a veth pair with
// 172.20.10.5 on the SDK side and the camera at 172.20.10.51. Real interfaces, real netlink, and
// nothing leaves the two namespaces.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "ZelvoSDK/classes/Camera/Connection/ZVCameraConnector.h"
#include "ZelvoSDK/classes/Camera/Discovery/OSX/ZVEthernetNetworkScanner.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetworkMonitorProvider.h"
#include "ZelvoSDK/classes/Camera/Status/ZVNetworkMonitorDelegate.h"
#include "ZelvoSDK/classes/Utilities/WOL/ZVWOLBroadcaster_iOS.h"
#include "platform/dispatch/DispatchQueue.h"
#include "tools/CameraHTTPSimulator.h"

namespace {

// The parent test hands the child process the path of the camera's namespace and the name of the
// SDK-side link through these two; the child test skips itself when either is unset.
constexpr const char* kCameraNamespaceVariable = "ZELVO_NETNS_CAMERA";
constexpr const char* kLinkVariable = "ZELVO_NETNS_LINK";

// Runs a command, its output kept for a failure message; the exit status.
int run(const std::string& command, std::string* output = nullptr) {
  std::string text;
  // popen goes through the shell, so a program that is not installed shows up as a non-zero exit
  // status and not as a null pipe.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 512> buffer{};
  while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) text.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  if (output) *output = text;
  // A command ended by a signal has no exit status and gives -1, as does one that could not be
  // started, so comparing with 0 catches every kind of failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Owns two network namespaces and the veth pair between them for one test run. The names end in
// the process id, so runs side by side on one host do not collide, and they stay short because
// Linux allows an interface name only 15 characters.
class Namespaces {
 public:
  Namespaces() {
    const std::string id = std::to_string(::getpid());
    sdk = "zvsdk" + id;
    camera = "zvcam" + id;
    sdkLink = "zvs" + id;
    cameraLink = "zvc" + id;
  }
  ~Namespaces() {
    // Set as soon as the first namespace exists, so a make() that stopped halfway is cleaned up
    // too. If the second namespace was never added, its deletion just fails and the status is
    // ignored. The veth ends go away with their namespaces.
    if (made_) {
      run("ip netns del " + sdk);
      run("ip netns del " + camera);
    }
  }
  // False, with the reason, where this host does not let the test make namespaces.
  bool make(std::string* why) {
    if (::geteuid() != 0) {
      *why = "making network namespaces needs root";
      return false;
    }
    if (run("ip -V") != 0) {
      *why = "the ip program (iproute2) is missing";
      return false;
    }
    // From here on the output of the failing command itself becomes the reason, since run() writes
    // it to `why`.
    if (run("ip netns add " + sdk, why) != 0) return false;
    made_ = true;
    // The order matters: both namespaces must exist before the link that spans them, and each link
    // end before its address. The camera's end comes up before the SDK's.
    const std::string steps[] = {
        "ip netns add " + camera,
        "ip link add " + sdkLink + " netns " + sdk + " type veth peer name " + cameraLink + " netns " + camera,
        "ip -n " + sdk + " addr add 172.20.10.5/24 broadcast 172.20.10.255 dev " + sdkLink,
        "ip -n " + camera + " addr add 172.20.10.51/24 broadcast 172.20.10.255 dev " + cameraLink,
        "ip -n " + sdk + " link set lo up",
        "ip -n " + camera + " link set lo up",
        "ip -n " + camera + " link set " + cameraLink + " up",
        "ip -n " + sdk + " link set " + sdkLink + " up",
    };
    for (const auto& step : steps) {
      // The first failing step ends the setup, and its command line is put in front of its output
      // so that the skip message tells which one it was.
      if (run(step, why) != 0) {
        *why = step + ": " + *why;
        return false;
      }
    }
    // A veth end has no carrier for a moment after it comes up.
    for (int i = 0; i < 500; ++i) {
      std::string state;
      run("ip -n " + sdk + " link show dev " + sdkLink, &state);
      // Both conditions are needed: a failed command prints no NO-CARRIER either, so its absence
      // alone would pass for a working link. With 10 ms between tries, 500 rounds wait at least
      // five seconds.
      if (state.find("NO-CARRIER") == std::string::npos && state.find("LOWER_UP") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *why = "the veth pair got no carrier";
    return false;
  }

  std::string sdk, camera, sdkLink, cameraLink;

 private:
  bool made_ = false;
};

TEST(EthernetNamespaceTest, TheSDKFindsConnectsWatchesAndWakesACameraOnItsOwnLink) {
  Namespaces namespaces;
  std::string why;
  // A host that cannot build the setup skips the test instead of failing it; this covers a failed
  // step in the middle as well as missing root rights.
  if (!namespaces.make(&why)) GTEST_SKIP() << "network namespaces are not available here: " << why;
  // The link is resolved here because /proc/self names whichever process reads it; inside the
  // command below that would no longer be this test binary.
  const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string output;
  // Starts this same binary again inside the SDK's namespace. The two assignments in front reach
  // it through the environment, and /run/netns is where `ip netns add` puts its names. The
  // disabled-tests flag is needed because the name of the child's test begins with DISABLED_.
  const int status = run(std::string(kCameraNamespaceVariable) + "=/run/netns/" + namespaces.camera + " " + kLinkVariable +
                             "=" + namespaces.sdkLink + " ip netns exec " + namespaces.sdk + " " + self +
                             " --gtest_also_run_disabled_tests --gtest_filter=EthernetNamespaceSDKSide.DISABLED_Road",
                         &output);
  EXPECT_EQ(status, 0) << output;
  // Exit status 0 is not enough: a child that skipped its test, or whose filter matched nothing,
  // exits with 0 too but reports no passed test.
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// --- The SDK side, run by the test above inside the SDK's namespace. ---

class ScannerDelegate : public ZVNetworkScannerDelegate {
 public:
  void scannerDidAddScanResult(const std::shared_ptr<ZVNetworkScanner>&, const std::shared_ptr<ZVScanResult>& r) override {
    // A result of another type would be stored as null, so the test's first use of it would expose
    // it.
    added.push_back(std::dynamic_pointer_cast<ZVEthernetScanResult>(r));
  }
  void scannerDidRemoveScanResult(const std::shared_ptr<ZVNetworkScanner>&, const std::shared_ptr<ZVScanResult>&) override {
    ++removed;
  }
  std::vector<std::shared_ptr<ZVEthernetScanResult>> added;
  int removed = 0;
};

class ConnectorDelegate : public ZVCameraConnectorDelegate {
 public:
  void connectorDidConnectToCamera(const std::shared_ptr<ZVCameraConnector>&, const std::shared_ptr<ZVCamera>& c) override {
    camera = c;
  }
  void connectorDidFailToConnectWithError(const std::shared_ptr<ZVCameraConnector>&, const platform::ErrorPtr& e) override {
    // A failure reported without an error still has to end the wait for `error`, so a placeholder
    // takes its place.
    error = e ? e : platform::Error::make("test", 1);
  }
  std::shared_ptr<ZVCamera> camera;
  platform::ErrorPtr error;
};

class MonitorDelegate : public ZVNetworkMonitorDelegate {
 public:
  void networkDidChange(const std::shared_ptr<ZVNetworkMonitor>&, bool reachable) override {
    // Stays false once a single callback came in off the main thread, so one check at the end
    // covers all of them.
    onMain = onMain && platform::DispatchQueue::isMainThread();
    states.push_back(reachable);
  }
  std::vector<bool> states;
  bool onMain = true;
};

// A UDP socket made in the camera's namespace, on port 9.
int cameraSideSocket(const char* cameraNamespace, std::unique_ptr<test_support::CameraHTTPSimulator>* camera) {
  int fd = -1;
  // setns with CLONE_NEWNET moves only the calling thread. A short-lived thread goes into the
  // camera's namespace, and the test's thread stays on the SDK side.
  std::thread inside([&] {
    const int ns = ::open(cameraNamespace, O_RDONLY | O_CLOEXEC);
    // Leaving early keeps `camera` null and `fd` at -1, and the caller asserts on both.
    if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) return;
    ::close(ns);
    // Sockets keep the namespace they were made in, whichever thread uses them later.
    *camera = std::make_unique<test_support::CameraHTTPSimulator>("172.20.10.51", 80);
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(ZVWOLBroadcaster_iOS::kWOLPort);
    // Binding to the wildcard address lets the socket take packets sent to the subnet's broadcast
    // address as well as to the camera's own.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
      ::close(fd);
      fd = -1;
    }
  });
  // The thread writes `fd` and `*camera` through references, so both may be read only after the
  // join.
  inside.join();
  return fd;
}

std::optional<platform::Bytes> receive(int fd, int milliseconds) {
  pollfd p{fd, POLLIN, 0};
  // A timeout and a poll error both give nullopt. An empty datagram would give an empty buffer
  // instead, so "nothing came" stays distinguishable.
  if (::poll(&p, 1, milliseconds) != 1) return std::nullopt;
  platform::Bytes buffer(512);
  const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
  if (n < 0) return std::nullopt;
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

bool waitMain(const std::function<bool()>& predicate) {
  // Main-queue work runs while the test's thread drives it here; the result is false when ten
  // seconds pass without the predicate holding.
  return platform::DispatchQueue::runMainUntil(predicate, std::chrono::seconds(10));
}

// Disabled so that a normal run leaves it out; it needs the namespaces and the environment that
// the parent test prepares.
TEST(EthernetNamespaceSDKSide, DISABLED_Road) {
  const char* cameraNamespace = std::getenv(kCameraNamespaceVariable);
  const char* link = std::getenv(kLinkVariable);
  if (!cameraNamespace || !link) GTEST_SKIP() << "runs inside the namespaces the integration test makes";

  std::unique_ptr<test_support::CameraHTTPSimulator> camera;
  // The simulated camera must be listening before the scanner starts, as the scanner asks it right
  // away.
  const int wakeListener = cameraSideSocket(cameraNamespace, &camera);
  ASSERT_TRUE(camera);
  ASSERT_GE(wakeListener, 0);

  // Discovery over the real interfaces of this namespace.
  auto scanner = ZVEthernetNetworkScanner::create();
  auto scannerDelegate = std::make_shared<ScannerDelegate>();
  scanner->setDelegate(scannerDelegate);
  scanner->start();
  ASSERT_TRUE(waitMain([&] { return !scannerDelegate->added.empty(); }));
  const auto result = scannerDelegate->added.front();
  EXPECT_EQ(result->identifier(), "218765");
  ASSERT_TRUE(result->ethernetConnectable());
  EXPECT_EQ(result->ethernetConnectable()->localAddress(), "172.20.10.5");
  EXPECT_EQ(result->ethernetConnectable()->remoteAddress(), "172.20.10.51");

  // Connection: a validated camera, its clock set and its status polled.
  auto connector = ZVCameraConnector::create();
  auto connectorDelegate = std::make_shared<ConnectorDelegate>();
  connector->setDelegate(connectorDelegate);
  // The request carries the connectable that the scan produced, so the connection uses the very
  // address pair discovery found.
  connector->connect(ZVConnectionRequest::create(result->identifier(), ZVConnectionRequest::Connectables{result->connectable()}));
  // Waiting for either outcome lets a refused connection fail at once, with its error text,
  // instead of after the full timeout.
  ASSERT_TRUE(waitMain([&] { return connectorDelegate->camera || connectorDelegate->error; }));
  ASSERT_TRUE(connectorDelegate->camera) << connectorDelegate->error->localizedDescription() << ": "
                                         << (connectorDelegate->error->underlyingError()
                                                 ? connectorDelegate->error->underlyingError()->localizedDescription()
                                                 : std::string());
  EXPECT_EQ(connectorDelegate->camera->model(), 21u);
  auto seen = [&](const std::string& prefix) {
    for (const auto& r : camera->requests()) {
      // Matches at the start of the path only, so a request with parameters behind the prefix
      // counts too.
      if (r.path.rfind(prefix, 0) == 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(seen("/zv/zvControl"));
  ASSERT_TRUE(waitMain([&] { return seen("/zv/zvControl/command/setup/date_time"); }))
      << "no clock setting among the camera's requests";
  // Polling runs: the snapshot's status request, then the poller's.
  ASSERT_TRUE(waitMain([&] {
    size_t polls = 0;
    // Compares the whole path, unlike `seen`, so other requests below /zv/zvControl do not count
    // as polls.
    for (const auto& r : camera->requests()) polls += r.path == "/zv/zvControl/status";
    return polls >= 2;
  }));

  // The link goes down and comes back: the monitor hears both, on the main queue.
  auto monitor = ZVNetworkMonitorProvider::networkMonitorWithLocalAddress("172.20.10.5", "172.20.10.51");
  auto monitorDelegate = std::make_shared<MonitorDelegate>();
  monitor->setDelegate(monitorDelegate);
  monitor->start();
  ASSERT_EQ(run(std::string("ip link set dev ") + link + " down"), 0);
  // The loss must have been heard before the link comes back; otherwise the two changes could be
  // taken as one and no loss reported.
  ASSERT_TRUE(waitMain([&] { return monitorDelegate->states.size() >= 1; }));
  ASSERT_EQ(run(std::string("ip link set dev ") + link + " up"), 0);
  ASSERT_TRUE(waitMain([&] { return monitorDelegate->states.size() >= 2; }));
  // Only the first and last states are checked, because the system may announce one link change in
  // several steps.
  EXPECT_EQ(monitorDelegate->states.front(), false);
  EXPECT_EQ(monitorDelegate->states.back(), true);
  EXPECT_TRUE(monitorDelegate->onMain);
  // The camera is still there: nothing was reported removed.
  EXPECT_EQ(scannerDelegate->removed, 0);

  // Wake-on-LAN to the camera's network: one 102-byte packet on its broadcast address.
  ZVWOLBroadcaster_iOS().sendWOLPacket("D6:32:60:0A:BC:0", std::string("172.20.10.51"));
  // The first address lacks its last digit, so nothing may be sent for it. This is checked before
  // the complete address is used, or a stray packet could not be told from the right one.
  EXPECT_FALSE(receive(wakeListener, 200));
  ZVWOLBroadcaster_iOS().sendWOLPacket("D6:32:60:0A:BC:0D", std::string("172.20.10.51"));
  const auto packet = receive(wakeListener, 5000);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->size(), ZVWOLBroadcaster_iOS::kPacketLength);
  // A magic packet is six 0xFF bytes followed by the address sixteen times: 6 + 16 * 6 = 102
  // bytes. Index 6 is therefore the first byte of the address.
  EXPECT_EQ((*packet)[6], 0xD6);
  ::close(wakeListener);

  scanner->stop();
  monitor->stop();
  // Lets callbacks that are already queued run while the delegates and the simulator still exist.
  platform::DispatchQueue::drainMain();
}

}  // namespace
