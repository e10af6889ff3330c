#pragma once
// Gives the spherical renderer its own copy of the 3-D LUT of an illuminant and its colour
// temperature. Not thread-safe; one owner.

#include <cstddef>
#include <cstdint>
#include <vector>

class Lut3dWrapper {
 public:
  // 0 selects A, 2 D78, every other number D50.
  explicit Lut3dWrapper(uint64_t illuminant);

  void setupLut3d(uint64_t illuminant);

  const uint16_t* lutData() const { return lutData_.data(); }
  uint16_t* lutData() { return lutData_.data(); }
  uint16_t temperature() const { return temperature_; }
  void setTemperature(uint16_t temperature) { temperature_ = temperature; }
  uint16_t lutSize() const { return lutSize_; }
  void setLutSize(uint16_t size) { lutSize_ = size; }
  size_t numElements() const { return lutData_.size(); }

 private:
  std::vector<uint16_t> lutData_;
  uint16_t temperature_ = 0;
  uint16_t lutSize_ = 0;
};
