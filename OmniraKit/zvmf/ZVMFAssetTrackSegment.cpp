/*
 * Turns a loaded payload into item descriptions and estimates sample rates across payloads.
 * GetSamples expects the track to have loaded a payload already: it walks the source's parser
 * state forward, resetting and refilling the public fields for each item before the splitter reads
 * them. GetSampleRate instead loads payloads itself through the source's track, so it replaces the
 * shared parser state and must not run in the middle of a walk.
 */
#include "OmniraKit/zvmf/ZVMFAssetTrackSegment.h"

#include <cstring>

#include "OmniraKit/zvmf/ZVMFAssetSamples.h"
#include "OmniraKit/zvmf/ZVMFAssetSource.h"
#include "OmniraKit/zvmf/ZVMFAssetTrack.h"
#include "OmniraKit/zvmf/ZVMFFourCC.h"
#include "OmniraKit/zvmf/ZVMFStreamValues.h"
#include "OmniraKit/zvmf/ZVMFValues.h"

ZVMFAssetTrackSegment::ZVMFAssetTrackSegment(ZVMFAssetSource* source, uint32_t key)
    : source_(source), requestedKey_(key) {}

void ZVMFAssetTrackSegment::clearItem() {
  key = type = typeSize = structSize = repeat = payloadSampleCount = elements = TSMP = nestLevel = deviceID = 0;
  scale = 1;
  std::memset(deviceName, 0, sizeof deviceName);
  std::memset(complexType, 0, sizeof complexType);
  STMP = 0;
  time = 0;
  rate = 1.0;
}

ZVMF_LIB_ERROR ZVMFAssetTrackSegment::GetSamples(ZVMFAssetTrack* t) { return GetSamples(t, requestedKey_, 0, 0); }
ZVMF_LIB_ERROR ZVMFAssetTrackSegment::GetAllSamples(ZVMFAssetTrack* t) { return GetSamples(t, 0, 0, 0); }

void ZVMFAssetTrackSegment::recordItem(const ZVMF_PARSER_STATE* state) {
  type = ZVMF_Type(state);
  structSize = ZVMF_StructSize(state);
  repeat = ZVMF_Repeat(state);
  payloadSampleCount = ZVMF_PayloadSampleCount(state);
  elements = ZVMF_ElementsInStruct(state);
  nestLevel = ZVMF_NestLevel(state);
  deviceID = ZVMF_DeviceID(state);
  ZVMF_DeviceName(state, deviceName, sizeof deviceName);
  deviceName[sizeof deviceName - 1] = 0;
  if (type == '?') {
    if (repeat == 0) repeat = 1;
    typeSize = 0;
    if (const auto text = ZVMFStreamValues::typeText(state, ZVMF_COMPLEX_TYPE_SIZE - 1)) {
      // The text is copied without a terminator; the zeros clearItem left in complexType supply
      // it, so clearItem has to run first.
      std::memcpy(complexType, text->data(), text->size());
      const uint32_t size = ZVMF_SizeOfComplexTYPE(text->data(), uint32_t(text->size()));
      // The bytes of one structure the description gives, not multiplied again by its length.
      typeSize = size ? size : structSize;
    }
  } else {
    typeSize = ZVMF_SizeofType(char(type));
  }
  // Absent values fall back to 0 for the count and the time stamp and to 1 for the scale.
  TSMP = uint32_t(ZVMFStreamValues::formatted(state, ZVMF_MakeKey('T', 'S', 'M', 'P'), 4).value_or(0));
  STMP = ZVMFStreamValues::formatted(state, ZVMF_MakeKey('S', 'T', 'M', 'P'), 8).value_or(0);
  scale = uint32_t(ZVMFStreamValues::formatted(state, ZVMF_MakeKey('S', 'C', 'A', 'L'), 4).value_or(1));
}

ZVMF_LIB_ERROR ZVMFAssetTrackSegment::GetSamples(ZVMFAssetTrack* t, uint32_t k, double start, double end) {
  clearItem();
  track = t;
  if (!t || !source_ || !source_->ParserState()) return ZVMF_LIB_EMPTY_SEGMENT;
  double payloadStart = 0, payloadEnd = 0;
  t->GetPayloadTimes(&payloadStart, &payloadEnd);
  const bool untimed = payloadStart == kZVMFUntimed;
  ZVMF_PARSER_STATE* state = source_->ParserState();
  ZVMFAssetSamples splitter(source_);
  uint32_t steps = 0;
  // Each step moves forward; the bound only guards against one that would not.
  for (uint32_t guard = 0; guard <= state->bufferWords; ++guard) {
    const uint32_t r = k ? ZVMF_FindNext(state, k, ZVMF_DESCEND) : ZVMF_Next(state, ZVMF_DESCEND);
    // A buffer-end result can still leave an item to record, so the loop stops on it only after
    // the item has been handled.
    if (r != ZVMF_RESULT_OK && r != ZVMF_RESULT_BUFFER_END) break;
    const uint32_t itemKey = ZVMF_Key(state);
    if (itemKey != 0) {
      clearItem();
      if (untimed) time = kZVMFUntimed;
      key = itemKey;
      recordItem(state);
      splitter.GetNextSampleSegment(this, state, start, end);
    }
    ++steps;
    if (r != ZVMF_RESULT_OK) break;
  }
  return steps ? ZVMF_LIB_OK : ZVMF_LIB_EMPTY_SEGMENT;
}

namespace {

// Whether payload `index` loads and holds `key`; the state is left on the key's item.
bool holdsKey(ZVMFAssetSource* source, uint32_t index, uint32_t key, bool* loaded) {
  double s, e;
  *loaded = source->Track()->GetSampleSegmentTime(index, &s, &e) == 1;
  return *loaded && ZVMF_FindNext(source->ParserState(), key, ZVMF_DESCEND) == ZVMF_RESULT_OK;
}

}  // namespace

// Divides the samples between the first and the last payload holding the key by the time those
// payloads cover, then refines the result with the time stamps when both agree within about 10
// percent. The duration is read from last before anything is written there.
double ZVMFAssetTrackSegment::GetSampleRate(uint32_t k, uint32_t n, double* first, double* last) {
  if (n == 0 || !source_) return 0.0;
  const double duration = last ? *last : 0.0;
  bool loaded = false;
  uint32_t f = 0;
  for (; f < n; ++f) {
    if (holdsKey(source_, f, k, &loaded)) break;
    // A payload that fails to load ends the estimate; one that merely lacks the key is passed
    // over.
    if (!loaded) return 0.0;
  }
  if (f == n) return 0.0;
  ZVMF_PARSER_STATE* state = source_->ParserState();
  const uint32_t sf = ZVMF_PayloadSampleCount(state);
  const auto tsmpFirst = ZVMFStreamValues::raw(state, ZVMF_MakeKey('T', 'S', 'M', 'P'), 4);
  // The running total includes this payload, so taking off its own samples leaves those before it:
  // 600 - 200 = 400.
  const double F = tsmpFirst ? double(*tsmpFirst) - sf : 0.0;
  const uint64_t ownStmp = ZVMFStreamValues::raw(state, ZVMF_MakeKey('S', 'T', 'M', 'P'), 8).value_or(0);
  const uint64_t minStmp = ownStmp ? ZVMFStreamValues::smallestSTMP(state).value_or(ownStmp) : 0;
  double t0 = 0, t1 = 0;
  const bool firstTimed = source_->GetPayloadTime(f, &t0, &t1) == 0;

  uint32_t l = n - 1;
  while (l > 0 && !holdsKey(source_, l, k, &loaded)) --l;
  // The loop stops at 0 without loading it, so the state still has to be put on payload 0 for the
  // reads below.
  if (l == 0) holdsKey(source_, 0, k, &loaded);
  const double span = double(l) - f + 1;
  const uint32_t sl = ZVMF_PayloadSampleCount(state);
  const auto tsmpLast = ZVMFStreamValues::raw(state, ZVMF_MakeKey('T', 'S', 'M', 'P'), 4);
  const uint64_t lastStmp = ZVMFStreamValues::raw(state, ZVMF_MakeKey('S', 'T', 'M', 'P'), 8).value_or(0);
  double L = tsmpLast ? double(*tsmpLast) : 0.0;
  if (!tsmpLast) {
    for (uint32_t i = f; i <= l; ++i)
      if (holdsKey(source_, i, k, &loaded)) L += ZVMF_PayloadSampleCount(source_->ParserState());
  }
  // With 10 payloads over 10 s, all within the span, this is 10 s, and 2000 samples give a rate of
  // 200.
  const double per = span * duration / n;
  double rate = 0;
  if (L > F && per > 0) rate = (L - F) / per;
  if (rate == 0 && per > 0) rate = sf / per;
  double offset = 0;
  bool fromTimestamps = false;
  if (ownStmp && lastStmp && lastStmp > ownStmp) {
    const double e = L > F ? rate : 1.0;
    // The stamps are taken as payload starts, so the samples of the last payload lie outside the
    // interval.
    const double samples = (L - F) - sl;
    const double delta = double(lastStmp - ownStmp);
    // Tries ticks per second from 1e9 down by tens: 1800 samples over 9000000 ticks give 2000 at
    // 1e7, which is refused, and 200 at 1e6, which fits an estimate of 200.
    for (double unit = 1e9; unit >= 1; unit /= 10) {
      const double r = samples / (delta / unit);
      if (e > 0.9 * r && 1.1 * r > e) {
        rate = r;
        // An own stamp 500000 ticks above the smallest, at 1e6 ticks per second and a rate of 200,
        // gives -100 samples, which becomes 0.5 s in the first time below.
        offset = (double(minStmp) - double(ownStmp)) / unit * r;
        fromTimestamps = true;
        break;
      }
    }
  }
  // Without matching stamps the start time of the first payload takes their place; dividing by the
  // rate below turns it back into t0.
  if (!fromTimestamps) offset = firstTimed ? -t0 * rate : 0;
  if (first && last && n > 1 && rate != 0) {
    uint32_t p = n - 1;
    while (p >= 1 && !holdsKey(source_, p, k, &loaded)) --p;
    if (p >= 1) {
      // The search above left the state on a payload with the key, and the time offset is read
      // from there.
      const float timo = ZVMFStreamValues::timeOffset(source_->ParserState());
      *first = -offset / rate - timo;
      *last = (L - F) / rate + *first;
    }
  }
  return rate;
}
