/*
 * Smooths a stream of camera orientations inside a context that the client owns. The settings are
 * stored first, lullexBegin then resets the stream, and after that frames are submitted,
 * processed, fetched and dropped, either call by call or as one cycle through lullexStream. The
 * running counts submitted, fineEnd and dropped tie the steps together: a submitted frame takes a
 * slot and feeds a pyramid of pair means, a pass fills fineOutput, and fetch and drop work on the
 * frames between dropped and fineEnd. The counts grow through the whole stream, and bit masks turn
 * them into ring positions.
 */
#include "OmniraKit/Stabilization/Lullex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "OmniraKit/Stabilization/Filter.h"
#include "OmniraKit/Stabilization/MultiscaleIterativeSmoothing.h"

namespace {

constexpr qzvec kZero = {0.0f, 0.0f, 0.0f};

// Both comparisons are false for NaN, so a NaN setting is refused as well.
bool inUnitRange(float v) { return v >= 0.0f && v <= 1.0f; }

// The level count of a configured context; false for storage that was never configured.
bool levelsOf(const LullexContext* ctx, uint32_t& L) {
  if (ctx->levelOffset < 0 || ctx->levelOffset > 3) return false;
  L = 3u - static_cast<uint32_t>(ctx->levelOffset);
  return true;
}

// Gives 30 frames at L = 0 and 240 at L = 3, so the held frames fit the 256-entry rings that are
// indexed with & 255.
uint32_t capacityOf(uint32_t L) { return 30u << L; }

// trunc(v) as a stored count, saturated; false for NaN.
bool truncatedCount(float v, int32_t& out) {
  if (std::isnan(v)) return false;
  const float t = std::trunc(v);
  // 2147483520 is the largest float below 2^31. The next float is 2^31 itself, which int32_t
  // cannot hold, so the cast sees only values that fit.
  out = t <= 0.0f ? 0 : (t >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(t));
  return true;
}

}  // namespace

bool lullexFormatOutput(uint32_t format, qzquat s, qzquat q, qzquat* out) {
  switch (format) {
    case 0:
      *out = s;
      return true;
    case 1:
      *out = conjugate(s);
      return true;
    // Multiplied from the left onto q, this gives s; format 3 is the opposite correction, from s
    // back to q.
    case 2:
      *out = s * inverse(q);
      return true;
    case 3:
      *out = q * inverse(s);
      return true;
    default:
      return false;
  }
}

int32_t lullexConfigure(LullexContext* ctx, uint32_t levels, const LullexConstraintModel* model, float fps,
                        LullexConfig config) {
  if (ctx == nullptr || levels > 3) return LULLEX_INVALID_PARAMETER;
  if (!inUnitRange(config.strength) || !inUnitRange(config.fineTargetWeight) || !inUnitRange(config.globalBlend) ||
      !inUnitRange(config.recenterGain) || !inUnitRange(config.recenterRamp)) {
    return LULLEX_INVALID_PARAMETER;
  }
  if (model == nullptr || config.restMode > 1) return LULLEX_INVALID_PARAMETER;
  const uint32_t step = 1u << levels;
  // Window and output step must be whole operating samples, because lullexDrop refuses any other
  // count. With levels = 2 the step is 4, so a window of 60 releasing 8 passes, while one
  // releasing 6 is refused.
  if (config.windowLength != 0) {
    if (config.windowLength % step != 0 || config.outputStep < 1 || config.outputStep > config.windowLength ||
        config.windowLength > capacityOf(levels) || config.outputStep % step != 0) {
      return LULLEX_INVALID_PARAMETER;
    }
  }
  // A pass counts its spans in frames of this rate; a rate that is not positive has none.
  if (!(fps > 0.0f) || std::isinf(fps)) return LULLEX_INVALID_PARAMETER;
  // The drift fit spans at most 255 coarse samples (what the sample buffer holds); checked before
  // anything is stored, so a refused configuration leaves the context as it was.
  const float trendWindow = std::trunc((config.trendWindowSeconds * fps) / static_cast<float>(step << 1));
  // Written as a negated range test so that NaN fails too. At 30 fps, 2 seconds and levels = 1, a
  // coarse sample covers 4 frames and the window is 60 / 4 = 15.
  if (!(trendWindow >= 0.0f && trendWindow <= 255.0f)) return LULLEX_INVALID_PARAMETER;
  int32_t restHold = 0;
  if (!truncatedCount((fps * config.restHoldSeconds) / static_cast<float>(step), restHold)) {
    return LULLEX_INVALID_PARAMETER;
  }

  ctx->model = model;
  ctx->levelOffset = 3 - static_cast<int32_t>(levels);
  // Rounds to the nearest of the levels 0 to 4: a strength of 0.6 gives 2.4 and so level 2.
  ctx->strengthLevel = static_cast<int32_t>(std::round(config.strength * 4.0f));
  ctx->globalBlend = config.globalBlend;
  ctx->fineTargetWeight = config.fineTargetWeight;
  ctx->restMode = config.restMode;
  ctx->trendTolerance = config.trendToleranceDegrees * 0.017453292f;
  ctx->trendWindow = static_cast<int32_t>(trendWindow);
  ctx->restHold = restHold;
  ctx->windowLength = config.windowLength;
  ctx->outputStep = config.outputStep;
  ctx->recenterGain = config.recenterGain;
  ctx->recenterRamp = config.recenterRamp;
  // Half the iterations, shared evenly among the levels + 1 refinement entries in use; both
  // divisions round down. 20 iterations with levels = 1 give 10 / 2 = 5 sweeps for entries 2 and
  // 3, and 10 for each coarse entry.
  const int32_t refinement = static_cast<int32_t>((config.iterations / 2) / (levels + 1));
  for (uint32_t i = 3 - levels; i <= 3; ++i) ctx->refinementSweeps[i] = refinement;
  ctx->coarseSweeps[0] = ctx->coarseSweeps[1] = static_cast<int32_t>(config.iterations / 2);
  // The undeferred follower starts from the identity with no motion history.
  ctx->undeferredOutput = ctx->undeferredInput = ctx->undeferredPriorInput = kZero;
  ctx->undeferredGain = 0.0f;
  return LULLEX_SUCCESS;
}

int32_t lullexBegin(LullexContext* ctx) {
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  ctx->submitted = ctx->dropped = ctx->operatingEnd = ctx->fineEnd = ctx->restStart = 0;
  for (qzvec& sum : ctx->pyramidSums) sum = kZero;
  ctx->undeferredOutput = kZero;
  ctx->undeferredGain = 0.0f;
  // These point into the context itself, so a context copied byte by byte would still refer to the
  // pool of the original.
  ctx->inputRings[0] = ctx->inputPool;
  ctx->inputRings[1] = ctx->inputPool + 512;
  ctx->undeferredInput = ctx->undeferredPriorInput;
  return LULLEX_SUCCESS;
}

int32_t lullexSubmitFrame(LullexContext* ctx, void* tag, LullexFrame frame) {
  uint32_t L = 0;
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  if (!levelsOf(ctx, L)) return LULLEX_INTERNAL;
  const uint32_t n = ctx->submitted;
  // Compared in 64 bits so that adding the capacity to dropped cannot wrap around.
  if (static_cast<uint64_t>(n) >= static_cast<uint64_t>(ctx->dropped) + capacityOf(L)) return LULLEX_OVERFLOW;

  LullexFrameSlot& slot = ctx->frames[n & 255];
  slot.orientation = frame.orientation;
  slot.startOrientation = frame.startOrientation;
  slot.endOrientation = frame.endOrientation;
  slot.frameValue = 0.0f;
  slot.tag = tag;
  qzquat* operatingRing = ctx->inputPool;
  qzquat* coarseRing = ctx->inputPool + 512;
  // Without pyramid steps below the operating scale, the frame itself is the operating sample.
  if (L == 0) operatingRing[n & 511] = frame.orientation;

  // The rotation-vector pyramid: pair means in the tangent space at the identity, one pending
  // value per pair step; step L − 1 completes an operating sample, step L a coarse one.
  qzvec v = rotationLog(frame.orientation);
  // Works like a binary counter: a set bit of n + 1 parks the value as the first half of a pair, a
  // clear bit completes the pair and carries its mean upwards. With L = 1, frame 0 is parked,
  // frame 1 completes operating sample 0 and parks its mean, frame 2 is parked, and frame 3
  // completes operating sample 1 and coarse sample 0.
  for (uint32_t j = 0; j <= L; ++j) {
    qzvec& pending = ctx->pyramidSums[3 - L + j];
    const qzvec S = pending;
    // Vectors a full turn apart along one axis describe the same rotation, so the pair is
    // unwrapped against the parked value before it is averaged.
    v = unwrapRotation(v, S);
    if (((n + 1) >> j) & 1u) {
      pending = S + v;
      break;
    }
    const qzvec m = (S + v) * 0.5f;
    pending = kZero;
    if (L >= 1 && j == L - 1) operatingRing[(n >> L) & 511] = rotationExp(m);
    if (j == L) {
      coarseRing[(n >> (L + 1)) & 255] = rotationExp(m);
      break;
    }
    v = m;
  }
  ctx->submitted = n + 1;
  return LULLEX_SUCCESS;
}

int32_t lullexProcess(LullexContext* ctx, uint32_t count) {
  uint32_t L = 0;
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  // A cleared context has levelOffset 0, which reads as L = 3; the null model is what stops it
  // here.
  if (!levelsOf(ctx, L) || ctx->model == nullptr) return LULLEX_INTERNAL;
  if (ctx->dropped >= ctx->submitted) return LULLEX_UNDERRUN;
  const uint32_t held = ctx->submitted - ctx->dropped;
  if (count == 0) {
    count = held;
  } else if (count > held) {
    return LULLEX_INVALID_PARAMETER;
  }
  if (ctx->strengthLevel < 0 || ctx->strengthLevel > 4) return LULLEX_INTERNAL;
  // Every pass smooths a window of 30 operating samples. A context reconfigured to another level
  // count while frames were held breaks that bound and the alignment that a pass relies on.
  if (held > capacityOf(L) || (ctx->dropped & ((1u << L) - 1u)) != 0) return LULLEX_INVALID_PARAMETER;

  if ((ctx->submitted >> L) == 0) {
    // Fewer frames than one operating sample since the stream began: nothing to smooth them
    // against, so they pass through as they are.
    for (uint32_t f = ctx->dropped; f < ctx->submitted; ++f) ctx->fineOutput[f & 255] = ctx->frames[f & 255].orientation;
    ctx->fineEnd = ctx->submitted;
    return LULLEX_SUCCESS;
  }

  Filter filter(ctx, ctx->sampleBuffer, 30);
  // 240 is capacityOf(3), the largest number of frames that passes the check above.
  qzquat reference[240];
  const uint32_t H = filter.initReference(reference);
  runMultiscaleSmoothing(filter, reference, H, count, ctx->strengthLevel);
  return LULLEX_SUCCESS;
}

int32_t lullexFetch(LullexContext* ctx, uint32_t format, qzquat* out, void** tags, uint32_t first, uint32_t count,
                    uint32_t* delivered) {
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  const uint64_t available = ctx->fineEnd >= ctx->dropped ? ctx->fineEnd - ctx->dropped : 0;
  // The sum is taken in 64 bits and clipped to what is smoothed. For first = 2, count = 5 and 4
  // available samples, two are copied, delivered becomes 2 and the call returns LULLEX_UNDERRUN.
  const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(first) + count, available);
  if (format > 3) return LULLEX_INVALID_PARAMETER;
  if (out == nullptr && end > first) return LULLEX_INVALID_PARAMETER;
  for (uint64_t i = first; i < end; ++i) {
    const uint32_t f = ctx->dropped + static_cast<uint32_t>(i);
    lullexFormatOutput(format, ctx->fineOutput[f & 255], ctx->frames[f & 255].orientation, &out[i - first]);
    if (tags) tags[i - first] = ctx->frames[f & 255].tag;
  }
  const uint32_t k = end > first ? static_cast<uint32_t>(end - first) : 0;
  if (delivered) *delivered = k;
  return k == count ? LULLEX_SUCCESS : LULLEX_UNDERRUN;
}

int32_t lullexDrop(LullexContext* ctx, uint32_t count, uint32_t* released) {
  uint32_t L = 0;
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  if (!levelsOf(ctx, L)) return LULLEX_INTERNAL;
  const uint32_t available = ctx->fineEnd >= ctx->dropped ? ctx->fineEnd - ctx->dropped : 0;
  const uint32_t k = std::min(available, count);
  // Tests the clipped count, not the requested one. With L = 2 and a request of 8, 4 smoothed
  // frames are released with LULLEX_UNDERRUN, but 6 are refused and nothing is released.
  if (k & ((1u << L) - 1u)) return LULLEX_INVALID_PARAMETER;
  if (released) *released = k;
  ctx->dropped += k;
  return available < count ? LULLEX_UNDERRUN : LULLEX_SUCCESS;
}

int32_t lullexQuery(LullexContext* ctx, uint32_t* submitted, uint32_t* smoothed, uint32_t* dropped, uint32_t* free) {
  uint32_t L = 0;
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  if (!levelsOf(ctx, L)) return LULLEX_INTERNAL;
  if (submitted) *submitted = ctx->submitted;
  if (smoothed) *smoothed = ctx->fineEnd;
  if (dropped) *dropped = ctx->dropped;
  if (free) {
    // Signed, because held frames can exceed the capacity after a change to fewer levels: 200 held
    // at L = 0 gives 30 − 200, reported as 0.
    const int64_t room = static_cast<int64_t>(capacityOf(L)) + ctx->dropped - ctx->submitted;
    *free = room > 0 ? static_cast<uint32_t>(room) : 0;
  }
  return LULLEX_SUCCESS;
}

int32_t lullexStream(LullexContext* ctx, const LullexFrame* frame, void** tags, qzquat* out, uint32_t format,
                     int32_t last) {
  uint32_t L = 0;
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  if (!levelsOf(ctx, L)) return LULLEX_INTERNAL;
  uint32_t count = 0;
  if (frame) {
    // tags[0] is read here as the new frame's tag and later overwritten by lullexFetch with the
    // tag of the oldest delivered frame. Once this succeeds the frame stays held even if a later
    // step fails, so passing it again would append it twice.
    const int32_t r = lullexSubmitFrame(ctx, tags ? tags[0] : nullptr, *frame);
    if (r != LULLEX_SUCCESS) return r;
    if (last != 1) {
      // With a window of 20 and an output step of 4, the first 19 calls return 0, the 20th
      // delivers 4 frames, and so does every fourth call after it.
      if (static_cast<uint64_t>(ctx->submitted) < static_cast<uint64_t>(ctx->dropped) + ctx->windowLength) return 0;
      count = ctx->outputStep;
    } else {
      // The final call asks for everything held, so out, and tags if given, need room for up to 30
      // << L entries.
      count = ctx->submitted - ctx->dropped;
    }
  } else {
    if (last != 1) return 0;
    count = ctx->submitted - ctx->dropped;
  }
  int32_t r = lullexProcess(ctx, count);
  if (r != LULLEX_SUCCESS) return r;
  uint32_t k = 0;
  r = lullexFetch(ctx, format, out, tags, 0, count, &k);
  if (r != LULLEX_SUCCESS) return r;
  // A final flush may end inside an operating sample, which lullexDrop would refuse, so the
  // release is rounded down: with L = 1 and 7 frames, all 7 are delivered and 6 released.
  const uint32_t release = last != 1 ? k : ((ctx->fineEnd - ctx->dropped) & ~((1u << L) - 1u));
  r = lullexDrop(ctx, release, nullptr);
  if (r != LULLEX_SUCCESS) return r;
  return static_cast<int32_t>(k);
}
