/*
 * Converts the point once from the superview's coordinates, then asks the subviews from last to
 * first, passing over hidden ones.
 */
#include "OmniraKit/Timeline/PassthroughView.h"

platform::View* PassthroughView::hitTest(platform::Point point) {
  const platform::Point local = convertPointFromSuperview(point);
  const auto& children = subviews();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if ((*it)->isHidden()) continue;
    if (platform::View* hit = (*it)->hitTest(local)) return hit;
  }
  return nullptr;
}
