/*
 * Keeps the sublayer list free of null, self and duplicates; a layer added again stays at its old
 * depth.
 */
#include "platform/ui/Layer.h"

#include <algorithm>

namespace platform {

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) {
  if (!layer || layer.get() == this) return;
  if (std::find(sublayers_.begin(), sublayers_.end(), layer) == sublayers_.end()) sublayers_.push_back(layer);
}

void Layer::removeSublayer(const std::shared_ptr<Layer>& layer) { std::erase(sublayers_, layer); }

}  // namespace platform
