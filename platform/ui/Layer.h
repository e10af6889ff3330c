#pragma once
// A view's backing layer: its frame and the look a backend draws (background colour or tile, corner radius
// limited to some corners, clipping to bounds, a rotation about the z axis), and the layers placed
// on it, back to front. Layers that show content derive from it (the capture preview layer, the
// render surface). Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/DrawnImage.h"
#include "platform/ui/Geometry.h"

namespace platform {

// Corners of a layer, in the layer's own (y up) coordinates.
enum LayerCornerMask : unsigned {
  kLayerMinXMinYCorner = 1,
  kLayerMaxXMinYCorner = 2,
  kLayerMinXMaxYCorner = 4,
  kLayerMaxXMaxYCorner = 8,
  kLayerAllCorners = 15,
};

class Layer {
 public:
  virtual ~Layer() = default;
  const Rect& frame() const { return frame_; }
  void setFrame(Rect frame) { frame_ = frame; }
  void setNeedsDisplay() { needsDisplay_ = true; }
  void displayIfNeeded() { needsDisplay_ = false; }

  const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = color; }
  // A tile repeated over the background instead of a plain colour; null for none.
  const std::shared_ptr<const DrawnImage>& backgroundPattern() const { return backgroundPattern_; }
  void setBackgroundPattern(std::shared_ptr<const DrawnImage> tile) { backgroundPattern_ = std::move(tile); }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  unsigned maskedCorners() const { return maskedCorners_; }
  void setMaskedCorners(unsigned corners) { maskedCorners_ = corners; }
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool masks) { masksToBounds_ = masks; }
  // Rotation about the z axis, in radians.
  double rotation() const { return rotation_; }
  void setRotation(double radians) { rotation_ = radians; }

  // Sublayers in the layer's frame, back to front; a layer added twice is kept once.
  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  void addSublayer(const std::shared_ptr<Layer>& layer);
  void removeSublayer(const std::shared_ptr<Layer>& layer);

 private:
  Rect frame_;
  bool needsDisplay_ = false;
  std::optional<Color> backgroundColor_;
  std::shared_ptr<const DrawnImage> backgroundPattern_;
  double cornerRadius_ = 0;
  unsigned maskedCorners_ = kLayerAllCorners;
  bool masksToBounds_ = false;
  double rotation_ = 0;
  std::vector<std::shared_ptr<Layer>> sublayers_;
};

}  // namespace platform
