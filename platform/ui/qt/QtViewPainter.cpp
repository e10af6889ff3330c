/*
 * Walks a view tree recursively and draws each view in its own coordinates. render() makes the
 * image, sets the scale and calls paint(), which lets paintLayer() fill and clip, draws text or
 * picture, then moves to each child's corner and calls itself, so later subviews cover earlier
 * ones. Opacity and clip build up on the way down, and the save and restore pairs undo them. Image
 * files are read into a cache that is not emptied, while tint and shadow are worked out anew at
 * each paint.
 */
#include "platform/ui/qt/QtViewPainter.h"

#include <QFont>
#include <QPainterPath>

#include <cmath>
#include <cstring>
#include <map>

#include "platform/ui/Label.h"
#include "platform/ui/ScaledImageView.h"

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
    // In an unflipped tile 8 high, a fill at y 0 with height 2 lands at 8 - 0 - 2 = 6, the bottom
    // rows.
    const double y = tile.isFlipped() ? fill.rect.y : tile.size().height - fill.rect.y - fill.rect.size.height;
    p.fillRect(QRectF(fill.rect.x, y, fill.rect.size.width, fill.rect.size.height), qcolor(fill.color));
  }
  return image;
}

QPainterPath layerShape(const View& view) {
  QPainterPath path;
  const Rect b = view.bounds();
  // The radius is held to half the shorter side: bounds of 100 by 20 with a radius of 30 give 10.
  const double radius = view.layer() ? std::min(view.layer()->cornerRadius(), std::min(b.size.width, b.size.height) / 2) : 0;
  if (radius > 0)
    path.addRoundedRect(QRectF(0, 0, b.size.width, b.size.height), radius, radius);
  else
    path.addRect(QRectF(0, 0, b.size.width, b.size.height));
  return path;
}

// A resource file's picture, read once; a file Qt cannot read gives a null image.
const QImage& resourcePicture(const std::filesystem::path& path) {
  static std::map<std::filesystem::path, QImage> pictures;
  // A null image is kept as well, so a file that failed is not tried again. The returned reference
  // stays valid because map entries do not move and none is erased.
  auto it = pictures.find(path);
  if (it == pictures.end())
    it = pictures.emplace(path, QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGBA8888)).first;
  return it->second;
}

// Expects RGBA8888, 4 bytes a pixel. The result has the size of the bitmap the shadow was drawn
// into, and is null when either bitmap could not be made.
QImage shadowed(const QImage& picture, const ImageShadow& shadow) {
  auto bitmap = image::BitmapImage::make(picture.width(), picture.height(), 4);
  if (!bitmap) return {};
  // Copied row by row, as the image and the bitmap may pad their rows differently.
  for (int y = 0; y < picture.height(); ++y) std::memcpy(bitmap->row(y).data(), picture.constScanLine(y), picture.width() * 4u);
  const auto drawn = shadow.draw(*bitmap);
  if (!drawn) return {};
  QImage result(int(drawn->width()), int(drawn->height()), QImage::Format_RGBA8888);
  for (int y = 0; y < result.height(); ++y) std::memcpy(result.scanLine(y), drawn->row(y).data(), result.width() * 4u);
  return result;
}

// The image as drawn: its file's picture, tinted, then over its shadow; null without a picture.
QImage picture(const Image& image) {
  if (!image.path) return {};
  QImage result = resourcePicture(*image.path);
  if (result.isNull()) return {};
  if (image.tint) {
    result = result.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&result);
    // SourceAtop keeps the picture's own alpha: the tint colours what is drawn and leaves clear
    // pixels clear.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(result.rect(), qcolor(*image.tint));
    // The painter has to let go of the image before it is replaced.
    p.end();
    result = result.convertToFormat(QImage::Format_RGBA8888);
  }
  // Comes after the tint, which would otherwise colour the shadow too.
  if (image.shadow) result = shadowed(result, *image.shadow);
  return result;
}

// Scaled proportionally, up or down, to fit the bounds, and centred in them.
void paintImage(QPainter& painter, const ScaledImageView& view) {
  if (!view.image()) return;
  const QImage image = picture(*view.image());
  const Size size = view.bounds().size;
  if (image.isNull() || size.width <= 0 || size.height <= 0) return;
  // The smaller ratio fits both ways: 200 by 100 in 50 by 50 gives 0.25, so 50 by 25, drawn 12.5
  // from the top.
  const double scale = std::min(size.width / image.width(), size.height / image.height());
  const double w = image.width() * scale, h = image.height() * scale;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF((size.width - w) / 2, (size.height - h) / 2, w, h), image);
}

}  // namespace

QImage QtViewPainter::render(const View& root, double scale) {
  const Size size = root.bounds().size;
  // Rounded up, so 100.5 at scale 2 gives 201 pixels; an empty root still gets one pixel to paint
  // on.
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
  // A pattern wins over a colour when the layer has both.
  if (layer->backgroundPattern()) {
    painter.fillPath(shape, QBrush(tileImage(*layer->backgroundPattern())));
  } else if (layer->backgroundColor()) {
    painter.fillPath(shape, qcolor(*layer->backgroundColor()));
  }
  // The clip narrows that of the ancestors and lasts until paint() restores the painter, so it
  // also cuts this view's text, picture and subviews.
  if (layer->masksToBounds()) painter.setClipPath(shape, Qt::IntersectClip);
}

void QtViewPainter::paint(QPainter& painter, const View& view) {
  if (view.isHidden() || view.alphaValue() <= 0) return;
  painter.save();
  // Multiplied down the tree: a view at 0.5 inside one at 0.5 draws at 0.25.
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
  if (const auto* imageView = dynamic_cast<const ScaledImageView*>(&view)) paintImage(painter, *imageView);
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
