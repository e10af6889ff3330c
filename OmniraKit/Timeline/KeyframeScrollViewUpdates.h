#pragma once
// What one modification result changes on the timeline after its structural work is done:
// constraint constants and alphas to animate, and the views, constraints and mode-list entries
// to clean up once the animation ends. Batches merge, so a result's changes animate in one
// group. It holds everything it lists. Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "OmniraKit/Timeline/ConstraintConstantUpdate.h"
#include "OmniraKit/Timeline/ViewAlphaUpdate.h"

class KeyframeScrollViewUpdates {
 public:
  using Constraints = std::vector<platform::LayoutConstraintPtr>;

  void addConstraintConstantUpdate(platform::LayoutConstraintPtr constraint, double newConstant) {
    constantUpdates.push_back({std::move(constraint), newConstant});
  }
  void addViewAlphaUpdate(platform::ViewPtr view, double newAlpha) { alphaUpdates.push_back({std::move(view), newAlpha}); }
  void addViewToRemove(platform::ViewPtr view) { viewsToRemove.push_back(std::move(view)); }
  void addConstraintToDeactivate(platform::LayoutConstraintPtr c) { constraintsToDeactivate.push_back(std::move(c)); }
  void addKeyframeModeConstraintsToRemove(const Constraints& c) { append(keyframeModeConstraintsToRemove, c); }
  void addTrimModeConstraintsToRemove(const Constraints& c) { append(trimModeConstraintsToRemove, c); }
  void addMomentModeConstraintsToRemove(const Constraints& c) { append(momentModeConstraintsToRemove, c); }
  void addEasingEditModeConstraintsToRemove(const Constraints& c) { append(easingEditModeConstraintsToRemove, c); }
  // Kept in single precision, as the section's constants are.
  void setActiveSectionStart(double start) { activeSectionStartToUpdateTo = static_cast<float>(start); }
  void setActiveSectionEnd(double end) { activeSectionEndToUpdateTo = static_cast<float>(end); }
  void setOffsetToShiftTo(double offset) { momentDeleteOffsetToShiftTo = offset; }
  // Appends the other batch's lists; its shift offset and active-section ends win when
  // set.
  void addChangesFromUpdate(const KeyframeScrollViewUpdates* other);
  bool hasOffsetToShiftTo() const { return momentDeleteOffsetToShiftTo >= 0; }

  bool momentAddOrDelete = false;
  bool momentUpdate = false;
  // Any value of 0 or more is set.
  double momentDeleteOffsetToShiftTo = -1.0;
  std::vector<ConstraintConstantUpdate> constantUpdates;
  std::vector<ViewAlphaUpdate> alphaUpdates;
  std::vector<platform::ViewPtr> viewsToRemove;
  Constraints constraintsToDeactivate;
  Constraints keyframeModeConstraintsToRemove, trimModeConstraintsToRemove, momentModeConstraintsToRemove,
      easingEditModeConstraintsToRemove;
  std::optional<float> activeSectionStartToUpdateTo, activeSectionEndToUpdateTo;

 private:
  template <class T>
  static void append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
  }
};

using KeyframeScrollViewUpdatesPtr = std::shared_ptr<KeyframeScrollViewUpdates>;
