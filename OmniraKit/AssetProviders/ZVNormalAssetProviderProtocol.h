#pragma once
// What the flat frame sources offer the flat player views and exporters: the media's size and the
// set-up that finds it. The protocol promises no thread.

#include <functional>

#include "platform/foundation/Error.h"
#include "platform/ui/Geometry.h"

class ZVNormalAssetProviderProtocol {
 public:
  // Receives null on success, else the error also kept as providerError().
  using SetupCompletion = std::function<void(const platform::ErrorPtr&)>;

  virtual ~ZVNormalAssetProviderProtocol() = default;

  virtual void setupAssets(SetupCompletion completion) = 0;
  virtual platform::Size defaultExportSize() const = 0;
  virtual platform::Size assetSize() const = 0;
  virtual platform::ErrorPtr providerError() const = 0;
};
