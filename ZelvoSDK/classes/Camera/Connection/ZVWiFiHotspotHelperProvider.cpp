/*
 * Always answers null, so callers must check before use.
 */
#include "ZelvoSDK/classes/Camera/Connection/ZVWiFiHotspotHelperProvider.h"

std::shared_ptr<ZVWiFiHotspotHelper> ZVWiFiHotspotHelperProvider::wifiHotspotHelper() { return nullptr; }
