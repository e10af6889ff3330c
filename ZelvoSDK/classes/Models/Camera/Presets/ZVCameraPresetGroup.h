#pragma once
// One group of the camera's presets (video 1000, photo 1001, time lapse 1002, their dual-lens
// forms 1003 to 1005, special 1006): its presets in report order and whether the camera takes
// another user preset in it. Groups are equal when their identifiers and preset lists (element by
// element) are; the hash is the identifier's. Built once from a report, then shared read-only as
// std::shared_ptr<const ZVCameraPresetGroup>: any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Models/Camera/Presets/ZVCameraPreset.h"

class ZVCameraPresetGroup {
 public:
  using Presets = std::vector<std::shared_ptr<const ZVCameraPreset>>;

  ZVCameraPresetGroup(uint64_t identifier, Presets presets) : identifier_(identifier), presets_(std::move(presets)) {}

  bool canAddPreset() const { return canAddPreset_; }
  void setCanAddPreset(bool canAddPreset) { canAddPreset_ = canAddPreset; }
  uint64_t identifier() const { return identifier_; }
  const Presets& presets() const { return presets_; }

  bool operator==(const ZVCameraPresetGroup& other) const;
  // Lists of groups compared element by element, by value.
  static bool sameGroups(const std::vector<std::shared_ptr<const ZVCameraPresetGroup>>& left,
                         const std::vector<std::shared_ptr<const ZVCameraPresetGroup>>& right);
  size_t hash() const;
  // "<ZVCameraPresetGroup: <address>, id: 1000, presets: (<preset>, …)>".
  std::string description() const;

 private:
  bool canAddPreset_ = false;
  uint64_t identifier_;
  Presets presets_;
};

using ZVCameraPresetGroups = std::vector<std::shared_ptr<const ZVCameraPresetGroup>>;
