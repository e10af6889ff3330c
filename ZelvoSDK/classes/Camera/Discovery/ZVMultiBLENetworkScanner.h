#pragma once
// The BLE scanner that several clients share: it scans while at least one observer is
// registered. Observers are held weakly and named by owner, so an observer may unregister from
// its destructor (with its weak_from_this()) and from inside an observer call. Any thread may
// call it. Observers see it as the ZVBLESharedScanner of the BLE core.

#include <memory>

#include "ZelvoSDK/classes/Utilities/BLE/ZVBLESharedScanner.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVMultiBLENetworkScannerObserver.h"

class ZVMultiBLENetworkScanner : public ZVBLESharedScanner {};
