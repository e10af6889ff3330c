/*
 * Merges the reports of several network scanners into one result per camera identifier. start()
 * builds the scanners for the chosen options and makes this object their delegate; each report
 * then passes the identifier filter and updates two tables, one of merged results and one of
 * connectables. The delegate hears of a new camera, of a change that counts in the comparison, and
 * of a removal. The tables outlive stop() and are emptied by the next start(), so results and
 * connection requests remain available in between.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVCameraScanner.h"

#include <algorithm>
#include <cstdio>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetworkScannerProvider.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVScanResult.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraModelTable.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/PrintableText.h"

namespace {

// Added values win and old keys stay: {A:1, B:2} with {B:3} gives {A:1, B:3}. A key absent from a
// later report therefore keeps its last value. Anything that is not a dictionary counts as empty.
platform::Value mergedAttributes(const platform::Value& old, const platform::Value& added) {
  platform::Dictionary merged = old.isDictionary() ? *old.dictionaryPtr() : platform::Dictionary();
  if (const auto* d = added.dictionaryPtr()) {
    for (const auto& [key, value] : *d) merged.set(key, value);
  }
  return platform::Value(std::move(merged));
}

}  // namespace

// The option is a set of bits, so several networks can be scanned together, and WiFi alone asks
// for two scanners. The provider may return null for a scanner; such entries are left out.
std::vector<std::shared_ptr<ZVNetworkScanner>> ZVCameraScanner::networkScannersForOption(
    uint64_t option, const platform::Value& properties) {
  std::vector<std::shared_ptr<ZVNetworkScanner>> scanners;
  const auto add = [&](std::shared_ptr<ZVNetworkScanner> scanner) {
    if (scanner) scanners.push_back(std::move(scanner));
  };
  if (option & ZVCameraScannerOptionWiFi) {
    add(ZVNetworkScannerProvider::legacyNetworkScanner());
    const platform::Value* serviceType = properties.find(kZVCameraScannerPropertyKey_ServiceType);
    // A service type that is missing or not a string is passed on as none.
    add(ZVNetworkScannerProvider::mDNSNetworkScannerWithServiceType(
        serviceType && serviceType->isString() ? std::optional<std::string>(serviceType->string()) : std::nullopt));
  }
  if (option & ZVCameraScannerOptionUSBEthernet) add(ZVNetworkScannerProvider::ethernetNetworkScanner());
  if (option & ZVCameraScannerOptionBLE) {
    add(ZVNetworkScannerProvider::BLENetworkScannerWithServiceUUIDs(
        {ZVBLECommandSender::controlServiceUUID(), ZVBLECommandSender::accessPointServiceUUID()}));
  }
  return scanners;
}

std::shared_ptr<ZVCameraScanner> ZVCameraScanner::create(uint64_t option) {
  return create(option, &ZVCameraScanner::networkScannersForOption);
}

// The source decides which scanners start() gets, so a caller can supply its own in place of
// networkScannersForOption().
std::shared_ptr<ZVCameraScanner> ZVCameraScanner::create(uint64_t option, NetworkScannerSource networkScannerSource) {
  return std::shared_ptr<ZVCameraScanner>(new ZVCameraScanner(option, std::move(networkScannerSource)));
}

ZVCameraScanner::ZVCameraScanner(uint64_t option, NetworkScannerSource networkScannerSource)
    : scanOption_(option), networkScannerSource_(std::move(networkScannerSource)) {}

ZVCameraScanner::~ZVCameraScanner() { stop(); }

// Ignored while scanning: the running scanners were built from the old properties, and the
// identifier filter reads them again for every added result.
void ZVCameraScanner::setProperties(platform::Value properties) {
  if (scanning_) return;
  properties_ = std::move(properties);
}

bool ZVCameraScanner::start() {
  if (scanning_) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Scanner, ZVSDKLogLevelDebug, "discoverer already running");
    return false;
  }
  // Results of an earlier run are dropped here and not in stop(), so they stay readable until a
  // new scan begins.
  networkScanners_.clear();
  scanResultsById_.clear();
  connectablesById_.clear();
  for (auto& scanner : networkScannerSource_ ? networkScannerSource_(scanOption_, properties_)
                                             : std::vector<std::shared_ptr<ZVNetworkScanner>>()) {
    if (!scanner) continue;
    scanner->setDelegate(weak_from_this());
    scanner->start();
    networkScanners_.push_back(std::move(scanner));
  }
  // Without a single scanner the object stays stopped and start() returns false, the same answer
  // as when a scan is already running.
  scanning_ = !networkScanners_.empty();
  return scanning_;
}

// A second call does nothing, so the destructor may call it after an explicit stop.
void ZVCameraScanner::stop() {
  if (!scanning_) return;
  for (const auto& scanner : networkScanners_) scanner->stop();
  scanning_ = false;
}

// Returns the stored objects themselves, not copies, so later reports change what the caller
// holds. Use copy() for a fixed state.
std::vector<std::shared_ptr<ZVCameraScanResult>> ZVCameraScanner::scanResults() const {
  std::vector<std::shared_ptr<ZVCameraScanResult>> results;
  for (const auto& [identifier, result] : scanResultsById_) results.push_back(result);
  return results;
}

// An identifier not in the table passes none, while a camera first reported without a connectable
// passes an empty list. The request receives a copy of the list, so later reports do not alter it.
std::shared_ptr<ZVConnectionRequest> ZVCameraScanner::connectionRequestForCameraScanResult(
    const ZVCameraScanResult& scanResult) const {
  std::optional<ZVConnectionRequest::Connectables> connectables;
  if (const auto it = connectablesById_.find(scanResult.identifier()); it != connectablesById_.end()) {
    connectables = it->second;
  }
  return ZVConnectionRequest::create(scanResult.identifier(), std::move(connectables));
}

// Unknown values do not erase known ones: a model of 0 or a missing version leaves the camera's
// value in place. The first resolver is kept, so a camera seen over BLE and then WiFi is still
// resolved over BLE if BLE supplied one.
void ZVCameraScanner::updateCameraScanResult(ZVCameraScanResult& camera, const ZVScanResult& result) {
  if (const auto name = ZVCameraModelTable::productNameForModel(result.model())) camera.setDisplayName(std::string(*name));
  if (result.model() != 0) camera.setModel(result.model());
  if (auto version = result.version()) camera.setFirmwareVersion(std::move(version));
  if (!camera.resolver()) camera.setResolver(result.resolver());
  if (!camera.hasNetwork(result.networkType())) {
    auto types = camera.networkTypes();
    types.push_back(result.networkType());
    camera.setNetworkTypes(std::move(types));
  }
  camera.setExtraAttributes(mergedAttributes(camera.extraAttributes(), result.extraAttributes()));
}

void ZVCameraScanner::scannerDidAddScanResult(const std::shared_ptr<ZVNetworkScanner>&,
                                              const std::shared_ptr<ZVScanResult>& scanResult) {
  if (!scanning_ || !scanResult) return;
  const std::string identifier = scanResult->identifier();
  ZVLOG(ZVLOG_ZelvoSDK_Camera_Scanner, ZVSDKLogLevelTrace, "Scanner: %p did ADD scan result: %s",
        static_cast<const void*>(this), platform::PrintableText::of(identifier).c_str());
  const platform::Value* wanted = properties_.find(kZVCameraScannerPropertyKey_CameraIdentifier);
  // Without this property every camera passes. A property that is present but not a string matches
  // no identifier, so it shuts out all of them.
  if (wanted && !(wanted->isString() && wanted->string() == identifier)) return;

  auto self = shared_from_this();
  auto connectable = scanResult->connectable();
  const auto existing = scanResultsById_.find(identifier);
  // At first sight the values are taken as reported, including model 0 or no version. Both tables
  // are filled before the delegate is called, so it can ask for a connection request from inside
  // the callback.
  if (existing == scanResultsById_.end()) {
    auto camera = std::make_shared<ZVCameraScanResult>(identifier);
    camera->setDisplayName(scanResult->displayName());
    camera->setModel(scanResult->model());
    camera->setFirmwareVersion(scanResult->version());
    camera->setNetworkTypes({scanResult->networkType()});
    camera->setResolver(scanResult->resolver());
    camera->setExtraAttributes(scanResult->extraAttributes());
    scanResultsById_[identifier] = camera;
    connectablesById_[identifier] = connectable ? std::vector<std::shared_ptr<ZVConnectable>>{connectable}
                                                : std::vector<std::shared_ptr<ZVConnectable>>{};
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Scanner, ZVSDKLogLevelDebug, "Firing did FIND camera: %s", camera->description().c_str());
    if (auto delegate = delegate_.lock()) delegate->scannerDidFindCamera(self, camera);
    return;
  }
  auto camera = existing->second;
  if (connectable) {
    auto& connectables = connectablesById_[identifier];
    // Keeps one connectable per network type: a renewed report replaces the old one at its place
    // in the list, and a new network is added at the end. A report without a connectable leaves
    // the list alone.
    const auto sameNetwork = std::find_if(connectables.begin(), connectables.end(), [&](const auto& c) {
      return c && c->networkType() == connectable->networkType();
    });
    if (sameNetwork != connectables.end()) {
      *sameNetwork = connectable;
    } else {
      connectables.push_back(connectable);
    }
  }
  // The camera is changed in place, so a copy is needed to compare with. A report that alters only
  // the name or version is stored without a call to the delegate.
  const auto before = camera->copy();
  updateCameraScanResult(*camera, *scanResult);
  if (!camera->isEqualToCameraScanResult(*before)) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Scanner, ZVSDKLogLevelDebug, "Firing did UPDATE camera: %s", camera->description().c_str());
    if (auto delegate = delegate_.lock()) delegate->scannerDidUpdateCamera(self, camera);
  }
}

void ZVCameraScanner::scannerDidRemoveScanResult(const std::shared_ptr<ZVNetworkScanner>&,
                                                 const std::shared_ptr<ZVScanResult>& scanResult) {
  if (!scanning_ || !scanResult) return;
  const std::string identifier = scanResult->identifier();
  ZVLOG(ZVLOG_ZelvoSDK_Camera_Scanner, ZVSDKLogLevelTrace, "Scanner: %p did REMOVE scan result: %s",
        static_cast<const void*>(this), platform::PrintableText::of(identifier).c_str());
  // Nothing taken in under this identifier (the identifier filter left it out): nothing to report.
  const auto cameraIt = scanResultsById_.find(identifier);
  if (cameraIt == scanResultsById_.end()) return;
  auto camera = cameraIt->second;

  bool connectablesRemain = false;
  if (const auto it = connectablesById_.find(identifier); it != connectablesById_.end()) {
    const auto connectable = scanResult->connectable();
    // Matches by pointer, so only the very connectable that this scan result carries is removed,
    // not another one for the same network.
    std::erase_if(it->second, [&](const auto& c) { return c == connectable; });
    connectablesRemain = !it->second.empty();
    if (!connectablesRemain) connectablesById_.erase(it);
  }
  auto types = camera->networkTypes();
  std::erase(types, scanResult->networkType());
  camera->setNetworkTypes(types);
  // The local shared_ptr keeps the camera alive after it leaves the table, so it can still be
  // handed to the delegate.
  if (types.empty()) scanResultsById_.erase(cameraIt);

  auto self = shared_from_this();
  // Looked up after the tables have changed, so they stay up to date even when there is no
  // delegate.
  auto delegate = delegate_.lock();
  if (!delegate) return;
  // For a camera seen over WiFi and BLE, losing BLE leaves the WiFi connectable, so an update is
  // reported. Losing WiFi next empties the list and a removal is reported.
  if (connectablesRemain) {
    delegate->scannerDidUpdateCamera(self, camera);
  } else {
    delegate->scannerDidRemoveCamera(self, camera);
  }
}

// Gives only the address, which matches the one in the scanner's trace messages.
std::string ZVCameraScanner::description() const {
  char text[64];
  std::snprintf(text, sizeof text, "<ZVCameraScanner: %p>", static_cast<const void*>(this));
  return text;
}
