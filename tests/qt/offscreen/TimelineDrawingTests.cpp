// The keyframe timeline drawn by the desktop painter. With ZELVO_SCREENSHOT_DIR set the picture
// is also written there as timeline.png.
#ifdef ZELVO_DRAW_TIMELINE

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "OmniraKit/Keyframing/CocoaKeyframe.h"
#include "OmniraKit/Keyframing/CocoaKeyframingState.h"
#include "OmniraKit/Keyframing/CocoaMoment.h"
#include "OmniraKit/Timeline/KeyframeScrubber.h"
#include "QtTestSupport.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/qt/QtViewPainter.h"

namespace {

using Time = platform::media::Time;

TEST(TimelineDrawingTest, TheScrubberShowsItsStripMarkersAndCentreLine) {
  qt_test::qtApplication();
  auto scrubber = KeyframeScrubber::create(platform::Rect{0, 0, {640, 108}});
  scrubber->setDuration(Time::make(30, 1));
  auto state = std::make_shared<CocoaKeyframingState>();
  state->addKeyframe(CocoaKeyframe::initWithKeyframeKey(1, 0, 2, Time::make(2, 1), 0, false, 180));
  state->addKeyframe(CocoaKeyframe::initWithKeyframeKey(2, 1, 0, Time::make(6, 1), 0, false, 180));
  state->addMoment(CocoaMoment::initWithMomentKey(1, 0, 0, Time::make(8, 1), Time::make(8, 1), Time::make(3, 1)));
  scrubber->enableKeyframeMode(true, state, nullptr);
  platform::DispatchQueue::drainMain();
  scrubber->setPercent(0.1);
  platform::DispatchQueue::drainMain();
  scrubber->layoutSubtreeIfNeeded();

  const QImage image = platform::QtViewPainter::render(*scrubber);
  if (const char* dir = std::getenv("ZELVO_SCREENSHOT_DIR")) image.save(QString::fromStdString(std::string(dir) + "/timeline.png"));
  ASSERT_EQ(image.size(), QSize(640, 108));
  // The white plate of the time label sits on the centre line, above the strip.
  const platform::Rect plate = scrubber->timeLabelBackgroundView()->frame();
  const int plateY = static_cast<int>(108 - plate.y - plate.size.height / 2);
  EXPECT_EQ(image.pixelColor(static_cast<int>(plate.x + 2), plateY), QColor(255, 255, 255));
  // A tenth into the clip the strip starts 120 points (3 s) left of the centre line, its margin of
  // 40 before that: nothing is drawn further left, the strip is drawn to the right.
  EXPECT_EQ(image.pixelColor(150, 54).alpha(), 0);
  EXPECT_GT(image.pixelColor(600, 54).alpha(), 0);
  // The second keyframe's white marker, 6 s in: 3 s (120 points) right of the centre line, with
  // its accent-blue glyph in the middle.
  EXPECT_EQ(image.pixelColor(320 + 120 - 12, 54), QColor(255, 255, 255));
  EXPECT_EQ(image.pixelColor(320 + 120, 66), QColor(23, 176, 253));
}

TEST(TimelineDrawingTest, ACompleteTrimShowsItsFrameBetweenTheHandles) {
  qt_test::qtApplication();
  auto scrubber = KeyframeScrubber::create(platform::Rect{0, 0, {640, 108}});
  scrubber->setDuration(Time::make(30, 1));
  scrubber->enableKeyframeMode(true, nullptr, nullptr);
  platform::DispatchQueue::drainMain();
  scrubber->setMode(3, nullptr);
  platform::DispatchQueue::drainMain();
  scrubber->setTrimRange(platform::media::TimeRange::fromTimeToTime(Time::make(2, 1), Time::make(8, 1)));
  platform::DispatchQueue::drainMain();
  scrubber->layoutSubtreeIfNeeded();

  const QImage image = platform::QtViewPainter::render(*scrubber);
  if (const char* dir = std::getenv("ZELVO_SCREENSHOT_DIR"))
    image.save(QString::fromStdString(std::string(dir) + "/timeline-trim.png"));
  // Scrolled to the trim start: the start handle lies on the centre line, the end handle 6 s
  // (240 points) to its right, the accent-blue frame bar along the strip's top between them.
  const QColor accent(23, 176, 253);
  EXPECT_EQ(image.pixelColor(325, 54), accent);  // beside the white centre line over it
  EXPECT_EQ(image.pixelColor(320 + 240, 54), accent);
  const platform::Rect top = scrubber->scrollView()->topTrimView->frame();
  EXPECT_EQ(image.pixelColor(440, static_cast<int>(top.y + 2)), accent);
  EXPECT_EQ(scrubber->scrollView()->trimDurationLabel->stringValue(), "00:06");
}

}  // namespace

#endif
