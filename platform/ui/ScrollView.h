#pragma once
// A scroll view: a clip view (its content view) showing a document view, and its scrollers.
// Live scrolls (scroll wheel, trackpad) are announced on the default notification center with the
// scroll view as the object. Main thread only.

#include <memory>
#include <string_view>

#include "platform/ui/ClipView.h"
#include "platform/ui/Scroller.h"
#include "platform/ui/View.h"

namespace platform {

inline constexpr std::string_view kScrollViewWillStartLiveScrollNotification = "NSScrollViewWillStartLiveScrollNotification";
inline constexpr std::string_view kScrollViewDidLiveScrollNotification = "NSScrollViewDidLiveScrollNotification";
inline constexpr std::string_view kScrollViewDidEndLiveScrollNotification = "NSScrollViewDidEndLiveScrollNotification";

enum class ScrollElasticity { Automatic = 0, None = 1, Allowed = 2 };

class ScrollView : public View {
 public:
  ScrollView() = default;
  explicit ScrollView(Rect frame) : View(frame) {}
  ~ScrollView() override;

  ClipView* contentView() const { return clip_.get(); }
  // The clip view becomes a subview filling this view; the document view moves into it.
  void setContentView(std::shared_ptr<ClipView> clip);
  View* documentView() const { return clip_ ? clip_->documentView() : nullptr; }
  void setDocumentView(std::shared_ptr<View> view);
  // The part of the document view shown, in its own coordinates.
  Rect documentVisibleRect() const;

  bool hasVerticalScroller() const { return hasVertical_; }
  void setHasVerticalScroller(bool has) { hasVertical_ = has; }
  bool hasHorizontalScroller() const { return hasHorizontal_; }
  void setHasHorizontalScroller(bool has) { hasHorizontal_ = has; }
  const std::shared_ptr<Scroller>& horizontalScroller() const { return horizontalScroller_; }
  void setHorizontalScroller(std::shared_ptr<Scroller> scroller) { horizontalScroller_ = std::move(scroller); }
  ScrollElasticity horizontalScrollElasticity() const { return elasticity_; }
  void setHorizontalScrollElasticity(ScrollElasticity elasticity) { elasticity_ = elasticity; }
  bool automaticallyAdjustsContentInsets() const { return adjustsInsets_; }
  void setAutomaticallyAdjustsContentInsets(bool adjusts) { adjustsInsets_ = adjusts; }

  // Called whenever the clip view's bounds origin moved.
  virtual void reflectScrolledClipView(ClipView&) {}
  // A scroll-wheel turn scrolls the clip view by its deltas (content moves with the fingers).
  void scrollWheel(const MouseEvent& event) override;
  // The scroll view lays the clip view over its bounds.
  void layout() override;

  // A live scroll as a backend reports one: the start and end notifications around the moves.
  void beginLiveScroll();
  void endLiveScroll();

 private:
  std::shared_ptr<ClipView> clip_;
  std::shared_ptr<Scroller> horizontalScroller_;
  bool hasVertical_ = true;
  bool hasHorizontal_ = false;
  ScrollElasticity elasticity_ = ScrollElasticity::Automatic;
  bool adjustsInsets_ = true;
};

}  // namespace platform
