#pragma once
// Moves one element of a vector to another place.

#include <cstdint>
#include <vector>

// Takes the element at `from` out and inserts it at `to`, or appends it when `to` is not below
// the new size. Nothing happens when from equals to or `from` is outside the vector.
template <class T>
void moveObjectFromIndex(std::vector<T>& array, uint64_t from, uint64_t to) {
  if (from == to || from >= array.size()) return;
  T element = std::move(array[from]);
  array.erase(array.begin() + static_cast<std::ptrdiff_t>(from));
  if (to < array.size()) {
    array.insert(array.begin() + static_cast<std::ptrdiff_t>(to), std::move(element));
  } else {
    array.push_back(std::move(element));
  }
}
