#pragma once
// Plain functions around the image-quality library's sharpening for C clients: the client keeps
// the block's parameters in a flat record (SharpenParamsObject, the projection as a 64-bit
// value) and the enhancement mask in a context record whose mask memory these functions own
// (made and resized here, released by uninitSharpen). Each call copies the records into the
// block's own, runs the block and copies them back. Nothing in the SDK calls them. One thread per
// record.

#include <cstdint>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/blockutils/blockutils.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libsharpen/sh.h"

extern "C" {

// The block's projection layouts the record carries; any other value is never copied.
enum SharpenProjectionMode : int64_t {
  SharpenProjectionEquirectangular = 0,
  SharpenProjectionEAC = 2,
};

struct SharpenParamsObject {
  uint8_t disable;
  uint8_t maskDisable;
  uint16_t radius;
  float edgeThSc1;
  uint16_t intensity;
  int64_t projMode;
  uint8_t increaseEdges;
  uint8_t enableDistDependency;
  uint16_t verInnerBound;
  uint16_t verOutterBound;
  uint16_t horInnerBound;
  uint16_t horOutterBound;
  uint16_t maxVal;
  uint16_t sliderMaxCoef;
};

struct SharpenContextObject {
  uint16_t* enhancementMask;  // width × height values, or none
  int32_t width;
  int32_t height;
};

// A missing record makes each of these do nothing (checkEnhancementMask then answers false).
void initSharpen(SharpenParamsObject* params, SharpenContextObject* context);
void uninitSharpen(SharpenParamsObject* params, SharpenContextObject* context);
void updateSharpenInputParams(SharpenParamsObject* params, SharpenContextObject* context, uint8_t sliderValue,
                              vrqpreInputParams back, vrqpreInputParams front);
bool checkEnhancementMask(SharpenContextObject* context, int32_t width, int32_t height);
void fillEnhancementMask(uint16_t* mask, uint16_t height, uint16_t width, const SharpenParamsObject* params,
                         uint16_t fractionalBits);
void query(const SHARPEN_QueryParams* queryTable, uint32_t gain, uint32_t exposureRatio,
           SHARPEN_LiveParams* liveParams);
// The C record into the block's, and the block's into the C record.
void copyFromParams(const SharpenParamsObject* object, sh::params* record);
void copyToParams(SharpenParamsObject* object, const sh::params* record);
// The C context into the block's (the mask's width × height values), and the block's into the C
// context (its mask memory resized to hold them).
void copyFromContext(const SharpenContextObject* source, sh::context* destination);
void copyToContext(const sh::context* source, SharpenContextObject* destination);
}
