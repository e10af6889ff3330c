#pragma once
// A view controller's root view: its bounds and, when layer-backed, its layer. Main thread only.

#include <memory>

#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"

namespace platform {

class View {
 public:
  const Rect& bounds() const { return bounds_; }
  void setBounds(Rect bounds) { bounds_ = bounds; }
  bool wantsLayer() const { return wantsLayer_; }
  void setWantsLayer(bool wants) { wantsLayer_ = wants; }
  const std::shared_ptr<Layer>& layer() const { return layer_; }
  void setLayer(std::shared_ptr<Layer> layer) { layer_ = std::move(layer); }

 private:
  Rect bounds_{0, 0, {480, 270}};
  bool wantsLayer_ = false;
  std::shared_ptr<Layer> layer_;
};

}  // namespace platform
