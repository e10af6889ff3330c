#pragma once
// A widget that shows a view tree of the UI model and passes it the mouse: the tree is drawn with
// the desktop painter at the widget's size (the root view takes the widget's size and is laid
// out on every resize); a press goes to the deepest view under the pointer, or up to the nearest
// ancestor that takes presses, and that view gets the drags and the release that follow; a wheel
// turn goes the same way from the view under the pointer. Points reach the views in window
// coordinates (y up). Repainted after each event it passes; a caller that changes the tree
// otherwise calls update(). Main thread only.

#include <QWidget>

#include <memory>

#include "platform/ui/View.h"

namespace platform {

class QtViewTreeWidget final : public QWidget {
 public:
  explicit QtViewTreeWidget(std::shared_ptr<View> root, QWidget* parent = nullptr);

  const std::shared_ptr<View>& root() const { return root_; }
  // The view that took the press being dragged, if any.
  std::shared_ptr<View> pressedView() const { return pressed_.lock(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // The deepest view at a widget point, the root when no subview is there.
  View* viewAt(const QPointF& point) const;
  void passToPressed(View::MouseHandler handler, const MouseEvent& event);

  std::shared_ptr<View> root_;
  std::weak_ptr<View> pressed_;
};

}  // namespace platform
