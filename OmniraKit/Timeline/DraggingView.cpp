/*
 * Builds the strip's view tree once, when create() runs, and places it by plain frames on each
 * layout() pass. The active section is held as two offsets from the track's left edge: the update
 * methods store them and adjust the matching constraints, and layout() turns the same offsets into
 * overlay frames. Drags take a separate path, where the distance since the stored position goes to
 * the delegate and this view moves nothing itself.
 */
#include "OmniraKit/Timeline/DraggingView.h"

#include <cmath>

using platform::Color;
using platform::LayoutConstraint;
using platform::LayoutConstraintPtr;
using platform::Rect;
using platform::View;
using platform::ViewPtr;

namespace {

ViewPtr plainView(std::optional<Color> background) {
  auto view = std::make_shared<View>(Rect{});
  view->setWantsLayer(true);
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  // An empty background suits the tick view, whose layer is given a pattern instead of a colour.
  view->layer()->setBackgroundColor(background);
  return view;
}

}  // namespace

std::shared_ptr<DraggingView> DraggingView::create(Rect frame) {
  auto view = std::shared_ptr<DraggingView>(new DraggingView(frame));
  // Setup waits until a shared_ptr owns the view: the tick tile takes weak_from_this(), which
  // would be empty inside the constructor and leave the tile drawing nothing.
  view->commonInit();
  return view;
}

void DraggingView::commonInit() {
  setWantsLayer(true);
  layer()->setBackgroundColor(Color::clear());
  activeLeftConstant_ = 0;
  // A negative right offset goes together with defaultRight being active, the state makeOverlay()
  // leaves; updateActiveSectionEnd() relies on this pairing to know when to switch.
  activeRightConstant_ = -1;
  centerStripSetup();
}

// Both views must already be in stripView_'s tree, since that view receives the constraints.
// defaultRight ties the overlay to the band's right edge, while right measures from the band's
// left edge, so its constant is the section's end offset.
DraggingView::SectionConstraints DraggingView::makeOverlay(const ViewPtr& band, const ViewPtr& overlay) {
  SectionConstraints c;
  c.left = overlay->leftAnchor().constraintEqualToAnchor(band->leftAnchor(), 0);
  c.defaultRight = overlay->rightAnchor().constraintEqualToAnchor(band->rightAnchor(), 0);
  c.right = overlay->rightAnchor().constraintEqualToAnchor(band->leftAnchor(), 0);  // made, kept inactive
  LayoutConstraint::activateConstraints({c.left, c.defaultRight});
  stripView_->addConstraints({c.left, c.defaultRight});
  return c;
}

void DraggingView::centerStripSetup() {
  stripClippingView_ = plainView(Color::clear());
  stripClippingView_->layer()->setMasksToBounds(true);
  addSubview(stripClippingView_);
  std::vector<LayoutConstraintPtr> own = {
      stripClippingView_->leftAnchor().constraintEqualToAnchor(leftAnchor(), 40),
      stripClippingView_->rightAnchor().constraintEqualToAnchor(rightAnchor(), -40),
      stripClippingView_->centerYAnchor().constraintEqualToAnchor(centerYAnchor(), 0),
      stripClippingView_->heightAnchor().constraintEqualToAnchor(heightAnchor(), 0)};
  LayoutConstraint::activateConstraints(own);
  addConstraints(own);

  stripView_ = plainView(Color::clear());
  stripView_->setAlphaValue(0.8);
  stripClippingView_->addSubview(stripView_);
  std::vector<LayoutConstraintPtr> clip = {
      stripView_->leftAnchor().constraintEqualToAnchor(stripClippingView_->leftAnchor(), 0),
      stripView_->rightAnchor().constraintEqualToAnchor(stripClippingView_->rightAnchor(), 0),
      stripView_->topAnchor().constraintEqualToAnchor(stripClippingView_->topAnchor(), getStripTopPadding()),
      stripView_->bottomAnchor().constraintEqualToAnchor(stripClippingView_->bottomAnchor(), -getStripBottomPadding())};
  LayoutConstraint::activateConstraints(clip);
  stripClippingView_->addConstraints(clip);

  stripPatternImage_ = createCenterStripPatternImageAtPercent(0);
  stripPatternBackgroundView_ = plainView(stripBackgroundColor_);
  centerOverlay_ = plainView(activeStripBackgroundColor_);
  stripPatternView_ = plainView(std::nullopt);
  stripPatternView_->layer()->setBackgroundPattern(stripPatternImage_);
  stripView_->addSubview(stripPatternBackgroundView_);
  // Added between the background and the ticks, so the darker section covers the band's colour
  // while the tick lines stay visible over it.
  stripView_->addSubview(centerOverlay_);
  stripView_->addSubview(stripPatternView_);
  std::vector<LayoutConstraintPtr> centre = {
      stripPatternView_->leftAnchor().constraintEqualToAnchor(stripView_->leftAnchor(), 0),
      stripPatternView_->rightAnchor().constraintEqualToAnchor(stripView_->rightAnchor(), 0),
      stripPatternView_->centerYAnchor().constraintEqualToAnchor(stripView_->centerYAnchor(), 0),
      stripPatternView_->heightAnchor().constraintEqualToAnchor(stripView_->heightAnchor(), getStripInnerRatio(), 0),
      stripPatternBackgroundView_->leftAnchor().constraintEqualToAnchor(stripPatternView_->leftAnchor(), 0),
      stripPatternBackgroundView_->rightAnchor().constraintEqualToAnchor(stripPatternView_->rightAnchor(), 0),
      stripPatternBackgroundView_->centerYAnchor().constraintEqualToAnchor(stripPatternView_->centerYAnchor(), 0),
      stripPatternBackgroundView_->heightAnchor().constraintEqualToAnchor(stripPatternView_->heightAnchor(), 0)};
  LayoutConstraint::activateConstraints(centre);
  stripView_->addConstraints(centre);
  center_ = makeOverlay(stripPatternBackgroundView_, centerOverlay_);

  upperStripView_ = plainView(stripBackgroundColor_);
  upperStripView_->layer()->setMasksToBounds(true);
  // The y axis is not flipped here, so maximum y is the top: the outer corners are rounded and the
  // edge meeting the centre band stays straight. Masking also cuts the overlay to those corners.
  upperStripView_->layer()->setMaskedCorners(platform::kLayerMinXMaxYCorner | platform::kLayerMaxXMaxYCorner);
  upperOverlay_ = plainView(activeStripBackgroundColor_);
  upperStripView_->addSubview(upperOverlay_);
  stripView_->addSubview(upperStripView_);
  upper_ = makeOverlay(upperStripView_, upperOverlay_);

  lowerStripView_ = plainView(stripBackgroundColor_);
  lowerStripView_->layer()->setMasksToBounds(true);
  lowerStripView_->layer()->setMaskedCorners(platform::kLayerMinXMinYCorner | platform::kLayerMaxXMinYCorner);
  lowerOverlay_ = plainView(activeStripBackgroundColor_);
  lowerStripView_->addSubview(lowerOverlay_);
  stripView_->addSubview(lowerStripView_);
  lower_ = makeOverlay(lowerStripView_, lowerOverlay_);

  setAccessibilityIdentifier("draggingView");
}

void DraggingView::placeOverlay(const ViewPtr& band, const ViewPtr& overlay) {
  const Rect b = band->frame();
  const bool inBand = overlay->superview() == band.get();  // the upper and lower overlays sit inside their band
  const double originX = inBand ? 0 : b.x, originY = inBand ? 0 : b.y;
  const double left = activeLeftConstant_;
  // An end of 0 counts as set and gives an empty section. With offsets 40 and 120 the overlay
  // starts 40 points into the band and is 80 wide; a start past the end gives width 0, not a
  // negative one.
  const double right = activeRightConstant_ >= 0 ? activeRightConstant_ : b.size.width;
  overlay->setFrame(Rect{originX + left, originY, {std::max(0.0, right - left), b.size.height}});
}

void DraggingView::layout() {
  // The frames the constraints above describe. The views inside the margins are not flipped:
  // the track's top padding lies at their maximum y.
  const Rect own = bounds();
  // For bounds of 480 × 144 the clipping view is 400 × 144 and the strip is 100 high from y = 10.
  // Inside it the centre band takes 65 points from y = 17.5, leaving 17.5 for each outer band.
  stripClippingView_->setFrame(Rect{40, 0, {std::max(0.0, own.size.width - 80), own.size.height}});
  const Rect clip = stripClippingView_->bounds();
  stripView_->setFrame(Rect{0, getStripBottomPadding(),
                            {clip.size.width, std::max(0.0, clip.size.height - getStripTopPadding() - getStripBottomPadding())}});
  const Rect strip = stripView_->bounds();
  const double centreHeight = strip.size.height * getStripInnerRatio();
  const double centreBottom = (strip.size.height - centreHeight) / 2;
  stripPatternView_->setFrame(Rect{0, centreBottom, {strip.size.width, centreHeight}});
  stripPatternBackgroundView_->setFrame(stripPatternView_->frame());
  upperStripView_->setFrame(Rect{0, centreBottom + centreHeight, {strip.size.width, strip.size.height - centreBottom - centreHeight}});
  lowerStripView_->setFrame(Rect{0, 0, {strip.size.width, centreBottom}});
  // The overlays read their bands' frames, so they are placed after the bands.
  placeOverlay(stripPatternBackgroundView_, centerOverlay_);
  placeOverlay(upperStripView_, upperOverlay_);
  placeOverlay(lowerStripView_, lowerOverlay_);

  // The padding equals the top and bottom paddings together, so the radius is an eighth of the
  // strip's height: 12.5 for a view 144 high.
  cornerRadius_ = (stripClippingView_->bounds().size.height - getStripPadding()) * 0.125;
  stripClippingView_->layer()->setCornerRadius(cornerRadius_);
  upperStripView_->layer()->setCornerRadius(cornerRadius_);
  lowerStripView_->layer()->setCornerRadius(cornerRadius_);
}

std::shared_ptr<platform::DrawnImage> DraggingView::createCenterStripPatternImageAtPercent(double percent) {
  // The tile holds the view weakly and reads the colour each time it is drawn.
  std::weak_ptr<View> weakSelf = weak_from_this();
  return std::make_shared<platform::DrawnImage>(
      platform::Size{20, 20}, false, [weakSelf, percent](std::vector<platform::FilledRect>& fills) {
        const auto self = std::static_pointer_cast<DraggingView>(weakSelf.lock());
        if (!self) return;
        const Color color = self->stripSecondColor_;
        // The line is 1 point wide in a 20-point tile, so it crosses the left edge past 0.95. At
        // 0.97 the pieces are 0.6 wide at x = 0 and 0.4 wide at x = 19.6, and repeated tiles join
        // them. At 1 the left piece is empty and the other lies at 19, the same as at 0.
        if (percent > 0.95) {
          // The line would leave the tile at the left: its two pieces at both edges.
          fills.push_back({Rect{0, 0, {(1 - percent) * 20, 20}}, color});
          fills.push_back({Rect{20 - (percent - 0.95) * 20, 0, {(percent - 0.95) * 20, 20}}, color});
        } else {
          fills.push_back({Rect{19 - 20 * percent, 0, {1, 20}}, color});
        }
      });
}

void DraggingView::updateActiveSectionStartEnd(double start, double end) {
  updateActiveSectionStart(start);
  updateActiveSectionEnd(end);
}

void DraggingView::updateActiveSectionStart(double offset) {
  activeLeftConstant_ = offset;
  for (auto* s : {&upper_, &center_, &lower_}) s->left->setConstant(offset);
}

void DraggingView::updateActiveSectionEnd(double offset) {
  // The previous sign tells which right-edge constraint is active, so it is read before being
  // overwritten. Going from -1 to 120 sets the constant and swaps, 120 to 200 changes only the
  // constant, and 200 to -1 swaps back.
  const double old = activeRightConstant_;
  activeRightConstant_ = offset;
  if (offset < 0) {
    if (old >= 0)
      for (auto* s : {&upper_, &center_, &lower_}) {
        s->right->setActive(false);
        s->defaultRight->setActive(true);
      }
    return;
  }
  for (auto* s : {&upper_, &center_, &lower_}) s->right->setConstant(offset);
  if (old < 0)
    for (auto* s : {&upper_, &center_, &lower_}) {
      // The old edge is released first, so the overlay's right side is not tied to two places at
      // once.
      s->defaultRight->setActive(false);
      s->right->setActive(true);
    }
}

bool DraggingView::isDraggingView(const View* view) const {
  if (!view) return false;
  return view == stripView_.get() || view == stripPatternBackgroundView_.get() || view == centerOverlay_.get() ||
         view == stripPatternView_.get() || view == upperStripView_.get() || view == lowerStripView_.get();
}

void DraggingView::drag(platform::Point point) {
  // The lock is not held across the callback, so the delegate may call dragPos() without a
  // deadlock and still gets the previous point. Moving from (100, 50) to (108, 50) reports (8, 0).
  // The position advances even without a delegate.
  const platform::Point last = dragPos();
  if (auto delegate = draggingDelegate()) delegate->draggingChange({point.x - last.x, point.y - last.y});
  setDragPos(point);
}
