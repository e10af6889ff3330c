/*
 * Turns a stitch level, an input projection and an options dictionary into the on/off flags the
 * stitch passes read. The constructor settles the warp flag from the level first, then has
 * setOptions read the dictionary, and applies the sharpening rule last, because setOptions
 * overwrites that flag.
 */
#include "OmniraKit/Legacy/ZVRendererStitchSettings.h"

#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"

ZVRendererStitchSettings::ZVRendererStitchSettings(uint64_t stitchLevel, uint64_t outputProjection, bool fullScreen,
                                                   bool mediaNeedsToBeStitched, int64_t inputProjection,
                                                   platform::Value eacOverlapScales, const platform::Value& options)
    : useScreenSize_(fullScreen),
      mediaNeedsToBeStitched_(mediaNeedsToBeStitched),
      stitchLevel_(stitchLevel),
      outputProjection_(outputProjection),
      inputProjection_(inputProjection),
      eacOverlapScales_(std::move(eacOverlapScales)) {
  warpEnabled_ = stitchLevel == 2 || stitchLevel == 3;
  setOptions(options);
  if (inputProjection != 1) useSharpening_ = false;
}

void ZVRendererStitchSettings::setOptions(const platform::Value& options) {
  options_ = options.isDictionary() ? options : platform::Value();
  if (!options_.isDictionary()) {
    // The warp flag is not touched on this path, so it stays as it was: on for a new object at
    // level 2, off at level 1.
    useIQA_ = useMultiband_ = useGtm_ = useIQB_ = useSharpening_ = useStabilization_ = true;
    nadirEnabled_ = false;
  } else {
    useIQA_ = ZVRendererOptionBool(options_, kZVRendererIQPartAKey, kZVRendererIQPartADefault);
    useMultiband_ = ZVRendererOptionBool(options_, kZVRendererMultibandKey, kZVRendererMultibandDefault);
    // Read only while warp is still on. At level 3 a false under this key turns it off, and a
    // later setOptions with true skips the read and leaves it off.
    if (warpEnabled_) warpEnabled_ = ZVRendererOptionBool(options_, kZVRendererWarpKey, true);
    useGtm_ = ZVRendererOptionBool(options_, kZVRendererIQGtmKey, kZVRendererIQGtmDefault);
    useIQB_ = ZVRendererOptionBool(options_, kZVRendererIQPartBKey, kZVRendererIQPartBDefault);
    useSharpening_ = ZVRendererOptionBool(options_, kZVRendererIQSharpeningKey, kZVRendererIQSharpeningDefault);
    useStabilization_ = ZVRendererOptionBool(options_, kZVRendererStabilizationKey, kZVRendererStabilizationDefault);
    nadirEnabled_ = ZVRendererOptionBool(options_, kZVRendererNadirFixKey, kZVRendererNadirFixDefault);
  }
  // Has to follow both branches, since each of them has just written nadirEnabled_.
  if (stitchLevel_ == 4) nadirEnabled_ = true;
}
