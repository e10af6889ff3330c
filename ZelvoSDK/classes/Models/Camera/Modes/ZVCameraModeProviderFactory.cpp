/*
 * Picks a provider by trying the candidates in a fixed order and taking the first that is not
 * null. The schema version separates the flat numbering from the older ones. For the older ones a
 * mapper is built from the descriptor's maps and both group lists, together with the precedence
 * rule that suits the camera model.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeProviderFactory.h"

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraDefaultModePrecedenceProvider.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraDefaultModeProvider.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraFlatModeProvider.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraMappedModeProvider.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraMoskelModePrecedenceProvider.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptor.h"

namespace {

constexpr int64_t kFlatSchemaVersion = 5;
constexpr uint64_t kMoskelModel = 30;

}  // namespace

std::shared_ptr<ZVCameraModeProvider> ZVCameraModeProviderFactory::modeProviderWithCameraDescriptor(
    const ZVCameraDescriptor& descriptor) {
  // The flat check has to come first: the mapped factory does not look at the schema version, so
  // it would also accept a descriptor of schema 5.
  if (auto provider = flatModeProviderWithCameraDescriptor(descriptor)) return provider;
  if (auto provider = mappedModeProviderWithCameraDescriptor(descriptor)) return provider;
  return defaultModeProviderWithCameraDescriptor(descriptor);
}

std::shared_ptr<ZVCameraModeProvider> ZVCameraModeProviderFactory::flatModeProviderWithCameraDescriptor(
    const ZVCameraDescriptor& descriptor) {
  // The bound is inclusive: schema 4 gives null here and falls through to the mapped provider,
  // while schema 5 takes the flat one.
  if (descriptor.schemaVersion() < kFlatSchemaVersion) return nullptr;
  return std::make_shared<ZVCameraFlatModeProvider>(descriptor.modeGroups(), descriptor.modes());
}

std::shared_ptr<ZVCameraModeProvider> ZVCameraModeProviderFactory::mappedModeProviderWithCameraDescriptor(
    const ZVCameraDescriptor& descriptor) {
  // The descriptor always holds both lists (empty when the description has none), so every
  // descriptor below the flat schema takes this provider.
  const auto& info = descriptor.info();
  std::shared_ptr<const ZVCameraModePrecedenceProvider> precedence;
  // A descriptor without camera info gets the default order, as does any model other than 30.
  if (info && info->model() == kMoskelModel) {
    precedence = std::make_shared<ZVCameraMoskelModePrecedenceProvider>();
  } else {
    precedence = std::make_shared<ZVCameraDefaultModePrecedenceProvider>();
  }
  // The mapper takes over the precedence object and the provider then takes over the mapper, so
  // neither is kept here.
  auto mapper = ZVCameraModeMapper::modeMapperWithMaps(descriptor.modeMaps(), descriptor.modeGroups(),
                                                       descriptor.mappedModeGroups(), std::move(precedence));
  return std::make_shared<ZVCameraMappedModeProvider>(std::move(mapper));
}

std::shared_ptr<ZVCameraModeProvider> ZVCameraModeProviderFactory::defaultModeProviderWithCameraDescriptor(
    const ZVCameraDescriptor& descriptor) {
  return std::make_shared<ZVCameraDefaultModeProvider>(descriptor.modeGroups());
}
