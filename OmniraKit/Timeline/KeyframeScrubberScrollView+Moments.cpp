// Moments on the strip: their band, handle and label, and the temporary strip copies that make
// the strip open around an inserted moment and close over a deleted one.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "OmniraKit/Keyframing/CocoaMoment.h"
#include "OmniraKit/Timeline/KeyframeScrubberScrollView.h"
#include "OmniraKit/Timeline/PaddedElementView.h"

using platform::Color;
using platform::LayoutConstraint;
using platform::LayoutConstraintPtr;
using platform::View;
using platform::ViewPtr;
using Time = platform::media::Time;

namespace {

// The alpha of 0.75 leaves the strip faintly visible through the band.
constexpr Color kMomentBlue{23 / 255.0, 176 / 255.0, 253 / 255.0, 0.75};
constexpr Color kGripGrey = Color::rgb255(216, 216, 216);

// Callers use layer() as soon as they get the view, hence setWantsLayer here. The mask translation
// is off because the size and place come only from the constraints added later; the zero frame is
// just a start.
ViewPtr plainView() {
  auto view = std::make_shared<View>(platform::Rect{});
  view->setWantsLayer(true);
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

// The copies of the strip from a moment's offset on: the sliding and the filling (or closing)
// pattern and the three coloured runs.
struct StripCopies {
  // The three runs carry the colours before, inside and after the active range; sliding and filler
  // carry the pattern.
  ViewPtr sliding, filler, first, second, third;
  // Both are also contained in constraints. They are kept apart because addMomentOfWidth and
  // deleteMoment change their constants to open or close the gap.
  LayoutConstraintPtr slidingLeft, fillerWidth;
  KeyframeScrubberScrollView::Constraints constraints;
};

// Adds the copies to the strip at once but returns their constraints inactive, so the caller must
// activate them. Insertion passes a filler of width 0 and a slide starting at the offset; deletion
// passes the full filler and a slide starting further right.
StripCopies makeStripCopies(KeyframeScrubberScrollView& scroll, double offset, double slideLeft, double slideWidth,
                            double phase, double fillWidth, KeyframeScrubberScrollView::Runs runs) {
  const auto& document = scroll.internalView();
  View* strip = scroll.stripView();
  View* pattern = scroll.stripPatternView();
  StripCopies c;
  auto tile = document->createCenterStripPatternImageAtPercent(phase);
  c.sliding = plainView();
  c.sliding->layer()->setBackgroundPattern(tile);
  c.filler = plainView();
  c.filler->layer()->setBackgroundPattern(tile);
  c.first = plainView();
  c.first->layer()->setBackgroundColor(document->stripBackgroundColor());
  c.second = plainView();
  c.second->layer()->setBackgroundColor(document->activeStripBackgroundColor());
  c.third = plainView();
  c.third->layer()->setBackgroundColor(document->stripBackgroundColor());
  // The coloured runs go in first so that the patterns lie in front of them. The views also have
  // to be in the hierarchy before the caller activates constraints that tie them to the strip.
  for (const auto& v : {c.first, c.second, c.third, c.sliding, c.filler}) strip->addSubview(v);

  c.slidingLeft = c.sliding->leftAnchor().constraintEqualToAnchor(pattern->leftAnchor(), slideLeft);
  c.fillerWidth = c.filler->widthAnchor().constraintEqualToConstant(fillWidth);
  c.constraints = {c.sliding->centerYAnchor().constraintEqualToAnchor(pattern->centerYAnchor()),
                   c.sliding->heightAnchor().constraintEqualToAnchor(pattern->heightAnchor()),
                   c.slidingLeft,
                   c.sliding->widthAnchor().constraintEqualToConstant(slideWidth),
                   c.filler->centerYAnchor().constraintEqualToAnchor(strip->centerYAnchor()),
                   c.filler->heightAnchor().constraintEqualToAnchor(pattern->heightAnchor()),
                   c.filler->leftAnchor().constraintEqualToAnchor(strip->leftAnchor(), offset),
                   c.fillerWidth};
  // Each run starts at the right edge of the one before, so a run of width 0 takes no room. With
  // offset 100 and widths 20, 280 and 100, they start at 100, 120 and 400. Only the first is tied
  // to the pattern horizontally, so moving slidingLeft leaves the colours where they are.
  View* previous = nullptr;
  for (const auto& [run, width] : {std::pair{c.first, runs.before}, {c.second, runs.active}, {c.third, runs.after}}) {
    c.constraints.push_back(run->centerYAnchor().constraintEqualToAnchor(c.sliding->centerYAnchor()));
    c.constraints.push_back(run->heightAnchor().constraintEqualToAnchor(c.sliding->heightAnchor()));
    c.constraints.push_back(previous ? run->leftAnchor().constraintEqualToAnchor(previous->rightAnchor())
                                     : run->leftAnchor().constraintEqualToAnchor(pattern->leftAnchor(), offset));
    c.constraints.push_back(run->widthAnchor().constraintEqualToConstant(width));
    previous = run.get();
  }
  return c;
}

}  // namespace

// Rounds to whole seconds, halves away from zero: 2.5 gives "3s" and 0.4 gives "0s". A duration
// that is not finite shows as "0s". The clamp keeps llround within range and the text well inside
// the 32 characters.
std::string KeyframeScrubberScrollView::momentDurationText(Time duration) {
  const double seconds = duration.seconds();
  const long long whole = std::isfinite(seconds) ? std::llround(std::clamp(seconds, -1e12, 1e12)) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%llds", whole);
  return text;
}

// Splits the strip from o to its end W at the active bounds L and R. With o = 100, w = 40, W =
// 500, L = 120 and R = 400, before is 20, active 280 and after 100, together the 400 from o to W.
KeyframeScrubberScrollView::Runs KeyframeScrubberScrollView::runsToStripEnd(double o, double w, double W) const {
  const double L = internalView_->activeLeftConstant(), R = internalView_->activeRightConstant();
  Runs r;
  r.before = (L > 0 && L > o) ? L - o : 0;
  if (L > 0 && L > o + w) {
    // The active range begins beyond the moment's end, so only the run before it gets a width.
    r.active = r.after = 0;
  } else if (R < 0) {
    // A negative R counts as no right bound: the active run reaches to the strip's end.
    r.active = W - o - r.before;
    r.after = 0;
  } else if (o >= R) {
    // The offset is at or past the right bound, so nothing from here on is active.
    r.active = 0;
    r.after = W - o;
  } else if (W - R > 0) {
    r.active = R - o - r.before;
    r.after = W - R;
  } else {
    r.active = W - o - r.before;
    r.after = W - R;
  }
  return r;
}

KeyframeScrubberScrollView::Runs KeyframeScrubberScrollView::insertionRuns(double o, double w) const {
  // The strip has grown by the moment's width; the widths are used as they are.
  return runsToStripEnd(o, w, currentWidth() + w);
}

// Uses the current width without adding w, unlike insertionRuns. The clamps matter when R lies
// past the strip's end: with W = 300, R = 320, o = 100 and L = 0, after comes out as -20 and
// becomes 0.
KeyframeScrubberScrollView::Runs KeyframeScrubberScrollView::deletionRuns(double o, double w) const {
  Runs r = runsToStripEnd(o, w, currentWidth());
  r.before = std::max(0.0, r.before);
  r.active = std::max(0.0, r.active);
  r.after = std::max(0.0, r.after);
  return r;
}

// A null moment is measured as zero time here and then turned away by addMomentOfWidth, which
// returns null.
KeyframeScrollViewUpdatesPtr KeyframeScrubberScrollView::addMoment(const std::shared_ptr<CocoaMoment>& moment,
                                                                   bool initial) {
  const double width = widthOfTime(moment ? moment->duration() : Time::zero());
  const double offset = elementOffsetForTime(moment ? moment->presentationTime() : Time::zero());
  return addMomentOfWidth(width, offset, moment, initial);
}

// With initial set, the moment is built at its final size and the result is null, so null does not
// by itself mean failure. Otherwise the band and handle start at width 0, and the returned updates
// hold the values that open them.
KeyframeScrollViewUpdatesPtr KeyframeScrubberScrollView::addMomentOfWidth(double w, double o,
                                                                          const std::shared_ptr<CocoaMoment>& moment,
                                                                          bool initial) {
  if (!internalView_ || !moment) return nullptr;
  auto updates = initial ? nullptr : std::make_shared<KeyframeScrollViewUpdates>();
  const ViewPtr& clipping = internalView_->stripClippingView();
  View* strip = stripView();
  auto node = MomentNode::create();

  auto handle = PaddedElementView::create();
  handle->setPadding(0);
  handle->setTranslatesAutoresizingMaskIntoConstraints(false);
  const ViewPtr& handleBar = handle->internalView();
  handleBar->setWantsLayer(true);
  handleBar->layer()->setBackgroundColor(Color::white());
  handleBar->layer()->setCornerRadius(2);
  auto background = PassthroughView::create();
  background->setWantsLayer(true);
  background->setTranslatesAutoresizingMaskIntoConstraints(false);
  background->layer()->setBackgroundColor(kMomentBlue);
  auto label = PassthroughLabel::create();
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setAlignment(platform::TextAlignment::Right);
  label->setFontSize(10);
  label->setTextColor(Color::white());
  label->setStringValue(momentDurationText(moment->duration()));
  label->setAlphaValue(initial && currentMode_ == 2 ? 1 : 0);
  auto grip = PassthroughView::create();
  grip->setWantsLayer(true);
  grip->setTranslatesAutoresizingMaskIntoConstraints(false);
  grip->layer()->setBackgroundColor(kGripGrey);
  grip->layer()->setCornerRadius(1);
  handleBar->addSubview(grip);
  clipping->addSubview(background);
  clipping->addSubview(label);
  clipping->addSubview(handle);
  // The factor 1/12 plus 1 makes the grip 2 wide on a full handle of 12. The label hangs off the
  // handle's left edge and so follows the band's end. These constraints hold in every mode, unlike
  // the sets below.
  LayoutConstraint::activateConstraints(
      {grip->centerXAnchor().constraintEqualToAnchor(handleBar->centerXAnchor()),
       grip->centerYAnchor().constraintEqualToAnchor(handleBar->centerYAnchor()),
       grip->widthAnchor().constraintEqualToAnchor(handleBar->widthAnchor(), 1.0 / 12, 1),
       grip->heightAnchor().constraintEqualToConstant(16),
       label->rightAnchor().constraintEqualToAnchor(handleBar->leftAnchor(), -8),
       label->centerYAnchor().constraintEqualToAnchor(handleBar->centerYAnchor(), -2),
       label->heightAnchor().constraintEqualToConstant(10)});

  // Created inactive. The same constraint objects go into the shared mode list and into the node,
  // which lets deleteMoment name exactly these for removal.
  const Constraints momentSet = {background->centerYAnchor().constraintEqualToAnchor(strip->centerYAnchor()),
                                 background->heightAnchor().constraintEqualToAnchor(strip->heightAnchor())};
  auto position = background->leftAnchor().constraintEqualToAnchor(strip->leftAnchor(), o);
  auto widthConstraint = background->widthAnchor().constraintEqualToConstant(initial ? w : 0);
  auto handleWidth = handleBar->widthAnchor().constraintEqualToConstant(initial ? 12 : 0);
  if (momentModeConstraints) momentModeConstraints->insert(momentModeConstraints->end(), momentSet.begin(), momentSet.end());

  // Stays empty for an initial moment, so activating copies.constraints further down then does
  // nothing.
  StripCopies copies;
  if (!initial) {
    const double phase = stripPatternPercentAtOffset(o);
    // The sliding copy covers the strip from o to its end. With a strip of 500, o = 100 and w = 40
    // it is 400 wide and moves from 100 to 140, while the filler at 100 grows from 0 to 40 and
    // covers the gap.
    const double slideWidth = widthConstraint_->constant() - o;
    copies = makeStripCopies(*this, o, o, slideWidth, phase, 0, insertionRuns(o, w));
    for (const auto& v : {copies.sliding, copies.first, copies.second, copies.third, copies.filler})
      updates->addViewToRemove(v);
    updates->addConstraintConstantUpdate(copies.slidingLeft, copies.slidingLeft->constant() + w);
    updates->addConstraintConstantUpdate(copies.fillerWidth, w);
  }

  // Outside moment mode the band shrinks to the lowest 15 percent of the strip. Three modes share
  // this one set.
  const Constraints keyframeSet = {background->bottomAnchor().constraintEqualToAnchor(strip->bottomAnchor()),
                                   background->heightAnchor().constraintEqualToAnchor(strip->heightAnchor(), 0.15, 0)};
  for (const auto& list : {keyframeModeConstraints, trimModeConstraints, easingEditModeConstraints})
    if (list) list->insert(list->end(), keyframeSet.begin(), keyframeSet.end());
  // Pinned to the band's right edge, the handle moves whenever the band's width or position
  // changes, in either layout.
  const Constraints handleSet = {handleBar->rightAnchor().constraintEqualToAnchor(background->rightAnchor()),
                                 handleBar->topAnchor().constraintEqualToAnchor(background->topAnchor()),
                                 handleBar->bottomAnchor().constraintEqualToAnchor(background->bottomAnchor())};

  // Only one set may be active at a time, since both fix the band's height, one to the full strip
  // and one to 0.15 of it.
  if (currentMode_ == 2) {
    LayoutConstraint::activateConstraints(momentSet);
  } else {
    LayoutConstraint::activateConstraints(keyframeSet);
    label->setAlphaValue(0);
    handle->setAlphaValue(0);
  }
  position->setActive(true);
  widthConstraint->setActive(true);
  LayoutConstraint::activateConstraints(copies.constraints);
  LayoutConstraint::activateConstraints(handleSet);
  handleWidth->setActive(true);

  node->moment = moment;
  node->backgroundView = background;
  node->setElementView(handle);
  node->backgroundWidthConstraint = widthConstraint;
  node->handleWidthConstraint = handleWidth;
  node->setPositionConstraint(position);
  node->momentModeConstraints() = momentSet;
  node->keyframeModeConstraints() = keyframeSet;
  node->momentHandleConstraints = handleSet;
  node->durationLabel = label;
  node->setDraggingDelegate(self());
  // updateMoment and deleteMoment find the node again through this key.
  moments_[moment->momentKey()] = node;

  if (updates) {
    updates->addConstraintConstantUpdate(widthConstraint, w);
    updates->addConstraintConstantUpdate(handleWidth, 12);
    updates->addViewAlphaUpdate(label, 1);
  }
  if (currentMode_ != 2) node->setEnabled(false);
  return updates;
}

// The label text and the stored moment change at once, but the new width and position are only
// placed in the updates. An unchanged moment gives an empty, non-null result; an unknown or zero
// key gives null.
KeyframeScrollViewUpdatesPtr KeyframeScrubberScrollView::updateMoment(const std::shared_ptr<CocoaMoment>& moment) {
  if (!moment || moment->momentKey() == 0) return nullptr;
  auto it = moments_.find(moment->momentKey());
  if (it == moments_.end() || !it->second) return nullptr;
  MomentNode& node = *it->second;
  auto updates = std::make_shared<KeyframeScrollViewUpdates>();
  // Compares with the stored moment, so that must not be replaced until both checks are done. A
  // caller that alters the stored object in place and passes it back produces no width or position
  // update.
  if (!node.moment || node.moment->duration() != moment->duration())
    updates->addConstraintConstantUpdate(node.backgroundWidthConstraint, widthOfTime(moment->duration()));
  if (!node.moment || node.moment->presentationTime() != moment->presentationTime())
    updates->addConstraintConstantUpdate(node.positionConstraint(), elementOffsetForTime(moment->presentationTime()));
  node.moment = moment;
  if (auto label = std::dynamic_pointer_cast<platform::Label>(node.durationLabel))
    label->setStringValue(momentDurationText(moment->duration()));
  return updates;
}

// Puts the closing copies in place immediately and returns updates that shrink the moment, slide
// the copies together and list the views and constraints to remove.
KeyframeScrollViewUpdatesPtr KeyframeScrubberScrollView::deleteMoment(const std::shared_ptr<CocoaMoment>& moment) {
  if (!moment || moment->momentKey() == 0) return nullptr;
  auto it = moments_.find(moment->momentKey());
  if (it == moments_.end() || !it->second || !internalView_) return nullptr;
  std::shared_ptr<MomentNode> node = it->second;
  // Offset and width are read from the constraints, so the copies match what is laid out rather
  // than what the moment's times would give.
  const double o = node->positionConstraint() ? node->positionConstraint()->constant() : 0;
  const double w = node->backgroundWidthConstraint ? node->backgroundWidthConstraint->constant() : 0;
  auto updates = std::make_shared<KeyframeScrollViewUpdates>();
  updates->setOffsetToShiftTo(o);

  const double l = stripPatternPercentAtOffset(o);
  const double m = stripPatternPercentAtOffset(o + w);
  // Keeps the phase difference positive when the phase has wrapped between the moment's start and
  // end; equal phases count as one whole step.
  const double k = m > l ? 0 : 1;
  // The sliding copy uses the tile for phase l, so it starts at the last spot before the moment's
  // end with that phase. For o = 100, w = 50, l = 0.75 and m = 0.25, k is 1, the difference is 0.5
  // and U is 150 - 10 = 140.
  const double U = (o + w) - 20 * (m - l + k);
  StripCopies copies =
      makeStripCopies(*this, o, U, std::max(0.0, widthConstraint_->constant() - U), l, w, deletionRuns(o, w));
  LayoutConstraint::activateConstraints(copies.constraints);

  for (const auto& v : {copies.sliding, copies.filler, copies.first, copies.second, copies.third})
    updates->addViewToRemove(v);
  updates->addConstraintToDeactivate(node->backgroundWidthConstraint);
  updates->addConstraintToDeactivate(node->handleWidthConstraint);
  updates->addViewToRemove(node->backgroundView);
  updates->addViewToRemove(node->durationLabel);
  updates->addViewToRemove(node->view());
  // addMomentOfWidth put this one set into three mode lists, so it has to leave all three, or they
  // would keep constraints of a band that is gone.
  if (!node->keyframeModeConstraints().empty()) {
    updates->addKeyframeModeConstraintsToRemove(node->keyframeModeConstraints());
    updates->addTrimModeConstraintsToRemove(node->keyframeModeConstraints());
    updates->addEasingEditModeConstraintsToRemove(node->keyframeModeConstraints());
  }
  if (!node->momentModeConstraints().empty()) updates->addMomentModeConstraintsToRemove(node->momentModeConstraints());
  updates->addConstraintConstantUpdate(node->backgroundWidthConstraint, 0);
  updates->addConstraintConstantUpdate(node->handleWidthConstraint, 0);
  // The slide from U back to o and the filler's shrinking from w to 0 belong together: they close
  // the strip over the deleted moment.
  updates->addConstraintConstantUpdate(copies.slidingLeft, o);
  updates->addConstraintConstantUpdate(copies.fillerWidth, 0);
  updates->addViewAlphaUpdate(node->durationLabel, 0);
  // From here on the key is unknown, so a second delete or an update returns null even if the
  // returned updates have yet to be applied.
  moments_.erase(it);
  return updates;
}
