/*
 * Turns the options dictionary, stitch level and destination type into the flags the steps read.
 * Switches are read from the dictionary first, and the destination type and sharpening permission
 * are applied on top, so they win over the keys. The constructor and the combined updates all end
 * in updateOptions, which keeps that order.
 */
#include "OmniraKit/Renderer/ZVRendererOptionsState.h"

#include "OmniraKit/Renderer/ZVRendererDestination.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"

ZVRendererOptionsState::ZVRendererOptionsState(const platform::Value& options, uint64_t stitchLevel,
                                               int64_t destinationType, bool allowSharpening)
    : sharpeningAllowed_(allowSharpening), destinationType_(destinationType) {
  // The type and permission are already set by the initialiser list, as updateOptions reads both.
  setStitchLevel(stitchLevel);
  updateOptions(options);
}

void ZVRendererOptionsState::setOptions(const platform::Value& options) {
  // A non-dictionary becomes an empty one, so each switch below falls to its default.
  options_ = options.isDictionary() ? options : platform::Value(platform::Dictionary());
  useIQA_ = ZVRendererOptionBool(options_, kZVRendererIQPartAKey, kZVRendererIQPartADefault);
  useMultiband_ = ZVRendererOptionBool(options_, kZVRendererMultibandKey, kZVRendererMultibandDefault);
  // The flag starts false and only updateOptions raises it, for a warp-file destination. For other
  // types the key therefore has no effect.
  if (warpEnabled_ && ZVRendererOptionPresent(options_, kZVRendererWarpKey))
    warpEnabled_ = ZVRendererOptionBool(options_, kZVRendererWarpKey, true);
  useGtm_ = ZVRendererOptionBool(options_, kZVRendererIQGtmKey, kZVRendererIQGtmDefault);
  useIQB_ = ZVRendererOptionBool(options_, kZVRendererIQPartBKey, kZVRendererIQPartBDefault);
  useSharpening_ = ZVRendererOptionBool(options_, kZVRendererIQSharpeningKey, kZVRendererIQSharpeningDefault);
  useStabilization_ = ZVRendererOptionBool(options_, kZVRendererStabilizationKey, kZVRendererStabilizationDefault);
  nadirEnabled_ = ZVRendererOptionBool(options_, kZVRendererNadirFixKey, kZVRendererNadirFixDefault);
}

void ZVRendererOptionsState::updateOptions(const platform::Value& options) {
  setOptions(options);
  // Applied after the keys, so a warp file gets warp even when its key says false.
  if (destinationType_ == ZVRendererDestinationTypeWarpFile)
    warpEnabled_ = true;
  else if (destinationType_ == ZVRendererDestinationTypeNadirFile)
    nadirEnabled_ = true;
  // The permission can only take sharpening away: key on and permission off gives off.
  if (useSharpening_) useSharpening_ = sharpeningAllowed_.load();
}

void ZVRendererOptionsState::setStitchLevel(uint64_t stitchLevel) {
  stitchLevel_ = stitchLevel;
  warpPossible_ = stitchLevel == 2;
}

void ZVRendererOptionsState::updateStitchLevel(uint64_t stitchLevel) {
  setStitchLevel(stitchLevel);
  // Copied first, because updateOptions assigns options_ and would otherwise be handed a reference
  // to the very field it overwrites.
  const platform::Value current = options_;
  updateOptions(current);
}

void ZVRendererOptionsState::updateStitchLevelAndOptions(uint64_t stitchLevel, const platform::Value& options) {
  setStitchLevel(stitchLevel);
  updateOptions(options);
}
