// The render-surface widget's input, on Qt's offscreen platform: wheel turns reach the view with
// precise or coarse deltas, presses in y-up window points, pinches and turns through the view's
// recognisers.
#include "platform/ui/qt/QtRenderSurfaceView.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <numbers>

#include "QtTestSupport.h"
#include "platform/ui/GestureRecognizer.h"

namespace {

class RecordingView : public platform::View {
 public:
  // Stores the whole event, because the test looks at its delta, its precision flag and its
  // position.
  void scrollWheel(const platform::MouseEvent& event) override { wheels.push_back(event); }
  void mouseDown(const platform::MouseEvent& event) override { downs.push_back(event.locationInWindow); }
  std::vector<platform::MouseEvent> wheels;
  std::vector<platform::Point> downs;
};

// Sends one wheel turn at (10, 10) from the top left. sendEvent() delivers it before returning, so
// the recorded event can be checked at once.
void wheel(QWidget& widget, QPoint pixels, QPoint angle) {
  QWheelEvent event(QPointF(10, 10), QPointF(10, 10), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  QCoreApplication::sendEvent(&widget, &event);
}

// Sends one step of a two-finger gesture. The value is the step's own amount: a scale change for a
// zoom, degrees for a turn.
void gesture(QWidget& widget, Qt::NativeGestureType type, double value) {
  QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(5, 5), QPointF(5, 5),
                            QPointF(5, 5), value, QPointF());
  QCoreApplication::sendEvent(&widget, &event);
}

TEST(QtRenderSurfaceView, WheelPressAndGesturesReachTheView) {
  qt_test::qtApplication();
  auto view = std::make_shared<RecordingView>();
  view->setWantsLayer(true);
  platform::QtRenderSurfaceView widget(view, platform::RenderSurfaceLayer::create());
  widget.resize(200, 100);

  // With pixel deltas present they are used as they are, so -40 arrives as precise. Without them
  // the angle counts in wheel notches of 120, so 240 arrives as a coarse 2.
  wheel(widget, QPoint(0, -40), QPoint(0, -120));
  wheel(widget, QPoint(), QPoint(0, 240));
  ASSERT_EQ(view->wheels.size(), 2u);
  EXPECT_TRUE(view->wheels[0].hasPreciseScrollingDeltas);
  EXPECT_DOUBLE_EQ(view->wheels[0].scrollingDeltaY, -40);
  EXPECT_FALSE(view->wheels[1].hasPreciseScrollingDeltas);
  EXPECT_DOUBLE_EQ(view->wheels[1].scrollingDeltaY, 2);
  // Qt counts y from the top and the view from the bottom: 100 high minus 10 gives 90.
  EXPECT_DOUBLE_EQ(view->wheels[1].locationInWindow.y, 90);

  auto pinch = std::make_shared<platform::MagnificationGestureRecognizer>();
  auto turn = std::make_shared<platform::RotationGestureRecognizer>();
  std::vector<std::pair<platform::GestureRecognizerState, double>> pinches;
  pinch->setAction([&](platform::GestureRecognizer& r) { pinches.push_back({r.state(), pinch->magnification()}); });
  view->addGestureRecognizer(pinch);
  view->addGestureRecognizer(turn);
  gesture(widget, Qt::BeginNativeGesture, 0);
  gesture(widget, Qt::ZoomNativeGesture, 0.25);
  gesture(widget, Qt::ZoomNativeGesture, 0.25);
  gesture(widget, Qt::RotateNativeGesture, 90);
  gesture(widget, Qt::EndNativeGesture, 0);
  using S = platform::GestureRecognizerState;
  // The begin event reports nothing by itself; the first zoom step does. Steps are added up, 0.25
  // + 0.25 = 0.5, not multiplied, and the end repeats the last total.
  EXPECT_EQ(pinches, (std::vector<std::pair<S, double>>{{S::Began, 0.25}, {S::Changed, 0.5}, {S::Ended, 0.5}}));
  // Qt's 90 degrees become radians with the opposite sign.
  EXPECT_NEAR(turn->rotation(), -std::numbers::pi / 2, 1e-12);
  EXPECT_EQ(turn->state(), S::Ended);
}

}  // namespace
