// The transitions between neighbouring keyframes: the striped bar and the easing-edit band, the
// transition under a position and the easing and shutter values the nodes hold.
#include <algorithm>
#include <cmath>

#include "OmniraKit/Keyframing/CocoaKeyframe.h"
#include "OmniraKit/Timeline/KeyframeScrubberScrollView.h"

using platform::Color;
using platform::LayoutConstraint;
using platform::LayoutConstraintPtr;

namespace {

// Hangs the look and the settings of the stretch between two neighbouring keyframes on the node at
// its left end. Building a stretch adds a bar and a band to the strip, pins them to both nodes and
// files their rival heights in the mode constraint lists shared across the view; deleting it must
// take the same heights out again. Position queries first find the nearest node, then use the sign
// of the distance to decide whether that node or its predecessor owns the stretch. Easing and
// shutter changes go straight to the keyframes, while the blur switch goes through the backend.
constexpr Color kAccentBlue = KeyframeScrubberScrollView::kAccent;

// Matches by pointer identity, so the caller must pass the very constraint it appended earlier. A
// null list or constraint is ignored, which means a node's field has to be removed from the list
// before it is reset.
void removeFrom(const std::shared_ptr<KeyframeScrubberScrollView::Constraints>& list, const LayoutConstraintPtr& c) {
  if (!list || !c) return;
  list->erase(std::remove(list->begin(), list->end(), c), list->end());
}

// A list that does not exist is skipped without notice; the constraint then belongs to the node
// alone.
void appendTo(const std::shared_ptr<KeyframeScrubberScrollView::Constraints>& list, const LayoutConstraintPtr& c) {
  if (list) list->push_back(c);
}

}  // namespace

std::shared_ptr<platform::DrawnImage> KeyframeScrubberScrollView::createTransitionPatternImage() const {
  // The tile is 10 wide with a stripe from 2.5 to 7.5. Repeated side by side, the 2.5 gaps on both
  // edges join up, giving stripes of 5 separated by gaps of 5.
  return std::make_shared<platform::DrawnImage>(platform::Size{10, 10}, false,
                                                [](std::vector<platform::FilledRect>& fills) {
                                                  fills.push_back({platform::Rect{2.5, 0, {5, 10}}, kAccentBlue});
                                                });
}

// The first node owns everything made here; the second serves only as the anchor for the right
// ends. Calling it again for a node that already has a bar relinks it instead of building a second
// one, and passing no second node removes the transition, as for a keyframe that has become the
// last.
void KeyframeScrubberScrollView::createTransitionBetweenFirstKeyframe(const ElementNodePtr& first,
                                                                     const ElementNodePtr& second) {
  if (!first) return;
  if (!second) {
    deleteTransitionOfKeyframe(first);
    return;
  }
  platform::View* strip = stripView();
  if (!strip || !first->view() || !second->view()) return;
  // An existing bar keeps its views, its left ends and its entries in the mode lists, so nothing
  // is appended twice.
  if (first->transitionView) {
    // Only the right ends follow the new neighbour.
    if (first->transitionRightLinkConstraint) first->transitionRightLinkConstraint->setActive(false);
    // An anchor cannot be changed on an existing constraint, so a new one is made. The old one has
    // to be inactive first, or the right edge would be tied to two markers at once.
    first->transitionRightLinkConstraint =
        first->transitionView->rightAnchor().constraintEqualToAnchor(second->view()->centerXAnchor());
    first->transitionRightLinkConstraint->setActive(true);
    if (first->easingEditTransitionView) {
      if (first->easingEditTransitionRightLinkConstraint) first->easingEditTransitionRightLinkConstraint->setActive(false);
      first->easingEditTransitionRightLinkConstraint =
          first->easingEditTransitionView->rightAnchor().constraintEqualToAnchor(second->view()->centerXAnchor());
      first->easingEditTransitionRightLinkConstraint->setActive(true);
    }
    return;
  }
  auto bar = PassthroughView::create();
  bar->setWantsLayer(true);
  bar->setTranslatesAutoresizingMaskIntoConstraints(false);
  bar->layer()->setBackgroundPattern(createTransitionPatternImage());
  auto band = PassthroughView::create();
  band->setWantsLayer(true);
  band->setTranslatesAutoresizingMaskIntoConstraints(false);
  band->layer()->setBackgroundColor(kAccentBlue);
  // The band starts out transparent; fadeEasingEditAndShowOneForKeyframe later raises the one
  // under the position to 0.5.
  band->setAlphaValue(0);
  strip->addSubview(bar);
  strip->addSubview(band);

  platform::View* marker = first->view().get();
  first->transitionView = bar;
  first->transitionLeftLinkConstraint = bar->leftAnchor().constraintEqualToAnchor(marker->centerXAnchor());
  first->transitionRightLinkConstraint = bar->rightAnchor().constraintEqualToAnchor(second->view()->centerXAnchor());
  first->transitionCenterYConstraint = bar->centerYAnchor().constraintEqualToAnchor(marker->centerYAnchor());
  // Two heights compete for the bar: 5 in keyframe mode and 0, which collapses it, in the other
  // three modes. They contradict each other, so at most one may be active at a time.
  first->transitionHeightConstraintKeyframeMode = bar->heightAnchor().constraintEqualToConstant(5);
  first->transitionHeightConstraintMomentMode = bar->heightAnchor().constraintEqualToConstant(0);
  appendTo(keyframeModeConstraints, first->transitionHeightConstraintKeyframeMode);
  for (const auto& list : {momentModeConstraints, trimModeConstraints, easingEditModeConstraints})
    appendTo(list, first->transitionHeightConstraintMomentMode);
  // The collapsed height is left out on purpose here, because it would conflict with the height of
  // 5 activated in this call.
  LayoutConstraint::activateConstraints({first->transitionLeftLinkConstraint, first->transitionRightLinkConstraint,
                                         first->transitionCenterYConstraint,
                                         first->transitionHeightConstraintKeyframeMode});

  first->easingEditTransitionView = band;
  first->easingEditTransitionLeftLinkConstraint = band->leftAnchor().constraintEqualToAnchor(marker->centerXAnchor());
  first->easingEditTransitionRightLinkConstraint =
      band->rightAnchor().constraintEqualToAnchor(second->view()->centerXAnchor());
  // Unlike the bar, which is centred on the marker, the band is centred on the strip because it
  // covers the strip's full height when shown.
  first->easingEditTransitionCenterYConstraint = band->centerYAnchor().constraintEqualToAnchor(strip->centerYAnchor());
  first->easingEditTransitionHeightConstraintShowing = band->heightAnchor().constraintEqualToAnchor(strip->heightAnchor());
  first->easingEditTransitionHeightConstraintHidden = band->heightAnchor().constraintEqualToConstant(0);
  // The lists are the reverse of the bar's: the band has height in easing-edit mode and collapses
  // to 0 in the other three.
  appendTo(easingEditModeConstraints, first->easingEditTransitionHeightConstraintShowing);
  for (const auto& list : {keyframeModeConstraints, momentModeConstraints, trimModeConstraints})
    appendTo(list, first->easingEditTransitionHeightConstraintHidden);
  LayoutConstraint::activateConstraints({first->easingEditTransitionLeftLinkConstraint,
                                         first->easingEditTransitionRightLinkConstraint,
                                         first->easingEditTransitionCenterYConstraint,
                                         first->easingEditTransitionHeightConstraintHidden});
}

// Undoes createTransitionBetweenFirstKeyframe for one node. The bar and the band are checked
// separately, and a node without either is left as it is, so repeated calls do no harm.
void KeyframeScrubberScrollView::deleteTransitionOfKeyframe(const ElementNodePtr& node) {
  if (!node) return;
  if (node->transitionView) {
    // Both heights are passed because either may be the active one, depending on the mode.
    LayoutConstraint::deactivateConstraints({node->transitionLeftLinkConstraint, node->transitionRightLinkConstraint,
                                             node->transitionCenterYConstraint,
                                             node->transitionHeightConstraintKeyframeMode,
                                             node->transitionHeightConstraintMomentMode});
    node->transitionView->removeFromSuperview();
    // The shared lists also hold these constraints, so they must be emptied of them while the
    // node's fields still point there. Otherwise a later pass over a list would meet constraints
    // of a removed view.
    removeFrom(keyframeModeConstraints, node->transitionHeightConstraintKeyframeMode);
    for (const auto& list : {momentModeConstraints, trimModeConstraints, easingEditModeConstraints})
      removeFrom(list, node->transitionHeightConstraintMomentMode);
    // An empty transitionView is what makes the next create call build a new bar rather than
    // relink this one.
    node->transitionView.reset();
    node->transitionLeftLinkConstraint.reset();
    node->transitionRightLinkConstraint.reset();
    node->transitionCenterYConstraint.reset();
    node->transitionHeightConstraintKeyframeMode.reset();
    node->transitionHeightConstraintMomentMode.reset();
  }
  if (node->easingEditTransitionView) {
    LayoutConstraint::deactivateConstraints(
        {node->easingEditTransitionLeftLinkConstraint, node->easingEditTransitionRightLinkConstraint,
         node->easingEditTransitionCenterYConstraint, node->easingEditTransitionHeightConstraintShowing,
         node->easingEditTransitionHeightConstraintHidden});
    node->easingEditTransitionView->removeFromSuperview();
    for (const auto& list : {keyframeModeConstraints, momentModeConstraints, trimModeConstraints})
      removeFrom(list, node->easingEditTransitionHeightConstraintHidden);
    removeFrom(easingEditModeConstraints, node->easingEditTransitionHeightConstraintShowing);
    node->easingEditTransitionView.reset();
    node->easingEditTransitionLeftLinkConstraint.reset();
    node->easingEditTransitionRightLinkConstraint.reset();
    node->easingEditTransitionCenterYConstraint.reset();
    node->easingEditTransitionHeightConstraintShowing.reset();
    node->easingEditTransitionHeightConstraintHidden.reset();
  }
}

// The distance is signed: negative means the position lies left of the node found. With nodes at
// 100 and 200, offset 130 gives the first node and 30, while offset 170 gives the second and -30.
// On a tie the node visited first stays, and with no usable node the result has a null node.
NearestKeyframe KeyframeScrubberScrollView::nearestKeyframeToPositionPercent(double percent) const {
  NearestKeyframe nearest;
  const double o = elementOffsetForPercent(percent);
  for (const auto& [key, node] : keyframes_) {
    if (!node || !node->positionConstraint()) continue;
    const double d = o - node->positionConstraint()->constant();
    if (!nearest.node || std::fabs(d) < std::fabs(nearest.distance)) {
      nearest.node = node;
      nearest.distance = d;
    }
  }
  return nearest;
}

// Finds the transition under a position and reports the values of the keyframe at its left end.
// With keyframes at 100 and 200, offset 170 is nearest to the second at -30, so the first one's
// values are returned. Before the first keyframe or after the last, the state keeps its defaults.
EasingTransitionState KeyframeScrubberScrollView::easingEditableOnPercent(double percent) {
  EasingTransitionState state;
  const NearestKeyframe nearest = nearestKeyframeToPositionPercent(percent);
  const std::shared_ptr<CocoaKeyframe> k = nearest.node ? nearest.node->keyframe() : nullptr;
  ElementNodePtr highlighted;
  if (k && nearest.distance < 0) {
    // Key 0 means there is no neighbour on that side.
    if (k->previousKey() != 0) {
      auto it = keyframes_.find(k->previousKey());
      if (it != keyframes_.end() && it->second && it->second->keyframe()) {
        const auto& previous = it->second->keyframe();
        state = {true, previous->easing(), previous->motionBlurEnabled(), previous->motionBlurShutterAngle(),
                 k->previousKey()};
        highlighted = it->second;
      }
    }
  } else if (k && k->nextKey() != 0) {
    state = {true, k->easing(), k->motionBlurEnabled(), k->motionBlurShutterAngle(), k->keyframeKey()};
    highlighted = nearest.node;
  }
  // Runs even when nothing was found: a null node fades out the bands of all nodes, so no old
  // highlight remains.
  if (currentMode_ == 4) fadeEasingEditAndShowOneForKeyframe(highlighted);
  return state;
}

// Picks the owner by the same sign rule as easingEditableOnPercent but leaves the highlight alone.
// It does not look at nextKey, so a position at or beyond the last keyframe returns that keyframe,
// where the other method reports no transition.
std::shared_ptr<CocoaKeyframe> KeyframeScrubberScrollView::keyframeForEasingOnPercent(double percent) const {
  const NearestKeyframe nearest = nearestKeyframeToPositionPercent(percent);
  const std::shared_ptr<CocoaKeyframe> k = nearest.node ? nearest.node->keyframe() : nullptr;
  if (k && nearest.distance < 0) {
    if (k->previousKey() == 0) return nullptr;
    auto it = keyframes_.find(k->previousKey());
    return it != keyframes_.end() && it->second ? it->second->keyframe() : nullptr;
  }
  return k;
}

// Passing null hides every band, since no node can then match.
void KeyframeScrubberScrollView::fadeEasingEditAndShowOneForKeyframe(const ElementNodePtr& shown) {
  for (const auto& [key, node] : keyframes_)
    if (node && node->easingEditTransitionView)
      node->easingEditTransitionView->setAlphaValue(shown && node == shown ? 0.5 : 0);
}

// The keyframe with no next key is skipped because no transition starts there.
void KeyframeScrubberScrollView::updateAllKeyframeTransitionsToEasing(uint64_t easing) {
  for (const auto& [key, node] : keyframes_)
    if (node && node->keyframe() && node->keyframe()->nextKey() != 0) node->keyframe()->setEasing(easing);
}

// Keyframes with motion blur switched off keep their old angle.
void KeyframeScrubberScrollView::setAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(float angle) {
  for (const auto& [key, node] : keyframes_)
    if (node && node->keyframe() && node->keyframe()->motionBlurEnabled())
      node->keyframe()->setMotionBlurShutterAngle(angle);
}

// Does not write to the nodes itself: the backend makes the change and its result is fed back into
// the view. Without a backend nothing changes.
void KeyframeScrubberScrollView::setMotionBlurOnAllActiveTransitionsEnabled(bool enabled) {
  auto backend = keyframeBackendDelegate();
  if (!backend) return;
  updateFromModificationResult(backend->updateAllKeyframeTransitionsToMotionBlurEnabled(enabled), nullptr);
}
