/*
 * Builds small view trees by hand and checks hit testing, coordinate conversion, ownership and the
 * path of mouse events, then oval paths, clip-view scrolling and animation groups. A parent owns
 * its subviews, so several tests drop their own pointer and watch the view through a weak_ptr.
 * Mouse events go through passMouseEvent, which offers them to a view and then to its ancestors,
 * and returns the one that took them. No application is set up; the animation test drains the main
 * queue itself.
 */
#include <gtest/gtest.h>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

using platform::Point;
using platform::Rect;
using platform::View;

namespace {

TEST(ViewTree, HitTestFindsTheFrontmostVisibleSubviewAndNothingOutside) {
  auto root = std::make_shared<View>(Rect{0, 0, {100, 100}});
  auto back = std::make_shared<View>(Rect{10, 10, {50, 50}});
  auto front = std::make_shared<View>(Rect{30, 30, {50, 50}});
  root->addSubview(back);
  root->addSubview(front);
  // Both subviews cover (40, 40), as `back` spans 10 to 60 and `front` 30 to 80; the one added
  // last wins.
  EXPECT_EQ(root->hitTest({40, 40}), front.get());
  EXPECT_EQ(root->hitTest({15, 15}), back.get());
  EXPECT_EQ(root->hitTest({5, 5}), root.get());
  EXPECT_EQ(root->hitTest({100, 50}), nullptr);  // the maximum edge is outside
  front->setHidden(true);
  // A hidden view doesn't block the point, which falls through to the view behind it.
  EXPECT_EQ(root->hitTest({40, 40}), back.get());
}

TEST(ViewTree, PointsConvertThroughFramesBoundsOriginsAndFlips) {
  struct Flipped : View {
    using View::View;
    bool isFlipped() const override { return true; }
  };
  auto root = std::make_shared<View>(Rect{0, 0, {200, 100}});
  auto child = std::make_shared<View>(Rect{20, 10, {100, 50}});
  root->addSubview(child);
  child->setBoundsOrigin({-5, 0});
  // The frame origin is taken off and the bounds origin added: x is 25 - 20 - 5 = 0 and y is 15 -
  // 10 + 0 = 5.
  EXPECT_EQ(child->convertPointFromSuperview({25, 15}), (Point{0, 5}));
  // The root sits at the origin with no offset of its own, so window and superview coordinates
  // agree here.
  EXPECT_EQ(child->convertPointFromWindow({25, 15}), (Point{0, 5}));
  auto flipped = std::make_shared<Flipped>(Rect{0, 0, {100, 50}});
  root->addSubview(flipped);
  // A flipped view counts y from its top edge: 50 - 40 = 10.
  EXPECT_EQ(flipped->convertPointFromSuperview({10, 40}), (Point{10, 10}));
}

TEST(ViewTree, MovingAViewToAnotherParentLeavesTheOldOneAndKeepsItAlive) {
  auto a = std::make_shared<View>(), b = std::make_shared<View>();
  std::weak_ptr<View> child;
  {
    auto c = std::make_shared<View>();
    child = c;
    a->addSubview(c);
  }
  // `a` is the only lasting owner at this point; the locked temporary keeps the view alive while
  // it changes parents.
  b->addSubview(child.lock());
  EXPECT_TRUE(a->subviews().empty());
  ASSERT_EQ(b->subviews().size(), 1u);
  EXPECT_EQ(child.lock()->superview(), b.get());
  // `b` was the last owner, so the view must go with it; a reference left behind in `a` would keep
  // it alive.
  b.reset();
  EXPECT_TRUE(child.expired());
}

// Takes presses and wheel turns; a drag it hands to the default handler, as a subclass calling
// its superclass does.
class PressAndWheelView final : public View {
 public:
  void mouseDown(const platform::MouseEvent&) override { ++presses; }
  void scrollWheel(const platform::MouseEvent&) override { ++turns; }
  void mouseDragged(const platform::MouseEvent& event) override {
    ++drags;
    // The default handler marks the event as not taken, so it travels on to the next ancestor even
    // though `drags` has gone up.
    View::mouseDragged(event);
  }
  int presses = 0, turns = 0, drags = 0;
};

class DragView final : public View {
 public:
  void mouseDragged(const platform::MouseEvent&) override { ++drags; }
  int drags = 0;
};

TEST(ViewTree, AMouseEventGoesUpToTheNearestViewThatTakesIt) {
  auto root = std::make_shared<View>();
  auto handler = std::make_shared<PressAndWheelView>();
  auto plain = std::make_shared<View>();
  auto leaf = std::make_shared<DragView>();
  root->addSubview(handler);
  handler->addSubview(plain);
  plain->addSubview(leaf);
  struct Case {
    // A pointer to a virtual member still dispatches virtually, so &View::mouseDown runs the
    // override of whichever view is asked.
    View::MouseHandler handler;
    View* from;
    View* taker;
  };
  const Case cases[] = {
      {&View::mouseDown, leaf.get(), handler.get()},      // past a view without a handler
      {&View::scrollWheel, plain.get(), handler.get()},
      {&View::mouseDragged, leaf.get(), leaf.get()},      // the first taker keeps it
      {&View::mouseDragged, plain.get(), nullptr},        // left by the handler's superclass call
      {&View::mouseUp, leaf.get(), nullptr},              // nobody takes it
      {&View::mouseDown, root.get(), nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(c.from->passMouseEvent(c.handler, {}).get(), c.taker);
  EXPECT_EQ(handler->presses, 1);
  EXPECT_EQ(handler->turns, 1);
  // Of the two drags, the one from `leaf` stops there and the one from `plain` gets here, so each
  // view counts 1.
  EXPECT_EQ(handler->drags, 1);
  EXPECT_EQ(leaf->drags, 1);
  // Called directly, a default handler still does nothing and leaves no mark behind.
  plain->mouseDown({});
  EXPECT_EQ(plain->passMouseEvent(&View::mouseDown, {}).get(), handler.get());
}

// Takes a press by leaving its tree, as a tapped marker that deletes itself does.
class LeavingView final : public View {
 public:
  void mouseDown(const platform::MouseEvent&) override { removeFromSuperview(); }
};

TEST(ViewTree, AViewThatLeavesItsTreeWhileTakingAnEventIsKeptForTheCaller) {
  auto root = std::make_shared<View>();
  std::weak_ptr<View> watch;
  {
    auto leaving = std::make_shared<LeavingView>();
    root->addSubview(leaving);
    watch = leaving;
  }
  View* leaving = watch.lock().get();  // the tree is its only owner
  // The handler drops the tree's reference, the last one, while it is still running.
  // passMouseEvent therefore holds the view itself and hands that ownership to the caller in
  // `taker`.
  const auto taker = leaving->passMouseEvent(&View::mouseDown, {});
  EXPECT_EQ(taker, watch.lock());
  EXPECT_TRUE(root->subviews().empty());
  EXPECT_EQ(taker->superview(), nullptr);
}

TEST(BezierPathOval, HoldsTheInscribedEllipseOnly) {
  const auto oval = platform::BezierPath::ovalInRect(Rect{0, 0, {20, 10}});
  EXPECT_TRUE(oval.containsPoint({10, 5}));
  // The centre is (10, 5) with radii 10 and 5, and a point counts as inside while (dx/10)² +
  // (dy/5)² is at most 1. (0, 5) gives exactly 1, so the edge belongs to the oval; (1, 1) gives
  // 0.81 + 0.64 = 1.45 and is out.
  EXPECT_TRUE(oval.containsPoint({0, 5}));
  EXPECT_FALSE(oval.containsPoint({1, 1}));  // a corner of the square
  // An empty rectangle has no inside, not even its own origin.
  EXPECT_FALSE(platform::BezierPath::ovalInRect(Rect{}).containsPoint({0, 0}));
}

TEST(ClipViewScrolling, ConstrainedOriginsStayWithinInsetsAndDocument) {
  platform::ScrollView scroll(Rect{0, 0, {100, 50}});
  scroll.setDocumentView(std::make_shared<View>(Rect{0, 0, {300, 50}}));
  auto* clip = scroll.contentView();
  // The insets widen the range at both ends: x runs from -40 to 300 - 100 + 40 = 240. So -100
  // becomes -40, 500 becomes 240, and 120 stays as it is.
  clip->setContentInsets({0, 40, 0, 40});
  struct Case {
    double x, expected;
  } cases[] = {{-100, -40}, {-40, -40}, {120, 120}, {240, 240}, {500, 240}};
  for (const auto& c : cases) {
    clip->scrollPoint({c.x, 0});
    EXPECT_EQ(clip->bounds().x, c.expected) << c.x;
  }
}

TEST(ClipViewScrolling, AScrollWheelTurnMovesTheClipViewAndTellsTheScrollView) {
  struct Recording : platform::ScrollView {
    using ScrollView::ScrollView;
    void reflectScrolledClipView(platform::ClipView& clip) override { seen.push_back(clip.bounds().x); }
    std::vector<double> seen;
  };
  auto scroll = std::make_shared<Recording>(Rect{0, 0, {100, 50}});
  scroll->setDocumentView(std::make_shared<View>(Rect{0, 0, {300, 50}}));
  // A turn of -30 moves the origin the other way, from 0 to 30, well within the limit of 300 - 100
  // = 200. The single entry in `seen` shows that the scroll view was told once.
  scroll->scrollWheel({{}, -30, 0});
  EXPECT_EQ(scroll->seen, (std::vector<double>{30}));
}

TEST(AnimationGroups, ApplyAtOnceAndCompleteOnTheMainQueueAfterTheCaller) {
  double value = 0;
  double duration = 0;
  bool completed = false;
  // The first block runs before this call returns, so its values are set at once; the completion
  // is queued on the main queue and can't run before the drain below. Both blocks refer to locals,
  // so the drain must happen inside this test.
  platform::AnimationContext::runAnimationGroup(
      [&](platform::AnimationContext& context) {
        context.setDuration(0.3);
        duration = context.duration();
        value = 1;
      },
      [&] { completed = true; });
  EXPECT_EQ(value, 1);
  EXPECT_EQ(duration, 0.3);
  EXPECT_FALSE(completed);
  platform::DispatchQueue::drainMain();
  EXPECT_TRUE(completed);
}

}  // namespace
