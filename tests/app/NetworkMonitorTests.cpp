/*
 * Checks how NetworkMonitor finds the camera's network link, reads the host's IPv4 address on it
 * and derives the camera's address from that. Most tests fill a fake interface source before
 * asking the monitor; the last one uses the system's source inside a network namespace built with
 * the `ip` tool, and skips itself where that can't be set up. Failure has two forms:
 * RNDISConnected returns the text "error", while cameraAddress returns an empty optional.
 */
#include "app/NetworkMonitor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "AppTestSupport.h"
#include "platform/net/SystemNetworkInterfaceSource.h"

using app_test::FakeNetworkInterfaceSource;
using platform::InterfaceAddress;
using platform::NetworkInterface;

// POSIX leaves this declaration to the program. It is passed to posix_spawnp so that `ip` runs
// with the test's environment.
extern char** environ;

namespace {

TEST(NetworkMonitorTest, FindsTheFirstCameraLinksIPv4Address) {
  struct Case {
    const char* name;
    std::vector<NetworkInterface> interfaces;
    std::vector<InterfaceAddress> addresses;
    bool failing;
    const char* expected;
  };
  // The fields are index, system name, display name and hardware address. usb0 and usb1 say
  // nothing of a camera, so the match has to come from the display name.
  const NetworkInterface lo{1, "lo", "lo", ""};
  const NetworkInterface camera{3, "usb0", "Zelvo VEXA 360", ""};
  const NetworkInterface second{4, "usb1", "VEXA Camera", ""};
  const Case cases[] = {
      {"no camera attached", {lo}, {{"lo", AF_INET, "127.0.0.1"}}, false, "error"},
      {"camera not yet configured", {lo, camera}, {{"lo", AF_INET, "127.0.0.1"}}, false, "error"},
      {"IPv6 only", {lo, camera}, {{"usb0", AF_INET6, "fe80::1"}}, false, "error"},
      {"configured", {lo, camera}, {{"usb0", AF_INET6, "fe80::1"}, {"usb0", AF_INET, "172.26.102.55"}}, false,
       "172.26.102.55"},
      {"the last of several addresses", {camera}, {{"usb0", AF_INET, "10.0.0.2"}, {"usb0", AF_INET, "172.20.1.9"}}, false,
       "172.20.1.9"},
      {"only the first of two cameras", {lo, camera, second},
       {{"usb1", AF_INET, "172.21.0.4"}, {"usb0", AF_INET, "172.22.0.4"}}, false, "172.22.0.4"},
      {"lower case family name", {{5, "enx0a", "zelvo vexa", ""}}, {{"enx0a", AF_INET, "172.23.0.8"}}, false, "172.23.0.8"},
      {"address list unavailable", {camera}, {}, true, "error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = std::make_shared<FakeNetworkInterfaceSource>();
    source->set(c.interfaces, c.addresses, c.failing);
    EXPECT_EQ(NetworkMonitor(source).RNDISConnected(), c.expected);
  }
}

TEST(NetworkMonitorTest, TheCameraIsAtFiftyOneOnTheHostsNetwork) {
  // Only the last number is replaced, so hosts 55 and 5 on 172.26.102 give the same camera. The
  // "error" that RNDISConnected returns is among the inputs that give no address, so a failed
  // lookup can't turn into a camera address.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"172.26.102.55", "172.26.102.51"}, {"172.26.102.5", "172.26.102.51"}, {"10.0.0.255", "10.0.0.51"},
      {"error", std::nullopt},            {"172.26.102", std::nullopt},      {"fe80::1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [host, camera] : cases) EXPECT_EQ(NetworkMonitor::cameraAddressForHostAddress(host), camera) << host;
}

// The demo names loopback as the link and gives the simulated camera's address; a real link
// needs neither setting.
TEST(NetworkMonitorTest, SettingsNameTheLinkAndTheCameraAddress) {
  auto source = std::make_shared<FakeNetworkInterfaceSource>();
  source->setCameraLink("172.26.102.55");
  EXPECT_EQ(NetworkMonitor(source).cameraAddress(), "172.26.102.51");
  EXPECT_EQ(NetworkMonitor(source, {"lo", ""}).RNDISConnected(), "127.0.0.1");
  EXPECT_EQ(NetworkMonitor(source, {"lo", ""}).cameraAddress(), "127.0.0.51");
  EXPECT_EQ(NetworkMonitor(source, {"lo", "127.0.0.1:18080"}).cameraAddress(), "127.0.0.1:18080");
  // A given address doesn't stand in for a missing link.
  EXPECT_EQ(NetworkMonitor(source, {"eth9", "127.0.0.1:18080"}).cameraAddress(), std::nullopt);  // no such link
  source->setCameraLink(std::nullopt);
  EXPECT_EQ(NetworkMonitor(source).cameraAddress(), std::nullopt);
}

TEST(NetworkMonitorTest, DumpListsTheInterfacesAddresses) {
  auto source = std::make_shared<FakeNetworkInterfaceSource>();
  source->setCameraLink("172.26.102.55");
  std::ostringstream out;
  // The interface passed in has no field for an IP address, so the inet line has to come from the
  // source.
  NetworkMonitor(source).dumpNetworkInterface({2, "usb0", "Zelvo VEXA 360", "02:00:00:00:00:01"}, out);
  EXPECT_EQ(out.str(), "usb0 02:00:00:00:00:01\ndisplay name: Zelvo VEXA 360\nindex: 2\ninet 172.26.102.55\n");
}

// Real interfaces, in a network namespace of the test's own: the lookup runs on a thread that
// entered it.
class NetworkNamespace {
 public:
  // The process id in the name keeps test processes running at the same time from sharing a
  // namespace. Creation can fail, for lack of rights or of the tool, so callers check ok() first.
  NetworkNamespace() : name_("zvtest" + std::to_string(::getpid())) { ok_ = ip({"netns", "add", name_}); }
  ~NetworkNamespace() {
    // Deletes only a namespace that this object created.
    if (ok_) ip({"netns", "del", name_});
  }
  bool ok() const { return ok_; }
  // `ip -n <ns> args...`
  bool run(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-n", name_});
    return ip(args);
  }
  // Runs `fn` on a thread inside the namespace.
  template <class F>
  bool inside(F fn) const {
    bool entered = false;
    // setns moves only the calling thread, so a thread made for this call leaves the test's own
    // thread where it was and nothing has to be switched back. The join lets the lambda capture
    // locals by reference.
    std::thread([&] {
      const int fd = ::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
      entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
      if (fd >= 0) ::close(fd);
      // `fn` doesn't run if the namespace couldn't be entered, so the caller has to check the
      // result.
      if (entered) fn();
    }).join();
    return entered;
  }

 private:
  static bool ip(std::vector<std::string> args) {
    args.insert(args.begin(), "ip");
    std::vector<char*> argv;
    // argv points into the strings of `args`, which must stay unchanged until the spawn. The list
    // must end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both outputs are discarded, so a refusal that merely leads to a skipped test prints nothing.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started = ::posix_spawnp(&pid, "ip", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: without a started child `pid` is still 0, and waitpid would take that as
    // any child in the process group. Success means a normal exit with status 0.
    return started && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::string name_;
  bool ok_ = false;
};

TEST(NetworkMonitorTest, FindsTheCameraLinkAmongRealInterfaces) {
  NetworkNamespace ns;
  if (!ns.ok()) GTEST_SKIP() << "network namespaces are not available here";
  // Bridges need no hardware or module; their names stand for their display names here.
  auto add = [&](const std::string& name, const std::vector<std::string>& addresses) {
    if (!ns.run({"link", "add", name, "type", "bridge"})) return false;
    for (const auto& a : addresses) {
      if (!ns.run({"addr", "add", a, "dev", name})) return false;
    }
    return ns.run({"link", "set", name, "up"});
  };
  if (!add("eth7", {"192.168.7.2/24"})) GTEST_SKIP() << "can't make interfaces in the namespace";

  auto lookup = [&] {
    std::string answer;
    EXPECT_TRUE(ns.inside([&] { answer = NetworkMonitor(std::make_shared<platform::SystemNetworkInterfaceSource>()).RNDISConnected(); }));
    return answer;
  };
  // The steps build on each other: every lookup sees all that the earlier ones added, beginning
  // with eth7 alone.
  EXPECT_EQ(lookup(), "error");  // no camera
  ASSERT_TRUE(add("vexa0", {}));
  EXPECT_EQ(lookup(), "error");  // not configured yet
  ASSERT_TRUE(ns.run({"addr", "add", "fd00::55/64", "dev", "vexa0"}));
  EXPECT_EQ(lookup(), "error");  // IPv6 only
  ASSERT_TRUE(ns.run({"addr", "add", "172.26.102.55/24", "dev", "vexa0"}));
  EXPECT_EQ(lookup(), "172.26.102.55");
  ASSERT_TRUE(add("vexa1", {"172.27.0.5/24"}));
  EXPECT_EQ(lookup(), "172.26.102.55");  // the first in the system's order
}

}  // namespace
