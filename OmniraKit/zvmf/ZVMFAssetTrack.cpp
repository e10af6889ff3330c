/*
 * Connects a source with the timeline built from it. Loading a payload replaces the source's
 * parser state, fetches the payload and its times, and binds the state to it; a segment walk then
 * reads the state from the source and the times from here. Sample queries and exports pass
 * straight to the timeline.
 */
#include "OmniraKit/zvmf/ZVMFAssetTrack.h"

#include "OmniraKit/zvmf/ZVMFAssetSource.h"
#include "OmniraKit/zvmf/ZVMFAssetTrackTimeline.h"

ZVMFAssetTrack::ZVMFAssetTrack(ZVMFAssetSource* source)
    : source_(source), timeline_(std::make_unique<ZVMFAssetTrackTimeline>(source)) {
  source_->ReplaceParserState();
}

// Defined here because the header only declares the timeline type, and deleting it needs the full
// definition.
ZVMFAssetTrack::~ZVMFAssetTrack() = default;

uint32_t ZVMFAssetTrack::GetSampleSegments() { return source_->CountPayloads(); }

uint32_t ZVMFAssetTrack::GetSampleSegmentTime(uint32_t index, double* start, double* end) {
  // Replaced before the new payload is fetched, so a failed load leaves a fresh state and not one
  // still bound to the previous payload.
  ZVMF_PARSER_STATE* state = source_->ReplaceParserState();
  const uint32_t size = source_->GetPayloadSize(index);
  const uint32_t* payload = source_->LoadPayload(index);
  double s = 0, e = 0;
  source_->GetPayloadTime(index, &s, &e);
  // Stored even when the payload turns out to be missing, so GetPayloadTimes reflects the last
  // index asked for.
  start_ = s;
  end_ = e;
  if (start) *start = s;
  if (end) *end = e;
  if (!payload || size == 0) return 0;
  return ZVMF_Init(state, payload, static_cast<int32_t>(size)) == ZVMF_RESULT_OK ? 1 : 0;
}

uint32_t ZVMFAssetTrack::GetSampleCount(uint32_t key, uint32_t* count) { return timeline_->GetSampleCount(key, count); }
uint32_t ZVMFAssetTrack::GetSample(uint32_t key, uint32_t index, ZVMFSample* sample) {
  return timeline_->GetSample(key, index, sample);
}
uint32_t ZVMFAssetTrack::GetSampleTimeRangeCount() { return timeline_->GetSampleTimeRangeCount(); }
ZVMFTimeRange* ZVMFAssetTrack::GetSampleTimeRange(uint32_t index) { return timeline_->GetSampleTimeRange(index); }
void ZVMFAssetTrack::ResetTimeline() { timeline_->ResetTimeline(); }
uint32_t ZVMFAssetTrack::ExportTimeline(FILE* stream, ZVMF_EXPORT_FILE_TYPE type) {
  return timeline_->ExportTimeline(stream, type);
}
uint32_t ZVMFAssetTrack::ExportTimeline(FILE* stream, uint32_t key, ZVMF_EXPORT_FILE_TYPE type) {
  return timeline_->ExportTimeline(stream, key, type);
}
uint32_t ZVMFAssetTrack::ExportTimeline(FILE* stream, uint32_t key, double start, double end,
                                        ZVMF_EXPORT_FILE_TYPE type) {
  return timeline_->ExportTimeline(stream, key, start, end, type);
}
uint32_t ZVMFAssetTrack::ExportTimeline(FILE* stream, double start, double end, ZVMF_EXPORT_FILE_TYPE type) {
  return timeline_->ExportTimeline(stream, start, end, type);
}
