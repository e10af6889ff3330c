/*
 * Tries the schemes one after another until one accepts the entry, then wraps the result so that
 * the optional flags can add companion names. An entry refused by all of them yields null.
 */
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameStrategyFactory.h"

#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameKelvadineStrategy.h"
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameStandardStrategy.h"
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameStrategyDecorator.h"
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraPhotoMediaNameZVS0059Strategy.h"
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraVideoMediaNameZVS0059Strategy.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListComponents.h"

ZVCameraMediaNameStrategyPtr ZVCameraMediaNameStrategyFactory::strategyWithComponents(
    const ZVCameraMediaListComponents& components) {
  ZVCameraMediaNameStrategyPtr strategy = ZVCameraMediaNameStandardStrategy::initWithComponents(components);
  // The first three name patterns do not overlap: after G the classic one needs a digit and the
  // newer two a letter, and those two differ in their extensions.
  if (!strategy) strategy = ZVCameraVideoMediaNameZVS0059Strategy::initWithComponents(components);
  if (!strategy) strategy = ZVCameraPhotoMediaNameZVS0059Strategy::initWithComponents(components);
  if (!strategy) strategy = ZVCameraMediaNameKelvadineStrategy::initWithComponents(components);
  if (!strategy) return nullptr;
  return std::make_shared<ZVCameraMediaNameStrategyDecorator>(std::move(strategy), components.optionalFields);
}
