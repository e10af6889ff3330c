#pragma once
// What the older renderer's stitch passes are to do: the stitch level, the input and output
// projections, the overlap scales of an EAC source and the feature flags read from the options
// dictionary. Made by the state manager whenever one of its inputs changes, then only read, by the
// render buffers of any thread: never changed while a snapshot that holds it is in use.

#include <cstdint>

#include "platform/foundation/Value.h"

class ZVRendererStitchSettings {
 public:
  // Warp is on at stitch levels 2 and 3 (the options may turn it off, never on), nadir correction
  // at level 4 whatever the options say, and sharpening only for input projection 1.
  ZVRendererStitchSettings(uint64_t stitchLevel, uint64_t outputProjection, bool fullScreen,
                           bool mediaNeedsToBeStitched, int64_t inputProjection, platform::Value eacOverlapScales,
                           const platform::Value& options);

  // Stores a copy and reads every flag from it (null: the defaults). Leaves the sharpening rule of
  // the constructor alone.
  void setOptions(const platform::Value& options);

  bool useIQA() const { return useIQA_; }
  void setUseIQA(bool v) { useIQA_ = v; }
  bool useMultiband() const { return useMultiband_; }
  void setUseMultiband(bool v) { useMultiband_ = v; }
  bool useGtm() const { return useGtm_; }
  void setUseGtm(bool v) { useGtm_ = v; }
  bool useIQB() const { return useIQB_; }
  void setUseIQB(bool v) { useIQB_ = v; }
  bool useSharpening() const { return useSharpening_; }
  void setUseSharpening(bool v) { useSharpening_ = v; }
  bool useStabilization() const { return useStabilization_; }
  void setUseStabilization(bool v) { useStabilization_ = v; }
  bool useScreenSize() const { return useScreenSize_; }
  void setUseScreenSize(bool v) { useScreenSize_ = v; }
  bool warpEnabled() const { return warpEnabled_; }
  void setWarpEnabled(bool v) { warpEnabled_ = v; }
  bool nadirEnabled() const { return nadirEnabled_; }
  void setNadirEnabled(bool v) { nadirEnabled_ = v; }
  bool mediaNeedsToBeStitched() const { return mediaNeedsToBeStitched_; }
  void setMediaNeedsToBeStitched(bool v) { mediaNeedsToBeStitched_ = v; }
  // The dictionary the flags were read from; null for none.
  const platform::Value& options() const { return options_; }
  uint64_t stitchLevel() const { return stitchLevel_; }
  void setStitchLevel(uint64_t v) { stitchLevel_ = v; }
  uint64_t outputProjection() const { return outputProjection_; }
  void setOutputProjection(uint64_t v) { outputProjection_ = v; }
  int64_t inputProjection() const { return inputProjection_; }
  void setInputProjection(int64_t v) { inputProjection_ = v; }
  // An array of numbers, or null.
  const platform::Value& eacOverlapScales() const { return eacOverlapScales_; }
  void setEacOverlapScales(platform::Value v) { eacOverlapScales_ = std::move(v); }

 private:
  bool useIQA_ = false;
  bool useMultiband_ = false;
  bool useGtm_ = false;
  bool useIQB_ = false;
  bool useSharpening_ = false;
  bool useStabilization_ = false;
  bool useScreenSize_ = false;
  bool warpEnabled_ = false;
  bool nadirEnabled_ = false;
  bool mediaNeedsToBeStitched_ = false;
  platform::Value options_;
  uint64_t stitchLevel_ = 0;
  uint64_t outputProjection_ = 0;
  int64_t inputProjection_ = 0;
  platform::Value eacOverlapScales_;
};
