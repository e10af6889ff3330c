#include "platform/ui/qt/QtViewPainter.h"

#include <QFont>
#include <QPainterPath>

#include <cmath>

#include "platform/ui/Label.h"

namespace platform {

namespace {

QColor qcolor(const Color& c) { return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha); }

// A drawn tile as an image; a tile drawn with y up is turned the right way for Qt.
QImage tileImage(const DrawnImage& tile) {
  const int w = std::max(1, static_cast<int>(std::ceil(tile.size().width)));
  const int h = std::max(1, static_cast<int>(std::ceil(tile.size().height)));
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  for (const FilledRect& fill : tile.draw()) {
    const double y = tile.isFlipped() ? fill.rect.y : tile.size().height - fill.rect.y - fill.rect.size.height;
    p.fillRect(QRectF(fill.rect.x, y, fill.rect.size.width, fill.rect.size.height), qcolor(fill.color));
  }
  return image;
}

QPainterPath layerShape(const View& view) {
  QPainterPath path;
  const Rect b = view.bounds();
  const double radius = view.layer() ? std::min(view.layer()->cornerRadius(), std::min(b.size.width, b.size.height) / 2) : 0;
  if (radius > 0)
    path.addRoundedRect(QRectF(0, 0, b.size.width, b.size.height), radius, radius);
  else
    path.addRect(QRectF(0, 0, b.size.width, b.size.height));
  return path;
}

}  // namespace

QImage QtViewPainter::render(const View& root, double scale) {
  const Size size = root.bounds().size;
  QImage image(std::max(1, static_cast<int>(std::ceil(size.width * scale))),
               std::max(1, static_cast<int>(std::ceil(size.height * scale))), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
  paint(painter, root);
  return image;
}

void QtViewPainter::paintLayer(QPainter& painter, const View& view) {
  const auto& layer = view.layer();
  if (!layer) return;
  const QPainterPath shape = layerShape(view);
  if (layer->backgroundPattern()) {
    painter.fillPath(shape, QBrush(tileImage(*layer->backgroundPattern())));
  } else if (layer->backgroundColor()) {
    painter.fillPath(shape, qcolor(*layer->backgroundColor()));
  }
  if (layer->masksToBounds()) painter.setClipPath(shape, Qt::IntersectClip);
}

void QtViewPainter::paint(QPainter& painter, const View& view) {
  if (view.isHidden() || view.alphaValue() <= 0) return;
  painter.save();
  painter.setOpacity(painter.opacity() * view.alphaValue());
  paintLayer(painter, view);
  const Rect b = view.bounds();
  if (const auto* label = dynamic_cast<const Label*>(&view); label && !label->stringValue().empty()) {
    QFont font = painter.font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(label->fontSize()))));
    font.setBold(label->isBold());
    painter.setFont(font);
    painter.setPen(qcolor(label->textColor()));
    const Qt::Alignment horizontal = label->alignment() == TextAlignment::Center  ? Qt::AlignHCenter
                                     : label->alignment() == TextAlignment::Right ? Qt::AlignRight
                                                                                  : Qt::AlignLeft;
    painter.drawText(QRectF(0, 0, b.size.width, b.size.height), static_cast<int>(horizontal | Qt::AlignVCenter),
                     QString::fromStdString(label->stringValue()));
  }
  for (const auto& child : view.subviews()) {
    if (!child) continue;
    const Rect f = child->frame();
    const double x = f.x - b.x;
    // Unflipped views count y upward from their bottom edge.
    const double y = view.isFlipped() ? f.y - b.y : b.size.height - (f.y - b.y) - f.size.height;
    painter.save();
    painter.translate(x, y);
    paint(painter, *child);
    painter.restore();
  }
  painter.restore();
}

}  // namespace platform
