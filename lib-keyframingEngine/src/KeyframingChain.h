#pragma once
// The walk of a keyframe or moment chain: from the first key along the next links, bounded by
// the element count so that a broken chain can never hold it. Shared by both kinds of element.
#include <cstdint>
#include <unordered_map>

namespace KeyframingChain {

// Calls visit(key, element) for each element in chain order; stops at a missing link.
template <class Element, class Visit>
void forEach(const std::unordered_map<uint32_t, Element>& elements, uint32_t first, Visit visit) {
  uint32_t key = first;
  for (size_t steps = 0; key != 0 && steps < elements.size(); ++steps) {
    const auto it = elements.find(key);
    if (it == elements.end()) return;
    visit(key, it->second);
    key = it->second.nextKey;
  }
}

}  // namespace KeyframingChain
