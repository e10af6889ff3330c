/*
 * Bridges Qt's events to a tree of views. Painting, resizing and pointer events act on root_, and
 * without a root they do nothing to the tree. viewAt() finds the view for a press or a wheel turn;
 * a press stores the view that took it in pressed_, where passToPressed() finds it for drags and
 * the release.
 */
#include "platform/ui/qt/QtViewTreeWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "platform/ui/qt/QtMouseEvents.h"
#include "platform/ui/qt/QtViewPainter.h"

namespace platform {

QtViewTreeWidget::QtViewTreeWidget(std::shared_ptr<View> root, QWidget* parent)
    : QWidget(parent), root_(std::move(root)) {
  setMouseTracking(false);
}

void QtViewTreeWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!root_) return;
  root_->setFrame(Rect{0, 0, {double(width()), double(height())}});
  root_->layoutSubtreeIfNeeded();
}

void QtViewTreeWidget::paintEvent(QPaintEvent*) {
  if (!root_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QtViewPainter::paint(painter, *root_);
}

// Callers check root_ first, as it is used here without a test.
View* QtViewTreeWidget::viewAt(const QPointF& point) const {
  // The root has no superview: its superview's coordinates are the window's.
  View* hit = root_->hitTest(QtMouseEvents::toWindow(point, height()));
  return hit ? hit : root_.get();
}

void QtViewTreeWidget::mousePressEvent(QMouseEvent* event) {
  if (!root_ || event->button() != Qt::LeftButton) return;
  const MouseEvent mouse{QtMouseEvents::toWindow(event->position(), height())};
  pressed_ = viewAt(event->position())->passMouseEvent(&View::mouseDown, mouse);
  update();
}

void QtViewTreeWidget::passToPressed(View::MouseHandler handler, const MouseEvent& event) {
  // Held weakly: a view freed in mid-drag gets nothing more.
  if (const auto pressed = pressed_.lock()) pressed->passMouseEvent(handler, event);
  update();
}

void QtViewTreeWidget::mouseMoveEvent(QMouseEvent* event) {
  // For a move, button() names none; buttons() holds those still down.
  if (!root_ || !(event->buttons() & Qt::LeftButton)) return;
  passToPressed(&View::mouseDragged, {QtMouseEvents::toWindow(event->position(), height())});
}

void QtViewTreeWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!root_ || event->button() != Qt::LeftButton) return;
  passToPressed(&View::mouseUp, {QtMouseEvents::toWindow(event->position(), height())});
  // Cleared after the handler, so pressedView() still answers during the release.
  pressed_.reset();
}

void QtViewTreeWidget::wheelEvent(QWheelEvent* event) {
  if (!root_) return;
  viewAt(event->position())->passMouseEvent(&View::scrollWheel, QtMouseEvents::wheel(*event, height()));
  // Accepted, so that the turn does not go on to the parent widget.
  event->accept();
  update();
}

}  // namespace platform
