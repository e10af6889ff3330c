/*
 * Lets C clients run the sharpening block on flat records: a call builds a Block, which copies
 * parameters and context in, hands the copies to an sh function and writes the results back with
 * back(). The client's records carry the state from one call to the next, so a change that is not
 * copied back is lost. fillEnhancementMask and query need no write-back, because their output goes
 * straight into the caller's memory.
 */
#include "OmniraKit/Renderer/libsharpen/SharpenParamsObject.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The number of mask values a context of this size holds; 0 for a negative or absurd size.
size_t cells(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// Holds the copies for the length of one call. Its destruction writes nothing back, so a call has
// to finish with back().
struct Block {
  sh::params params;
  sh::context context;

  Block(const SharpenParamsObject* p, const SharpenContextObject* c) {
    copyFromParams(p, &params);
    copyFromContext(c, &context);
  }
  void back(SharpenParamsObject* p, SharpenContextObject* c) const {
    copyToParams(p, &params);
    copyToContext(&context, c);
  }
};

}  // namespace

extern "C" {

void copyFromParams(const SharpenParamsObject* o, sh::params* r) {
  if (!o || !r) return;
  r->disable = o->disable != 0;
  r->maskDisable = o->maskDisable != 0;
  r->radius = o->radius;
  r->edgeThSc1 = o->edgeThSc1;
  r->intensity = o->intensity;
  // Compared at 64 bits before the narrowing cast, since 4294967296 would otherwise become 0 and
  // pass for equirectangular. An unlisted value leaves r->proj_mode untouched.
  if (o->projMode == SharpenProjectionEquirectangular || o->projMode == SharpenProjectionEAC)
    r->proj_mode = static_cast<int>(o->projMode);
  r->increaseEdges = o->increaseEdges != 0;
  r->enableDistDependency = o->enableDistDependency != 0;
  r->verInnerBound = o->verInnerBound;
  r->verOutterBound = o->verOutterBound;
  r->horInnerBound = o->horInnerBound;
  r->horOutterBound = o->horOutterBound;
  r->maxVal = o->maxVal;
  r->sliderMaxCoef = o->sliderMaxCoef;
}

void copyToParams(SharpenParamsObject* o, const sh::params* r) {
  if (!o || !r) return;
  o->disable = r->disable;
  o->maskDisable = r->maskDisable;
  o->radius = r->radius;
  o->edgeThSc1 = r->edgeThSc1;
  o->intensity = r->intensity;
  if (r->proj_mode == SharpenProjectionEquirectangular || r->proj_mode == SharpenProjectionEAC)
    o->projMode = r->proj_mode;
  o->increaseEdges = r->increaseEdges;
  o->enableDistDependency = r->enableDistDependency;
  o->verInnerBound = r->verInnerBound;
  o->verOutterBound = r->verOutterBound;
  o->horInnerBound = r->horInnerBound;
  o->horOutterBound = r->horOutterBound;
  o->maxVal = r->maxVal;
  o->sliderMaxCoef = r->sliderMaxCoef;
}

// The record's mask must really hold width × height values, as that product alone decides how much
// is read: 4 × 3 reads 12.
void copyFromContext(const SharpenContextObject* source, sh::context* destination) {
  if (!source || !destination) return;
  destination->width = source->width;
  destination->height = source->height;
  const size_t n = source->enhancementMask ? cells(source->width, source->height) : 0;
  destination->enhancementMask.assign(source->enhancementMask, source->enhancementMask + n);
}

// The allocation follows the vector's length, while a later copyFromContext reads width × height
// values, so the two must agree in the source. The destination's mask must be null or come from
// malloc or realloc, because it is passed to realloc and free.
void copyToContext(const sh::context* source, SharpenContextObject* destination) {
  if (!source || !destination) return;
  const size_t n = source->enhancementMask.size();
  // Freed explicitly, because what realloc does with a size of zero depends on the C library.
  if (n == 0) {
    std::free(destination->enhancementMask);
    destination->enhancementMask = nullptr;
  } else if (auto* grown = static_cast<uint16_t*>(std::realloc(destination->enhancementMask, n * sizeof(uint16_t)))) {
    // realloc may have moved the memory, so a pointer the client kept to the old mask is no longer
    // valid.
    destination->enhancementMask = grown;
    std::memcpy(grown, source->enhancementMask.data(), n * sizeof(uint16_t));
  } else {
    // No memory for the mask: the context says it has none rather than a size it cannot hold.
    std::free(destination->enhancementMask);
    destination->enhancementMask = nullptr;
    destination->width = destination->height = 0;
    return;
  }
  destination->width = source->width;
  destination->height = source->height;
}

// Both records are checked first: the copy helpers skip a null silently, and the block would run
// on input that was never filled.
void initSharpen(SharpenParamsObject* params, SharpenContextObject* context) {
  if (!params || !context) return;
  Block block(params, context);
  sh::initSharpen(&block.params, &block.context);
  block.back(params, context);
}

// The mask memory is released through copyToContext: when the block leaves its mask vector empty,
// back() frees the client's memory and nulls the pointer.
void uninitSharpen(SharpenParamsObject* params, SharpenContextObject* context) {
  if (!params || !context) return;
  Block block(params, context);
  sh::uninitSharpen(&block.params, &block.context);
  block.back(params, context);
}

void updateSharpenInputParams(SharpenParamsObject* params, SharpenContextObject* context, uint8_t sliderValue,
                              vrqpreInputParams back, vrqpreInputParams front) {
  if (!params || !context) return;
  Block block(params, context);
  sh::updateInputParams(&block.params, vrqpost::fromVrqPreInputParams(back), vrqpost::fromVrqPreInputParams(front),
                        &block.context, sliderValue);
  block.back(params, context);
}

bool checkEnhancementMask(SharpenContextObject* context, int32_t width, int32_t height) {
  if (!context) return false;
  sh::context block;
  copyFromContext(context, &block);
  const bool present = sh::checkEnhancementMask(&block, width, height);
  copyToContext(&block, context);
  return present;
}

// Takes height before width, unlike checkEnhancementMask. The mask is the caller's buffer and is
// never resized here.
void fillEnhancementMask(uint16_t* mask, uint16_t height, uint16_t width, const SharpenParamsObject* params,
                         uint16_t fractionalBits) {
  if (!mask || !params) return;
  sh::params block;
  copyFromParams(params, &block);
  sh::fillEnhancementMask(mask, height, width, block, fractionalBits);
}

void query(const SHARPEN_QueryParams* queryTable, uint32_t gain, uint32_t exposureRatio,
           SHARPEN_LiveParams* liveParams) {
  if (!queryTable || !liveParams) return;
  sh::query(queryTable, gain, exposureRatio, liveParams);
}
}
