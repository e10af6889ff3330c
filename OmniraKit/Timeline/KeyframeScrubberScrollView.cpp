/*
 * Builds the scroll view around its own clip view and document view, then converts between times,
 * strip offsets and percents and reports scrubbing. Conversions rest on the document view's points
 * per second and on the total duration given to setDuration. Live-scroll notifications and
 * clip-view presses set two flags; while either is set, a reflected scroll is sent to the delegate
 * as a percent, held to the trim range when that applies. Scrolls outside those gestures still
 * update the trim picture but are not reported. commonInit has to finish first, because the other
 * methods use the views it makes.
 */
#include "OmniraKit/Timeline/KeyframeScrubberScrollView.h"

#include <cmath>

using platform::LayoutConstraint;
using platform::Rect;
using Time = platform::media::Time;

namespace {
// Stands in for the duration's timescale in timeOfWidth until a valid duration is set, and keeps
// such times to 1/100000 of a second.
constexpr int32_t kTimescaleWithoutDuration = 100000;
}

std::shared_ptr<KeyframeScrubberScrollView> KeyframeScrubberScrollView::create(Rect frame) {
  auto view = std::shared_ptr<KeyframeScrubberScrollView>(new KeyframeScrubberScrollView(frame));
  // Has to wait until the shared_ptr owns the view: commonInit calls shared_from_this, which has
  // no owner to find inside the constructor.
  view->commonInit();
  return view;
}

KeyframeScrubberScrollView::~KeyframeScrubberScrollView() {
  // The callbacks hold only weak pointers and do nothing once the view is gone, but their
  // registrations last until the token is removed.
  for (auto token : observers_) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

void KeyframeScrubberScrollView::commonInit() {
  initialDuration_ = totalDuration_ = Time::invalid();
  totalDurationSeconds_ = 0;
  // Strip offsets start at 0, so -1 is a value no point on the strip has.
  trimStartOffset_ = trimEndOffset_ = -1;
  internalPercent_ = 0;
  internalViewSidePadding_ = 80;
  elementTapsEnabled_ = true;
  scrollEnabled_ = true;

  setHasVerticalScroller(false);
  setHasHorizontalScroller(true);
  setHorizontalScrollElasticity(platform::ScrollElasticity::Allowed);
  setAutomaticallyAdjustsContentInsets(false);

  dragClipView_ = DraggableClipView::create(Rect{0, 0, bounds().size});
  auto self = std::static_pointer_cast<KeyframeScrubberScrollView>(shared_from_this());
  dragClipView_->setDraggingDelegate(std::static_pointer_cast<DraggableClipViewDelegate>(self));
  setContentView(dragClipView_);
  std::vector<platform::LayoutConstraintPtr> edges = {
      leftAnchor().constraintEqualToAnchor(dragClipView_->leftAnchor()),
      rightAnchor().constraintEqualToAnchor(dragClipView_->rightAnchor()),
      topAnchor().constraintEqualToAnchor(dragClipView_->topAnchor()),
      bottomAnchor().constraintEqualToAnchor(dragClipView_->bottomAnchor())};
  LayoutConstraint::activateConstraints(edges);
  addConstraints(edges);

  setHorizontalScroller(InvisibleScroller::create());

  internalView_ = DraggingView::create(Rect{0, 0, {800, bounds().size.height}});
  internalView_->setWantsLayer(true);
  internalView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  setDocumentView(internalView_);

  // A strong capture would let the notification center keep the view alive, and the destructor
  // that removes the observers would then never run.
  std::weak_ptr<KeyframeScrubberScrollView> weakSelf = self;
  auto& center = platform::NotificationCenter::defaultCenter();
  // No sender is named here, so scrollStart and scrollEnd compare the sender themselves through
  // isFromThisView.
  observers_.push_back(center.addObserver(std::string(platform::kScrollViewWillStartLiveScrollNotification), nullptr,
                                          [weakSelf](const platform::Notification& n) {
                                            if (auto s = weakSelf.lock()) s->scrollStart(n);
                                          }));
  observers_.push_back(center.addObserver(std::string(platform::kScrollViewDidEndLiveScrollNotification), nullptr,
                                          [weakSelf](const platform::Notification& n) {
                                            if (auto s = weakSelf.lock()) s->scrollEnd(n);
                                          }));

  keyframeModeConstraints = std::make_shared<Constraints>();
  momentModeConstraints = std::make_shared<Constraints>();
  trimModeConstraints = std::make_shared<Constraints>();
  easingEditModeConstraints = std::make_shared<Constraints>();
  // Shares the keyframe list rather than copying it, so constraints added through either pointer
  // show up in both.
  activeModeConstraints = keyframeModeConstraints;

  // Matches the 800 points of the initial frame; setDuration later changes this constant instead
  // of making a new constraint.
  widthConstraint_ = internalView_->widthAnchor().constraintEqualToConstant(800);
  std::vector<platform::LayoutConstraintPtr> document = {
      internalView_->leftAnchor().constraintEqualToAnchor(leftAnchor()),
      internalView_->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),
      internalView_->topAnchor().constraintEqualToAnchor(topAnchor()),
      internalView_->bottomAnchor().constraintEqualToAnchor(bottomAnchor())};
  widthConstraint_->setActive(true);
  LayoutConstraint::activateConstraints(document);
  addConstraints(document);
}

double KeyframeScrubberScrollView::widthOfTime(Time time) const {
  // An invalid time has zero width. At 40 points per second, 2.5 s gives 100 points.
  if (!time.isValid()) return 0;
  return time.seconds() * internalView_->secondWidth();
}

double KeyframeScrubberScrollView::secondsOfWidth(double width) const { return width / internalView_->secondWidth(); }

Time KeyframeScrubberScrollView::timeOfWidth(double width) const {
  // Using the duration's own timescale keeps times made from widths in the same units as the
  // clip's length.
  const int32_t timescale = totalDuration_.isValid() ? totalDuration_.timescale() : kTimescaleWithoutDuration;
  return Time::makeWithSeconds(width / internalView_->secondWidth(), timescale);
}

void KeyframeScrubberScrollView::setDuration(Time duration) {
  // An unchanged duration leaves initialDuration_, the constraint and the frame as they are.
  if (!duration.isValid() || duration == totalDuration_) return;
  initialDuration_ = duration;
  setDurationInternal(duration);
  widthConstraint_->setConstant(scrubberWidthForDuration(duration));
  // The document view's width follows its width constraint.
  Rect frame = internalView_->frame();
  frame.size.width = widthConstraint_->constant();
  // Writing the frame here makes the new width readable at once, without waiting for a layout pass
  // to apply the constraint.
  internalView_->setFrame(frame);
}

void KeyframeScrubberScrollView::setDurationInternal(Time duration) {
  if (!duration.isValid()) return;
  // Both fields change together because timeForPercent reads the Time while timeForPercentAlt
  // reads the seconds.
  totalDuration_ = duration;
  totalDurationSeconds_ = duration.seconds();
}

double KeyframeScrubberScrollView::scrubberWidthForDuration(Time duration) const {
  if (!duration.isValid()) return 0;
  // The padding belongs to the document and not to the strip: 10 s at 40 points per second gives
  // 400 + 80 = 480, while currentWidth gives 400.
  return widthOfTime(duration) + internalViewSidePadding_;
}

double KeyframeScrubberScrollView::currentWidth() const { return widthOfTime(totalDuration_); }

double KeyframeScrubberScrollView::percentForElementOffset(double offset) const {
  const double width = currentWidth();
  return width > 0 ? offset / width : 0;
}

Time KeyframeScrubberScrollView::timeForPercent(double percent) const {
  // Percents are fractions and are not clamped here: with a 10 s duration 0.25 gives 2.5 s, and
  // 1.2 gives 12 s.
  if (totalDuration_ <= Time::zero()) return Time::zero();
  // A time multiplied by a float keeps its timescale.
  return Time::makeWithSeconds(totalDuration_.seconds() * percent, totalDuration_.timescale());
}

double KeyframeScrubberScrollView::percentForTime(Time time) const {
  if (totalDuration_ <= Time::zero()) return 0;
  return time.seconds() / totalDuration_.seconds();
}

Time KeyframeScrubberScrollView::timeForPercentAlt(double percent) const {
  if (totalDurationSeconds_ == 0) return Time::zero();
  return Time::makeWithSeconds(totalDurationSeconds_ * percent, totalDuration_.timescale());
}

double KeyframeScrubberScrollView::stripPatternPercentAtOffset(double offset) const {
  const double s = secondsOfWidth(offset);
  // Finds how far an offset lies into its half second, from 0 up to 1. At 40 points per second,
  // offset 70 is 1.75 s, so f is 0.75, c is 1 and the result is 2 * (0.75 - 0.5) = 0.5.
  const double f = s - std::floor(static_cast<float>(s));
  const double c = std::floor(static_cast<float>(2 * f));
  return c < 1 ? 2 * f : 2 * (f - 0.5 * c);
}

double KeyframeScrubberScrollView::currentPercentAndWidth(double* width) {
  // Refreshes the cached percent on each read; without the views the last cached value is returned
  // and width is left untouched.
  if (internalView_ && dragClipView_) internalPercent_ = dragClipView_->currentPercentAndWidth(width);
  return internalPercent_;
}

double KeyframeScrubberScrollView::currentPercentGivenWidth(double width) {
  if (internalView_ && dragClipView_) internalPercent_ = dragClipView_->currentPercentGivenWidth(width);
  return internalPercent_;
}

void KeyframeScrubberScrollView::setPercent(double percent, DraggableClipView::Completion completion) {
  // Returning here drops the completion without running it.
  if (!internalView_ || !dragClipView_) return;
  dragClipView_->setPercent(percent, std::move(completion));
  // Read back from the clip view instead of copied from the argument, so the cache agrees with
  // what the clip view holds.
  internalPercent_ = dragClipView_->internalPercent();
}

void KeyframeScrubberScrollView::setOffset(double offset, DraggableClipView::Completion completion) {
  if (!internalView_ || !dragClipView_) return;
  // The cached percent is not refreshed here; the next currentPercent call does that.
  dragClipView_->setOffset(offset, std::move(completion));
}

double KeyframeScrubberScrollView::minVisibleScrollPosition() const {
  // Takes off half of the side padding, 40 of 80 points: a visible x of 100 gives 60, and near the
  // left end the result can be negative.
  return documentVisibleRect().x - internalViewSidePadding_ * 0.5;
}

void KeyframeScrubberScrollView::enableScrolling(bool enabled) {
  scrollEnabled_ = enabled;
  dragClipView_->setScrollEnabled(enabled);
}

void KeyframeScrubberScrollView::updateCursorRects() {
  for (auto& [key, node] : keyframes_)
    if (node) node->updateCursorRects();
  for (auto& [key, node] : moments_)
    if (node) node->updateCursorRects();
  if (startTrimElement) startTrimElement->updateCursorRects();
  if (endTrimElement) endTrimElement->updateCursorRects();
}

platform::View* KeyframeScrubberScrollView::hitTest(platform::Point point) {
  if (superview() && superview()->isHidden()) return nullptr;
  const platform::Point local = convertPointFromSuperview(point);
  const auto& children = subviews();
  // Goes from the last subview to the first, so the one drawn on top gets the first chance at the
  // point.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if ((*it)->isHidden()) continue;
    if (platform::View* hit = (*it)->hitTest(local)) return hit;
  }
  return nullptr;  // never itself: clicks beside the subviews reach the views behind
}

void KeyframeScrubberScrollView::layout() {
  ScrollView::layout();
  // Lets both ends of the strip reach the centre. At a width of 800 the inset is 400 - 40 = 360,
  // and the 40 points of padding before the strip bring its start to 400.
  const double inset = std::ceil(static_cast<float>(bounds().size.width * 0.5)) - 40;
  dragClipView_->updateContentInsets({0, inset, 0, inset});
  // The document's top and bottom follow this view's; its strip is placed before its elements.
  Rect document = internalView_->frame();
  document.size.height = bounds().size.height;
  internalView_->setFrame(document);
  internalView_->layout();
  placeElements();
}

void KeyframeScrubberScrollView::reflectScrolledClipView(platform::ClipView&) {
  // Only movement during a live scroll or a clip-view drag counts as the user's; reporting other
  // scrolls would send the delegate's own position changes back to it.
  if (currentlyScrolling_ || currentlyDragging_) {
    if (currentlyScrolling_) updateCursorRects();
    userChangedPercent();
  }
  updateCenterTrim();
}

void KeyframeScrubberScrollView::userChangedPercent() {
  auto delegate = scrubberScrollViewDelegate();
  if (!delegate || !internalView_) return;
  // Only the reported value is clamped, not the scroll position: with a trim from 0.2 to 0.6, a
  // scroll to 0.7 is reported as 0.6.
  double p = currentPercent();
  // Held to the trim range while it limits scrolling.
  if (clampScrollPercentToTrimRange()) {
    if (p < trimStartPercent())
      p = trimStartPercent();
    else if (p > trimEndPercent())
      p = trimEndPercent();
  }
  delegate->userScrubbedToPercent(p);
}

void KeyframeScrubberScrollView::scrollWheel(const platform::MouseEvent& event) {
  if (scrollEnabled_) ScrollView::scrollWheel(event);
}

bool KeyframeScrubberScrollView::isFromThisView(const platform::Notification& notification) const {
  // With several base classes, the View part may sit at another address than the whole object, so
  // the pointer is converted to View before it is compared as void.
  return notification.object.get() == static_cast<const void*>(static_cast<const platform::View*>(this));
}

void KeyframeScrubberScrollView::scrollStart(const platform::Notification& notification) {
  if (!isFromThisView(notification)) return;
  // Set before the delegate is called, so currentlyScrolling already answers true inside
  // startingDrag.
  currentlyScrolling_ = true;
  if (auto delegate = scrubberScrollViewDelegate()) delegate->startingDrag();
}

void KeyframeScrubberScrollView::scrollEnd(const platform::Notification& notification) {
  if (!isFromThisView(notification)) return;
  currentlyScrolling_ = false;
  if (auto delegate = scrubberScrollViewDelegate()) delegate->endingDrag();
}

void KeyframeScrubberScrollView::dragViewClicked() {
  // Stays set until dragViewReleased, and that span is what makes reflectScrolledClipView report
  // the drag.
  currentlyDragging_ = true;
  if (auto delegate = scrubberScrollViewDelegate()) delegate->startingDrag();
}

void KeyframeScrubberScrollView::dragViewReleased() {
  currentlyDragging_ = false;
  if (auto delegate = scrubberScrollViewDelegate()) delegate->endingDrag();
}
