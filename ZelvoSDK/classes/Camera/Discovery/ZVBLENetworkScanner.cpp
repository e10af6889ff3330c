/*
 * Turns BLE discoveries into scan results and passes them on by one of two routes. Each discovery
 * is decoded, given an identity and an expiry time, and stored under its peripheral's identifier;
 * one without a usable identity is dropped. With an update block set, the result goes to that
 * block alone; otherwise it goes to the delegate and into the expiry queue. Starting creates the
 * expiry notifier and stopping drops it, so the code that uses it checks for null.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLENetworkScanner.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraAdvertisementInfo.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraModelTable.h"
#include "ZelvoSDK/classes/Models/Values/ZVMobileOffloadStatus.h"
#include "ZelvoSDK/classes/Models/Values/ZVScanResultIdentifier.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLECentralManager.h"
#include "ZelvoSDK/classes/Utilities/ZVApplicationStateNotificationCenter.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/bluetooth/BLEConstants.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/PrintableText.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QueueCheck.h"

namespace {

// Split at each single space, as the advertised name "<product> <identifier>" is.
std::vector<std::string> nameParts(const std::string& name) {
  // Adjacent spaces give empty parts, and an empty name gives one empty part: "A B" splits into 2
  // parts, "A  B" into 3. The caller relies on this count to reject names of another shape.
  std::vector<std::string> parts;
  size_t begin = 0;
  for (;;) {
    const size_t space = name.find(' ', begin);
    parts.push_back(name.substr(begin, space == std::string::npos ? std::string::npos : space - begin));
    if (space == std::string::npos) break;
    begin = space + 1;
  }
  return parts;
}

std::optional<std::string> displayNameFor(const std::optional<uint64_t>& model, const std::string& peripheralName) {
  if (model) {
    // A model the table doesn't know falls through to the advertised name, as a missing model
    // does.
    if (const auto product = ZVCameraModelTable::productNameForModel(*model)) return std::string(*product);
  }
  return peripheralName;
}

}  // namespace

std::vector<platform::BluetoothUUID> ZVBLENetworkScanner::defaultServiceUUIDs() {
  return {ZVBLECommandSender::accessPointServiceUUID(), ZVBLECommandSender::controlServiceUUID()};
}

std::shared_ptr<ZVBLENetworkScanner> ZVBLENetworkScanner::create() { return create(ZVBLECentralManager::sharedInstance()); }

std::shared_ptr<ZVBLENetworkScanner> ZVBLENetworkScanner::create(std::shared_ptr<ZVBLECentralManager> centralManager) {
  auto scanner = std::shared_ptr<ZVBLENetworkScanner>(new ZVBLENetworkScanner(std::move(centralManager)));
  // Registration waits until the shared_ptr exists, so it can't move into the constructor, where
  // no shared_ptr owns the object yet.
  ZVApplicationStateNotificationCenter::defaultCenter().registerObserver(scanner);
  return scanner;
}

ZVBLENetworkScanner::ZVBLENetworkScanner(std::shared_ptr<ZVBLECentralManager> centralManager)
    : serviceUUIDs_(defaultServiceUUIDs()), centralManager_(std::move(centralManager)) {}

// The notification center holds observers weakly: a released scanner drops out by itself.
ZVBLENetworkScanner::~ZVBLENetworkScanner() {
  if (scanTimer_) scanTimer_->cancel();
  ZVLOG(ZVLOG_ZelvoSDK_Camera_Scanner, ZVSDKLogLevelTrace, "**** BLE network scanner deallocated");
}

void ZVBLENetworkScanner::start() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  if (scanning_) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Scanner, ZVSDKLogLevelDebug, "scanner %p already running", static_cast<const void*>(this));
    return;
  }
  scanning_ = true;
  // Results are cleared here and not in stop(), so those of a finished scan stay readable until
  // the next start.
  scanResultsById_.clear();
  scanResultExpirationNotifier_ = ZVBLEScanResultExpirationNotifier::create();
  scanResultExpirationNotifier_->setDelegate(weak_from_this());
  platform::Value options{platform::Dictionary()};
  if (allowDuplicatedResults_) options = platform::Value::dictionary({{platform::kBLECentralManagerScanOptionAllowDuplicatesKey, true}});
  if (!centralManager_) return;
  // The callback keeps the scanner while the scan runs.
  auto self = shared_from_this();
  centralManager_->scanForPeripheralsWithServices(serviceUUIDs_, options,
                                                  [self](std::shared_ptr<ZVBLEPeripheral> peripheral) {
                                                    self->didDiscoverPeripheral(peripheral);
                                                  });
}

void ZVBLENetworkScanner::stop() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  // A second stop() returns here, so the completion block isn't called twice for one scan.
  if (!scanning_) return;
  scanning_ = false;
  if (scanTimer_) {
    scanTimer_->cancel();
    scanTimer_.reset();
  }
  if (centralManager_) centralManager_->stopScan();
  scanResultExpirationNotifier_.reset();
  // Both blocks are taken out of the members before the completion runs. The completion can
  // therefore start a new timed scan, and the blocks it sets aren't wiped on return.
  auto completion = std::exchange(completionBlock_, nullptr);
  updateBlock_ = nullptr;
  if (completion) completion(shared_from_this());
}

bool ZVBLENetworkScanner::scanWithTimeout(double timeout, UpdateBlock updateBlock, CompletionBlock completionBlock) {
  // Set before start(), so the first discovery already finds its block. If a scan is already
  // running, start() returns early and the new blocks take over that scan.
  updateBlock_ = std::move(updateBlock);
  completionBlock_ = std::move(completionBlock);
  start();
  if (timeout != 0) {
    // A timer left from an earlier call would otherwise end this scan at the old time.
    if (scanTimer_) scanTimer_->cancel();
    scanTimer_ = platform::DispatchTimer::create(platform::DispatchQueue::main());
    // The scanner owns the timer, so a strong reference in the handler would form a cycle.
    std::weak_ptr<ZVBLENetworkScanner> weak = weak_from_this();
    scanTimer_->setHandler([weak] {
      if (auto self = weak.lock()) self->stop();
    });
    scanTimer_->schedule(platform::secondsToDuration(timeout), platform::Clock::Duration(0));
    scanTimer_->resume();
  }
  return true;
}

std::vector<std::shared_ptr<ZVBLEScanResult>> ZVBLENetworkScanner::scanResults() const {
  std::vector<std::shared_ptr<ZVBLEScanResult>> results;
  // The order is that of the peripheral identifiers, not of discovery.
  for (const auto& [identifier, result] : scanResultsById_) results.push_back(result);
  return results;
}

std::shared_ptr<ZVBLEScanResult> ZVBLENetworkScanner::scanResultForPeripheral(
    const std::shared_ptr<ZVBLEPeripheral>& peripheral, const std::shared_ptr<ZVBLECameraAdvertisementInfo>& info,
    platform::Clock::TimePoint expirationDate) {
  // Without info there is no model and the three flags are false, so such an advertisement can
  // only be identified by its name.
  const std::optional<uint64_t> model = info ? info->modelNumber() : std::nullopt;
  const bool powerOn = info && info->isPowerOn();
  const bool wiFiOn = info && info->isWiFiOn();
  const bool pairing = info && info->isPairingModeEnabled();
  platform::Dictionary attributes;
  attributes.set(kZVCameraScanResultAttribute_PairingModeEnabled, pairing);
  attributes.set(kZVCameraScanResultAttribute_CameraPoweredOn, powerOn);
  attributes.set(kZVCameraScanResultAttribute_WiFiPoweredOn, wiFiOn);

  std::shared_ptr<ZVBLEScanResult> result;
  auto connectable = ZVBLEConnectable::create(peripheral, info);
  // Model 19 and up need the serial part, and without it the result is dropped even if the name
  // would fit. Model 18, or no model, takes the name route. Since the model comes from `info`,
  // `info` can't be null inside this branch.
  if (model && *model >= kFirstSerialIdentifiedModel) {
    const auto identifier =
        info->lastFourSerialNumber() ? ZVScanResultIdentifier(*model, *info->lastFourSerialNumber()) : std::nullopt;
    if (!identifier) {
      ZVLOG(ZVLOG_ZelvoSDK_Camera_Scanner, ZVSDKLogLevelInfo,
            "**** BLE network scanner discard result due to lack of lastFourSerialNumber info in scan response");
      return nullptr;
    }
    result = std::make_shared<ZVBLEScanResult>(*identifier, std::move(connectable));
    if (info->mobileOffloadStatus()) {
      attributes.set(kZVCameraScanResultAttribute_MobileOffloadStatus, platform::Value::object(info->mobileOffloadStatus()));
    }
  } else {
    const auto parts = nameParts(peripheral->name());
    // Exactly two parts are required, and the second is the identifier: "Cam 1234" gives "1234",
    // while "My Cam 1234" has three parts and gives no result.
    if (parts.size() != 2) return nullptr;
    result = std::make_shared<ZVBLEScanResult>(parts[1], std::move(connectable));
  }
  if (model) result->setModel(*model);
  result->setDisplayName(displayNameFor(model, peripheral->name()));
  result->setExpirationDate(expirationDate);
  result->setExtraAttributes(platform::Value(std::move(attributes)));
  return result;
}

void ZVBLENetworkScanner::didDiscoverPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral) {
  // A discovery delivered after stop() is ignored. Peripherals with an empty identifier are
  // refused because they would all share one map key.
  if (!scanning_ || !peripheral || peripheral->identifier().empty()) return;
  auto info = ZVBLECameraAdvertisementInfo::create(peripheral->advertisementData());
  ZVLOG(ZVLOG_ZelvoSDK_Camera_Scanner, ZVSDKLogLevelInfo, "ZVBLECameraAdvertisementInfo - %s",
        info ? info->description().c_str() : "(null)");
  // With the default time-to-live of 5 seconds, a result made at second 100 expires at second 105.
  const auto expiration = platform::Clock::current()->now() + platform::secondsToDuration(scanResultTimeToLive_);
  auto result = scanResultForPeripheral(peripheral, info, expiration);
  if (!result) return;
  // A repeated advertisement replaces the peripheral's stored result, yet it is still reported
  // below as an added one.
  scanResultsById_[peripheral->identifier()] = result;
  auto self = shared_from_this();
  if (updateBlock_) {
    auto update = updateBlock_;  // the block may stop the scan, which clears it
    update(self, result);
    return;
  }
  if (auto delegate = delegate_.lock()) {
    delegate->scannerDidAddScanResult(self, result);
    // The notifier is checked after the delegate call because the delegate may have stopped the
    // scan, which resets it.
    if (scanResultExpirationNotifier_) scanResultExpirationNotifier_->enqueueScanResult(result);
  }
}

void ZVBLENetworkScanner::scanResultDidExpire(const std::shared_ptr<ZVBLEScanResult>& scanResult) {
  ZVLOG(ZVLOG_ZelvoSDK_Camera_Scanner, ZVSDKLogLevelDebug, "Expiring scan result: %s", scanResult->description().c_str());
  // Only the delegate is told; the entry stays in scanResultsById_ until it is replaced or the
  // next start clears the map.
  if (auto delegate = delegate_.lock()) delegate->scannerDidRemoveScanResult(shared_from_this(), scanResult);
}

void ZVBLENetworkScanner::applicationDidBecomeActive() {
  if (scanResultExpirationNotifier_) scanResultExpirationNotifier_->resume();
}

void ZVBLENetworkScanner::applicationDidEnterBackground() {
  // Outside a scan there is no notifier, and going to the background changes nothing.
  if (scanResultExpirationNotifier_) scanResultExpirationNotifier_->pause();
}
