/*
 * Checks how the camera scanner merges results from several network scanners into one camera per
 * identifier. Two scripted scanners stand in for BLE and Ethernet; the test pushes results through
 * their delegate into the camera scanner, and a recorder logs the find, update and remove events
 * that come out. Calls run straight through, so events can be compared right after each push, with
 * no waiting. The last tests use the camera scan result alone, for copying, equality and resolving
 * missing details.
 */
#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEScanResult.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVCameraScanner.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVEthernetScanResult.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

// A network scanner the test drives: it reports what the test hands it.
class ScriptedScanner final : public ZVNetworkScanner, public std::enable_shared_from_this<ScriptedScanner> {
 public:
  // Start and stop merely switch a flag that the tests read to see whether the camera scanner
  // passed its own start and stop on.
  bool isScanning() const override { return scanning; }
  void start() override { scanning = true; }
  void stop() override { scanning = false; }
  std::shared_ptr<ZVNetworkScannerDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ZVNetworkScannerDelegate> d) override { delegate_ = std::move(d); }

  // The delegate is used without a null check, so one must be set and still alive. The scanner
  // itself must be owned by a shared_ptr for shared_from_this to work. The scanning flag is not
  // consulted, which lets a test deliver results while idle.
  void add(const std::shared_ptr<ZVScanResult>& r) { delegate()->scannerDidAddScanResult(shared_from_this(), r); }
  void remove(const std::shared_ptr<ZVScanResult>& r) { delegate()->scannerDidRemoveScanResult(shared_from_this(), r); }

  bool scanning = false;

 private:
  std::weak_ptr<ZVNetworkScannerDelegate> delegate_;
};

// Stores a copy of the camera as it was at the moment of the event, so later merges cannot change
// what was recorded. events and cameras grow together: index 1 in one belongs to index 1 in the
// other.
class Recorder final : public ZVCameraScannerDelegate {
 public:
  void scannerDidFindCamera(const std::shared_ptr<ZVCameraScanner>&, const std::shared_ptr<ZVCameraScanResult>& c) override {
    events.push_back("find");
    cameras.push_back(c ? c->copy() : nullptr);
  }
  void scannerDidRemoveCamera(const std::shared_ptr<ZVCameraScanner>&,
                              const std::shared_ptr<ZVCameraScanResult>& c) override {
    events.push_back("remove");
    cameras.push_back(c ? c->copy() : nullptr);
  }
  void scannerDidUpdateCamera(const std::shared_ptr<ZVCameraScanner>&,
                              const std::shared_ptr<ZVCameraScanResult>& c) override {
    events.push_back("update");
    cameras.push_back(c ? c->copy() : nullptr);
  }
  std::vector<std::string> events;
  std::vector<std::shared_ptr<ZVCameraScanResult>> cameras;
};

// A resolver that answers with a fixed result, counting its calls.
class CountingResolver final : public ZVScanResultResolver {
 public:
  // Answers before it returns and ignores the timeout, so tests can check the outcome on the next
  // line. A null completion is accepted, and the call is still counted.
  void resolveWithTimeout(double, Completion completion) override {
    ++calls;
    if (completion) completion(answer, error);
  }
  int calls = 0;
  std::shared_ptr<ZVScanResult> answer;
  platform::ErrorPtr error;
};

// Carries a version, which the BLE counterpart lacks, and a name that must not show up in the
// merged camera. Each call makes a new connectable, so two results with the same identifier can be
// told apart by it.
std::shared_ptr<ZVEthernetScanResult> ethernetResult(const std::string& identifier, uint64_t model = 21) {
  auto result = std::make_shared<ZVEthernetScanResult>(identifier);
  result->setModel(model);
  result->setVersion(ZVVersion("H22.01.01.10.00"));
  result->setDisplayName("Ethernet name");
  result->setConnectable(std::make_shared<ZVEthernetConnectable>("172.20.1.50", "172.20.1.51", 80, "aabbccddeeff"));
  return result;
}

// The connectable has neither device nor advertisement info, as these tests only compare its
// pointer. The power flag is the one attribute, and changing it is the smallest way to alter the
// merged result.
std::shared_ptr<ZVBLEScanResult> bleResult(const std::string& identifier, bool powered = true) {
  auto result = std::make_shared<ZVBLEScanResult>(identifier, ZVBLEConnectable::create(nullptr, nullptr));
  result->setModel(21);
  result->setDisplayName("BLE name");
  result->setExtraAttributes(platform::Value::dictionary({{kZVCameraScanResultAttribute_CameraPoweredOn, powered}}));
  return result;
}

class ZVCameraScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ble = std::make_shared<ScriptedScanner>();
    ethernet = std::make_shared<ScriptedScanner>();
    // The injected factory ignores its arguments and returns Ethernet before BLE. The merged
    // order, BLE first, therefore does not follow from the order of this list.
    scanner = ZVCameraScanner::create(ZVCameraScannerOptionBLE | ZVCameraScannerOptionUSBEthernet,
                                      [this](uint64_t, const platform::Value&) {
                                        return std::vector<std::shared_ptr<ZVNetworkScanner>>{ethernet, ble};
                                      });
    recorder = std::make_shared<Recorder>();
    scanner->setDelegate(recorder);
  }

  std::shared_ptr<ScriptedScanner> ble, ethernet;
  std::shared_ptr<ZVCameraScanner> scanner;
  std::shared_ptr<Recorder> recorder;
};

// Follows one camera from its first sighting over BLE to its removal. Both results share the
// identifier "211234", so the second one brings an update, not another find.
TEST_F(ZVCameraScannerTest, MergesBLEThenEthernetAndSeparatesThemAgain) {
  ASSERT_TRUE(scanner->start());
  EXPECT_TRUE(ble->scanning && ethernet->scanning);
  auto overBLE = bleResult("211234");
  ble->add(overBLE);
  auto overEthernet = ethernetResult("211234");
  ethernet->add(overEthernet);
  ASSERT_EQ(recorder->events, (std::vector<std::string>{"find", "update"}));
  // An Ethernet result counts as network type WiFi, and the types are listed with BLE first.
  EXPECT_EQ(recorder->cameras[1]->networkTypes(), (std::vector<ZVNetworkType>{ZVNetworkTypeBLE, ZVNetworkTypeWiFi}));
  // The BLE result has no version, so this value can only have come from the Ethernet one.
  EXPECT_EQ(recorder->cameras[1]->firmwareVersion()->stringValue(), ZVVersion("H22.01.01.10.00").stringValue());
  // The Ethernet result's own name is not taken; the model table's is.
  EXPECT_EQ(recorder->cameras[1]->displayName(), "VEXA5 Cubrae");
  // The request finds the connectables by camera and lists them in the same order as the network
  // types.
  auto request = scanner->connectionRequestForCameraScanResult(*scanner->scanResults().at(0));
  ASSERT_EQ(request->connectables().size(), 2u);
  EXPECT_EQ(request->connectables().at(0), overBLE->connectable());
  EXPECT_EQ(request->connectables().at(1), overEthernet->connectable());

  // A new Ethernet connectable replaces the old one in place; nothing else changed: no update.
  auto again = ethernetResult("211234");
  ethernet->add(again);
  EXPECT_EQ(recorder->events.size(), 2u);
  request = scanner->connectionRequestForCameraScanResult(*scanner->scanResults().at(0));
  ASSERT_EQ(request->connectables().size(), 2u);
  EXPECT_EQ(request->connectables().at(0), overBLE->connectable());
  EXPECT_EQ(request->connectables().at(1), again->connectable());

  // The BLE result lapses: an update with Ethernet alone; then Ethernet goes too: removed.
  ble->remove(overBLE);
  ASSERT_EQ(recorder->events.back(), "update");
  EXPECT_EQ(recorder->cameras.back()->networkTypes(), (std::vector<ZVNetworkType>{ZVNetworkTypeWiFi}));
  // The lapsed BLE connectable must also be gone from the request, leaving Ethernet alone.
  EXPECT_EQ(scanner->connectionRequestForCameraScanResult(*scanner->scanResults().at(0))->connectables().size(), 1u);
  ethernet->remove(again);
  EXPECT_EQ(recorder->events.back(), "remove");
  EXPECT_TRUE(scanner->scanResults().empty());
  // An unknown camera gives a request without connectables, not a null request.
  EXPECT_TRUE(scanner->connectionRequestForCameraScanResult(ZVCameraScanResult("211234"))->connectables().empty());
}

// The second result is a new object with its own connectable but equal content, so no event
// follows. With the power flag turned from true to false the merged attributes differ, and one
// update is sent.
TEST_F(ZVCameraScannerTest, RepeatedAdvertisementFiresOnlyWhenTheMergedResultChanges) {
  scanner->start();
  ble->add(bleResult("211234"));
  ble->add(bleResult("211234"));
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"find"}));
  ble->add(bleResult("211234", false));
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"find", "update"}));
}

// The property is set before start because it cannot be changed during a scan.
TEST_F(ZVCameraScannerTest, IdentifierPropertyKeepsOtherCamerasOut) {
  scanner->setProperties(platform::Value::dictionary({{kZVCameraScannerPropertyKey_CameraIdentifier, "55A1B2"}}));
  scanner->start();
  // Differs from the wanted "55A1B2" in its first two characters alone, so a comparison of just
  // the last four would let it in.
  auto other = ethernetResult("07A1B2");
  ethernet->add(other);
  EXPECT_TRUE(recorder->events.empty());
  EXPECT_TRUE(scanner->scanResults().empty());
  // Its removal reports nothing either: the scanner never held a camera for it.
  ethernet->remove(other);
  EXPECT_TRUE(recorder->events.empty());
  ethernet->add(ethernetResult("55A1B2"));
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"find"}));
}

// A change during a scan is ignored without an error: the properties remain the empty dictionary
// they were at the start.
TEST_F(ZVCameraScannerTest, PropertiesChangeOnlyWhileIdle) {
  scanner->start();
  scanner->setProperties(platform::Value::dictionary({{kZVCameraScannerPropertyKey_CameraIdentifier, "55A1B2"}}));
  EXPECT_TRUE(scanner->properties().dictionaryPtr()->empty());
}

TEST_F(ZVCameraScannerTest, ResultsArriveOnlyWhileScanningAndStopReportsNothing) {
  // The delegate is set by hand because add needs one and the camera scanner has not been started
  // yet. The result it passes on must then be ignored.
  ethernet->setDelegate(scanner);
  ethernet->add(ethernetResult("211234"));
  EXPECT_TRUE(recorder->events.empty());
  scanner->start();
  EXPECT_FALSE(scanner->start());  // already running
  ethernet->add(ethernetResult("211234"));
  // Stop reaches both network scanners and sends no remove event. The camera found earlier stays
  // readable until the next start clears the list.
  scanner->stop();
  EXPECT_FALSE(ble->scanning || ethernet->scanning);
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"find"}));
  EXPECT_EQ(scanner->scanResults().size(), 1u);
  EXPECT_TRUE(scanner->start());
  EXPECT_TRUE(scanner->scanResults().empty());
}

// This option yields no network scanner, and with nothing to run, start returns false and the
// scanner stays idle.
TEST(ZVCameraScannerOptions, WiFiAloneStartsNothing) {
  auto scanner = ZVCameraScanner::create(ZVCameraScannerOptionWiFi);
  EXPECT_FALSE(scanner->start());
  EXPECT_FALSE(scanner->isScanning());
  EXPECT_TRUE(ZVCameraScanner::networkScannersForOption(ZVCameraScannerOptionWiFi, platform::Value()).empty());
}

TEST(ZVCameraScanResult, CopyCarriesEverythingAndEqualityIgnoresNameAndVersion) {
  auto result = std::make_shared<ZVCameraScanResult>("211234");
  result->setDisplayName("A");
  result->setModel(21);
  result->setFirmwareVersion(ZVVersion("H22.01.01.10.00"));
  result->setNetworkTypes({ZVNetworkTypeBLE, ZVNetworkTypeWiFi});
  // The copy shares this resolver with the original: the test compares the pointers.
  result->setResolver(std::make_shared<CountingResolver>());
  result->setExtraAttributes(platform::Value::dictionary({{"k", 1}}));
  auto copy = result->copy();
  EXPECT_EQ(copy->identifier(), "211234");
  EXPECT_EQ(copy->displayName(), "A");
  EXPECT_EQ(copy->model(), 21u);
  EXPECT_EQ(copy->firmwareVersion()->stringValue(), result->firmwareVersion()->stringValue());
  EXPECT_EQ(copy->resolver(), result->resolver());
  EXPECT_EQ(copy->extraAttributes(), result->extraAttributes());
  EXPECT_EQ(*copy, *result);
  // The text puts WiFi first although the list holds BLE first, so it does not mirror the order of
  // the list.
  EXPECT_EQ(copy->networkTypeAsString(), "WiFi | BLE");

  // Name, version and resolver are all changed in the copy and the two still compare equal, so
  // none of the three takes part in equality.
  copy->setDisplayName("B");
  copy->setFirmwareVersion(std::nullopt);
  copy->setResolver(nullptr);
  EXPECT_EQ(*copy, *result);
  copy->setNetworkTypes({ZVNetworkTypeWiFi, ZVNetworkTypeBLE});
  EXPECT_FALSE(*copy == *result);  // order counts
  // With no network types there is no text at all, as opposed to an empty string.
  result->setNetworkTypes({});
  EXPECT_FALSE(result->networkTypeAsString().has_value());
}

// Covers three cases: a result that already has model and version, one that gets them from its
// resolver, and one without a resolver.
TEST(ZVCameraScanResult, ResolvesThroughItsResolverUnlessComplete) {
  auto resolver = std::make_shared<CountingResolver>();
  auto complete = std::make_shared<ZVCameraScanResult>("191234");
  complete->setModel(19);
  complete->setFirmwareVersion(ZVVersion("H22.01.01.10.00"));
  complete->setResolver(resolver);
  int calls = 0;
  platform::ErrorPtr error;
  complete->resolveWithTimeout(5, [&](platform::ErrorPtr e) {
    ++calls;
    error = e;
  });
  // The completion still runs, without an error, while the resolver is left alone because nothing
  // is missing.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(resolver->calls, 0);

  auto partial = std::make_shared<ZVCameraScanResult>("4821");
  partial->setDisplayName("VEXA 4821");
  partial->setResolver(resolver);
  auto answer = bleResult("4821");
  answer->setModel(17);
  answer->setVersion(ZVVersion("HD8.01.02.00.00"));
  // The resolver replies during the call, so its answer has to be set first.
  resolver->answer = answer;
  partial->resolveWithTimeout(5, [&](platform::ErrorPtr e) { error = e; });
  // The count is 1 in total, since the complete result added nothing to it. Model 17 from the
  // answer gives the name "VEXA+", which replaces "VEXA 4821"; the answer's own "BLE name" is not
  // used.
  EXPECT_EQ(resolver->calls, 1);
  EXPECT_EQ(partial->model(), 17u);
  EXPECT_EQ(partial->displayName(), "VEXA+");
  EXPECT_EQ(partial->firmwareVersion()->stringValue(), ZVVersion("HD8.01.02.00.00").stringValue());

  // Lacking both details and a resolver, the result reports Unsupported through the completion.
  auto none = std::make_shared<ZVCameraScanResult>("4821");
  none->resolveWithTimeout(5, [&](platform::ErrorPtr e) { error = e; });
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeUnsupported));
}

}  // namespace
