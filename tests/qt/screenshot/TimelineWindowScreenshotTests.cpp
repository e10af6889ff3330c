// The keyframe timeline in a real window on an X server: the strip is drawn by the view-tree
// widget, and a drag and a wheel turn sent to the widget as Qt's own events scroll it. With
// ZELVO_SCREENSHOT_DIR set the pictures are written there.
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "OmniraKit/Keyframing/CocoaKeyframe.h"
#include "OmniraKit/Keyframing/CocoaKeyframingState.h"
#include "OmniraKit/Timeline/DraggableClipView.h"
#include "OmniraKit/Timeline/KeyframeScrubber.h"
#include "QtTestSupport.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/qt/QtViewTreeWidget.h"

namespace {

using Time = platform::media::Time;

void settle() {
  for (int i = 0; i < 5; ++i) {
    qt_test::pumpQt();
    platform::DispatchQueue::drainMain();
  }
}

// The window as the X server shows it, once it is exposed and painted. The real-time net only
// ends a run that hangs.
QImage shoot(QWidget& widget, const char* name) {
  widget.update();
  QImage shot;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (shot.isNull() && std::chrono::steady_clock::now() < giveUp) {
    settle();
    if (widget.windowHandle() && widget.windowHandle()->isExposed())
      shot = widget.screen()->grabWindow(widget.winId()).toImage();
    else
      QThread::msleep(10);
  }
  if (const char* dir = std::getenv("ZELVO_SCREENSHOT_DIR"); dir && *dir && !shot.isNull())
    shot.save(QString::fromStdString((std::filesystem::path(dir) / name).string()));
  return shot;
}

void send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &event);
  settle();
}

// A keyframe marker centred at x: a white disc around the accent-blue glyph.
bool markerAt(const QImage& shot, int x) {
  return QColor(shot.pixel(x - 12, 54)) == QColor(255, 255, 255) && QColor(shot.pixel(x, 66)) == QColor(23, 176, 253);
}

TEST(TimelineWindowScreenshot, TheStripScrollsUnderADragAndAWheelTurn) {
  qt_test::qtApplication("xcb");
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  auto scrubber = KeyframeScrubber::create(platform::Rect{0, 0, {640, 108}});
  scrubber->setDuration(Time::make(30, 1));
  auto state = std::make_shared<CocoaKeyframingState>();
  state->addKeyframe(CocoaKeyframe::initWithKeyframeKey(1, 1, 0, Time::make(6, 1), 0, false, 180));
  scrubber->enableKeyframeMode(true, state, nullptr);
  settle();
  scrubber->setPercent(0.1);
  settle();

  platform::QtViewTreeWidget widget(scrubber);
  widget.resize(640, 108);
  widget.move(40, 40);
  widget.show();
  // 40 points a second: a tenth into the clip (3 s) the keyframe at 6 s is drawn 120 points right
  // of the centre line.
  const int marker = 320 + 120, row = 54;
  QImage shot = shoot(widget, "timeline-window.png");
  ASSERT_FALSE(shot.isNull());
  ASSERT_EQ(shot.size(), QSize(640, 108));
  EXPECT_TRUE(markerAt(shot, marker));
  EXPECT_EQ(QColor(shot.pixel(320, 20)), QColor(255, 255, 255));  // the centre line

  // A drag 40 points to the left on the strip, off the marker: the strip follows the pointer.
  // The press lands on the strip, which passes it to the clip view holding it.
  send(widget, QEvent::MouseButtonPress, {200, row}, Qt::LeftButton, Qt::LeftButton);
  ASSERT_NE(widget.pressedView(), nullptr);
  EXPECT_NE(dynamic_cast<DraggableClipView*>(widget.pressedView().get()), nullptr);
  send(widget, QEvent::MouseMove, {180, row}, Qt::NoButton, Qt::LeftButton);
  send(widget, QEvent::MouseMove, {160, row}, Qt::NoButton, Qt::LeftButton);
  send(widget, QEvent::MouseButtonRelease, {160, row}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(widget.pressedView(), nullptr);
  EXPECT_NEAR(scrubber->currentPercent(), 4.0 / 30, 1e-6);
  shot = shoot(widget, "timeline-window-dragged.png");
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(markerAt(shot, marker - 40));
  EXPECT_FALSE(markerAt(shot, marker));

  // A touch-pad turn of 40 points: the strip view under the pointer leaves it to the scroll view,
  // which scrolls back.
  QWheelEvent wheel({200, row}, widget.mapToGlobal(QPointF(200, row)), QPoint(40, 0), QPoint(320, 0), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&widget, &wheel);
  settle();
  EXPECT_NEAR(scrubber->currentPercent(), 0.1, 1e-6);
  shot = shoot(widget, "timeline-window-scrolled.png");
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(markerAt(shot, marker));
  widget.hide();
}

}  // namespace
