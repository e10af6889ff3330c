#include <algorithm>
#include <cmath>

#include "OmniraKit/Stabilization/Hyperlapse.h"

namespace {

using FrameInfo = HyperlapseContext::FrameInfo;

constexpr float kNone = 1e10f;  // an impossible step or an absent cost

inline uint32_t pairIndex(uint32_t i, uint32_t j) {
  return HYPERLAPSE_MAX_FRAMES * i - i * (i - 1) / 2 + (j - i);
}

// trunc(v) as a count: 0 for NaN and negative values, saturated above.
uint32_t truncatedCount(float v) {
  if (!(v >= 1.0f)) return 0;
  if (v >= 4294967040.0f) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

float squaredLength(qzvec v) { return dot(v, v); }

// The costs of a chain for one configuration; a, b, c are frames or anchors in increasing seq,
// with their rotation vectors ra, rb, rc.
struct Costs {
  const HyperlapseConfig& config;

  float own(const FrameInfo& f) const {
    const qzquat q = f.frame.orientation;
    return config.frameMotionWeight * (squaredLength(rotationLog(f.frame.endOrientation * inverse(q))) +
                                       squaredLength(rotationLog(q * inverse(f.frame.startOrientation))));
  }

  static float step(const FrameInfo& a, const FrameInfo& b) { return static_cast<float>(b.seq - a.seq); }
  static float ratio(const FrameInfo& a, const FrameInfo& b) { return 2.0f * step(a, b) / (a.speedup + b.speedup); }

  float transition(const FrameInfo& a, qzvec ra, const FrameInfo& b, qzvec rb) const {
    const uint32_t d = b.seq - a.seq;
    if (d < std::max(a.minStep, b.minStep) || d > std::min(a.maxStep, b.maxStep)) return kNone;
    const float mean = (a.speedup + b.speedup) / 2.0f;
    return config.velocityWeight * squaredLength(rb - ra) +
           config.speedDeviationWeight * std::fabs(static_cast<float>(d) - mean) / mean;
  }

  float change(qzvec ra, qzvec rb, qzvec rc, float ratioAB, float ratioBC) const {
    const qzvec second = 0.5f * ((ra - 2.0f * rb) + rc);
    return config.accelerationWeight * squaredLength(second) + config.speedChangeWeight * std::fabs(ratioAB - ratioBC);
  }
};


// Which pairs of pending frames the plan considers: all of them, or, when no cost can go below
// zero and the frames are in sequence order, only the feasible steps.
class Band {
 public:
  static Band of(const HyperlapseConfig& config, FrameInfo* const* frames, uint32_t m, const FrameInfo* anchor0,
                 const FrameInfo* anchor1) {
    Band band(frames, m);
    const float weights[] = {config.speedDeviationWeight, config.speedChangeWeight, config.velocityWeight,
                             config.accelerationWeight, config.frameMotionWeight};
    bool nonNegative = std::all_of(std::begin(weights), std::end(weights), [](float w) { return w >= 0.0f; });
    for (const FrameInfo* anchor : {anchor0, anchor1}) nonNegative = nonNegative && (!anchor || anchor->speedup > 0.0f);
    for (uint32_t j = 0; j < m && nonNegative; ++j) {
      nonNegative = frames[j]->speedup > 0.0f && (j == 0 || frames[j]->seq > frames[j - 1]->seq);
    }
    band.banded_ = nonNegative;
    return band;
  }

  bool feasible(uint32_t i, uint32_t j) const {
    if (!banded_) return true;
    const FrameInfo& a = *frames_[i];
    const FrameInfo& b = *frames_[j];
    const uint32_t d = b.seq - a.seq;
    return d >= std::max(a.minStep, b.minStep) && d <= std::min(a.maxStep, b.maxStep);
  }
  // The frames after i that may follow it lie before this index.
  uint32_t successorsEnd(uint32_t i) const {
    if (!banded_) return m_;
    uint32_t j = i + 1;
    while (j < m_ && frames_[j]->seq - frames_[i]->seq <= frames_[i]->maxStep) ++j;
    return j;
  }
  // The frames before i that it may follow start at this index.
  uint32_t predecessorsBegin(uint32_t i) const {
    if (!banded_) return 0;
    uint32_t k = i;
    while (k > 0 && frames_[i]->seq - frames_[k - 1]->seq <= frames_[i]->maxStep) --k;
    return k;
  }

 private:
  Band(FrameInfo* const* frames, uint32_t m) : frames_(frames), m_(m) {}

  FrameInfo* const* frames_;
  uint32_t m_;
  bool banded_ = false;
};

}  // namespace

int32_t hyperlapseSift(HyperlapseContext* ctx, uint32_t maxCommit, uint32_t* selectedOut, uint32_t* discardIO,
                       uint32_t* discardedSeqs, void** discardedUserData) {
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  HyperlapseDiscardReport report = {discardIO ? *discardIO : 0, 0, discardedSeqs, discardedUserData};
  if (discardIO) *discardIO = 0;
  if (selectedOut) *selectedOut = 0;

  FrameInfo* P[HYPERLAPSE_MAX_FRAMES];
  uint32_t m = 0;
  float minSpeed = ctx->config.speedup;
  for (uint32_t i = 0; i < ctx->count; ++i) {
    if (ctx->map[i]->state != HyperlapseContext::Pending) continue;
    P[m++] = ctx->map[i];
    minSpeed = std::min(minSpeed, ctx->map[i]->speedup);
  }
  if (m == 0) return LULLEX_SUCCESS;

  const Costs costs{ctx->config};
  const FrameInfo& a0 = ctx->anchors[0];
  const FrameInfo& a1 = ctx->anchors[1];
  const bool oneAnchor = ctx->totalSelected >= 1, twoAnchors = ctx->totalSelected >= 2;

  // Rotation vectors, continuous from the anchors along the pending frames.
  qzvec v1 = {0, 0, 0}, v2 = {0, 0, 0};
  if (oneAnchor) v1 = rotationLog(a0.frame.orientation);
  if (twoAnchors) {
    v2 = rotationLog(a1.frame.orientation);
    v1 = unwrapRotation(v1, v2);
  }
  qzvec* r = ctx->pathRotation;
  qzvec previous = v1;
  for (uint32_t j = 0; j < m; ++j) previous = r[j] = unwrapRotation(rotationLog(P[j]->frame.orientation), previous);

  // The plan needs only the feasible steps (a pair of frames within both frames' step bounds):
  // every other pair costs at least kNone, so with costs that never go below zero it can neither
  // extend a cheaper chain nor be adopted, and it is left at kNone. The feasible successors of a
  // frame lie in the band of its largest step, found by sequence number. Weights below zero (or
  // sequence numbers out of order) keep the plan over every pair.
  const Band band = Band::of(ctx->config, P, m, oneAnchor ? &a0 : nullptr, twoAnchors ? &a1 : nullptr);

  float* nodeCost = ctx->nodeCost;
  float* transitionCost = ctx->transitionCost;
  float* pathCost = ctx->pathCost;
  int32_t* backPointer = ctx->backPointer;
  for (uint32_t j = 0; j < m; ++j) nodeCost[j] = costs.own(*P[j]);
  for (uint32_t i = 0; i + 1 < m; ++i) {
    for (uint32_t j = i + 1; j < m; ++j) {
      const uint32_t ij = pairIndex(i, j);
      backPointer[ij] = -1;
      if (!band.feasible(i, j)) {
        transitionCost[ij] = pathCost[ij] = kNone;
        continue;
      }
      transitionCost[ij] = costs.transition(*P[i], r[i], *P[j], r[j]);
      pathCost[ij] = nodeCost[j];
    }
  }

  // Where a chain may start: after the anchors, or among the first frames of the stream.
  if (oneAnchor) {
    const float ratio10 = twoAnchors ? Costs::ratio(a1, a0) : 0.0f;
    for (uint32_t j = 0; j < m; ++j) {
      nodeCost[j] += costs.transition(a0, v1, *P[j], r[j]);
      if (twoAnchors) nodeCost[j] += costs.change(v2, v1, r[j], ratio10, Costs::ratio(a0, *P[j]));
    }
    for (uint32_t i = 0; i + 1 < m; ++i) {
      const float ratio0i = Costs::ratio(a0, *P[i]);
      const uint32_t endJ = band.successorsEnd(i);
      for (uint32_t j = i + 1; j < endJ; ++j) {
        if (!band.feasible(i, j)) continue;
        const uint32_t ij = pairIndex(i, j);
        pathCost[ij] += nodeCost[i] + transitionCost[ij] + costs.change(v1, r[i], r[j], ratio0i, Costs::ratio(*P[i], *P[j]));
      }
    }
  } else {
    // The first rows by index, at least one: a stream whose first frames were skipped still starts.
    const float bound = std::trunc(P[0]->speedup - static_cast<float>(P[0]->seq));
    const uint32_t startRows = std::clamp<uint32_t>(truncatedCount(bound), 1u, m);
    for (uint32_t i = 0; i < m; ++i) {
      const uint32_t endJ = band.successorsEnd(i);
      for (uint32_t j = i + 1; j < endJ; ++j) {
        if (!band.feasible(i, j)) continue;
        const uint32_t ij = pairIndex(i, j);
        pathCost[ij] = i < startRows ? pathCost[ij] + transitionCost[ij] : kNone;
      }
      if (i >= startRows) nodeCost[i] = kNone;
    }
  }

  // Cheapest chains by their last two frames.
  if (m >= 3) {
    float ratioToI[HYPERLAPSE_MAX_FRAMES];
    for (uint32_t i = 1; i + 1 < m; ++i) {
      const uint32_t firstK = band.predecessorsBegin(i);
      for (uint32_t k = firstK; k < i; ++k) ratioToI[k] = Costs::ratio(*P[k], *P[i]);
      const uint32_t endJ = band.successorsEnd(i);
      for (uint32_t j = i + 1; j < endJ; ++j) {
        if (!band.feasible(i, j)) continue;
        const float ratioIJ = Costs::ratio(*P[i], *P[j]);
        float c = kNone;
        int32_t best = -1;
        for (uint32_t k = firstK; k < i; ++k) {
          if (!band.feasible(k, i)) continue;
          const float t = pathCost[pairIndex(k, i)] + costs.change(r[k], r[i], r[j], ratioToI[k], ratioIJ);
          if (t < c) {
            c = t;
            best = static_cast<int32_t>(k);
          }
        }
        c += transitionCost[pairIndex(i, j)];
        const uint32_t ij = pairIndex(i, j);
        if (pathCost[ij] > c) {
          pathCost[ij] = c;
          backPointer[ij] = best;
        }
      }
    }
  }

  // Adopt the cheapest chain when it beats the one adopted before.
  // A chain ends after the horizon: no earlier than a speed-up before the newest frame, and after
  // the newest frame of the chain adopted before. Before any chain was adopted, after the frame
  // before the newest: a chain planned then must reach the newest frames too, or a stream that
  // ends before its first chain would keep only the cheapest, shortest chain at its start. When no
  // chain reaches them (the steps changed to ones no chain can cross), a chain may end anywhere:
  // without one every frame before the change would be discarded.
  uint32_t horizon = truncatedCount(std::max(0.0f, static_cast<float>(ctx->frameCounter) - P[m - 1]->speedup));
  const uint32_t newestBefore = P[m - 1]->seq > 0 ? P[m - 1]->seq - 1 : 0;
  float best = nodeCost[m - 1];
  int32_t bestEnd = static_cast<int32_t>(m - 1), bestPredecessor = -1;
  auto searchAfter = [&](uint32_t limit) {
    for (uint32_t j = m - 1; j >= 1 && P[j]->seq > limit; --j) {
      for (uint32_t i = 0; i < j; ++i) {
        if (pathCost[pairIndex(i, j)] < best) {
          best = pathCost[pairIndex(i, j)];
          bestEnd = static_cast<int32_t>(j);
          bestPredecessor = static_cast<int32_t>(i);
        }
      }
    }
  };
  searchAfter(std::min(horizon, ctx->bestHorizon != 0 ? ctx->bestHorizon : newestBefore));
  if (ctx->bestHorizon == 0 && !(best < kNone)) searchAfter(0);
  if (ctx->bestCost > best) {
    for (uint32_t j = 0; j < m; ++j) P[j]->onPath = 0;
    ctx->bestCost = best;
    ctx->bestHorizon = P[m - 1]->seq;
    P[bestEnd]->onPath = 1;
    int32_t later = bestEnd, earlier = bestPredecessor;
    while (earlier >= 0) {
      P[earlier]->onPath = 1;
      const int32_t before = backPointer[pairIndex(static_cast<uint32_t>(earlier), static_cast<uint32_t>(later))];
      later = earlier;
      earlier = before;
    }
  }
  // No later frame can follow the last kept one within its largest step.
  if (oneAnchor && a0.seq + a0.maxStep <= P[0]->seq) P[0]->onPath = 1;

  // Commit the oldest frames: those on the chain are selected, the others discarded.
  int32_t status = LULLEX_SUCCESS;
  uint32_t free = 0;
  if (ctx->smoother) lullexQuery(ctx->smoother, nullptr, nullptr, nullptr, &free);
  FrameInfo* selected[HYPERLAPSE_MAX_FRAMES];
  uint32_t selectedCount = 0, handled = 0;
  const uint32_t n = std::min(maxCommit, m);
  for (; handled < n; ++handled) {
    FrameInfo* f = P[handled];
    if (!f->onPath) {
      report.discard(ctx, f);
      continue;
    }
    if (ctx->smoother) {
      if (free == 0) {
        status = 1;
        break;
      }
      if (lullexSubmitFrame(ctx->smoother, f->userData, f->frame) != LULLEX_SUCCESS) {
        status = LULLEX_INTERNAL;
        break;
      }
      --free;
    }
    f->state = HyperlapseContext::Selected;
    selected[selectedCount++] = f;
  }

  if (selectedCount >= 2) {
    ctx->anchors[1] = *selected[selectedCount - 2];
    ctx->anchors[0] = *selected[selectedCount - 1];
  } else if (selectedCount == 1) {
    ctx->anchors[1] = ctx->anchors[0];
    ctx->anchors[0] = *selected[0];
  }
  if (selectedCount > 0) {
    // Frames closer to the newly kept frame than its smallest step can never follow it.
    const uint32_t limit = ctx->anchors[0].seq + ctx->anchors[0].minStep;
    for (uint32_t j = handled; j < m && P[j]->seq < limit; ++j) {
      if (P[j]->state == HyperlapseContext::Pending) report.discard(ctx, P[j]);
    }
  }

  // Pruning: of the newest frames off the chain, keep only the most promising ending.
  const uint32_t span = ctx->config.pruneSpan;
  if (span >= 2 && std::min(static_cast<float>(m), minSpeed) > static_cast<float>(span) &&
      static_cast<uint64_t>(ctx->frameCounter) >= static_cast<uint64_t>(ctx->pruneMark) + span) {
    int32_t keep = -1;
    float keepCost = kNone;
    for (uint32_t j = m - span; j < m; ++j) {
      if (P[j]->onPath) continue;
      float ending = kNone;
      for (uint32_t i = 0; i < j; ++i) ending = std::min(ending, pathCost[pairIndex(i, j)]);
      if (ending < keepCost) {
        keepCost = ending;
        keep = static_cast<int32_t>(j);
      }
    }
    for (uint32_t j = m - span; j < m; ++j) {
      if (static_cast<int32_t>(j) == keep || P[j]->onPath || P[j]->state == HyperlapseContext::Free) continue;
      if (P[j]->state == HyperlapseContext::Pending) report.discard(ctx, P[j]);
    }
    ctx->pruneMark = ctx->frameCounter;
  }

  ctx->totalSelected += selectedCount;
  ctx->selectedCount += selectedCount;
  ctx->count -= report.count;
  if (selectedCount > 0) ctx->bestCost = kNone;
  if (report.count > 0) hyperlapseRebuildMap(ctx);
  if (selectedOut) *selectedOut = selectedCount;
  if (discardIO) *discardIO = report.count;
  return status;
}

int32_t hyperlapseStabilize(HyperlapseContext* ctx, uint32_t n, uint32_t* stabilizedOut) {
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  const uint32_t marked = std::min(n, ctx->selectedCount);
  if (LullexContext* smoother = ctx->smoother) {
    uint32_t free = 0;
    lullexQuery(smoother, nullptr, nullptr, nullptr, &free);
    // The planned continuation of the chain goes in provisionally, as look-ahead only.
    qzquat* rings[2] = {smoother->inputRings[0], smoother->inputRings[1]};
    const uint32_t submitted = smoother->submitted;
    qzvec sums[4];
    std::copy(std::begin(smoother->pyramidSums), std::end(smoother->pyramidSums), sums);
    int32_t result = LULLEX_SUCCESS;
    for (uint32_t i = 0; i < ctx->count && free > 0 && result == LULLEX_SUCCESS; ++i) {
      const FrameInfo* f = ctx->map[i];
      if (f->state != HyperlapseContext::Pending || !f->onPath) continue;
      result = lullexSubmitFrame(smoother, f->userData, f->frame);
      --free;
    }
    // The smoother holds the stabilized frames not yet fetched ahead of the selected ones: count
    // them in, so that the frames marked here are among those given their results.
    if (result == LULLEX_SUCCESS) result = lullexProcess(smoother, n == 0 ? 0 : ctx->stabilizedCount + marked);
    // Forget the provisional frames, and the results a pass gave them.
    smoother->inputRings[0] = rings[0];
    smoother->inputRings[1] = rings[1];
    smoother->submitted = submitted;
    std::copy(sums, sums + 4, smoother->pyramidSums);
    smoother->fineEnd = std::min(smoother->fineEnd, submitted);
    smoother->operatingEnd = std::min(smoother->operatingEnd, submitted >> (3 - smoother->levelOffset));
    if (result != LULLEX_SUCCESS) return result;
  }
  uint32_t done = 0;
  for (uint32_t i = 0; i < ctx->count && done < marked; ++i) {
    if (ctx->map[i]->state != HyperlapseContext::Selected) continue;
    ctx->map[i]->state = HyperlapseContext::Stabilized;
    ++done;
  }
  ctx->selectedCount -= done;
  ctx->stabilizedCount += done;
  if (stabilizedOut) *stabilizedOut = done;
  return LULLEX_SUCCESS;
}
