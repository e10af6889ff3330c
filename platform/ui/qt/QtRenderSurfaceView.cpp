/*
 * Draws the surface's newest frame and hands the widget's input to the view. A presented frame
 * sets a shared flag and posts one block to the main queue; the block asks for a repaint, and
 * paintEvent() fetches whatever frame is newest by then. Resizing passes the widget's size on to
 * the view and its layer. Gesture steps are summed in magnification_ and rotation_ between Qt's
 * begin and end events, and the sums go to the view's recognisers.
 */
#include "platform/ui/qt/QtRenderSurfaceView.h"

#include <QImage>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <numbers>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/qt/QtMouseEvents.h"

namespace platform {

namespace {

// The first enabled recogniser of the type wins; null when there is none, and the caller then
// drops the step.
template <class Recognizer>
Recognizer* recognizerOf(View& view) {
  for (const auto& recognizer : view.gestureRecognizers())
    if (auto* found = dynamic_cast<Recognizer*>(recognizer.get()); found && found->isEnabled()) return found;
  return nullptr;
}

// The first step of a gesture begins it; the end comes with Qt's end event.
GestureRecognizerState stepOf(const GestureRecognizer& recognizer) {
  // Any state other than Began or Changed starts over: after Ended the next step gives Began, and
  // the one after it Changed.
  const auto state = recognizer.state();
  return state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed
             ? GestureRecognizerState::Changed
             : GestureRecognizerState::Began;
}

}  // namespace

QtRenderSurfaceView::QtRenderSurfaceView(std::shared_ptr<View> view, std::shared_ptr<RenderSurfaceLayer> surface,
                                         QWidget* parent)
    : QWidget(parent), view_(std::move(view)), surface_(std::move(surface)) {
  // Qt no longer erases the background, so paintEvent() has to cover the whole widget itself; the
  // black fill does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  QPointer<QtRenderSurfaceView> self(this);
  // The handler may run on another thread, so it touches only this flag there and leaves the
  // widget to the main queue's block. Once the view and its flag are gone, lock() fails and
  // nothing is posted.
  std::weak_ptr<std::atomic<bool>> posted = repaintPosted_;
  surface_->setPresentationHandler([self, posted] {
    const auto flag = posted.lock();
    // exchange() returns the old value: of three frames presented before the block runs, only the
    // first posts.
    if (!flag || flag->exchange(true)) return;
    DispatchQueue::main()->async([self, flag] {
      // The block shares ownership of the flag, so this store is valid even when the view has gone
      // meanwhile.
      flag->store(false);
      if (self) self->update();
    });
  });
}

// The surface is shared and may outlive this widget, so the handler is taken off it here.
QtRenderSurfaceView::~QtRenderSurfaceView() { surface_->setPresentationHandler(nullptr); }

Point QtRenderSurfaceView::toWindow(const QPointF& point) const { return QtMouseEvents::toWindow(point, height()); }

void QtRenderSurfaceView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!view_) return;
  view_->setFrame(Rect{0, 0, {double(width()), double(height())}});
  if (view_->layer()) view_->layer()->setFrame(Rect{0, 0, {double(width()), double(height())}});
  // Layout comes last because it should see the new frames.
  view_->layout();
}

void QtRenderSurfaceView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  // Without a frame the widget stays black and paintedSerial_ keeps its value.
  const RenderSurfaceFrame frame = surface_->latestFrame();
  if (frame.width == 0 || frame.height == 0) return;
  // 'BGRA' bytes are Qt's ARGB32 on a little-endian host; the copy keeps the image's bytes alive.
  const QImage image = QImage(frame.bgra.data(), int(frame.width), int(frame.height), int(frame.width) * 4,
                              QImage::Format_ARGB32)
                           .copy();
  // The layer's frame is in the view's y-up coordinates.
  const Rect& f = surface_->frame();
  // Flips y: in a widget 600 high, a layer at y 50 with height 400 gets its top at 600 - 50 - 400
  // = 150. A layer without a size fills the widget.
  const QRectF target = f.size.width > 0 && f.size.height > 0
                            ? QRectF(f.x, height() - f.y - f.size.height, f.size.width, f.size.height)
                            : QRectF(rect());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (surface_->rotation() != 0) {
    // Moving the origin to the centre and back makes the picture turn about its own middle, not
    // the widget's corner.
    painter.translate(target.center());
    // A rotation that is counter-clockwise in y-up coordinates is clockwise on screen.
    painter.rotate(-surface_->rotation() * 180 / std::numbers::pi);
    painter.translate(-target.center());
  }
  painter.drawImage(target, image);
  paintedSerial_ = frame.serial;
}

void QtRenderSurfaceView::mousePressEvent(QMouseEvent* event) {
  if (view_) view_->mouseDown({toWindow(event->position())});
}

void QtRenderSurfaceView::mouseMoveEvent(QMouseEvent* event) {
  if (view_ && (event->buttons() & Qt::LeftButton)) view_->mouseDragged({toWindow(event->position())});
}

void QtRenderSurfaceView::mouseReleaseEvent(QMouseEvent* event) {
  if (view_) view_->mouseUp({toWindow(event->position())});
}

void QtRenderSurfaceView::wheelEvent(QWheelEvent* event) {
  if (!view_) return;
  view_->scrollWheel(QtMouseEvents::wheel(*event, height()));
  event->accept();
}

bool QtRenderSurfaceView::event(QEvent* event) {
  // QWidget has no handler of its own for native gestures, so they are picked out here.
  if (event->type() == QEvent::NativeGesture) {
    gesture(static_cast<QNativeGestureEvent*>(event));
    return true;
  }
  return QWidget::event(event);
}

void QtRenderSurfaceView::gesture(QNativeGestureEvent* event) {
  if (!view_) return;
  switch (event->gestureType()) {
    case Qt::BeginNativeGesture:
      magnification_ = 0;
      rotation_ = 0;
      break;
    case Qt::ZoomNativeGesture:
      if (auto* pinch = recognizerOf<MagnificationGestureRecognizer>(*view_)) {
        // Qt sends each step as an increment while the recogniser gets the total: steps of 0.1 and
        // 0.2 set 0.1, then 0.3. The total is set before update() so that it is in place when the
        // state changes.
        magnification_ += event->value();
        pinch->setMagnification(magnification_);
        pinch->update(stepOf(*pinch));
      }
      break;
    case Qt::RotateNativeGesture:
      if (auto* turn = recognizerOf<RotationGestureRecognizer>(*view_)) {
        // Qt gives degrees, clockwise positive.
        rotation_ -= event->value() * std::numbers::pi / 180;
        turn->setRotation(rotation_);
        turn->update(stepOf(*turn));
      }
      break;
    case Qt::EndNativeGesture:
      // Only recognisers in mid-gesture are ended; one that saw no step is left alone.
      for (const auto& recognizer : view_->gestureRecognizers())
        if (recognizer->state() == GestureRecognizerState::Began || recognizer->state() == GestureRecognizerState::Changed)
          recognizer->update(GestureRecognizerState::Ended);
      break;
    default: break;
  }
}

}  // namespace platform
