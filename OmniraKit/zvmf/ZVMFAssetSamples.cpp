/*
 * Reads the item a parser state stands on into one scratch buffer, then copies it out as records
 * on the segment's timeline. The segment is input and output at once: a scaled read rewrites its
 * type, scale and sizes, and the rate is stored in it, before the records copy those fields. The
 * times come from the payload the segment's track is at.
 */
#include "OmniraKit/zvmf/ZVMFAssetSamples.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "OmniraKit/zvmf/ZVMFAssetSample.h"
#include "OmniraKit/zvmf/ZVMFAssetTrack.h"
#include "OmniraKit/zvmf/ZVMFAssetTrackSegment.h"
#include "OmniraKit/zvmf/ZVMFAssetTrackTimeline.h"
#include "OmniraKit/zvmf/ZVMFFourCC.h"
#include "OmniraKit/zvmf/ZVMFLibTypes.h"
#include "OmniraKit/zvmf/ZVMFValues.h"

namespace {

// Items under these keys yield no records; GetNextSampleSegment answers 0 for them, as it does for
// success.
bool isStructureKey(uint32_t key) {
  return key == ZVMF_MakeKey('D', 'E', 'V', 'C') || key == ZVMF_MakeKey('D', 'V', 'I', 'D') ||
         key == ZVMF_MakeKey('D', 'V', 'N', 'M') || key == ZVMF_MakeKey('S', 'T', 'R', 'M');
}

}  // namespace

uint32_t ZVMFAssetSamples::GetNextSampleSegment(ZVMFAssetTrackSegment* segment, ZVMF_PARSER_STATE* state,
                                                double /*start*/, double /*end*/) {
  if (!segment || !state || isStructureKey(segment->key)) return 0;
  const char outputType = segment->key == ZVMF_MakeKey('G', 'P', 'S', '5') ? 'd' : 'f';
  const bool complex = segment->type == '?';
  // Complex items keep their layout whatever their scale: they are read as formatted data.
  const bool formatted = segment->scale == 1 || complex;
  // The size has to come from the same reading that is chosen below, as it is passed on with the
  // buffer there.
  const uint32_t size = formatted ? ZVMF_FormattedDataSize(state) : ZVMF_ScaledDataSize(state, outputType);
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  if (segment->payloadSampleCount == 0) return 0;

  const uint32_t repeat = segment->repeat;
  uint32_t read = ZVMF_RESULT_OK;
  if (formatted) {
    read = ZVMF_FormattedData(state, buffer.data(), size, 0, repeat);
  } else {
    read = ZVMF_ScaledData(state, buffer.data(), size, 0, repeat, outputType);
    if (read == ZVMF_RESULT_OK) {
      // From here the segment describes the values delivered, not the stored item: 5 elements as
      // doubles give a structSize of 8 * 5 = 40, which the stride below relies on.
      segment->type = static_cast<uint8_t>(outputType);
      segment->scale = 1;
      segment->typeSize = outputType == 'd' ? 8 : 4;
      segment->structSize = segment->typeSize * segment->elements;
    }
  }
  // Values that could not be read are not handed out as zeros.
  if (read != ZVMF_RESULT_OK) return 0;

  double start = 0, end = 0;
  if (segment->track) segment->track->GetPayloadTimes(&start, &end);
  const double span = end - start;
  // 18 samples over 1.001 s give a rate of about 17.98. A span of a millisecond or less, zero
  // included, gets 1.0 instead of a huge or infinite quotient.
  segment->rate = span > 0.001 ? repeat / span : 1.0;

  const uint32_t t = segment->type;
  if (t == '?' || t == 'u' || t == 'c' || start == kZVMFUntimed) {
    AddAssetTimeSample(segment, start, segment->rate, buffer.data(), size, repeat);
    return 0;
  }
  const uint64_t stride = segment->structSize;
  double time = start;
  for (uint32_t k = 0; k < repeat; ++k) {
    // Stops before a struct that would run past the buffer: with a stride of 12 and 30 bytes, a
    // third struct would need 36. The 64-bit stride keeps the product from wrapping.
    if ((k + 1) * stride > buffer.size()) break;
    AddAssetTimeSample(segment, time, segment->rate, buffer.data() + k * stride, uint32_t(stride), 1);
    // Four samples from 2.0 to 3.0 get 2.0, 2.25, 2.5 and 2.75; the end itself belongs to no
    // sample.
    time += span / repeat;
  }
  return 0;
}

ZVMFAssetSample* ZVMFAssetSamples::AddAssetTimeSample(ZVMFAssetTrackSegment* segment, double time, double rate,
                                                      const uint8_t* data, uint32_t length, uint32_t count) {
  if (!segment || !segment->track || length == 0 || !data) return nullptr;
  auto record = std::make_unique<ZVMFAssetSample>();
  record->key = segment->key;
  record->type = segment->type;
  record->typeSize = segment->typeSize;
  record->structSize = segment->structSize;
  record->elements = segment->elements;
  record->TSMP = segment->TSMP;
  record->nestLevel = segment->nestLevel;
  record->scale = segment->scale;
  record->STMP = segment->STMP;
  std::memcpy(record->deviceName, segment->deviceName, sizeof record->deviceName);
  record->deviceID = segment->deviceID;
  std::memcpy(record->complexType, segment->complexType, sizeof record->complexType);
  record->count = count;
  record->time = time;
  record->rate = rate;
  if (record->AllocateBuffer(length) != 0) return nullptr;
  std::memcpy(record->MutableBuffer(), data, length);
  // The raw pointer is taken before the move empties `record`; the caller borrows it from the
  // timeline.
  ZVMFAssetSample* kept = record.get();
  segment->track->Timeline()->AddAssetTimeSample(std::move(record));
  return kept;
}
