#pragma once
// The content view of a scroll view: it shows the document view through its bounds, whose origin
// is the scroll position, within its content insets. Main thread only.

#include <memory>

#include "platform/ui/View.h"

namespace platform {

class ScrollView;

class ClipView : public View {
 public:
  ClipView() = default;
  explicit ClipView(Rect frame) : View(frame) {}

  View* documentView() const { return document_.get(); }
  const std::shared_ptr<View>& documentViewPtr() const { return document_; }
  void setDocumentView(std::shared_ptr<View> view);
  // The document view's frame; empty without one.
  Rect documentRect() const;

  const EdgeInsets& contentInsets() const { return insets_; }
  virtual void setContentInsets(EdgeInsets insets) { insets_ = insets; }
  virtual bool automaticallyAdjustsContentInsets() const { return false; }

  // The bounds with their origin moved into the scrollable range: x from −left inset to
  // document width + right inset − bounds width (y likewise with top and bottom); a document
  // narrower than that range leaves x at −left inset.
  virtual Rect constrainBoundsRect(Rect proposed) const;
  // Moves the bounds origin there (constrained) and tells the scroll view.
  void scrollPoint(Point origin);
  // Moves the bounds origin as an animation would (no constraint) and tells the scroll view.
  void setAnimatedBoundsOrigin(Point origin);

  ScrollView* scrollView() const { return scrollView_; }

 private:
  friend class ScrollView;
  void reflect();
  std::shared_ptr<View> document_;
  EdgeInsets insets_;
  ScrollView* scrollView_ = nullptr;
};

}  // namespace platform
