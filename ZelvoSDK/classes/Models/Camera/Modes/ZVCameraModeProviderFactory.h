#pragma once
// Chooses a camera's mode provider from its descriptor: the flat one for description schema 5
// and later, the mapped one when the descriptor has mode maps and SDK-side groups, else the
// default one. Stateless; any thread.

#include <memory>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeProvider.h"

class ZVCameraDescriptor;

class ZVCameraModeProviderFactory {
 public:
  static std::shared_ptr<ZVCameraModeProvider> modeProviderWithCameraDescriptor(const ZVCameraDescriptor& descriptor);
  // None below schema 5.
  static std::shared_ptr<ZVCameraModeProvider> flatModeProviderWithCameraDescriptor(
      const ZVCameraDescriptor& descriptor);
  // None unless the descriptor has mode maps and SDK-side groups (empty lists count). Model 30
  // orders burst before night photo.
  static std::shared_ptr<ZVCameraModeProvider> mappedModeProviderWithCameraDescriptor(
      const ZVCameraDescriptor& descriptor);
  static std::shared_ptr<ZVCameraModeProvider> defaultModeProviderWithCameraDescriptor(
      const ZVCameraDescriptor& descriptor);
};
