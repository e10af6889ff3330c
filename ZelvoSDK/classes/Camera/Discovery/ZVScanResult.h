#pragma once
// What a network scanner reports for one camera: its identifier (the key under which the camera
// scanner merges what several networks see, ZVScanResultIdentifier), name, firmware version and
// model, the connectable that reaches it, and a resolver when the result is not complete yet.
// Results are values: read them from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectable.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVScanResultResolver.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkType.h"
#include "ZelvoSDK/classes/Models/Values/ZVVersion.h"
#include "platform/foundation/Value.h"

class ZVScanResult {
 public:
  virtual ~ZVScanResult() = default;

  virtual ZVNetworkType networkType() const = 0;
  virtual std::string identifier() const = 0;
  // None for a model the SDK does not know.
  virtual std::optional<std::string> displayName() const = 0;
  virtual std::optional<ZVVersion> version() const = 0;
  virtual uint64_t model() const = 0;
  virtual std::shared_ptr<ZVConnectable> connectable() const = 0;
  virtual std::shared_ptr<ZVScanResultResolver> resolver() const = 0;
  // A dictionary.
  virtual platform::Value extraAttributes() const = 0;
};

using ZVScanResultPtr = std::shared_ptr<ZVScanResult>;
