#pragma once
// Where a renderer's frames go, as the render steps see it: its type only. The destinations
// themselves (layer, pixel buffer, side-file writers) derive from it. Immutable.

#include <cstdint>

enum ZVRendererDestinationType : int64_t {
  ZVRendererDestinationTypeLayer = 0,
  ZVRendererDestinationTypePixelBuffer = 1,
  ZVRendererDestinationTypeWarpFile = 2,
  ZVRendererDestinationTypeNadirFile = 3,
};

class ZVRendererDestination {
 public:
  explicit ZVRendererDestination(int64_t type = ZVRendererDestinationTypeLayer) : type_(type) {}
  virtual ~ZVRendererDestination() = default;

  int64_t type() const { return type_; }

 private:
  int64_t type_;
};
