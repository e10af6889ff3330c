#pragma once
// What asset-type detection found in a file: its source projection (a ZVAssetProjection number)
// and, for EAC with overlap, the three layout numbers the camera records with it. A plain value.

#include <cstdint>

struct ZVMFAssetType {
  int64_t projection = 9;
  uint32_t pmodValue0 = 0;
  uint32_t pmodValue1 = 0;
  uint32_t pmodValue2 = 0;
};
