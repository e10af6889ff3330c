#pragma once
// Draws a view tree of the UI model with QPainter: each visible view's layer (background colour
// or repeated tile, corner radius, clipping), its alpha, the text of labels and the pictures of
// image views (read from their files, tinted and shadowed), subviews over their superview,
// flipped and unflipped views alike. Main thread only.

#include <QImage>
#include <QPainter>

#include "platform/ui/View.h"

namespace platform {

class QtViewPainter {
 public:
  // The tree below `root` in an image of the root's size (times `scale`), transparent around it.
  static QImage render(const View& root, double scale = 1);
  // Draws `view` with its origin at the painter's origin.
  static void paint(QPainter& painter, const View& view);

 private:
  static void paintLayer(QPainter& painter, const View& view);
};

}  // namespace platform
