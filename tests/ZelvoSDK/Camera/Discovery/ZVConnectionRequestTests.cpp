/*
 * Pins down how a connection request, its links and a wired link behave. A request derives its
 * network list from the links it is given and derives it again each time they are replaced, and
 * its searches compare network types only. The wired link is tested directly, as a source of
 * command senders and status updaters and through its completion blocks. Stub links stand in where
 * only the type matters, so no test here waits on a queue.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectionRequest.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandSender.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectableProvider.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVEthernetConnectable.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdater.h"

namespace {

// A link of a given network type that does nothing.
class TypedConnectable : public ZVConnectable {
 public:
  explicit TypedConnectable(ZVNetworkType type) : type_(type) {}
  std::string identifier() const override { return "typed"; }
  ZVNetworkType networkType() const override { return type_; }
  platform::Value properties() const override { return {}; }
  std::shared_ptr<ZVCommandSender> commandSender() override { return nullptr; }
  std::shared_ptr<ZVStatusUpdater> statusUpdater() override { return nullptr; }
  // The three calls drop their completion blocks, so this stub suits only tests that never wait
  // for a link to open, close or pair.
  void connectWithCompletionBlock(ZVConnectableCompletionBlock) override {}
  void disconnectWithCompletionBlock(ZVConnectableCompletionBlock) override {}
  void pairWithCompletionBlock(ZVConnectableCompletionBlock) override {}
  void finish() override {}
  std::string description() const override { return "<typed>"; }

 private:
  ZVNetworkType type_;
};

// Each call makes a new object, so comparing pointers tells one WiFi link from another.
std::shared_ptr<ZVConnectable> wifi() { return std::make_shared<TypedConnectable>(ZVNetworkTypeWiFi); }
std::shared_ptr<ZVConnectable> ble() { return std::make_shared<TypedConnectable>(ZVNetworkTypeBLE); }

TEST(ZVConnectionRequestTest, RequestedNetworksFollowTheConnectablesInOrderWithRepeats) {
  // The wired link reports the WiFi type, which is why the list expected below starts with WiFi
  // although no WiFi stub is in it.
  auto ethernet = std::make_shared<ZVEthernetConnectable>("172.20.10.5", "172.20.10.51", 80, "0441690ABC0D");
  auto request = ZVConnectionRequest::create("218765", ZVConnectionRequest::Connectables{ethernet, ble()});
  EXPECT_EQ(request->identifier(), "218765");
  EXPECT_EQ(request->requestedNetworks(), (ZVConnectionRequest::NetworkTypes{ZVNetworkTypeWiFi, ZVNetworkTypeBLE}));
  request->setConnectables(ZVConnectionRequest::Connectables{ble(), ble()});
  EXPECT_EQ(request->requestedNetworks(), (ZVConnectionRequest::NetworkTypes{ZVNetworkTypeBLE, ZVNetworkTypeBLE}));
  // A list set by hand replaces the derived one only until the next setConnectables, which below
  // empties it even though WiFi was just set.
  request->setRequestedNetworks({ZVNetworkTypeWiFi});
  EXPECT_EQ(request->requestedNetworks(), (ZVConnectionRequest::NetworkTypes{ZVNetworkTypeWiFi}));
  request->setConnectables(std::nullopt);
  EXPECT_TRUE(request->requestedNetworks().empty());
  EXPECT_TRUE(request->connectables().empty());
}

TEST(ZVConnectionRequestTest, FindsConnectablesByNetworkTypeAndCountsThemAgainstTheList) {
  const auto first = wifi();
  const auto second = ble();
  const auto third = wifi();
  auto request = ZVConnectionRequest::create(std::nullopt, ZVConnectionRequest::Connectables{first, second, third});
  // The matches come back in request order as the same objects: first and third, with the BLE link
  // between them left out.
  EXPECT_EQ(request->connectablesByNetworkTypes({ZVNetworkTypeWiFi}), (ZVConnectionRequest::Connectables{first, third}));
  EXPECT_EQ(request->connectablesByNetworkTypes({ZVNetworkTypeBLE, ZVNetworkTypeWiFi}).size(), 3u);
  EXPECT_TRUE(request->connectablesByNetworkTypes({}).empty());
  EXPECT_FALSE(request->hasConnectablesWithNetworkTypes({ZVNetworkTypeWiFi}));  // two, not one
  // The number of links found must equal the length of the list asked for, repeats included. One
  // BLE link against one entry passes; two WiFi links fail against {WiFi} but pass against {WiFi,
  // WiFi}.
  EXPECT_TRUE(request->hasConnectablesWithNetworkTypes({ZVNetworkTypeBLE}));
  EXPECT_TRUE(request->hasConnectablesWithNetworkTypes({ZVNetworkTypeWiFi, ZVNetworkTypeWiFi}));
}

TEST(ZVConnectionRequestTest, WiFiRequestsHaveNoConnectableOnThisHost) {
  for (const auto& request : {ZVConnectionRequest::wifiConnectionRequestWithDefaultAddress(),
                              ZVConnectionRequest::wifiConnectionRequestWithIPAddress("10.5.5.9", "D6:32:60:0A:BC:0D")}) {
    // Both factories still return a request that can be used, but it has no identifier and no
    // links, so its derived network list is empty too.
    EXPECT_FALSE(request->identifier());
    EXPECT_TRUE(request->connectables().empty());
    EXPECT_TRUE(request->requestedNetworks().empty());
  }
  EXPECT_FALSE(ZVConnectableProvider::defaultWiFiConnectable());
}

TEST(ZVEthernetConnectableTest, OpensAtOnceAndMakesItsSenderOnlyWithAddressAndPort) {
  struct Case {
    const char* name;
    std::string remote;
    std::optional<int64_t> port;
    bool sender;
  };
  // Each row but the first takes away one thing the sender needs. An empty remote address counts
  // as missing, just as an absent port does.
  const Case cases[] = {
      {"address and port", "172.20.10.51", 80, true},
      {"empty remote address", "", 80, false},
      {"no port", "172.20.10.51", std::nullopt, false},
  };
  for (const auto& c : cases) {
    ZVEthernetConnectable connectable("172.20.10.5", c.remote, c.port, "0441690ABC0D");
    EXPECT_EQ(connectable.identifier(), "0441690ABC0D") << c.name;
    EXPECT_EQ(connectable.networkType(), ZVNetworkTypeWiFi) << c.name;
    EXPECT_TRUE(connectable.properties().isNull()) << c.name;
    auto sender = connectable.commandSender();
    EXPECT_EQ(sender != nullptr, c.sender) << c.name;
    if (sender) {
      // A second call must return the same object, so callers share one sender and one updater for
      // each link.
      EXPECT_EQ(connectable.commandSender(), sender) << "kept";
      auto updater = connectable.statusUpdater();
      ASSERT_TRUE(updater) << c.name;
      EXPECT_EQ(updater->networkType(), ZVNetworkTypeWiFi);
      EXPECT_EQ(connectable.statusUpdater(), updater) << "kept";
    }
    // The updater depends on the same address and port as the sender, so without a sender there is
    // none.
    if (!c.sender) EXPECT_FALSE(connectable.statusUpdater()) << c.name;
    // Commands and status use separate clients, even on a link that cannot make a sender.
    EXPECT_NE(connectable.httpCommandClient(), connectable.httpStatusClient()) << c.name;
  }
  ZVEthernetConnectable connectable("172.20.10.5", "172.20.10.51", 80, "0441690ABC0D");
  int calls = 0;
  auto count = [&](platform::ErrorPtr error) {
    EXPECT_FALSE(error);
    ++calls;
  };
  // No queue is run before the count is checked, so each of the three calls must complete on the
  // calling thread, once and without an error.
  connectable.connectWithCompletionBlock(count);
  connectable.disconnectWithCompletionBlock(count);
  connectable.pairWithCompletionBlock(count);
  EXPECT_EQ(calls, 3);
}

}  // namespace
