// Prints where the installed camera SDK finds one of its resources, a message translated from
// that resource, and the name of a protocol message, one per line.

#include <cstdio>

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"
#include "ZelvoSDK/proto/notif_pair_btc.pb.h"

int main() {
  auto bundle = ZVUtilities::frameworkBundle();
  auto strings = bundle ? bundle->resourcePath("ZVSDKError.strings", "json") : std::nullopt;
  if (!strings) {
    std::fprintf(stderr, "the SDK's resources were not found\n");
    return 1;
  }
  std::printf("%s\n", strings->c_str());
  std::printf("%s\n", ZVSDKError::errorWithCode(ZVSDKErrorCodeTimeout, std::nullopt)->localizedDescription().c_str());
  std::printf("%s\n", NotifPairBtc().GetTypeName().c_str());
  return 0;
}
