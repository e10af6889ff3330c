/*
 * Averages the local scales of the statistics cells under the face rectangles into one skin pair,
 * maps it to a neutral estimate and blends that with the standard scales. The FD_tsForAWB record
 * carries the state between steps, while the context supplies the cell scales and the scratch
 * arrays. Parameters must be set before measuring, because the minimum count and filter thresholds
 * come from the record, and measuring must precede the fusion, which runs the correction and
 * distance steps itself. A cell count of zero tells the fusion that no face was usable, and it
 * then returns the standard scales.
 */
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/AWB_FaceDetection.h"

#include <algorithm>
#include <cstdlib>

namespace {

uint64_t absDiff(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

struct Moments {
  uint64_t meanR, meanB, varR, varB;
};

// Rounded means and variances of n entries (the variance of (value − mean)² >> 8).
Moments moments(const uint64_t* red, const uint64_t* blue, uint32_t n) {
  uint64_t sumR = 0, sumB = 0;
  for (uint32_t i = 0; i < n; ++i) {
    sumR += red[i];
    sumB += blue[i];
  }
  // Rounds to nearest in integers: a sum of 7 over 2 entries gives (2 + 14) / 4 = 4. The division
  // needs n above zero, which the caller checks before each use.
  Moments m{(n + 2 * sumR) / (2 * n), (n + 2 * sumB) / (2 * n), 0, 0};
  uint64_t sqR = 0, sqB = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t dr = absDiff(red[i], m.meanR);
    const uint64_t db = absDiff(blue[i], m.meanB);
    // Each square is shifted before summing, so a deviation below 16 adds nothing: 15 gives 225 >>
    // 8 = 0, while 32 gives 4.
    sqR += (dr * dr) >> 8;
    sqB += (db * db) >> 8;
  }
  m.varR = (n + 2 * sqR) / (2 * n);
  m.varB = (n + 2 * sqB) / (2 * n);
  return m;
}

// A zero count makes the fusion fall back to the standard scales; the measured variance is left in
// place.
void noUsableFace(FD_tsForAWB* fd) {
  fd->usNbStats = 0;
  fd->uiSkinGr = 0;
  fd->uiSkinGb = 0;
}

}  // namespace

// Returns the results to unit scales (256 is 1.0) with no cells counted. The model, neutrals and
// thresholds are untouched, so the parameters need not be set again.
void FD_ResetResults(FD_tsForAWB* fd) {
  fd->uiSkinGr = fd->uiSkinGb = 256;
  fd->uiCorrectedGr = fd->uiCorrectedGb = 256;
  fd->usNbStats = 0;
  fd->usVariance = 1000;
  fd->usDistanceToLearned = 1000;
  fd->usBlendedGr = fd->usBlendedGb = 256;
}

// Copies everything even when the set is unusable, so the caller has to look at the returned flag.
// One zero among the eight model coefficients or the neutral scales is enough to return 0.
uint16_t FD_SetParamsForAWB(const AWB_tsFaceDetectionParameters* p, const QMRCC_AWB_Context* ctx, FD_tsForAWB* fd) {
  const int32_t model[8] = {p->m00, p->m01, p->m10, p->m11, p->m20, p->m21, p->m30, p->m31};
  bool valid = true;
  for (int i = 0; i < 8; ++i) {
    fd->llModel[i] = model[i];
    valid = valid && model[i] != 0;
  }
  for (uint32_t i = 0; i < QMRCC_AWB_FDNEUTRALS; ++i) {
    fd->uiNeutralGrs[i] = ctx->usFdNeutralGrs[i];
    fd->uiNeutralGbs[i] = ctx->usFdNeutralGbs[i];
    valid = valid && fd->uiNeutralGrs[i] != 0 && fd->uiNeutralGbs[i] != 0;
  }
  // Set on each call, so another blend mode has to be written after this one.
  fd->uiBlendMode = 2;
  fd->minNbOfStatForFD = p->minNbOfStatForFD;
  fd->varianceRatioThresholdForSigmaFilter = p->varianceRatioThresholdForSigmaFilter;
  fd->numberOfIterationForSigmaFilter = p->numberOfIterationForSigmaFilter;
  fd->varianceThresholdForSigmaFilter = p->varianceThresholdForSigmaFilter;
  fd->xminForStdVsFD = p->xminForStdVsFD;
  fd->xmaxForStdVsFD = p->xmaxForStdVsFD;
  fd->minDistForDistanceToLearned = p->minDistForDistanceToLearned;
  fd->maxDistForDistanceToLearned = p->maxDistForDistanceToLearned;
  fd->minDistNbForPixNbFromFace = p->minDistNbForPixNbFromFace;
  fd->maxDistNbForPixNbFromFace = p->maxDistNbForPixNbFromFace;
  fd->usParamsValid = valid ? 1 : 0;
  return fd->usParamsValid;
}

// Elliptical outlier test: a and b are the value, c and d the means, e and f the variances, with a
// zero variance counted as 1. The factor g = 256 makes up for the >> 8 in the variances. With
// threshold 1, variance 4 and no deviation on the other axis, 32 passes (1024 / 4 = 256) and 33
// fails (272).
bool FD_checkRatios(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e, uint64_t f, uint64_t g,
                    const FD_tsForAWB* fd) {
  const uint64_t dx = absDiff(a, c);
  const uint64_t dy = absDiff(b, d);
  return dx * dx / (e ? e : 1) + dy * dy / (f ? f : 1) <= uint64_t{fd->varianceRatioThresholdForSigmaFilter} * g;
}

void FD_ComputeGbGrRatiosFromFaces(FD_tsForAWB* fd, const FD_tsFace* faces, const QMRCC_AWB_Window* window,
                                   QMRCC_AWB_Context* ctx) {
  fd->uiSkinGr = fd->uiSkinGb = 256;
  fd->uiCorrectedGr = fd->uiCorrectedGb = 256;
  fd->usNbStats = 0;
  fd->usVariance = 1000;
  fd->usDistanceToLearned = 1000;

  const uint32_t W = window->width;
  const uint32_t H = window->height;
  // Cell size rounded to nearest, with half a cell below it: a 640 × 480 window gives cells of 14
  // × 16 and halves of 7 and 8.
  const uint32_t ww = (W + 22) / 45, wh = (H + 15) / 30;
  const uint32_t hw = (W + 22) / 90, hh = (H + 15) / 60;
  // A window too small for the grid has no cells to measure.
  if (ww == 0 || wh == 0) return;

  AWB_tsFdData& data = ctx->stFdData;
  uint32_t n = 0;
  // A cell covered by two faces is counted twice, so the total is capped as well as the
  // rectangles.
  for (int k = 0; k < FD_NB_FACES && n < D_CC_AWB_NB_WINDOWS; ++k) {
    const FD_tsFace& face = faces[k];
    if ((face.type != 1 && face.type != 2) || !face.enabled || face.width == 0 || face.height == 0) continue;
    if (face.x + 1u > W || face.y + 1u > H) continue;
    // The origin was checked to lie inside the window, so the clipped width and height are at
    // least 1 and the subtractions below cannot wrap.
    const uint32_t width = std::min<uint32_t>(face.width, W - face.x);
    const uint32_t height = std::min<uint32_t>(face.height, H - face.y);
    // Adding half a cell rounds the edges to the nearest cell. The last column is included, the
    // last row is not: with 14 × 16 cells, a 60 × 60 face at 100, 100 covers columns 7 to 11 and
    // rows 6 to 9.
    const uint32_t c0 = (face.x + hw) / ww;
    const uint32_t c1 = std::min<uint32_t>((face.x + hw + width - 1) / ww, D_CC_AWB_NB_WINDOWS_X - 1);
    const uint32_t r0 = (face.y + hh) / wh;
    const uint32_t r1 = std::min<uint32_t>((face.y + hh + height - 1) / wh, D_CC_AWB_NB_WINDOWS_Y);
    for (uint32_t row = r0; row < r1 && n < D_CC_AWB_NB_WINDOWS; ++row) {
      for (uint32_t col = c0; col <= c1 && n < D_CC_AWB_NB_WINDOWS; ++col) {
        const AWB_tsScales& s = ctx->pstLocalScales_ColoredLS_corr[row * D_CC_AWB_NB_WINDOWS_X + col];
        if (!s.bIsValid) continue;
        data.GrRatio[n] = s.usLocalRBScales[0];
        data.GbRatio[n] = s.usLocalRBScales[1];
        ++n;
      }
    }
  }
  // The count must exceed the minimum, not just reach it. The separate zero test protects the
  // divisions in the moments.
  if (n <= fd->minNbOfStatForFD || n == 0) {
    noUsableFace(fd);
    return;
  }

  const uint64_t* red = data.GrRatio;
  const uint64_t* blue = data.GbRatio;
  Moments m = moments(red, blue, n);
  // From the second pass on, the filter reads and writes the same arrays. This works because kept
  // never passes i, so no unread entry is overwritten. With zero iterations the plain means are
  // used.
  for (uint32_t iteration = 0; iteration < fd->numberOfIterationForSigmaFilter; ++iteration) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (!FD_checkRatios(blue[i], red[i], m.meanB, m.meanR, m.varB, m.varR, 256, fd)) continue;
      data.GrRatioFiltered[kept] = red[i];
      data.GbRatioFiltered[kept] = blue[i];
      ++kept;
    }
    if (kept == 0) {
      noUsableFace(fd);
      return;
    }
    n = kept;
    red = data.GrRatioFiltered;
    blue = data.GbRatioFiltered;
    m = moments(red, blue, n);
  }
  fd->usNbStats = static_cast<uint16_t>(n);
  fd->uiSkinGr = static_cast<uint32_t>(m.meanR);
  fd->uiSkinGb = static_cast<uint32_t>(m.meanB);
  fd->usVariance = static_cast<uint16_t>(std::max(m.varR, m.varB));
  // Cells that still spread too widely after filtering are treated as no face at all.
  if (fd->usVariance > fd->varianceThresholdForSigmaFilter) noUsableFace(fd);
}

// Linear model in red, blue, their product and a constant; even coefficients give red, odd ones
// blue. Coefficients have 8 fractional bits: with m[0] = 256 and the others 0, a red of 300 stays
// 300. The product is scaled back the same way, so 300 and 200 give 234.
void FD_ComputeCorrectionScales(FD_tsForAWB* fd) {
  const int64_t r = fd->uiSkinGr, b = fd->uiSkinGb;
  const int64_t p = static_cast<int64_t>((static_cast<uint64_t>(fd->uiSkinGr) * fd->uiSkinGb * 2 + 256) >> 9);
  const int64_t* m = fd->llModel;
  const int64_t gr = (2 * (m[0] * r + m[2] * b + m[4] * p + m[6] * 256) + 256) / 512;
  const int64_t gb = (2 * (m[1] * r + m[3] * b + m[5] * p + m[7] * 256) + 256) / 512;
  // Stored as they come, a negative result wrapped: the distance step reads them back signed.
  fd->uiCorrectedGr = static_cast<uint32_t>(gr);
  fd->uiCorrectedGb = static_cast<uint32_t>(gb);
}

// Distance to the nearest learned neutral, taking the larger axis difference: 300/200 against
// 290/215 gives 15. The starting value caps the result at 10000, and 0 is stored as 1.
void FD_ComputeDistanceOfCorrectionScalesFromLearned(FD_tsForAWB* fd) {
  // The corrected scales are signed 32-bit model results (a model below zero is negative here).
  const int64_t cr = static_cast<int32_t>(fd->uiCorrectedGr);
  const int64_t cb = static_cast<int32_t>(fd->uiCorrectedGb);
  int64_t d = 10000;
  for (uint32_t i = 0; i < QMRCC_AWB_FDNEUTRALS; ++i) {
    const int64_t dr = std::llabs(cr - fd->uiNeutralGrs[i]);
    const int64_t db = std::llabs(cb - fd->uiNeutralGbs[i]);
    d = std::min(d, std::max(dr, db));
  }
  const uint16_t low = static_cast<uint16_t>(d);
  fd->usDistanceToLearned = low ? low : 1;
}

void FD_ComputeFusionOfStandardWithFaceDetection(FD_tsForAWB* fd, uint16_t sr, uint16_t sb) {
  if (fd->usNbStats == 0) {
    fd->usBlendedGr = sr;
    fd->usBlendedGb = sb;
    return;
  }
  FD_ComputeCorrectionScales(fd);
  FD_ComputeDistanceOfCorrectionScalesFromLearned(fd);
  const int64_t cr = static_cast<uint16_t>(fd->uiCorrectedGr);
  const int64_t cb = static_cast<uint16_t>(fd->uiCorrectedGb);
  if (fd->uiBlendMode == 0) {
    fd->usBlendedGr = static_cast<uint16_t>(cr);
    fd->usBlendedGb = static_cast<uint16_t>(cb);
    return;
  }
  const int64_t dx = static_cast<uint16_t>(std::max(std::llabs(sr - cr), std::llabs(sb - cb)));
  const int64_t xmin = fd->xminForStdVsFD;
  const int64_t range = static_cast<int64_t>(fd->xmaxForStdVsFD) - xmin;
  const int64_t ar = (cr + sr) >> 1;
  const int64_t ab = (cb + sb) >> 1;
  // An empty range leaves only the average of the two estimates.
  if (range <= 0) {
    fd->usBlendedGr = static_cast<uint16_t>(ar);
    fd->usBlendedGb = static_cast<uint16_t>(ab);
    return;
  }
  // Weight of the distance between both estimates: 0 up to xmin, the full range from xmax on. With
  // limits 10 and 50, a distance of 40 gives 30 out of 40.
  const int64_t w = std::min(std::max(dx, xmin) - xmin, range);
  int64_t fr = cr, fb = cb;
  if (fd->uiBlendMode != 1) {
    const int64_t minD = fd->minDistForDistanceToLearned;
    const int64_t rD = static_cast<int64_t>(fd->maxDistForDistanceToLearned) - minD;
    const int64_t minN = fd->minDistNbForPixNbFromFace;
    const int64_t rN = static_cast<int64_t>(fd->maxDistNbForPixNbFromFace) - minN;
    // Without a learned-distance range there is nothing to weigh the face by, so the target is the
    // standard pair.
    if (rD <= 0) {
      fr = sr;
      fb = sb;
    } else {
      const int64_t dD = std::clamp<int64_t>(fd->usDistanceToLearned - minD, 0, rD);
      const int64_t dN = rN > 0 ? std::clamp<int64_t>(fd->usNbStats - minN, 0, rN) : 0;
      // Trust in the face grows with its cell count and shrinks with the learned distance. With rD
      // 40, dD 10, rN 100 and dN 50, it is 20 × 30 / 40 = 15 out of 40, so standard 256 and
      // corrected 296 give 271.
      const int64_t t = rN > 0 ? (dN * rD / rN) * (rD - dD) / rD : 0;
      fr = (sr * (rD - t) + cr * t) / rD;
      fb = (sb * (rD - t) + cb * t) / rD;
    }
  }
  // Close estimates are averaged, and distant ones move to the weighted target. Continuing with
  // target 271, average 276 and w = 30 of 40, the result is 272.
  fd->usBlendedGr = static_cast<uint16_t>((fr * w + ar * (range - w)) / range);
  fd->usBlendedGb = static_cast<uint16_t>((fb * w + ab * (range - w)) / range);
}
