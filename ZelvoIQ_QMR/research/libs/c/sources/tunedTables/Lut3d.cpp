/*
 * Owns a heap copy of a three-channel 3-D table and keeps it in step with its geometry. The
 * constructors that fill a table call setGeometry first, because allocation, copies and index
 * checks all take their length from numElements_. Tuned values come through initMemory, which
 * copies them out of tunedLuts, so setElement changes this object's buffer and not the shared
 * table.
 */
#include "ZelvoIQ_QMR/research/libs/c/sources/tunedTables/Lut3d.h"

#include <cstdio>
#include <cstring>

namespace {

uint16_t temperatureOf(int illuminant) {
  switch (illuminant) {
    case tunedLuts::A:
      return 2800;
    case tunedLuts::D50:
      return 5000;
    case tunedLuts::D78:
      return 7800;
    default:
      return 0;
  }
}

}  // namespace

// For size 33 the strides are 33, 1089 and 35937, and numElements_ is 107811.
void Lut3d::setGeometry(uint16_t size) {
  size_ = size;
  channels_ = 3;
  stride1_ = size;
  stride2_ = static_cast<uint16_t>(size * size);
  stride3_ = uint32_t{size} * size * size;
  numElements_ = 3 * stride3_;
}

Lut3d::Lut3d(const uint16_t* data, uint16_t size, uint16_t temperature) : temperature_(temperature) {
  setGeometry(size);
  elements_ = new uint16_t[numElements_];
  std::memcpy(elements_, data, numElements_ * sizeof(uint16_t));
}

Lut3d::Lut3d(int illuminant) {
  setGeometry(tunedLuts::kGridSize);
  elements_ = new uint16_t[numElements_];
  temperature_ = temperatureOf(illuminant);
  // 0 K marks an illuminant without a table; returning here leaves all zeros and skips initMemory.
  if (temperature_ == 0) {
    std::memset(elements_, 0, numElements_ * sizeof(uint16_t));
    return;
  }
  initMemory(illuminant);
}

Lut3d::Lut3d(const Lut3d& other)
    : temperature_(other.temperature_),
      channels_(other.channels_),
      size_(other.size_),
      stride1_(other.stride1_),
      stride2_(other.stride2_),
      stride3_(other.stride3_),
      numElements_(other.numElements_) {
  if (other.elements_) {
    elements_ = new uint16_t[numElements_];
    std::memcpy(elements_, other.elements_, numElements_ * sizeof(uint16_t));
  }
}

Lut3d& Lut3d::operator=(const Lut3d& other) {
  if (this == &other) return *this;
  // The copy allocates before the old buffer is released, so a failed allocation leaves this
  // object unchanged. Clearing copy.elements_ below stops its destructor from freeing the buffer
  // just taken over.
  Lut3d copy(other);
  releaseMemory();
  temperature_ = copy.temperature_;
  channels_ = copy.channels_;
  size_ = copy.size_;
  stride1_ = copy.stride1_;
  stride2_ = copy.stride2_;
  stride3_ = copy.stride3_;
  numElements_ = copy.numElements_;
  elements_ = copy.elements_;
  copy.elements_ = nullptr;
  return *this;
}

Lut3d::~Lut3d() { releaseMemory(); }

void Lut3d::initMemory(int illuminant) {
  const uint16_t* table = tunedLuts::getPointer(illuminant);
  if (!elements_) elements_ = new uint16_t[numElements_];
  // A table of another size than this object's would be read past its end.
  if (table && numElements_ == tunedLuts::kNbElements) {
    std::memcpy(elements_, table, numElements_ * sizeof(uint16_t));
    return;
  }
  std::fputs("WARNING: tunedLut pointer not valid. Memory initialized to zero./n", stdout);
  std::memset(elements_, 0, numElements_ * sizeof(uint16_t));
}

// The geometry survives, so numElements_ can be nonzero with no buffer. The single-index accessors
// therefore test elements_ as well, and initMemory can allocate the same length again.
void Lut3d::releaseMemory() {
  delete[] elements_;
  elements_ = nullptr;
}

uint16_t Lut3d::getElement(uint16_t c, uint16_t x, uint16_t y, uint16_t z) const {
  // On a 33-point grid c = 1, x = 2, y = 3, z = 4 gives 35937 + 2178 + 99 + 4 = 38218.
  return elements_[c * stride3_ + x * uint32_t{stride2_} + y * uint32_t{stride1_} + z];
}

uint16_t Lut3d::getElement(uint32_t i) const { return i < numElements_ && elements_ ? elements_[i] : 0; }

void Lut3d::setElement(uint32_t i, uint16_t value) {
  if (i >= numElements_ || !elements_) {
    std::fputs("ATTENTION: Index value to write to Lut not valid\n", stdout);
    return;
  }
  elements_[i] = value;
}
