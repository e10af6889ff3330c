#pragma once
// The desktop drawing of a view that shows a render surface (a player view): the surface layer's
// latest frame painted in the layer's frame (turned by the layer's rotation), repainted when a new
// frame is presented; and the widget's input handed to the view: mouse presses, drags and
// releases, wheel turns (precise when the device gives pixel deltas) and the touch pad's pinch
// and rotate gestures to the view's magnification and rotation recognisers. Points go to the view
// in window coordinates (y up). Main thread only; frames arrive from the GPU's threads through the
// main queue, at most one repaint waiting.

#include <QWidget>

#include <atomic>
#include <memory>

#include "platform/ui/RenderSurfaceLayer.h"
#include "platform/ui/View.h"

class QNativeGestureEvent;

namespace platform {

class QtRenderSurfaceView final : public QWidget {
 public:
  QtRenderSurfaceView(std::shared_ptr<View> view, std::shared_ptr<RenderSurfaceLayer> surface,
                      QWidget* parent = nullptr);
  ~QtRenderSurfaceView() override;

  const std::shared_ptr<View>& view() const { return view_; }
  const std::shared_ptr<RenderSurfaceLayer>& surface() const { return surface_; }
  // Frames painted so far.
  uint64_t paintedFrames() const { return paintedSerial_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  Point toWindow(const QPointF& point) const;
  void gesture(QNativeGestureEvent* event);

  std::shared_ptr<View> view_;
  std::shared_ptr<RenderSurfaceLayer> surface_;
  std::shared_ptr<std::atomic<bool>> repaintPosted_ = std::make_shared<std::atomic<bool>>(false);
  uint64_t paintedSerial_ = 0;
  double magnification_ = 0;
  double rotation_ = 0;
};

}  // namespace platform
