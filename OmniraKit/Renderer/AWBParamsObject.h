#pragma once
// Plain functions around the image-quality library's white-balance block for C clients: the
// client keeps the parameters in a flat record of its own (AWBParamsObject) and runs
// initialisation, execution and the statistics thumbnail through it. Nothing in the SDK calls
// them. Each call works on the caller's thread on the records it is given; one thread per
// record and context.

#include <cstdint>

#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/QMRCC_AWB.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/awb.h"

// The fields of awb::params a client keeps, in the library record's order (without its debug
// path and highlight-desaturation slope).
struct AWBParamsObject {
  uint16_t scaleR;  // 256 = 1.0
  uint16_t scaleB;
  uint16_t scaleR_D50tuning;
  uint16_t scaleB_D50tuning;
  uint16_t scaleR_resultsAWB;
  uint16_t scaleB_resultsAWB;
  uint16_t colorTemperature;  // kelvin
  int16_t colorMatrix[9];     // row-major
  uint32_t exposureTime;
  uint32_t gain;
  uint8_t callRate;
  bool disable;
  bool useDebug;
  uint32_t nbCurrentFrame;
  bool usePRM;
  uint16_t deltaColorTemp;
  uint16_t tint;
};

// A missing record or object makes each of these do nothing.
extern "C" {
void copyToAWBParamsObject(const awb::params* record, AWBParamsObject* object);
// The record's other fields are left as they are.
void copyFromAWBParamsObject(const AWBParamsObject* object, awb::params* record);
// A fresh library record (empty debug path) filled from the object, the block's call on it, and
// the record back into the object.
void initAWB2(AWBParamsObject* object, QMRCC_AWB_Context* context);
void executeAWB2(const awb::stats* stats, AWBParamsObject* object, QMRCC_AWB_Context* context, uint16_t height,
                 uint16_t width);
// Statistics of an image of three planes R, G, B of height × width 16-bit samples.
void computeThumbnails2(const uint16_t* image, uint16_t height, uint16_t width, awb::stats* stats);
// Kept for clients that call them; they change nothing.
void uninitAWB(AWBParamsObject* object, QMRCC_AWB_Context* context);
void updateAWBInputParams(AWBParamsObject* object, QMRCC_AWB_Context* context);
void ensureSanity(AWBParamsObject* object);
}
