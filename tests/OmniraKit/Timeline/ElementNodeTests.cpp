/*
 * Checks the draggable handles, round markers and nodes that make up the strip's elements. Mouse
 * events enter through a view, which asks its node; the node passes them to a weakly held dragging
 * delegate and hands back how far the element really moved. The nodes keep their views, while the
 * views only point back weakly. Circle views report taps to a delegate of their own and decide by
 * shape and enabled state who receives a click.
 */
#include <gtest/gtest.h>

#include "OmniraKit/Timeline/ElementNode.h"
#include "OmniraKit/Timeline/MomentNode.h"
#include "OmniraKit/Timeline/PaddedElementView.h"
#include "platform/ui/Cursor.h"

using platform::MouseEvent;
using platform::Rect;

namespace {

// Lets an element move at most `limit` points to the right of where the drag began.
struct BoundedDragger : ElementDraggingDelegate {
  // Returns the part of the delta it accepts, which the view uses to advance its stored location.
  // With a limit of 10, a delta of 15 gives 10 and the next 5 gives 0. Negative deltas pass in
  // full and win back room to the right.
  double userDraggedViewForNode(ElementView&, ElementNode& node, double delta, const MouseEvent&) override {
    nodes.push_back(&node);
    const double applied = std::min(delta, limit - moved);
    moved += applied;
    return applied;
  }
  void userGrabbedViewForNode(ElementView&, ElementNode&) override { log.push_back("grab"); }
  void userReleasedViewForNode(ElementView&, ElementNode&) override { log.push_back("release"); }
  double limit = 10, moved = 0;
  std::vector<ElementNode*> nodes;
  std::vector<std::string> log;
};

// Stores the addresses of the tapped views, so a test can tell which circle reported and how
// often.
struct Taps : CircleImageTapDelegate {
  void isTapped(CircleImageView& view) override { tapped.push_back(&view); }
  std::vector<CircleImageView*> tapped;
};

// The handle spans x 100 to 120 of the strip. The fixture holds the only lasting strong reference
// to the dragger, so resetting it there makes the node's reference expire.
class ElementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    strip = std::make_shared<platform::View>(Rect{0, 0, {400, 100}});
    handle = ElementView::create(Rect{100, 0, {20, 100}});
    strip->addSubview(handle);
    node = ElementNode::create();
    node->setElementView(handle);
    node->setDraggingDelegate(dragger);
  }
  std::shared_ptr<platform::View> strip;
  std::shared_ptr<ElementView> handle;
  std::shared_ptr<ElementNode> node;
  std::shared_ptr<BoundedDragger> dragger = std::make_shared<BoundedDragger>();
};

TEST_F(ElementTest, TheStoredLocationAdvancesByTheAppliedDeltaOnly) {
  ASSERT_TRUE(handle->isEnabled());
  handle->mouseDown({{110, 50}});
  handle->mouseDragged({{125, 50}});  // 15 asked, 10 applied: the element stops at its bound
  // 110 plus the applied 10, not the mouse's 125. Storing 125 would make the element start back as
  // soon as the mouse turned, before the pointer was over it again.
  EXPECT_EQ(handle->lastDragLocation().x, 120);
  handle->mouseDragged({{125, 50}});
  EXPECT_EQ(handle->lastDragLocation().x, 120);
  dragger->limit = 100;
  // The delta is measured from the stored 120, so 118 asks for -2 and the element catches up with
  // the mouse.
  handle->mouseDragged({{118, 50}});  // the mouse is back past where the element stopped
  EXPECT_EQ(handle->lastDragLocation().x, 118);
  EXPECT_EQ(dragger->nodes.front(), node.get());
  handle->mouseUp({{118, 50}});
  EXPECT_EQ(dragger->log, (std::vector<std::string>{"grab", "release"}));
}

TEST_F(ElementTest, ReleasingOutsideSetsTheArrowAndStillReportsTheRelease) {
  // The cursor is global state, so it is set to something other than the arrow first; otherwise
  // the check below could pass by chance.
  platform::CursorState::set(platform::Cursor::ResizeLeftRight);
  handle->mouseDown({{110, 50}});
  // x 300 is far outside the handle, yet the grab has to end with a release so that the delegate's
  // two calls stay paired.
  handle->mouseUp({{300, 50}});
  EXPECT_EQ(platform::CursorState::current(), platform::Cursor::Arrow);
  EXPECT_EQ(dragger->log, (std::vector<std::string>{"grab", "release"}));
  EXPECT_FALSE(handle->isGrabbed());
}

TEST_F(ElementTest, WithoutADelegateOrDisabledNothingIsReported) {
  handle->setEnabled(false);
  handle->mouseDown({{110, 50}});
  handle->mouseDragged({{125, 50}});
  handle->mouseUp({{125, 50}});
  EXPECT_TRUE(dragger->log.empty());
  // Drops the last strong reference. The call below then finds no delegate and answers 0, meaning
  // that nothing moved.
  dragger.reset();  // the node holds it weakly
  handle->setEnabled(true);
  EXPECT_EQ(node->userDraggedView(*handle, 5, {}), 0);
}

TEST_F(ElementTest, CursorRectanglesShowTheResizeCursorOnlyWhenEnabledAndRebuildOnChange) {
  ASSERT_EQ(handle->cursorRects().size(), 1u);
  EXPECT_EQ(handle->cursorRects()[0].cursor, platform::Cursor::ResizeLeftRight);
  EXPECT_EQ(handle->cursorRects()[0].rect, handle->bounds());
  const int rebuilds = handle->cursorRectRebuilds();
  // Setting the value it already has must not cost a rebuild, so the counter stays where it was.
  handle->setEnabled(true);
  EXPECT_EQ(handle->cursorRectRebuilds(), rebuilds);
  // The node hands the change on to its element view, whose rectangles go at once.
  node->setEnabled(false);
  EXPECT_TRUE(handle->cursorRects().empty());
  node->removeCursorRects();
  EXPECT_TRUE(handle->cursorRects().empty());
}

TEST(ElementNodeViews, ACircleViewLinksBackWeaklyAndANodeWithoutElementViewOnlyStoresTheDelegate) {
  auto node = ElementNode::create();
  auto circle = CircleImageView::create(Rect{0, 0, {20, 20}});
  node->setCircleView(circle);
  EXPECT_EQ(node->view(), circle);
  EXPECT_EQ(circle->parentNode(), node);
  auto dragger = std::make_shared<BoundedDragger>();
  // There is no element view to pass the delegate to, so the node just keeps it.
  node->setDraggingDelegate(dragger);
  EXPECT_EQ(node->elementDraggingDelegate(), dragger);
  std::weak_ptr<ElementNode> weakNode = node;
  // This is the only strong reference to the node. The circle is still alive here, so an owning
  // link back from it would form a cycle and the weak pointer would not expire.
  node.reset();
  EXPECT_TRUE(weakNode.expired());  // the view does not keep its node alive
}

TEST(ElementNodeViews, RemovingAMomentTakesItsViewsOutAndDeactivatesItsConstraints) {
  auto strip = std::make_shared<platform::View>();
  auto moment = MomentNode::create();
  auto handle = PaddedElementView::create(Rect{0, 0, {20, 20}});
  moment->setElementView(handle);
  moment->backgroundView = std::make_shared<platform::View>();
  moment->durationLabel = std::make_shared<platform::View>();
  // The handle is cast to the common view type so that the braced list has a single element type.
  for (const auto& v : {platform::ViewPtr(handle), moment->backgroundView, moment->durationLabel}) strip->addSubview(v);
  moment->backgroundWidthConstraint = moment->backgroundView->widthAnchor().constraintEqualToConstant(40);
  moment->handleWidthConstraint = handle->widthAnchor().constraintEqualToConstant(20);
  moment->momentHandleConstraints = {handle->leftAnchor().constraintEqualToAnchor(strip->leftAnchor())};
  platform::LayoutConstraint::activateConstraints(
      {moment->backgroundWidthConstraint, moment->handleWidthConstraint, moment->momentHandleConstraints[0]});
  // Taking a view out of its parent is not enough: the node also has to deactivate its width and
  // handle constraints and let go of its view pointers. The local handle keeps one view alive, so
  // the null pointers below come from the node itself.
  moment->removeViewFromSuperview();
  EXPECT_TRUE(strip->subviews().empty());
  EXPECT_FALSE(moment->backgroundWidthConstraint->isActive());
  EXPECT_FALSE(moment->handleWidthConstraint->isActive());
  EXPECT_FALSE(moment->momentHandleConstraints[0]->isActive());
  EXPECT_EQ(moment->view(), nullptr);
  EXPECT_EQ(moment->elementView(), nullptr);
}

TEST(PaddedElementViewLayout, PaddingWidensTheMouseAreaOnBothSides) {
  auto view = PaddedElementView::create(Rect{0, 0, {32, 40}});
  view->setPadding(6);
  view->layout();
  // Six points on each side leave 32 - 12 = 20 for the inner view. The right constant is negative
  // because it is measured inwards from the right edge.
  EXPECT_EQ(view->frame().size.width - view->internalView()->frame().size.width, 12);
  EXPECT_EQ(view->paddedLeftConstraint()->constant(), 6);
  EXPECT_EQ(view->paddedRightConstraint()->constant(), -6);
  EXPECT_EQ(view->accessibilityIdentifier(), "keyframeScrubberSelectionLimit");
}

TEST(CircleImageViewClicks, OnlyTheCircleTakesClicksAndADisabledOneSwallowsThem) {
  auto below = std::make_shared<platform::View>(Rect{0, 0, {100, 100}});
  auto circle = CircleImageView::create(Rect{10, 10, {20, 20}});
  below->addSubview(circle);
  circle->layout();
  // The circle has its centre at (20, 20) and a radius of 10. The point (11, 11) is about 12.7
  // from the centre, so it is in the square but not in the circle. A disabled circle still answers
  // for its own area, which keeps the click from reaching the view below.
  struct Case {
    bool enabled;
    platform::Point point;
    platform::View* expected;
  } cases[] = {
      {true, {20, 20}, circle.get()},
      {true, {11, 11}, below.get()},  // a corner of the square, outside the circle: falls through
      {false, {20, 20}, circle.get()},
      {false, {11, 11}, below.get()},
  };
  for (const auto& c : cases) {
    circle->setEnabled(c.enabled);
    EXPECT_EQ(below->hitTest(c.point), c.expected) << c.enabled << " " << c.point.x;
  }
}

TEST(CircleImageViewClicks, ATapIsReportedOnlyWhenEnabledAndReleasedInside) {
  auto parent = std::make_shared<platform::View>(Rect{0, 0, {100, 100}});
  auto circle = CircleImageView::create(Rect{10, 10, {20, 20}});
  parent->addSubview(circle);
  auto taps = std::make_shared<Taps>();
  circle->setTapDelegate(taps);
  circle->mouseDown({{20, 20}});
  circle->mouseUp({{20, 20}});
  circle->mouseDown({{20, 20}});
  circle->mouseUp({{60, 60}});  // released outside
  circle->setEnabled(false);
  circle->mouseDown({{20, 20}});
  // A disabled circle still tracks the button, but its release is not reported; of the three
  // clicks only the first one counts.
  EXPECT_TRUE(circle->isMouseDown());
  circle->mouseUp({{20, 20}});
  EXPECT_EQ(taps->tapped, (std::vector<CircleImageView*>{circle.get()}));
}

TEST(CircleImageViewImage, StartsHiddenShowsWithAnImageAndResizesByHeight) {
  auto circle = CircleImageView::create(Rect{0, 0, {40, 20}});
  EXPECT_TRUE(circle->imageView()->isHidden());
  circle->setImage(platform::Image{"Keyframe", std::nullopt});
  EXPECT_FALSE(circle->imageView()->isHidden());
  auto old = circle->imageWidthConstraint();
  // The width ratio is changed by swapping the constraint, so the old one has to be inactive or
  // two ratios would compete. Half the height of 20 gives the 10 points below.
  circle->setImageWidthMultiplier(0.5);
  EXPECT_FALSE(old->isActive());
  EXPECT_TRUE(circle->imageWidthConstraint()->isActive());
  circle->layout();
  EXPECT_EQ(circle->imageView()->frame().size.width, 10);
  EXPECT_EQ(circle->layer()->cornerRadius(), 20);
}

}  // namespace
