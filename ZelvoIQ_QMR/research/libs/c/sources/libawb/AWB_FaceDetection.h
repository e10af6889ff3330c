#pragma once
// Face-based white-balance correction: measures the skin scales inside up to six face rectangles
// of the statistics thumbnail, maps them through a learned model to neutral scales and blends
// them with the engine's standard scales. Run after the engine's Execute, on the same context.
// One face record and one context at a time; no locking.

#include <cstdint>

#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/QMRCC_AWB.h"

struct FD_tsForAWB {
  uint32_t uiSkinGr;
  uint32_t uiSkinGb;
  uint32_t uiCorrectedGr;
  uint32_t uiCorrectedGb;
  uint16_t usNbStats;
  uint16_t usVariance;
  uint16_t usDistanceToLearned;
  uint16_t usBlendedGr;
  uint16_t usBlendedGb;
  uint32_t uiBlendMode;  // 0 corrected only, 1 distance blend, 2 (other) distance, size and learned-distance blend
  int64_t llModel[8];    // m00, m01, m10, m11, m20, m21, m30, m31
  uint32_t uiNeutralGrs[QMRCC_AWB_FDNEUTRALS];
  uint32_t uiNeutralGbs[QMRCC_AWB_FDNEUTRALS];
  uint8_t minNbOfStatForFD;
  uint8_t varianceRatioThresholdForSigmaFilter;
  uint8_t numberOfIterationForSigmaFilter;
  uint8_t varianceThresholdForSigmaFilter;
  uint8_t xminForStdVsFD;
  uint8_t xmaxForStdVsFD;
  uint8_t minDistForDistanceToLearned;
  uint8_t maxDistForDistanceToLearned;
  uint8_t minDistNbForPixNbFromFace;
  uint8_t maxDistNbForPixNbFromFace;
  uint16_t usParamsValid;
};

inline constexpr int FD_NB_FACES = 6;

struct FD_tsFace {
  uint16_t x;
  uint16_t y;
  uint16_t width;
  uint16_t height;
  uint32_t type;  // 1 and 2 are faces; other values are ignored
  uint8_t enabled;
};

void FD_ResetResults(FD_tsForAWB* fd);
uint16_t FD_SetParamsForAWB(const AWB_tsFaceDetectionParameters* params, const QMRCC_AWB_Context* context,
                            FD_tsForAWB* fd);
void FD_ComputeGbGrRatiosFromFaces(FD_tsForAWB* fd, const FD_tsFace* faces, const QMRCC_AWB_Window* window,
                                   QMRCC_AWB_Context* context);
void FD_ComputeCorrectionScales(FD_tsForAWB* fd);
void FD_ComputeDistanceOfCorrectionScalesFromLearned(FD_tsForAWB* fd);
void FD_ComputeFusionOfStandardWithFaceDetection(FD_tsForAWB* fd, uint16_t standardRed, uint16_t standardBlue);
bool FD_checkRatios(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e, uint64_t f, uint64_t g,
                    const FD_tsForAWB* fd);
