#pragma once
// A view in a tree of views: its frame in the superview, its bounds (whose origin scrolls the
// content), its subviews front to back in reverse order, hidden state and alpha, and, when
// layer-backed, its layer. A view answers hit tests and mouse events, keeps the constraint
// records added to it and the cursor rectangles it sets. There is no layout solver: layout()
// places subviews by the formulas of the view's own class. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Cursor.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/MouseEvent.h"

namespace platform {

struct CursorRect {
  Rect rect;
  Cursor cursor;
  bool operator==(const CursorRect&) const = default;
};

class View : public std::enable_shared_from_this<View> {
 public:
  View() = default;
  explicit View(Rect frame) { setFrame(frame); }
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  virtual ~View();

  const Rect& bounds() const { return bounds_; }
  void setBounds(Rect bounds) { bounds_ = bounds; }
  void setBoundsOrigin(Point origin) { bounds_.x = origin.x; bounds_.y = origin.y; }
  Rect frame() const { return Rect{origin_.x, origin_.y, bounds_.size}; }
  void setFrame(Rect frame);
  // The y axis runs down in a flipped view.
  virtual bool isFlipped() const { return false; }

  bool wantsLayer() const { return wantsLayer_; }
  // A view that wants a layer gets one at once.
  void setWantsLayer(bool wants);
  const std::shared_ptr<Layer>& layer() const { return layer_; }
  void setLayer(std::shared_ptr<Layer> layer) { layer_ = std::move(layer); }

  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  double alphaValue() const { return alpha_; }
  void setAlphaValue(double alpha) { alpha_ = alpha; }
  const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
  void setAccessibilityIdentifier(std::string identifier) { accessibilityIdentifier_ = std::move(identifier); }

  // The tree. A view added elsewhere leaves its old superview first.
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(const std::shared_ptr<View>& view);
  void removeFromSuperview();
  bool isDescendantOf(const View* view) const;

  // Points between this view and its superview, and from the window (the top of the tree).
  Point convertPointFromSuperview(Point point) const;
  Point convertPointFromWindow(Point point) const;

  // The deepest visible view at a point in the superview's coordinates; null outside this view.
  virtual View* hitTest(Point point);

  // The default handlers take nothing (see passMouseEvent).
  virtual void mouseDown(const MouseEvent&) { mouseEventLeft_ = true; }
  virtual void mouseDragged(const MouseEvent&) { mouseEventLeft_ = true; }
  virtual void mouseUp(const MouseEvent&) { mouseEventLeft_ = true; }
  virtual void scrollWheel(const MouseEvent&) { mouseEventLeft_ = true; }

  // Layout: layout() places the subviews (nothing by default); layoutSubtreeIfNeeded() lays out
  // this view and then every subview.
  virtual void layout() {}
  void layoutSubtreeIfNeeded();

  LayoutAnchor leftAnchor() { return {this, LayoutAttribute::Left}; }
  LayoutAnchor rightAnchor() { return {this, LayoutAttribute::Right}; }
  LayoutAnchor topAnchor() { return {this, LayoutAttribute::Top}; }
  LayoutAnchor bottomAnchor() { return {this, LayoutAttribute::Bottom}; }
  LayoutAnchor centerXAnchor() { return {this, LayoutAttribute::CenterX}; }
  LayoutAnchor centerYAnchor() { return {this, LayoutAttribute::CenterY}; }
  LayoutAnchor widthAnchor() { return {this, LayoutAttribute::Width}; }
  LayoutAnchor heightAnchor() { return {this, LayoutAttribute::Height}; }
  bool translatesAutoresizingMaskIntoConstraints() const { return autoresizing_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool translates) { autoresizing_ = translates; }
  // Constraints held by this view (added to it); adding one does not activate it.
  void addConstraint(const LayoutConstraintPtr& constraint) { constraints_.push_back(constraint); }
  void addConstraints(const std::vector<LayoutConstraintPtr>& constraints);
  const std::vector<LayoutConstraintPtr>& constraints() const { return constraints_; }

  // Cursor rectangles, in this view's coordinates, that the backend shows.
  void addCursorRect(Rect rect, Cursor cursor) { cursorRects_.push_back({rect, cursor}); }
  void discardCursorRects() { cursorRects_.clear(); }
  const std::vector<CursorRect>& cursorRects() const { return cursorRects_; }
  // Rebuilds the cursor rectangles; nothing by default.
  virtual void resetCursorRects() {}

  // Gesture recognisers the backend feeds with this view's pinch and rotate gestures; one added
  // twice is kept once.
  void addGestureRecognizer(const GestureRecognizerPtr& recognizer);
  void removeGestureRecognizer(const GestureRecognizerPtr& recognizer);
  const std::vector<GestureRecognizerPtr>& gestureRecognizers() const { return gestureRecognizers_; }

  // Mouse forwarding
  using MouseHandler = void (View::*)(const MouseEvent&);
  // Hands the event to this view's handler and, while a view leaves it to the default handler,
  // on up to its superviews, as a window does for its views; answers the view that took it, kept
  // alive even when its handler took it out of the tree, or null when none did.
  std::shared_ptr<View> passMouseEvent(MouseHandler handler, const MouseEvent& event);

 private:
  Point origin_;
  Rect bounds_{0, 0, {480, 270}};
  bool wantsLayer_ = false;
  std::shared_ptr<Layer> layer_;
  bool hidden_ = false;
  double alpha_ = 1;
  bool autoresizing_ = true;
  std::string accessibilityIdentifier_;
  View* superview_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<LayoutConstraintPtr> constraints_;
  std::vector<CursorRect> cursorRects_;
  std::vector<GestureRecognizerPtr> gestureRecognizers_;
  // Mouse forwarding
  bool mouseEventLeft_ = false;
};

using ViewPtr = std::shared_ptr<View>;

}  // namespace platform
