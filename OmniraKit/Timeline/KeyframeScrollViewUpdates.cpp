/*
 * Merges one batch of timeline changes into another: lists are appended in order, and single
 * values that are set replace the present ones.
 */
#include "OmniraKit/Timeline/KeyframeScrollViewUpdates.h"

void KeyframeScrollViewUpdates::addChangesFromUpdate(const KeyframeScrollViewUpdates* other) {
  // A null batch adds nothing.
  if (!other) return;
  append(constantUpdates, other->constantUpdates);
  append(alphaUpdates, other->alphaUpdates);
  append(viewsToRemove, other->viewsToRemove);
  append(constraintsToDeactivate, other->constraintsToDeactivate);
  append(keyframeModeConstraintsToRemove, other->keyframeModeConstraintsToRemove);
  append(trimModeConstraintsToRemove, other->trimModeConstraintsToRemove);
  append(momentModeConstraintsToRemove, other->momentModeConstraintsToRemove);
  append(easingEditModeConstraintsToRemove, other->easingEditModeConstraintsToRemove);
  // An offset of 0 counts as set and replaces this one, while the default of -1 leaves it alone.
  if (other->hasOffsetToShiftTo()) momentDeleteOffsetToShiftTo = other->momentDeleteOffsetToShiftTo;
  if (other->activeSectionStartToUpdateTo) activeSectionStartToUpdateTo = other->activeSectionStartToUpdateTo;
  if (other->activeSectionEndToUpdateTo) activeSectionEndToUpdateTo = other->activeSectionEndToUpdateTo;
}
