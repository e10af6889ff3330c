/*
 * Runs Bluetooth scanning and connections through one serial queue and passes the results to
 * peripheral wrappers and to client blocks. A scan request hops to the queue, starts at once when
 * Bluetooth is on, or waits in updateStateBlocks_ for the next state change. Events from the
 * platform central arrive on that queue, are matched to a wrapper by identifier, and end in the
 * wrapper's connection or disconnect handling, or in the discovery block on the main queue. The
 * scan state needs no lock because it is touched on the queue alone; the wrapper map has its own
 * mutex, as lookups come from other threads.
 */
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLECentralManager.h"

#include <mutex>
#include <utility>

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/bluetooth/BLEAdvertisementData.h"
#include "platform/dispatch/QueueCheck.h"

namespace {

constexpr const char* kQueueLabel = "com.zelvo.sdk.ble.central.manager.queue";

// Client blocks are posted, not called in place, so they cannot hold up the Bluetooth queue or run
// inside the event that caused them.
void onMain(std::function<void()> block) { platform::DispatchQueue::main()->async(std::move(block)); }

const char* stateText(platform::BLEManagerState state) {
  switch (state) {
    case platform::BLEManagerStateUnsupported: return "the platform/hardware doesn't support Bluetooth Low Energy";
    case platform::BLEManagerStateUnauthorized: return "the app is not authorized to use Bluetooth Low Energy";
    case platform::BLEManagerStatePoweredOff: return "Bluetooth is currently powered off";
    case platform::BLEManagerStatePoweredOn: return "Bluetooth is currently powered on";
    default: return "Unknown central manager state";
  }
}

// The shared central once made; never destroyed, as blocks still queued at exit may reach it.
constinit std::mutex sharedMutex;
std::shared_ptr<ZVBLECentralManager>* sharedCentral = nullptr;  // under sharedMutex

}  // namespace

std::shared_ptr<ZVBLECentralManager> ZVBLECentralManager::sharedInstance() {
  std::lock_guard lock(sharedMutex);
  // Creation happens under the lock, so threads racing for the first use get the same central.
  if (!sharedCentral) sharedCentral = new std::shared_ptr<ZVBLECentralManager>(create());
  return *sharedCentral;
}

void ZVBLECentralManager::stopSharedBackend() {
  std::shared_ptr<ZVBLECentralManager> central;
  {
    // The lock covers just the copying of the pointer, so other users of the shared central are
    // not held up while the backend stops.
    std::lock_guard lock(sharedMutex);
    if (sharedCentral) central = *sharedCentral;
  }
  if (central) central->stopBackend();
}

std::shared_ptr<ZVBLECentralManager> ZVBLECentralManager::create(std::shared_ptr<platform::BLEBackend> backend) {
  std::shared_ptr<ZVBLECentralManager> central(new ZVBLECentralManager());
  const auto options =
      platform::Value::dictionary({{platform::Value(platform::kBLECentralManagerOptionShowPowerAlertKey), false}});
  // The platform central takes this object as a shared pointer, which does not exist until the
  // constructor has returned; that is why cbManager_ is set here and not in the constructor.
  central->cbManager_ = platform::BLECentralManager::create(central, central->cbQueue_, options, std::move(backend));
  return central;
}

ZVBLECentralManager::ZVBLECentralManager() : cbQueue_(platform::DispatchQueue::createSerial(kQueueLabel)) {}

ZVBLECentralManager::~ZVBLECentralManager() {
  // cbManager_ is still null if making the platform central threw in create, hence the test.
  if (cbManager_) cbManager_->setDelegate({});
}

// MARK: Scanning

void ZVBLECentralManager::scanForPeripheralsWithServices(std::optional<std::vector<platform::BluetoothUUID>> services,
                                                         platform::Value options,
                                                         DiscoverPeripheralsBlock completionBlock) {
  // The strong reference keeps the central alive until the block has run, even if the caller lets
  // go of it at once. The state is read inside the block, so it is the one in force when the
  // request is handled.
  cbQueue_->async([self = shared_from_this(), services = std::move(services), options = std::move(options),
                   completionBlock = std::move(completionBlock)] {
    const auto state = self->cbManager_->state();
    switch (state) {
      case platform::BLEManagerStateUnsupported:
      case platform::BLEManagerStateUnauthorized:
      case platform::BLEManagerStatePoweredOff:
        if (completionBlock) onMain([completionBlock] { completionBlock(nullptr); });
        return;
      case platform::BLEManagerStatePoweredOn:
        self->startScanning(services, options, completionBlock);
        return;
      default:
        // Unknown, resetting or a state we do not know: the next state change answers.
        self->updateStateBlocks_.push_back([weak = std::weak_ptr<ZVBLECentralManager>(self), services, options,
                                            completionBlock](platform::BLEManagerState newState) {
          // The waiting block sits in the central's own list, so a strong reference would form a
          // cycle and keep the central alive for as long as no state change came.
          auto central = weak.lock();
          if (!central) return;
          // The wait covers one state change: whatever the new state is, unless it is powered on,
          // the scan is answered with none and has to be requested again.
          if (newState == platform::BLEManagerStatePoweredOn) {
            central->startScanning(services, options, completionBlock);
          } else if (completionBlock) {
            onMain([completionBlock] { completionBlock(nullptr); });
          }
        });
        return;
    }
  });
}

void ZVBLECentralManager::startScanning(const std::optional<std::vector<platform::BluetoothUUID>>& services,
                                        const platform::Value& options, DiscoverPeripheralsBlock completionBlock) {
  ZV_DCHECK_ON(cbQueue_);
  ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelDebug, "start scanning for BLE peripherals");
  // One block is kept at a time, so a new scan replaces the block of an earlier one. It is stored
  // before scanning begins, so the first discovery already finds it.
  discoverPeripheralsBlock_ = std::move(completionBlock);
  cbManager_->scanForPeripherals(services, options);
}

void ZVBLECentralManager::stopScan() {
  auto stop = [this] {
    if (cbManager_->isScanning()) cbManager_->stopScan();
    // Emptying the member makes a repeated stop silent and lets later discoveries find no block.
    // The closing null is posted from the same queue as the discoveries, so it reaches the main
    // queue behind those already posted.
    if (auto block = std::exchange(discoverPeripheralsBlock_, nullptr)) onMain([block] { block(nullptr); });
  };
  // Waiting for the queue from the queue itself could never return.
  if (cbQueue_->isCurrent()) {
    stop();
  } else {
    cbQueue_->sync(stop);
  }
}

void ZVBLECentralManager::stopBackend() { cbManager_->stopBackend(); }

// MARK: Peripherals

std::shared_ptr<ZVBLEPeripheralDevice> ZVBLECentralManager::peripheralWithIdentifier(std::string_view identifier) {
  // The wrapper map is keyed by the platform's identifier text, so the caller's spelling is
  // normalized before the lookup.
  auto canonical = platform::BluetoothUUID::canonicalIdentifier(identifier);
  if (!canonical) return nullptr;
  {
    // The lock must be released before wrappedCBPeripheral is called below: it takes the same
    // mutex, which is not recursive.
    std::lock_guard lock(peripheralsMutex_);
    if (auto it = weakPeripherals_.find(*canonical); it != weakPeripherals_.end()) {
      if (auto live = it->second.lock()) return live;
    }
  }
  auto known = cbManager_->retrievePeripheralsWithIdentifiers({*canonical});
  if (known.size() != 1) return nullptr;
  return wrappedCBPeripheral(known.front());
}

std::shared_ptr<ZVBLEPeripheralDevice> ZVBLECentralManager::wrappedCBPeripheral(
    const std::shared_ptr<platform::BLEPeripheral>& peripheral) {
  // Held from lookup to insertion, so that two threads cannot make two wrappers for one
  // peripheral. Creating the wrapper must therefore not call back into a method that takes this
  // mutex.
  std::lock_guard lock(peripheralsMutex_);
  auto& slot = weakPeripherals_[peripheral->identifier()];
  if (auto live = slot.lock()) return live;
  // This sweep also removes the entry just looked up, whose weak pointer is empty or expired, and
  // leaves slot dangling. The new wrapper is therefore stored through a fresh lookup and not
  // through slot.
  std::erase_if(weakPeripherals_, [](const auto& entry) { return entry.second.expired(); });
  auto wrapper = ZVBLEPeripheralDevice::create(peripheral, shared_from_this(), cbQueue_);
  weakPeripherals_[peripheral->identifier()] = wrapper;
  return wrapper;
}

// Returns strong references so that callers can walk the wrappers without the lock; the disconnect
// handling they trigger takes it again in wrappedCBPeripheral.
std::vector<std::shared_ptr<ZVBLEPeripheralDevice>> ZVBLECentralManager::livePeripherals() {
  std::lock_guard lock(peripheralsMutex_);
  std::vector<std::shared_ptr<ZVBLEPeripheralDevice>> live;
  for (const auto& [identifier, weak] : weakPeripherals_) {
    if (auto wrapper = weak.lock()) live.push_back(std::move(wrapper));
  }
  return live;
}

void ZVBLECentralManager::connectPeripheral(const std::shared_ptr<ZVBLEPeripheralDevice>& peripheral) {
  ZV_DCHECK_ON(cbQueue_);
  // The outcome reaches the wrapper through centralManagerDidConnectPeripheral or
  // centralManagerDidFailToConnectPeripheral, not through this call.
  cbManager_->connectPeripheral(peripheral->cbPeripheral());
}

void ZVBLECentralManager::disconnectPeripheral(const std::shared_ptr<ZVBLEPeripheralDevice>& peripheral) {
  ZV_DCHECK_ON(cbQueue_);
  cbManager_->cancelPeripheralConnection(peripheral->cbPeripheral());
}

// MARK: Central events

void ZVBLECentralManager::centralManagerDidUpdateState(const std::shared_ptr<platform::BLECentralManager>& central) {
  ZV_DCHECK_ON(cbQueue_);
  const auto state = central->state();
  const char* text = stateText(state);
  ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelInfo, "%s", text);
  // Unknown and resetting states count as unusable too, and their text becomes the message of the
  // error handed to the wrappers.
  if (state != platform::BLEManagerStatePoweredOn) {
    // Every known peripheral, connected or only seen, goes through its disconnect handling.
    const auto error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState, std::string(text));
    for (const auto& wrapper : livePeripherals()) {
      centralManagerDidDisconnectPeripheral(central, wrapper->cbPeripheral(), error);
    }
  }
  // The list is taken out before it is run, so a waiting scan is answered once, and a block added
  // meanwhile would wait for the next change.
  auto blocks = std::exchange(updateStateBlocks_, {});
  for (const auto& block : blocks) block(central->state());
}

void ZVBLECentralManager::centralManagerDidDiscoverPeripheral(const std::shared_ptr<platform::BLECentralManager>&,
                                                              const std::shared_ptr<platform::BLEPeripheral>& peripheral,
                                                              const platform::Value& advertisementData, int32_t rssi) {
  ZV_DCHECK_ON(cbQueue_);
  const auto name = peripheral->name();
  // A peripheral without a name is dropped before a wrapper is made; a later discovery event in
  // which it has one gets through.
  if (!name || name->empty()) return;
  ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelTrace,
        "Did discover peripheral. peripheral: %s rssi: %d, UUID: %s advertisementData: %s ",
        peripheral->description().c_str(), rssi, peripheral->identifier().c_str(),
        advertisementData.description().c_str());
  auto wrapper = wrappedCBPeripheral(peripheral);
  // The advertisement data goes in before the block is posted, so the client sees it when the
  // wrapper arrives.
  wrapper->setAdvertisementData(advertisementData);
  wrapper->setAdvertisementServiceUUIDs(platform::BLEAdvertisementData::serviceUUIDsInValue(advertisementData));
  if (discoverPeripheralsBlock_) {
    // The copies keep block and wrapper alive until the main queue gets there, so a discovery
    // posted before stopScan can still arrive after it returns. If no client keeps the wrapper, it
    // goes with this block and the next discovery makes a new one.
    onMain([block = discoverPeripheralsBlock_, wrapper] { block(wrapper); });
  }
}

void ZVBLECentralManager::centralManagerDidConnectPeripheral(const std::shared_ptr<platform::BLECentralManager>&,
                                                             const std::shared_ptr<platform::BLEPeripheral>& peripheral) {
  ZV_DCHECK_ON(cbQueue_);
  ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelDebug, "connected to peripheral %s", peripheral->description().c_str());
  // Success and failure share one handler in the wrapper; a null error means connected.
  wrappedCBPeripheral(peripheral)->handleConnectionWithError(nullptr);
}

void ZVBLECentralManager::centralManagerDidFailToConnectPeripheral(
    const std::shared_ptr<platform::BLECentralManager>&, const std::shared_ptr<platform::BLEPeripheral>& peripheral,
    platform::ErrorPtr error) {
  ZV_DCHECK_ON(cbQueue_);
  ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelError, "fail to connect to peripheral %s, reason %s",
        peripheral->description().c_str(), platform::describeError(error).c_str());
  wrappedCBPeripheral(peripheral)->handleConnectionWithError(error);
}

// Called by the platform, and also by centralManagerDidUpdateState for wrappers that may never
// have been connected, so the wrapper's handling must cope with both.
void ZVBLECentralManager::centralManagerDidDisconnectPeripheral(
    const std::shared_ptr<platform::BLECentralManager>&, const std::shared_ptr<platform::BLEPeripheral>& peripheral,
    platform::ErrorPtr error) {
  ZV_DCHECK_ON(cbQueue_);
  ZVLOG(ZVLOG_ZelvoSDK_BLE, error ? ZVSDKLogLevelError : ZVSDKLogLevelDebug,
        "did disconnect from peripheral %s, reason %s", peripheral->description().c_str(),
        platform::describeError(error).c_str());
  wrappedCBPeripheral(peripheral)->handleDisconnectWithError(error);
}
