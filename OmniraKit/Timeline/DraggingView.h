#pragma once
// The keyframe timeline's strip: the document view of its scroll view. It fixes the scale (40
// points per second), holds the rounded track (upper band, centre band with a tick every half
// second, lower band) inside 40-point margins, and an active section drawn darker over a range
// of the track. It tells the clip view which of its views are strip surfaces that drag the
// strip. Frames follow the track's formulas in layout(); the constraints are kept as records.
// Main thread only.

#include <memory>
#include <mutex>

#include "OmniraKit/Timeline/DraggingViewDelegate.h"
#include "platform/ui/Color.h"
#include "platform/ui/DrawnImage.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

class DraggingView : public platform::View {
 public:
  static std::shared_ptr<DraggingView> create(platform::Rect frame = {});

  bool isFlipped() const override { return true; }
  void layout() override;

  // Fixed values of the timeline.
  double secondWidth() const { return 40; }
  double getStripPadding() const { return 44; }
  double getStripTopPadding() const { return 34; }
  double getStripBottomPadding() const { return 10; }
  double getStripInnerRatio() const { return 0.65; }

  // The tick tile (20 × 20 points) with its line at phase `percent` of the half-second period.
  std::shared_ptr<platform::DrawnImage> createCenterStripPatternImageAtPercent(double percent);

  void updateActiveSectionStartEnd(double start, double end);
  void updateActiveSectionStart(double offset);
  // A negative end lets the section reach the right end of the track.
  void updateActiveSectionEnd(double offset);
  double activeLeftConstant() const { return activeLeftConstant_; }
  double activeRightConstant() const { return activeRightConstant_; }

  // Whether `view` is one of the surfaces that drag the strip.
  bool isDraggingView(const platform::View* view) const;

  void mouseDown(const platform::MouseEvent& event) override { startDrag(event.locationInWindow); }
  void mouseDragged(const platform::MouseEvent& event) override { drag(event.locationInWindow); }
  void mouseUp(const platform::MouseEvent& event) override { stopDrag(event.locationInWindow); }
  void startDrag(platform::Point point) { setDragPos(point); }
  void drag(platform::Point point);
  void stopDrag(platform::Point) {}
  // Read and written as one value.
  platform::Point dragPos() const {
    std::lock_guard lock(dragPosMutex_);
    return dragPos_;
  }
  void setDragPos(platform::Point point) {
    std::lock_guard lock(dragPosMutex_);
    dragPos_ = point;
  }

  double cornerRadius() const { return cornerRadius_; }
  const platform::Color& stripBackgroundColor() const { return stripBackgroundColor_; }
  const platform::Color& activeStripBackgroundColor() const { return activeStripBackgroundColor_; }
  const platform::Color& stripSecondColor() const { return stripSecondColor_; }
  void setStripSecondColor(platform::Color color) { stripSecondColor_ = color; }
  const std::shared_ptr<platform::DrawnImage>& stripPatternImage() const { return stripPatternImage_; }

  const platform::ViewPtr& stripClippingView() const { return stripClippingView_; }
  const platform::ViewPtr& stripView() const { return stripView_; }
  const platform::ViewPtr& stripPatternBackgroundView() const { return stripPatternBackgroundView_; }
  const platform::ViewPtr& stripPatternBackgroundViewActiveOverlayView() const { return centerOverlay_; }
  const platform::ViewPtr& stripPatternView() const { return stripPatternView_; }
  const platform::ViewPtr& upperStripView() const { return upperStripView_; }
  const platform::ViewPtr& upperStripViewActiveOverlayView() const { return upperOverlay_; }
  const platform::ViewPtr& lowerStripView() const { return lowerStripView_; }
  const platform::ViewPtr& lowerStripViewActiveOverlayView() const { return lowerOverlay_; }

  // Per band (upper, centre, lower): the overlay's left edge, its right edge at the section end,
  // and its right edge at the band's end.
  struct SectionConstraints {
    platform::LayoutConstraintPtr left, right, defaultRight;
  };
  const SectionConstraints& upperSection() const { return upper_; }
  const SectionConstraints& centerSection() const { return center_; }
  const SectionConstraints& lowerSection() const { return lower_; }

  std::shared_ptr<DraggingViewDelegate> draggingDelegate() const { return draggingDelegate_.lock(); }
  void setDraggingDelegate(std::weak_ptr<DraggingViewDelegate> delegate) { draggingDelegate_ = std::move(delegate); }

 protected:
  explicit DraggingView(platform::Rect frame) : View(frame) {}

 private:
  void commonInit();
  void centerStripSetup();
  SectionConstraints makeOverlay(const platform::ViewPtr& band, const platform::ViewPtr& overlay);
  void placeOverlay(const platform::ViewPtr& band, const platform::ViewPtr& overlay);

  mutable std::mutex dragPosMutex_;
  platform::Point dragPos_;
  double cornerRadius_ = 0;
  platform::Color stripBackgroundColor_{0.25, 0.25, 0.25, 1};
  platform::Color activeStripBackgroundColor_ = platform::Color::black();
  platform::Color stripSecondColor_{129.0 / 255, 129.0 / 255, 129.0 / 255, 1};
  std::shared_ptr<platform::DrawnImage> stripPatternImage_;
  platform::ViewPtr stripClippingView_, stripView_, stripPatternBackgroundView_, centerOverlay_, stripPatternView_;
  platform::ViewPtr upperStripView_, upperOverlay_, lowerStripView_, lowerOverlay_;
  SectionConstraints upper_, center_, lower_;
  double activeLeftConstant_ = 0;
  double activeRightConstant_ = -1;
  std::weak_ptr<DraggingViewDelegate> draggingDelegate_;
};
