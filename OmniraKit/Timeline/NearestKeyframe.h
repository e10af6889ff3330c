#pragma once
// The keyframe node nearest to a strip position and the signed distance to it (the position less
// the node's offset, so negative when the keyframe lies right of it; 99999 without keyframes).

#include <memory>

class ElementNode;

struct NearestKeyframe {
  std::shared_ptr<ElementNode> node;
  double distance = 99999;
};
