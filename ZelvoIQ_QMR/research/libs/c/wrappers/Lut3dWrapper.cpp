/*
 * Each setup builds a temporary Lut3d and copies out its values, temperature and grid size, so
 * nothing kept here refers to it after the call returns.
 */
#include "ZelvoIQ_QMR/research/libs/c/wrappers/Lut3dWrapper.h"

#include "ZelvoIQ_QMR/research/libs/c/sources/tunedTables/Lut3d.h"

Lut3dWrapper::Lut3dWrapper(uint64_t illuminant) { setupLut3d(illuminant); }

void Lut3dWrapper::setupLut3d(uint64_t illuminant) {
  const int selected = illuminant == 0 ? tunedLuts::A : (illuminant == 2 ? tunedLuts::D78 : tunedLuts::D50);
  const Lut3d lut(selected);
  // The previous copy is replaced, not leaked.
  lutData_.assign(lut.data(), lut.data() + lut.getNumElement());
  temperature_ = lut.getTemperature();
  lutSize_ = lut.getSize();
}
