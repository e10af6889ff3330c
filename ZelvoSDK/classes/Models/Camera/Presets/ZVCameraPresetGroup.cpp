/*
 * Compares, hashes and prints preset groups. One element-wise comparison of shared pointers serves
 * both the presets inside a group and whole lists of groups, so sameGroups reaches each group's
 * operator== and through it the presets' own.
 */
#include "ZelvoSDK/classes/Models/Camera/Presets/ZVCameraPresetGroup.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

template <class T>
bool sameValues(const std::vector<std::shared_ptr<const T>>& left, const std::vector<std::shared_ptr<const T>>& right) {
  // The four-iterator std::equal is false for lists of different length, so neither is read past
  // its end. Two null entries match; a null and a non-null one don't.
  return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                    [](const auto& a, const auto& b) { return a == b || (a && b && *a == *b); });
}

}  // namespace

bool ZVCameraPresetGroup::operator==(const ZVCameraPresetGroup& other) const {
  return identifier_ == other.identifier_ && sameValues(presets_, other.presets_);
}

size_t ZVCameraPresetGroup::hash() const { return std::hash<uint64_t>()(identifier_); }

std::string ZVCameraPresetGroup::description() const {
  std::string presets = "(";
  for (size_t i = 0; i < presets_.size(); ++i) {
    if (i) presets += ", ";
    presets += presets_[i] ? presets_[i]->description() : std::string("(null)");
  }
  presets += ")";
  // Holds just the fixed head, address and number; the preset texts have no length limit and are
  // joined as std::string.
  char head[96];
  std::snprintf(head, sizeof head, "<ZVCameraPresetGroup: %p, id: %llu, presets: ", static_cast<const void*>(this),
                static_cast<unsigned long long>(identifier_));
  return std::string(head) + presets + ">";
}

bool ZVCameraPresetGroup::sameGroups(const ZVCameraPresetGroups& left, const ZVCameraPresetGroups& right) {
  return sameValues(left, right);
}
