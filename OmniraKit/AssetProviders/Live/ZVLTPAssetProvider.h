#pragma once
// The flat live source of the webcam road: the webcam daemon makes it with the stream's size,
// puts its renderer on it as delegate and passes every decoded '2vuy' frame the camera SDK hands
// out to updateSampleBuffers(), which gives the very array to the delegate on the caller's thread.
// One buffer per frame; projection 0 unless a client sets one.

#include <memory>

#include "OmniraKit/AssetProviders/Live/ZVLTPAssetProviderDelegate.h"
#include "OmniraKit/AssetProviders/Live/ZVLiveAssetProvider.h"

class ZVLTPAssetProvider : public ZVLiveAssetProvider<ZVLTPAssetProviderDelegate> {
 public:
  ZVLTPAssetProvider(int width, int height) : ZVLiveAssetProvider({double(width), double(height)}, 1) {}
  static std::shared_ptr<ZVLTPAssetProvider> initWithWidth(int width, int height) {
    return std::make_shared<ZVLTPAssetProvider>(width, height);
  }
};
