#pragma once
// An offline client's answers to the older renderer's frame-source questions, over the shared
// frame slot and provider answers of `Base` (a ZVSphericalVideoFrameSource). The client adds what
// differs: whether the media needs stitching and what readiness starts.

#include <memory>

#include "OmniraKit/Legacy/ZVPixelBufferProviderOld.h"

template <class Base>
class ZVFrameSourceOld : public Base, public ZVPixelBufferProviderOld {
 public:
  bool hasNewPixelBuffer() override { return Base::hasNewPixelBuffer(); }
  int64_t sourceProjection() override { return Base::sourceProjection(); }
  std::shared_ptr<ZVFrameData> getCurrentFrameData() override { return Base::getCurrentFrameData(); }
  void clearCurrentPixelBuffer() override { Base::clearCurrentPixelBuffer(); }
  platform::Value getEACOverlapScales() override { return Base::getEACOverlapScales(); }
  std::shared_ptr<ZVERSStabilizationParser> getERSStabilizationParser() override {
    return Base::getERSStabilizationParser();
  }
  std::shared_ptr<ZVWarpSerializer> getWarpSerializer() override { return Base::getWarpSerializer(); }
  std::shared_ptr<ZVNadirSerializer> getNadirSerializer() override { return Base::getNadirSerializer(); }
  void rendererFailed(const platform::ErrorPtr& error) override { Base::rendererFailed(error); }

 protected:
  using Base::Base;
};
