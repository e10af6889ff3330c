/*
 * Keeps a clip view laid over the scroll view's bounds and shows a document through it. Wheel
 * turns ask the clip view to move its bounds origin, and those bounds are what
 * documentVisibleRect() reports.
 */
#include "platform/ui/ScrollView.h"

#include "platform/foundation/NotificationCenter.h"

namespace platform {

ScrollView::~ScrollView() {
  // The back pointer is raw and the clip view may outlive this object.
  if (clip_) clip_->scrollView_ = nullptr;
}

void ScrollView::setContentView(std::shared_ptr<ClipView> clip) {
  // Held here so the document survives being taken out of the old clip view.
  std::shared_ptr<View> document = clip_ ? clip_->documentViewPtr() : nullptr;
  if (clip_) {
    clip_->setDocumentView(nullptr);
    clip_->scrollView_ = nullptr;
    clip_->removeFromSuperview();
  }
  clip_ = std::move(clip);
  if (!clip_) return;
  clip_->scrollView_ = this;
  clip_->setFrame(Rect{0, 0, bounds().size});
  addSubview(clip_);
  // A document already in the new clip view wins over the old one.
  if (document && !clip_->documentView()) clip_->setDocumentView(std::move(document));
}

void ScrollView::setDocumentView(std::shared_ptr<View> view) {
  if (!clip_) setContentView(std::make_shared<ClipView>());
  clip_->setDocumentView(std::move(view));
}

Rect ScrollView::documentVisibleRect() const {
  if (!clip_) return {};
  return clip_->bounds();
}

void ScrollView::scrollWheel(const MouseEvent& event) {
  if (!clip_) return;
  const Rect b = clip_->bounds();
  // Deltas are subtracted: from y 100 a delta of 10 asks for 90.
  clip_->scrollPoint({b.x - event.scrollingDeltaX, b.y - event.scrollingDeltaY});
}

void ScrollView::layout() {
  if (clip_) clip_->setFrame(Rect{0, 0, bounds().size});
}

void ScrollView::beginLiveScroll() {
  // lock() yields null instead of throwing when no shared_ptr owns the view.
  NotificationCenter::defaultCenter().post(std::string(kScrollViewWillStartLiveScrollNotification),
                                           std::shared_ptr<const void>(weak_from_this().lock()));
}

void ScrollView::endLiveScroll() {
  NotificationCenter::defaultCenter().post(std::string(kScrollViewDidEndLiveScrollNotification),
                                           std::shared_ptr<const void>(weak_from_this().lock()));
}

}  // namespace platform
