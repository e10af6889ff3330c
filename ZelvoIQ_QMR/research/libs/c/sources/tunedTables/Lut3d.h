#pragma once
// A 3-D LUT with its geometry and its own copy of the values. Not thread-safe for writes; copies
// are deep.

#include <cstdint>

#include "ZelvoIQ_QMR/research/libs/c/sources/tunedTables/tunedLuts.h"

class Lut3d {
 public:
  Lut3d() = default;
  Lut3d(const uint16_t* data, uint16_t size, uint16_t temperature);
  // The tuned LUT of an illuminant (33 points); any other value gives a zero LUT at 0 K.
  explicit Lut3d(int illuminant);
  Lut3d(const Lut3d& other);
  Lut3d& operator=(const Lut3d& other);
  ~Lut3d();

  void initMemory(int illuminant);
  void releaseMemory();

  // No bounds check: the caller keeps c, x, y, z inside the grid.
  uint16_t getElement(uint16_t c, uint16_t x, uint16_t y, uint16_t z) const;
  // 0 past the end.
  uint16_t getElement(uint32_t i) const;
  // Refused with a message past the end.
  void setElement(uint32_t i, uint16_t value);

  uint16_t getTemperature() const { return temperature_; }
  uint32_t getNumElement() const { return numElements_; }
  uint16_t getSize() const { return size_; }
  const uint16_t* data() const { return elements_; }

 private:
  void setGeometry(uint16_t size);

  uint16_t temperature_ = 0;
  uint16_t channels_ = 0;
  uint16_t size_ = 0;
  uint16_t* elements_ = nullptr;
  uint16_t stride1_ = 0;
  uint16_t stride2_ = 0;
  uint32_t stride3_ = 0;
  uint32_t numElements_ = 0;
};
