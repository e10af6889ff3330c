/*
 * Wraps the MP4 reader's free functions behind one handle. Either open call first closes the
 * previous handle, then records in userData_ which kind of payload was opened; that flag decides
 * whether edit offset and payload times come from the reader or are fixed values. Payload reads
 * share one buffer that survives Close and is released on destruction.
 */
#include "OmniraKit/zvmf/ZVMFAssetSourceVideo.h"

#include "OmniraKit/zvmf/ZVMFFourCC.h"
#include "OmniraKit/zvmf/ZVMFSampleRate.h"

ZVMFAssetSourceVideo::~ZVMFAssetSourceVideo() {
  Close();
  FreePayload(buffer_);
}

uint32_t ZVMFAssetSourceVideo::Open(const std::string& path) {
  Close();
  reader_ = OpenMP4Source(path.c_str(), ZVMF_MakeKey('m', 'e', 't', 'a'), ZVMF_MakeKey('z', 'v', 'm', 'd'));
  userData_ = false;
  return reader_ ? ZVMF_LIB_OK : ZVMF_LIB_NO_TRACK;
}

uint32_t ZVMFAssetSourceVideo::OpenUDTA(const std::string& path) {
  Close();
  reader_ = OpenMP4SourceUDTA(path.c_str());
  userData_ = true;
  return reader_ ? ZVMF_LIB_OK : ZVMF_LIB_NO_TRACK;
}

void ZVMFAssetSourceVideo::Close() {
  if (reader_) CloseSource(reader_);
  // Cleared so that a second Close, such as the destructor's, does not close the handle twice.
  reader_ = nullptr;
}

uint32_t ZVMFAssetSourceVideo::GetAssetDuration(ZVMFRational& duration) const {
  duration = static_cast<double>(GetDuration(reader_));
  return 0;
}

double ZVMFAssetSourceVideo::GetEditOffset() const {
  double seconds = 0;
  if (!reader_ || userData_ || GetEditListOffset(reader_, &seconds) != 0) return 0;
  return seconds;
}

ZVMFRational ZVMFAssetSourceVideo::GetVideoFrameRateAndCount(ZVMF_LIB_ERROR& status, uint32_t& count) const {
  uint32_t numerator = 0, denominator = 0;
  count = ::GetVideoFrameRateAndCount(reader_, &numerator, &denominator);
  // The status does not reflect a missing rate; the 0/0 result below does.
  status = ZVMF_LIB_OK;
  ZVMFRational rate;
  // As the reader gives them, not normalised.
  rate(static_cast<int>(numerator), static_cast<int>(denominator));
  if (denominator == 0) rate = ZVMFRational() / ZVMFRational();  // 0/0: no frame rate
  return rate;
}

double ZVMFAssetSourceVideo::GetZVMFSampleRateOf(uint32_t key, double* first, double* last) const {
  return GetZVMFSampleRate(reader_, key, 0, first, last);
}

const uint32_t* ZVMFAssetSourceVideo::GetPayload(uint32_t index) {
  if (!reader_) return nullptr;
  // The reader gets the old buffer back for reuse, so a pointer returned earlier must not be used
  // after the next call.
  buffer_ = ::GetPayload(reader_, buffer_, index);
  return buffer_;
}

uint32_t ZVMFAssetSourceVideo::GetPayloadTime(uint32_t index, double* start, double* end) const {
  if (userData_) {
    if (start) *start = kZVMFUntimed;
    if (end) *end = 0.0;
    return 0;
  }
  return ::GetPayloadTime(reader_, index, start, end);
}
