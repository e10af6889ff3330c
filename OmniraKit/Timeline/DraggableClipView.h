#pragma once
// The timeline scroll view's clip view. It gives the scroll position as a percent of the strip's
// time width (the document width less its two 40-point margins) and scrolls to a percent or an
// element offset, optionally animated; it lets the user drag the strip; and it can keep
// scrolling inside a trim range by adding trim insets to its content insets, remembering the
// insets it had. Any change of insets keeps the percent. Main thread only.

#include <functional>
#include <memory>

#include "OmniraKit/Timeline/DraggableClipViewDelegate.h"
#include "platform/ui/ClipView.h"

class DraggableClipView : public platform::ClipView {
 public:
  using Completion = std::function<void()>;

  static std::shared_ptr<DraggableClipView> create(platform::Rect frame = {});

  // The strip's time width; −80 without a document view.
  double documentWidth() const;
  // Writes the document width through `width` when given.
  double currentPercentAndWidth(double* width);
  double currentPercentGivenWidth(double width);
  // Scrolls so that percent (limited to 0..1) of the strip is under the centre. Animated over
  // 0.3 s when a completion is given, which then runs on the main queue; it runs at once when
  // the percent is already held or there is no strip to scroll.
  void setPercent(double percent, Completion completion);
  // Brings an element offset under the centre; `internalPercent` is left alone.
  void setOffset(double offset, Completion completion);

  void updateContentInsets(platform::EdgeInsets insets);
  void setContentInsets(platform::EdgeInsets insets) override;
  void setTrimModeOn(bool on, platform::EdgeInsets trimInsets);
  platform::EdgeInsets combinedTrimInsets() const;
  bool automaticallyAdjustsContentInsets() const override { return false; }

  void mouseDown(const platform::MouseEvent& event) override;
  void mouseDragged(const platform::MouseEvent& event) override;
  void mouseUp(const platform::MouseEvent& event) override;
  platform::View* hitTest(platform::Point point) override;

  double internalPercent() const { return internalPercent_; }
  void setInternalPercent(double percent) { internalPercent_ = percent; }
  bool isMouseDown() const { return mouseDown_; }
  bool trimSectionApplied() const { return trimSectionApplied_; }
  const platform::EdgeInsets& originalInsetsDuringTrim() const { return originalInsetsDuringTrim_; }
  const platform::EdgeInsets& trimInsets() const { return trimInsets_; }
  bool scrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
  std::shared_ptr<DraggableClipViewDelegate> draggingDelegate() const { return draggingDelegate_.lock(); }
  void setDraggingDelegate(std::weak_ptr<DraggableClipViewDelegate> delegate) { draggingDelegate_ = std::move(delegate); }

 protected:
  explicit DraggableClipView(platform::Rect frame) : ClipView(frame) {}

 private:
  double leftInset() const;
  void scrollToX(double x, Completion completion);
  void scrollAtOnceToX(double x);

  double internalPercent_ = 0;
  platform::Point clickPoint_;
  bool mouseDown_ = false;
  platform::Point originalOrigin_;
  bool trimSectionApplied_ = false;
  platform::EdgeInsets originalInsetsDuringTrim_;
  platform::EdgeInsets trimInsets_;
  std::weak_ptr<DraggableClipViewDelegate> draggingDelegate_;
  bool scrollEnabled_ = true;
};
