#pragma once
// A scroll view's scroll bar: its style and alpha. Main thread only.

#include "platform/ui/View.h"

namespace platform {

enum class ScrollerStyle { Legacy = 0, Overlay = 1 };

class Scroller : public View {
 public:
  Scroller() = default;
  explicit Scroller(Rect frame) : View(frame) {}
  ScrollerStyle scrollerStyle() const { return style_; }
  void setScrollerStyle(ScrollerStyle style) { style_ = style; }

 private:
  ScrollerStyle style_ = ScrollerStyle::Legacy;
};

}  // namespace platform
