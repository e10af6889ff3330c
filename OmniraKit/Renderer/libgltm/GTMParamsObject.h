#pragma once
// Plain functions around the image-quality library's global tone mapping for C clients: the
// client keeps the block's parameters in a flat record (GTMParamsObject, with a reference to the
// engine context it owns) and passes the engine's inputs, live parameters and results itself.
// Each call copies the record into the block's own, runs the block and copies it back. Nothing
// in the SDK calls them. One thread per record.

#include <cstdint>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/blockutils/blockutils.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/QMRCC_AWB.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libgltm/QMRCC_LI14.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libgltm/gltm.h"

extern "C" {

struct GTMParamsObject {
  uint8_t disable;
  uint8_t enableBPestimation;
  uint16_t lut[LI14_LUT_SIZE];
  uint16_t tonecurve[LI14_TONE_CURVE_SIZE];
  uint16_t bpR;
  uint16_t bpG;
  uint16_t bpB;
  uint8_t subsampling;
  uint8_t callRate;
  uint32_t gain;
  uint32_t expotime;
  QMRCC_LI14_Context* context;
};

// A missing record, context or engine argument makes each of these do nothing.
// The block's defaults; the record keeps the context as its engine context.
void initGLTM2(GTMParamsObject* params, QMRCC_LI14_Context* context);
void uninitGLTM2();
void executeGTM2();
// The record's gain and exposure time as this frame's input. The engine's live parameters are the
// caller's, so the slider reaches them only through the caller's own query.
void updateInputParamsGTM(GTMParamsObject* params, QMRCC_LI14_Context* context, uint8_t sliderValue);
// With black-point estimation on: the engine's black points from a flat luma histogram into the
// record. Off: the next table run estimates them, from these statistics.
void estimateBlackpoint(gltm::stats* stats, GTMParamsObject* params, QMRCC_LI14_Inputs* inputs,
                        const QMRCC_LI14_LiveParams* liveParams, QMRCC_LI14_Results* results);
// The gain table from the luma histogram into the record.
void computeGTMLut(gltm::stats* stats, GTMParamsObject* params, QMRCC_LI14_Inputs* inputs,
                   const QMRCC_LI14_LiveParams* liveParams, QMRCC_LI14_Results* results);
// The luma coefficients of a colour matrix (nine entries, row order, 512 = 1.0) into three.
void applyColorMatrix2(const int16_t* matrix, int16_t* coefficients);
void updateSkynessCorrection(const QMRCC_AWB_Context* awbContext, QMRCC_LI14_Context* context,
                             vrqpreInputParams back, vrqpreInputParams front);
// The block's record into the C record, and the C record into the block's (without live
// parameters: those stay the caller's).
void copyToGTMParamsObject(const gltm::params* source, GTMParamsObject* destination);
void copyFromGTMParamsObject(const GTMParamsObject* source, gltm::params* destination);
}
