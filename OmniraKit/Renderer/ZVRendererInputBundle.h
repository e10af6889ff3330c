#pragma once
// What a renderer is fed from, as the render steps see it: the overlap scales of EAC media with
// overlap (five numbers: three scales, then overlap size and width), or null. Immutable.

#include "platform/foundation/Value.h"

class ZVRendererInputBundle {
 public:
  explicit ZVRendererInputBundle(platform::Value eacOverlapScales = {}) : eacOverlapScales_(std::move(eacOverlapScales)) {}

  const platform::Value& eacOverlapScales() const { return eacOverlapScales_; }

 private:
  platform::Value eacOverlapScales_;
};
