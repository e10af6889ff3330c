/*
 * Checks what the source reads from a sysfs tree, namely display names and which interfaces are
 * wireless, and what it reports about the interfaces of the running host. The sysfs tests lay out
 * a small tree in a temporary folder and pass its network folder to the constructor. The others
 * use the default constructor and rely only on the loopback interface.
 */
#include "platform/net/SystemNetworkInterfaceSource.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>

#include "platform/foundation/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Display names come from a sysfs tree, here one the test lays out.
TEST(SystemNetworkInterfaceSourceTest, DisplayNamesPreferTheAliasThenTheUSBDevice) {
  platform::testing::TestFolder sys;
  sys.write("devices/usb1/1-2/manufacturer", "Zelvo\n");
  sys.write("devices/usb1/1-2/product", "VEXA 360\n");
  // The `device` link of a network interface leads to this inner folder, while the manufacturer
  // and product files lie in the folder above. The lookup has to follow the link and then go up to
  // find them.
  fs::create_directories(sys / "devices/usb1/1-2/1-2:1.0");
  sys.write("devices/usb2/2-1/product", "Other Gadget\n");
  fs::create_directories(sys / "devices/usb2/2-1/2-1:1.0");
  fs::create_directories(sys / "class/net/usb0");
  fs::create_symlink(sys / "devices/usb1/1-2/1-2:1.0", sys / "class/net/usb0/device");
  fs::create_directories(sys / "class/net/usb1");
  fs::create_symlink(sys / "devices/usb2/2-1/2-1:1.0", sys / "class/net/usb1/device");
  sys.write("class/net/eth0/ifalias", "Office VEXA dock\n");
  // An empty alias counts as none, so eth1 falls back to its interface name.
  sys.write("class/net/eth1/ifalias", "");

  platform::SystemNetworkInterfaceSource source(sys / "class/net");
  // Manufacturer and product are joined with a space and lose their line ends. With no
  // manufacturer, as for usb1, the product stands alone.
  EXPECT_EQ(source.displayNameOf("usb0"), "Zelvo VEXA 360");
  EXPECT_EQ(source.displayNameOf("usb1"), "Other Gadget");
  EXPECT_EQ(source.displayNameOf("eth0"), "Office VEXA dock");
  EXPECT_EQ(source.displayNameOf("eth1"), "eth1");
  EXPECT_EQ(source.displayNameOf("wlan9"), "wlan9");
  // A name with path parts in it comes back unchanged, like that of an unknown interface.
  EXPECT_EQ(source.displayNameOf("../../devices"), "../../devices");
}

TEST(SystemNetworkInterfaceSourceTest, ListsThisHostsLoopbackInIndexOrder) {
  platform::SystemNetworkInterfaceSource source;
  const auto interfaces = source.allInterfaces();
  // Needs a host with its loopback interface up, since the address is looked for below.
  ASSERT_FALSE(interfaces.empty());
  EXPECT_TRUE(std::is_sorted(interfaces.begin(), interfaces.end(),
                             [](const auto& a, const auto& b) { return a.index < b.index; }));
  const auto addresses = source.interfaceAddresses();
  ASSERT_TRUE(addresses);
  const bool loopback = std::any_of(addresses->begin(), addresses->end(), [](const platform::InterfaceAddress& a) {
    return a.family == AF_INET && a.address == "127.0.0.1";
  });
  EXPECT_TRUE(loopback);
}

}  // namespace

namespace {

TEST(SystemNetworkInterfaceSourceTest, WiFiInterfacesAreThoseSysfsMarksWireless) {
  platform::testing::TestFolder sys;
  fs::create_directories(sys / "wlan0/wireless");
  fs::create_directories(sys / "wlp2s0/phy80211");
  fs::create_directories(sys / "usb0/device");
  fs::create_directories(sys / "eth0");
  platform::SystemNetworkInterfaceSource source(sys.path());
  // Either a `wireless` or a `phy80211` entry marks an interface; a `device` entry alone, as for
  // usb0, does not. The comparison covers the order too, so the names have to come back sorted.
  EXPECT_EQ(source.wirelessInterfaceNames(), (std::vector<std::string>{"wlan0", "wlp2s0"}));
}

TEST(SystemNetworkInterfaceSourceTest, IPv4EntriesCarryNetmaskBroadcastAndFlags) {
  platform::SystemNetworkInterfaceSource source;
  const auto addresses = source.interfaceAddresses();
  ASSERT_TRUE(addresses);
  for (const auto& a : *addresses) {
    // Other addresses of the host are passed over. The first match returns from the test, so the
    // failure after the loop is reached only when no entry is 127.0.0.1.
    if (a.family != AF_INET || a.address != "127.0.0.1") continue;
    EXPECT_EQ(a.netmask, "255.0.0.0");
    EXPECT_TRUE(a.flags & IFF_LOOPBACK);
    EXPECT_TRUE(a.broadcast.empty());  // loopback has no broadcast address
    return;
  }
  FAIL() << "no loopback address";
}

}  // namespace
