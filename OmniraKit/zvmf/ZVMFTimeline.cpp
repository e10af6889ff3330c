/*
 * Passes each request on to the asset source and turns its results into what callers of the facade
 * see. Sample requests all run through one helper, which owns the single record handed out and
 * replaces it on each request. Other calls hand over their arguments and report the source's
 * status.
 */
#include "OmniraKit/zvmf/ZVMFTimeline.h"

#include <cstring>

// The source is closed while it still exists; the last sample handed out dies with the facade.
ZVMFTimeline::~ZVMFTimeline() {
  if (source_) source_->Close();
  source_.reset();
}

void ZVMFTimeline::OpenURI(const std::string& path, ZVMF_LIB_ERROR& status) { status = source_->Open(path); }

void ZVMFTimeline::SetZVMFGlobalBuffer(const void* bytes, uint32_t size, ZVMF_LIB_ERROR& status) {
  source_->SetZVMFGlobalBuffer(bytes, size, status);
}

ZVMFRational ZVMFTimeline::GetTrackDuration(ZVMF_LIB_ERROR& status) {
  ZVMFRational duration;
  status = source_->GetTrackDuration(duration);
  return duration;
}

ZVMFRational ZVMFTimeline::GetVideoFrameRateAndCount(ZVMF_LIB_ERROR& status, uint32_t& count) {
  return source_->GetVideoFrameRateAndCount(status, count);
}

void ZVMFTimeline::SetDeviceIds(const std::vector<std::string>& ids, ZVMF_LIB_ERROR& status) {
  status = source_->SetDeviceIds(ids);
}

void ZVMFTimeline::SetDeviceNames(const std::vector<std::string>& names, ZVMF_LIB_ERROR& status) {
  status = source_->SetDeviceNames(names);
}

ZVMFTimeRange* ZVMFTimeline::GetNextTimeRange(ZVMF_LIB_ERROR& status) { return source_->GetNextTimeRange(status); }

void ZVMFTimeline::Parse(ZVMF_LIB_ERROR& status, ZVMF_PARSE_TYPE type, const std::vector<std::string>& keys,
                         const ZVMFTimeRange* range) {
  source_->Parse(status, type, keys, range);
}

// Runs one request against a fresh record. The previous record is destroyed first, so an older
// pointer is dead even when the new request fails.
template <class Fetch>
const ZVMFSample* ZVMFTimeline::fetch(ZVMF_LIB_ERROR& status, Fetch&& run) {
  current_ = std::make_unique<ZVMFSample>();
  status = run(current_.get());
  if (status != ZVMF_LIB_OK) {
    current_.reset();
    // Unreadable means there is no such sample, which callers see as null with an OK status; other
    // errors keep their status beside the null.
    if (status == ZVMF_LIB_UNREADABLE) status = ZVMF_LIB_OK;
    return nullptr;
  }
  return current_.get();
}

const ZVMFSample* ZVMFTimeline::GetNextSample(const std::string& key, ZVMF_LIB_ERROR& status) {
  return fetch(status, [&](ZVMFSample* s) { return source_->GetNextSample(key, s); });
}

const ZVMFSample* ZVMFTimeline::GetSample(const std::string& key, uint32_t index, ZVMF_LIB_ERROR& status) {
  if (!source_) return nullptr;
  return fetch(status, [&](ZVMFSample* s) { return source_->GetSample(key, index, s); });
}

ZVMF_LIB_ERROR ZVMFTimeline::GetSampleCount(const std::string& key, uint32_t* count) {
  if (!source_) return ZVMF_LIB_NO_PAYLOADS;
  return source_->GetSampleCount(key, count);
}

// Adding samples is not supported: the arguments are ignored and the status says so.
void ZVMFTimeline::AddSampleToTimeline(const ZVMFSample*, const ZVMFTimeRange*, ZVMF_LIB_ERROR& status) {
  status = ZVMF_LIB_UNSUPPORTED;
}

void ZVMFTimeline::ExportTimeline(ZVMF_LIB_ERROR& status, ZVMF_EXPORT_FILE_TYPE type, const char* path,
                                  const std::vector<std::string>&, const ZVMFTimeRange*) {
  status = source_->ExportTimeline(path ? path : "stdout", type);
}

std::string ZVMFTimeline::SampleText(const ZVMFSample* sample) {
  if (!sample || !sample->buffer) return {};
  const auto* text = reinterpret_cast<const char*>(sample->buffer);
  // The length is bounded by the buffer size, as the text may fill the buffer without a zero byte.
  return std::string(text, strnlen(text, sample->bufferSize));
}
