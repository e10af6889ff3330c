/*
 * Keeps the buffered frames of a hyperlapse in a fixed array of records and moves each one through
 * its states, from pending to selected to stabilized and back to free. Submission fills a record,
 * sifting and smoothing advance it, and fetching and dropping hand it out; hyperlapseStream chains
 * these steps for one call. The calls share the counters, the map of live records in ascending
 * seq, and entryPoint, the slot meant for the next frame. The listing functions walk only the
 * first count entries of the map, so both must agree after records are filled or freed.
 * Configuration has to come before hyperlapseBegin, which needs frameWindow.
 */
#include "OmniraKit/Stabilization/Hyperlapse.h"

#include <algorithm>

namespace {

using FrameInfo = HyperlapseContext::FrameInfo;

// As bestCost this means that no adopted chain stands, so the next sift adopts any chain that
// costs less.
constexpr float kNone = 1e10f;

// The slot of the live record with the smallest seq, scanning upward and replacing only on a
// strictly smaller one.
uint32_t oldestLiveSlot(const HyperlapseContext* ctx) {
  uint32_t best = 0;
  bool found = false;
  for (uint32_t i = 0; i < ctx->frameWindow; ++i) {
    const FrameInfo& r = ctx->records[i];
    if (r.state == HyperlapseContext::Free) continue;
    // Without found, a free record in slot 0 would take part in the comparison through its stale
    // seq.
    if (!found || r.seq < ctx->records[best].seq) best = i;
    found = true;
  }
  return best;
}

uint32_t slotOf(const HyperlapseContext* ctx, const FrameInfo* record) {
  // The record must lie inside records; the anchors are copies and have no slot.
  return static_cast<uint32_t>(record - ctx->records);
}

// The first max live records in the given state, oldest first: their seq and slot where given.
uint32_t listByState(const HyperlapseContext* ctx, uint16_t state, uint32_t max, uint32_t* seqs, uint32_t* slots,
                     const FrameInfo** taken) {
  uint32_t k = 0;
  for (uint32_t i = 0; i < ctx->count && k < max; ++i) {
    const FrameInfo* r = ctx->map[i];
    if (r->state != state) continue;
    if (seqs) seqs[k] = r->seq;
    if (slots) slots[k] = slotOf(ctx, r);
    if (taken) taken[k] = r;
    ++k;
  }
  return k;
}

// A smoother the selector can drive: configured, and releasing frames one at a time (one frame
// per operating sample), since every output frame is released on its own.
bool drivable(const LullexContext* smoother) {
  // The smoother makes one operating sample of 2^(3 - levelOffset) frames, so an offset of 3 gives
  // exactly one frame per sample.
  return smoother == nullptr || (smoother->levelOffset == 3 && smoother->model != nullptr);
}

}  // namespace

void sortMap(FrameInfo** map, int n) {
  if (n > 1) std::sort(map, map + n, [](const FrameInfo* a, const FrameInfo* b) { return a->seq < b->seq; });
}

// Collects the live records in slot order and sorts only when a seq falls below its predecessor:
// slots holding 4, 5, 2, 3 trigger the sort, 2, 3, 4, 5 do not. The scan stops after count
// entries, so count must be up to date before the call.
void hyperlapseRebuildMap(HyperlapseContext* ctx) {
  uint32_t listed = 0;
  bool ordered = true;
  for (uint32_t i = 0; i < ctx->frameWindow && listed < ctx->count; ++i) {
    FrameInfo* r = &ctx->records[i];
    if (r->state == HyperlapseContext::Free) continue;
    if (listed > 0 && r->seq < ctx->map[listed - 1]->seq) ordered = false;
    ctx->map[listed++] = r;
  }
  if (!ordered) sortMap(ctx->map, static_cast<int>(listed));
}

// Reports at most capacity records but counts every one, so count may exceed what was written. The
// context's own count is left alone; hyperlapseSift subtracts the total once at its end.
void HyperlapseDiscardReport::discard(HyperlapseContext* ctx, FrameInfo* record) {
  if (count < capacity) {
    if (seqs) seqs[count] = record->seq;
    if (userData) userData[count] = record->userData;
  }
  // onPath stays set, which lets hyperlapseSubmitFrame notice that the record of a chain frame is
  // being reused.
  record->state = HyperlapseContext::Free;
  ctx->entryPoint = slotOf(ctx, record);
  ++count;
}

int32_t hyperlapseConfigure(HyperlapseContext* ctx, uint32_t frameWindow, LullexContext* smoother,
                            float nominalSpeedup, HyperlapseConfig config) {
  if (ctx == nullptr || frameWindow < 3 || frameWindow > HYPERLAPSE_MAX_FRAMES) return LULLEX_INVALID_PARAMETER;
  if (config.siftThreshold > frameWindow) return LULLEX_INVALID_PARAMETER;
  // The check above keeps this subtraction from wrapping. With a window of 100 and a threshold of
  // 30 the batch may be 1 to 70; a threshold equal to the window leaves no valid batch.
  if (config.siftThreshold != 0 &&
      (config.stabilizeBatch < 1 || config.stabilizeBatch > frameWindow - config.siftThreshold)) {
    return LULLEX_INVALID_PARAMETER;
  }
  if (!(nominalSpeedup > 0.0f) || config.minStep >= frameWindow) return LULLEX_INVALID_PARAMETER;
  if (!drivable(smoother)) return LULLEX_INVALID_PARAMETER;
  // Nothing is written until all checks have passed, so a rejected call leaves the context
  // unchanged.
  ctx->nominalSpeedup = nominalSpeedup;
  ctx->config = config;
  ctx->frameWindow = frameWindow;
  ctx->smoother = smoother;
  return LULLEX_SUCCESS;
}

int32_t hyperlapseSetSpeedup(HyperlapseContext* ctx, float speedup, uint32_t minStep, uint32_t maxStep) {
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  // A threshold of 0 wraps to the largest count and so accepts any smallest step.
  if (minStep > ctx->config.siftThreshold - 1u) return LULLEX_INVALID_PARAMETER;
  // Written as a negated acceptance so that a NaN speed-up is rejected too.
  if (!(static_cast<float>(maxStep) >= speedup && speedup >= static_cast<float>(minStep))) {
    return LULLEX_INVALID_PARAMETER;
  }
  if (minStep >= ctx->frameWindow) return LULLEX_INVALID_PARAMETER;
  // Buffered records keep the bounds copied at their submission. A step between an old and a new
  // frame must satisfy both: with 4 to 12 before and 10 to 20 now, only 10 to 12 is allowed.
  ctx->config.speedup = speedup;
  ctx->config.minStep = minStep;
  ctx->config.maxStep = maxStep;
  return LULLEX_SUCCESS;
}

int32_t hyperlapseBegin(HyperlapseContext* ctx) {
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  ctx->count = ctx->entryPoint = ctx->selectedCount = ctx->stabilizedCount = 0;
  // With totalSelected at 0 the sift ignores the old anchors, so they need no clearing.
  ctx->frameCounter = ctx->totalSelected = ctx->pruneMark = 0;
  ctx->bestCost = kNone;
  ctx->bestHorizon = 0;
  for (uint32_t i = 0; i < ctx->frameWindow; ++i) {
    ctx->records[i].state = HyperlapseContext::Free;
    ctx->records[i].onPath = 0;
  }
  return ctx->smoother ? lullexBegin(ctx->smoother) : LULLEX_SUCCESS;
}

int32_t hyperlapseGetEntryPoint(HyperlapseContext* ctx, uint32_t* entryPoint) {
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  if (entryPoint) *entryPoint = ctx->entryPoint;
  // LULLEX_OVERFLOW tells that no record is free; the entry point has been written all the same.
  return ctx->count >= ctx->frameWindow ? LULLEX_OVERFLOW : LULLEX_SUCCESS;
}

int32_t hyperlapseQuery(HyperlapseContext* ctx, uint32_t* pending, uint32_t* selected, uint32_t* stabilized) {
  if (ctx == nullptr) return 0;
  if (pending) *pending = ctx->count - ctx->selectedCount - ctx->stabilizedCount;
  if (selected) *selected = ctx->selectedCount;
  if (stabilized) *stabilized = ctx->stabilizedCount;
  return static_cast<int32_t>(ctx->count);
}

int32_t hyperlapseSubmitFrame(HyperlapseContext* ctx, void* userData, LullexFrame frame) {
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  const bool full = ctx->count >= ctx->frameWindow;
  // While count is below frameWindow some record is free, so this search finds a slot and no live
  // frame is overwritten.
  if (!full && ctx->records[ctx->entryPoint].state != HyperlapseContext::Free) {
    for (uint32_t i = 0; i < ctx->frameWindow; ++i) {
      if (ctx->records[i].state == HyperlapseContext::Free) {
        ctx->entryPoint = i;
        break;
      }
    }
  }
  FrameInfo& r = ctx->records[ctx->entryPoint];
  if (full && (r.state == HyperlapseContext::Selected || r.state == HyperlapseContext::Stabilized)) {
    // A selected or stabilized frame is already among the smoother's samples: replacing its record
    // would put every later output beside the wrong frame. The new frame is refused instead.
    return LULLEX_OVERFLOW;
  }
  // A chain whose frame is replaced or whose freed record is reused can no longer be followed.
  if (r.onPath && (r.state == HyperlapseContext::Free || r.state == HyperlapseContext::Pending)) ctx->bestCost = kNone;
  r.state = HyperlapseContext::Pending;
  r.onPath = 0;
  r.seq = ctx->frameCounter++;
  r.speedup = ctx->config.speedup;
  r.minStep = ctx->config.minStep;
  r.maxStep = ctx->config.maxStep;
  r.frame = frame;
  r.userData = userData;

  if (!full) {
    ++ctx->count;
    // frameWindow stands for "none found". The search runs upward from the slot just filled and
    // then wraps to 0; if no record is free, the oldest live one becomes the next to be replaced.
    uint32_t next = ctx->frameWindow;
    for (uint32_t i = ctx->entryPoint; i < ctx->frameWindow && next == ctx->frameWindow; ++i)
      if (ctx->records[i].state == HyperlapseContext::Free) next = i;
    for (uint32_t i = 0; i < ctx->frameWindow && next == ctx->frameWindow; ++i)
      if (ctx->records[i].state == HyperlapseContext::Free) next = i;
    ctx->entryPoint = next < ctx->frameWindow ? next : oldestLiveSlot(ctx);
    hyperlapseRebuildMap(ctx);
    return LULLEX_SUCCESS;
  }
  // The ring was full: the oldest pending record has just been replaced.
  hyperlapseRebuildMap(ctx);
  ctx->entryPoint = oldestLiveSlot(ctx);
  // Unlike the refusal above, this overflow has stored the new frame. count stays the same because
  // one live record took the place of another.
  return LULLEX_OVERFLOW;
}

int32_t hyperlapseSkipFrame(HyperlapseContext* ctx) {
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  // Leaves a gap in the sequence numbers, so steps are still measured in camera frames: after seq
  // 6 and one skipped frame the next gets 8, a step of 2.
  ++ctx->frameCounter;
  return LULLEX_SUCCESS;
}

int32_t hyperlapseFetchSelected(HyperlapseContext* ctx, uint32_t max, uint32_t* seqs, uint32_t* slots) {
  if (ctx == nullptr) return 0;
  return static_cast<int32_t>(listByState(ctx, HyperlapseContext::Selected, max, seqs, slots, nullptr));
}

int32_t hyperlapseFetchStabilized(HyperlapseContext* ctx, uint32_t format, uint32_t max, qzquat* quatOut,
                                  uint32_t* seqs, uint32_t* slots, uint32_t* fetched) {
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  const FrameInfo* taken[HYPERLAPSE_MAX_FRAMES];
  const uint32_t k = listByState(ctx, HyperlapseContext::Stabilized, max, seqs, slots, taken);
  if (quatOut) {
    if (ctx->smoother) {
      // The smoother holds exactly the stabilized and selected frames, oldest first.
      const int32_t r = lullexFetch(ctx->smoother, format, quatOut, nullptr, 0, k, nullptr);
      // On this return seqs and slots are already filled, but fetched is not written.
      if (r != LULLEX_SUCCESS) return r;
    } else {
      // What the smoother would deliver if each smoothed orientation were the frame's own.
      if (format > 3) return LULLEX_INVALID_PARAMETER;
      for (uint32_t i = 0; i < k; ++i) {
        const qzquat q = taken[i]->frame.orientation;
        // Formats 2 and 3 both give the identity here, since an unchanged orientation needs no
        // correction.
        quatOut[i] = format == 0 ? q : (format == 1 ? conjugate(q) : QZ_EYE_QUAT);
      }
    }
  }
  if (fetched) *fetched = k;
  return LULLEX_SUCCESS;
}

int32_t hyperlapseDrop(HyperlapseContext* ctx, uint32_t n, uint32_t* dropped) {
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  if (n == 0 || ctx->count == 0) {
    if (dropped) *dropped = 0;
    return n == 0 ? LULLEX_SUCCESS : LULLEX_UNDERRUN;
  }
  if (!drivable(ctx->smoother)) return LULLEX_INVALID_PARAMETER;
  uint32_t freed = 0, stabilized = 0;
  // Taken before the map is rebuilt, because its record becomes the next entry point.
  FrameInfo* first = ctx->map[0];
  while (freed < n && freed < ctx->count) {
    FrameInfo* r = ctx->map[freed];
    if (r->state == HyperlapseContext::Free) return LULLEX_INTERNAL;
    // A selected frame is among the smoother's samples but not smoothed yet, so the smoother
    // cannot release it: freeing its record would put the records out of step.
    if (r->state == HyperlapseContext::Selected && ctx->smoother) break;
    // The adopted chain loses a frame, so its cost must no longer hold back a newly planned one.
    if (r->state == HyperlapseContext::Pending && r->onPath) ctx->bestCost = kNone;
    // Reached only without a smoother, as the break above stops at selected frames otherwise.
    if (r->state == HyperlapseContext::Selected) --ctx->selectedCount;
    if (r->state == HyperlapseContext::Stabilized) ++stabilized;
    r->state = HyperlapseContext::Free;
    ++freed;
  }
  // Must precede the rebuild, which uses count as its limit.
  ctx->count -= freed;
  ctx->stabilizedCount -= stabilized;
  if (freed > 0) ctx->entryPoint = slotOf(ctx, first);
  hyperlapseRebuildMap(ctx);
  if (dropped) *dropped = freed;
  if (stabilized > 0 && ctx->smoother) {
    const int32_t r = lullexDrop(ctx->smoother, stabilized, nullptr);
    if (r != LULLEX_SUCCESS) return r;
  }
  // With two stabilized frames ahead of a selected one and a smoother, a request for 3 frees 2 and
  // returns LULLEX_UNDERRUN.
  return freed < n ? LULLEX_UNDERRUN : LULLEX_SUCCESS;
}

int32_t hyperlapseStream(HyperlapseContext* ctx, const LullexFrame* frame, void** userData, uint32_t format,
                         uint32_t* seqOut, uint32_t* slotOut, qzquat* quatOut, uint32_t* discardIO,
                         uint32_t* discardedSeqs, void** discardedUserData) {
  if (ctx == nullptr) return LULLEX_INVALID_PARAMETER;
  int32_t sifted = 0;
  if (frame) {
    const int32_t r = hyperlapseSubmitFrame(ctx, userData ? *userData : nullptr, *frame);
    const uint32_t pending = ctx->count - ctx->selectedCount - ctx->stabilizedCount;
    // Until enough frames are pending the new one is only buffered, which gives the planner frames
    // to look ahead to. An overflow from the submission also ends the step here.
    if (r != LULLEX_SUCCESS || pending < ctx->config.siftThreshold) {
      if (discardIO) *discardIO = 0;
      return r;
    }
    sifted = hyperlapseSift(ctx, 1, nullptr, discardIO, discardedSeqs, discardedUserData);
  } else {
    // Without a new frame the stream is being drained, so every pending frame may be decided at
    // once.
    sifted = hyperlapseSift(ctx, ctx->frameWindow, nullptr, discardIO, discardedSeqs, discardedUserData);
  }
  if (sifted < 0) return sifted;

  // A sift result of 1 means the smoother had no room for a selected frame; stabilizing and then
  // dropping an output makes room.
  const bool full = frame && sifted == 1;
  // With a window of 100 and a threshold of 30, smoothing waits until 70 frames are selected and
  // none is stabilized; when draining, one selected frame is enough.
  const bool nothingReady =
      ctx->stabilizedCount == 0 &&
      ((frame && ctx->selectedCount >= ctx->frameWindow - ctx->config.siftThreshold) || (!frame && ctx->selectedCount > 0));
  if (full || nothingReady) {
    const int32_t r = hyperlapseStabilize(ctx, std::min(ctx->selectedCount, ctx->config.stabilizeBatch), nullptr);
    if (r != LULLEX_SUCCESS) return r;
  }

  uint32_t slot = 0, k = 0;
  const int32_t r = hyperlapseFetchStabilized(ctx, format, 1, quatOut, seqOut, &slot, &k);
  if (r != LULLEX_SUCCESS) return r;
  if (k == 0) return 0;
  if (userData) *userData = ctx->records[slot].userData;
  if (slotOut) *slotOut = slot;
  // Drops the oldest live record, which is the frame just fetched, because frames are selected and
  // stabilized in ascending seq.
  const int32_t d = hyperlapseDrop(ctx, 1, nullptr);
  if (d != LULLEX_SUCCESS) return d;
  return 1;
}
