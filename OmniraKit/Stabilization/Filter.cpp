#include "OmniraKit/Stabilization/Filter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qzvec kZero = {0.0f, 0.0f, 0.0f};
constexpr float kHalfDegree = 0.008726646f;
constexpr float kTurn = 6.2831855f;

}  // namespace

Filter::Filter(LullexContext* ctx, qzvec* buffer, unsigned windowLength)
    : levels(3 - ctx->levelOffset),
      context(ctx),
      samples(buffer),
      referenceConjugate(QZ_EYE_QUAT),
      trend(kZero),
      endTarget(kZero),
      endTargetActive(false),
      junction{kZero, kZero, kZero},
      inputBegin(ctx->dropped >> levels),
      inputEnd(ctx->submitted >> levels),
      inputRing(ctx->inputPool),
      operatingBegin(ctx->dropped >> levels),
      operatingEnd(ctx->operatingEnd),
      operatingRing(ctx->operatingOutput),
      fineBegin(ctx->dropped),
      fineEnd(ctx->fineEnd),
      fineRing(ctx->fineOutput) {
  static const unsigned total = windowLength + 11;
  static const unsigned mid = total / 2;

  const uint32_t P = ctx->dropped;
  const uint32_t c = inputBegin;
  const uint32_t N = inputEnd;
  const uint32_t O = ctx->operatingEnd;
  const uint32_t fresh = N - c;  // complete operating-scale input samples of the window

  // Reference: the window's second input sample, or its only one. A window without any formed
  // input sample takes the first held frame instead of a ring entry that does not exist yet.
  uint32_t referenceStep = 1;
  qzquat reference;
  if (fresh == 0) {
    referenceStep = 0;
    reference = ctx->frames[P & 255].orientation;
  } else {
    if (fresh == 1) referenceStep = 0;
    reference = inputRing[(c + referenceStep) & 511];
  }
  referenceConjugate = conjugate(reference);

  // Window: samples an earlier pass already smoothed start from their smoothed values.
  const uint32_t smoothed = O > c ? std::min<uint32_t>(windowLength, O - c) : 0;
  for (uint32_t k = 0; k < smoothed; ++k) samples[11 + k] = relative(operatingRing[(c + k) & 63]);
  for (uint32_t k = smoothed; k < fresh; ++k) samples[11 + k] = relative(inputRing[(c + k) & 511]);
  const uint32_t written = std::max(smoothed, fresh);

  // History: delivered operating samples before the window still held in the output ring.
  const int64_t stillHeld = static_cast<int64_t>(c) - std::max<int64_t>(0, static_cast<int64_t>(O) - 64);
  const uint32_t history = static_cast<uint32_t>(std::clamp<int64_t>(stillHeld, 0, 11));
  for (uint32_t j = 0; j < history; ++j) samples[10 - j] = relative(operatingRing[(c - 1 - j) & 63]);

  // The last known sample is replicated to fill the window, and the oldest before it to fill the
  // margin. (An empty window has only history to go on; lullexProcess never runs a pass that has
  // neither.)
  for (uint32_t k = written; k < windowLength; ++k) samples[11 + k] = samples[10 + k];
  const qzvec oldest = history > 0 ? samples[11 - history] : samples[11];
  for (uint32_t k = 0; k + history <= 10; ++k) samples[k] = oldest;

  // One continuous path, unwrapped outwards from the middle.
  samples[mid] = unwrapRotation(samples[mid], kZero);
  for (unsigned k = mid + 1; k < total; ++k) samples[k] = unwrapRotation(samples[k], samples[k - 1]);
  for (unsigned k = mid; k-- > 0;) samples[k] = unwrapRotation(samples[k], samples[k + 1]);

  fitTrendAndRest(referenceStep);

  // Junction with the delivered output at frame P.
  const qzquat first = ctx->fineEnd != P ? fineRing[P & 255] : ctx->frames[P & 255].orientation;
  qzvec u = relative(first);
  qzvec w = P >= 1 ? relative(fineRing[(P - 1) & 255]) : u;
  qzvec d = P >= 2 ? relative(fineRing[(P - 2) & 255]) : w;
  d = unwrapRotation(d, samples[9]);
  w = unwrapRotation(w, d);
  u = unwrapRotation(u, w);
  junction.value = u;
  junction.velocity = u - w;
  junction.acceleration = (u - w) - (w - d);
}

void Filter::fitTrendAndRest(uint32_t referenceStep) {
  const LullexContext* ctx = context;
  const uint32_t L = static_cast<uint32_t>(levels);
  const uint32_t P = ctx->dropped;
  const uint32_t formed = ctx->submitted >> (L + 1);  // coarse samples formed since lullexBegin
  const uint32_t C = std::min<uint32_t>(formed, 256);
  if (C < 5) return;

  const uint32_t fitCount = std::min<uint32_t>(C, static_cast<uint32_t>(std::max(ctx->trendWindow, 0)));
  // The rest test reads the coarse samples from the first held frame on; refresh those too, so a
  // short trend window never leaves it reading an earlier pass's values.
  const uint32_t restCount = formed - (P >> (L + 1));
  const uint32_t refreshed = ctx->restMode == 1 ? std::max(fitCount, std::min(restCount, C)) : fitCount;
  const qzquat* coarseRing = ctx->inputPool + 512;
  qzvec* coarse = samples + 41;  // newest first
  for (uint32_t j = 0; j < refreshed; ++j) coarse[j] = relative(coarseRing[(formed - 1 - j) & 255]);
  if (refreshed > 0) coarse[0] = unwrapRotation(coarse[0], samples[11]);
  for (uint32_t j = 1; j < refreshed; ++j) coarse[j] = unwrapRotation(coarse[j], coarse[j - 1]);

  // Drift per coarse sample, a line through the whole turn nearest the newest sample; a fit needs
  // two samples and a nonzero spread of times.
  qzvec slope = kZero;
  if (fitCount >= 2) {
    const qzvec m = coarse[0];
    const float mm = dot(m, m);
    qzvec anchor = kZero;
    if (mm > 9.869604f) {
      const float lm = std::sqrt(mm);
      anchor = m * (std::round(lm / kTurn) * kTurn / lm);
    }
    const int32_t t0 = static_cast<int32_t>(formed - ((P + 2 * referenceStep) >> (L + 1)));
    float sumT = 0.0f, sumTT = 0.0f;
    qzvec sumTV = kZero;
    for (uint32_t j = 0; j < fitCount; ++j) {
      const int32_t t = t0 - static_cast<int32_t>(j);
      sumT += static_cast<float>(t);
      sumTT += static_cast<float>(t * t);
      sumTV += static_cast<float>(t) * coarse[j];
    }
    if (sumTT != 0.0f) {
      const float inverse = 1.0f / sumTT;
      slope = (sumTV - anchor * sumT) * inverse;
      // A component whose samples stray from its line by more than the tolerance has no drift.
      float* s = &slope.x;
      const float* o = &anchor.x;
      bool active[3] = {true, true, true};
      int remaining = 3;
      for (uint32_t j = 0; j < fitCount && remaining > 0; ++j) {
        const int32_t t = t0 - static_cast<int32_t>(j);
        const float* v = &coarse[j].x;
        for (int a = 0; a < 3; ++a) {
          if (active[a] && std::fabs(s[a] * static_cast<float>(t) + o[a] - v[a]) > ctx->trendTolerance) {
            s[a] = 0.0f;
            active[a] = false;
            --remaining;
          }
        }
      }
    }
  }

  if (ctx->restMode == 1) restTest(restCount);
  trend = slope * 0.5f;
}

// At rest when the coarse samples of the held frames all lie within half a degree of their mean;
// the window's end is then anchored, first to the reference and, once the rest has lasted
// restHold operating samples, to the last delivered output.
void Filter::restTest(uint32_t restCount) {
  LullexContext* ctx = context;
  const uint32_t c = inputBegin;
  const uint32_t N = inputEnd;
  const qzvec* coarse = samples + 41;
  endTargetActive = true;
  if (restCount >= 1) {
    qzvec sum = kZero;
    for (uint32_t j = 0; j < restCount; ++j) sum += coarse[j];
    const float count = static_cast<float>(restCount);
    const float mean[3] = {sum.x / count, sum.y / count, sum.z / count};
    for (uint32_t j = 0; j < restCount; ++j) {
      const float* v = &coarse[j].x;
      for (int a = 0; a < 3; ++a) {
        if (std::fabs(mean[a] - v[a]) > kHalfDegree) {
          endTargetActive = false;
          ctx->restStart = 0;
          return;
        }
      }
    }
  }
  if (ctx->restStart == 0) ctx->restStart = c;
  const bool held = static_cast<int64_t>(c) > static_cast<int64_t>(ctx->restStart) + ctx->restHold;
  endTarget = held && operatingEnd != c ? relative(operatingRing[(c - 1) & 63]) : kZero;
  endTarget = unwrapRotation(endTarget, samples[11 + (N - c) - 1]);
}

uint32_t Filter::initReference(qzquat* out) const {
  const uint32_t held = context->submitted - context->dropped;
  for (uint32_t i = 0; i < held; ++i) out[i] = context->frames[(context->dropped + i) & 255].orientation * referenceConjugate;
  return held;
}

void Filter::flushOperatingScale(bool addTrend) {
  context->operatingEnd = operatingEnd = inputEnd;
  for (uint32_t i = 0; operatingBegin + i < operatingEnd; ++i) {
    qzvec v = samples[11 + i];
    if (addTrend) v += static_cast<float>(i) * trend;
    operatingRing[(operatingBegin + i) & 63] = absolute(v);
  }
}

void Filter::flushFineScale(const qzvec* fine, unsigned count) {
  context->fineEnd = fineEnd = fineBegin + count;
  for (unsigned i = 0; i < count; ++i) fineRing[(fineBegin + i) & 255] = absolute(fine[i]);
  // Each operating sample takes the path at the centre of its group of 2^L frames, where its
  // input sample (the group's mean) lies: the frame itself, or the mean of the two middle frames.
  const unsigned step = 1u << levels;
  unsigned k = step / 2;
  for (uint32_t j = operatingBegin; j < operatingEnd && k < count; ++j, k += step) {
    operatingRing[j & 63] = absolute(levels == 0 ? fine[k] : (fine[k - 1] + fine[k]) * 0.5f);
  }
}

uint32_t Filter::initFineScaleSmoothing(unsigned blockLength, unsigned blockStart, const qzquat* reference,
                                         qzvec* path, qzvec* backward, qzvec* forward, qzvec* second,
                                         float* values) const {
  const uint32_t P = context->dropped;
  const uint32_t held = context->submitted - P;
  const uint32_t n = blockStart < held ? std::min<uint32_t>(blockLength, held - blockStart) : 0;
  const float g = context->fineTargetWeight;
  qzvec once = kZero, twice = kZero;
  for (uint32_t i = 0; i < n; ++i) {
    const LullexFrameSlot& slot = context->frames[(P + blockStart + i) & 255];
    const qzvec m = rotationLog(reference[blockStart + i]);
    const qzvec a = unwrapRotation(relative(slot.startOrientation), m);
    const qzvec b = unwrapRotation(relative(slot.endOrientation), m);
    backward[i] = (m - a) * g;
    forward[i] = (b - m) * g;
    second[i] = ((a + b) - 2.0f * m) * g;
    once += second[i];
    twice += once;
    path[i] += twice;
    values[i] = slot.frameValue;
  }
  for (uint32_t i = n; i < blockLength; ++i) backward[i] = forward[i] = second[i] = kZero;
  return n;
}
