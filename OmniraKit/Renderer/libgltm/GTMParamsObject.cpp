/*
 * Carries a client's flat record through the tone-mapping block and the engine. Setup and
 * per-frame input copy the record into a temporary block, call the block and copy it back, while
 * the black-point and table steps run the engine directly on the caller's inputs and store what
 * they need in the record. initGLTM2 has to succeed first, because it stores the context that both
 * engine steps require; estimateBlackpoint then comes before computeGTMLut, since it sets the mode
 * of the table run.
 */
#include "OmniraKit/Renderer/libgltm/GTMParamsObject.h"

#include <algorithm>
#include <iterator>

extern "C" {

// The context is left out in both copy directions, so copying a block back does not disturb the
// engine reference in the record.
void copyToGTMParamsObject(const gltm::params* s, GTMParamsObject* d) {
  if (!s || !d) return;
  d->disable = s->disable;
  d->enableBPestimation = s->enableBPestimation;
  std::copy(std::begin(s->lut), std::end(s->lut), d->lut);
  std::copy(std::begin(s->tonecurve), std::end(s->tonecurve), d->tonecurve);
  d->bpR = s->bpR, d->bpG = s->bpG, d->bpB = s->bpB;
  d->subsampling = s->subsampling;
  d->callRate = s->callRate;
  d->gain = s->gain;
  d->expotime = s->expotime;
}

void copyFromGTMParamsObject(const GTMParamsObject* s, gltm::params* d) {
  if (!s || !d) return;
  d->disable = s->disable != 0;
  d->enableBPestimation = s->enableBPestimation != 0;
  std::copy(std::begin(s->lut), std::end(s->lut), d->lut);
  std::copy(std::begin(s->tonecurve), std::end(s->tonecurve), d->tonecurve);
  d->bpR = s->bpR, d->bpG = s->bpG, d->bpB = s->bpB;
  d->subsampling = s->subsampling;
  d->callRate = s->callRate;
  d->gain = s->gain;
  d->expotime = s->expotime;
}

void initGLTM2(GTMParamsObject* params, QMRCC_LI14_Context* context) {
  if (!params || !context) return;
  gltm::params block;
  copyFromGTMParamsObject(params, &block);
  // On failure the record stays exactly as it was, without the new context.
  if (gltm::initGLTM(&block, context) != 0) return;
  copyToGTMParamsObject(&block, params);
  params->context = context;
}

void uninitGLTM2() {}
void executeGTM2() {}

void updateInputParamsGTM(GTMParamsObject* params, QMRCC_LI14_Context* context, uint8_t sliderValue) {
  if (!params) return;
  gltm::params block;
  copyFromGTMParamsObject(params, &block);
  gltm::updateInputParams(&block, {params->expotime, params->gain}, context, sliderValue);
  copyToGTMParamsObject(&block, params);
}

void estimateBlackpoint(gltm::stats* stats, GTMParamsObject* params, QMRCC_LI14_Inputs* inputs,
                        const QMRCC_LI14_LiveParams* liveParams, QMRCC_LI14_Results* results) {
  if (!stats || !params || !inputs || !liveParams || !results || !params->context) return;
  // No engine run happens here. The black points of the later table run stay in results, as
  // computeGTMLut copies only the table into the record.
  if (!params->enableBPestimation) {
    // The table run then estimates the black points too, from these statistics.
    inputs->stats = gltm::statsPointers(*stats);
    inputs->eMode = LI14_MODE_TABLE_AND_BLACK_POINTS;
    return;
  }
  // This overwrites the caller's luma histogram. computeGTMLut reads the same array, so the real
  // counts must be written again before it runs.
  std::fill(std::begin(stats->histoY), std::end(stats->histoY), uint16_t{256});
  inputs->stats = gltm::statsPointers(*stats);
  inputs->eMode = LI14_MODE_BLACK_POINTS;
  QMRCC_LI14_Execute(liveParams, inputs, params->context, results);
  params->bpR = results->stBlackPointRGB.uiR;
  params->bpG = results->stBlackPointRGB.uiG;
  params->bpB = results->stBlackPointRGB.uiB;
  // The engine inputs outlive this call, so the mode is put back and the next run computes the
  // table without estimating the black points again.
  inputs->eMode = LI14_MODE_TABLE;
}

void computeGTMLut(gltm::stats* stats, GTMParamsObject* params, QMRCC_LI14_Inputs* inputs,
                   const QMRCC_LI14_LiveParams* liveParams, QMRCC_LI14_Results* results) {
  if (!stats || !params || !inputs || !liveParams || !results || !params->context) return;
  // Pointers the caller has set are kept only if all four are present; one missing replaces the
  // whole set. The luma histogram is taken from stats in either case.
  if (!inputs->stats.histoR || !inputs->stats.histoG || !inputs->stats.histoB || !inputs->stats.thumbY)
    inputs->stats = gltm::statsPointers(*stats);
  inputs->stats.histoY = stats->histoY;
  QMRCC_LI14_Execute(liveParams, inputs, params->context, results);
  for (uint32_t i = 0; i < LI14_LUT_SIZE; ++i) params->lut[i] = static_cast<uint16_t>(results->pLUTCoeffs[i]);
}

void applyColorMatrix2(const int16_t* matrix, int16_t* coefficients) {
  if (!matrix || !coefficients) return;
  gltm::applyColorMatrix(matrix, coefficients);
}

void updateSkynessCorrection(const QMRCC_AWB_Context* awbContext, QMRCC_LI14_Context* context,
                             vrqpreInputParams back, vrqpreInputParams front) {
  gltm::updateSkynessCorrection(awbContext, {back.gain, front.gain, back.exposureTime, front.exposureTime}, context);
}
}
