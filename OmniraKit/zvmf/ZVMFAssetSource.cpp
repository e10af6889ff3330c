/*
 * Binds one input, a video, a JPEG or a caller's memory block, to a track and drives the reading
 * of its payloads. Open detects the kind, notes the payload times and drops the reader again;
 * Parse resets the timeline, reopens the input and runs Read, which makes a fresh segment for
 * every payload it takes. `fileType_` decides which reader the forwarding getters ask, and
 * `payload_` borrows the payload loaded last. Afterwards samples are fetched from the track by
 * key, or exported to a file or stdout.
 */
#include "OmniraKit/zvmf/ZVMFAssetSource.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "OmniraKit/zvmf/ZVMFAssetTrackSegment.h"
#include "OmniraKit/zvmf/ZVMFAssetTrackTimeline.h"
#include "OmniraKit/zvmf/ZVMFDecompress.h"

namespace {

// The most negative double, used as an open start; `min()` would be the smallest positive one.
// ReadTracks does not round it, since multiplying it by 100 would overflow to minus infinity.
constexpr double kEarliest = -std::numeric_limits<double>::max();

}  // namespace

ZVMFAssetSource::ZVMFAssetSource() { track_ = std::make_unique<ZVMFAssetTrack>(this); }

// The track was built with a pointer to this object, so it goes while the other members still
// exist.
ZVMFAssetSource::~ZVMFAssetSource() {
  Close();
  track_.reset();
  releaseState();
}

// Deleting the state would not release the codebook it points at, so the codebook goes first,
// while the pointer can still be read.
void ZVMFAssetSource::releaseState() {
  if (state_ && state_->codebook) ZVMF_FreeCodebook(state_->codebook);
  state_.reset();
}

// The zeroed state has a null codebook, so releaseState can also run on one that was never filled.
// The returned pointer is borrowed and ends with the next call; `payload_` is cleared too, so a
// payload has to be loaded after this call, not before.
ZVMF_PARSER_STATE* ZVMFAssetSource::ReplaceParserState() {
  releaseState();
  state_ = std::make_unique<ZVMF_PARSER_STATE>();
  std::memset(state_.get(), 0, sizeof *state_);
  payload_ = nullptr;
  return state_.get();
}

// Short names are padded with spaces and long ones cut: "AB" packs as 'A', 'B', ' ', ' ', and
// "GPS5X" gives the same key as "GPS5".
uint32_t ZVMFAssetSource::PackKey(const std::string& name) {
  char c[4] = {' ', ' ', ' ', ' '};
  for (size_t i = 0; i < 4 && i < name.size(); ++i) c[i] = name[i];
  return ZVMF_MakeKey(c[0], c[1], c[2], c[3]);
}

// Two names stand for fixed numbers; any other becomes its packed key with the byte order
// reversed, the form PassesDeviceFilter compares with a device's id.
uint32_t ZVMFAssetSource::PackDeviceId(const std::string& name) {
  if (name == "VEXA") return 1;
  if (name == "TRAQ") return 1001;
  const uint32_t key = PackKey(name);
  return __builtin_bswap32(key);
}

// A memory block wins over a path. Files are told apart by their first bytes, not their extension:
// "ftyp" follows the 4-byte size of an MP4's first atom, and a JPEG must begin with an APP1
// segment (FF E1), so one that starts with APP0 (FF E0) counts as unknown.
uint32_t ZVMFAssetSource::GetFiletype() {
  if (hasGlobalBuffer_) return ZVMF_FILE_GLOBAL_BUFFER;
  if (path_.empty()) return ZVMF_FILE_EMPTY_PATH;
  FILE* file = std::fopen(path_.c_str(), "rb");
  if (!file) return ZVMF_FILE_UNKNOWN;
  uint8_t head[8] = {};
  const size_t n = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (n >= 4 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && head[3] == 0xE1) return ZVMF_FILE_JPEG;
  if (n >= 8 && std::memcmp(head + 4, "ftyp", 4) == 0) return ZVMF_FILE_VIDEO;
  return ZVMF_FILE_UNKNOWN;
}

// `path_` and `fileType_` outlive the call, which lets Parse reopen the input; the reader does
// not, so its file is not held between the two.
ZVMF_LIB_ERROR ZVMFAssetSource::Open(const std::string& path) {
  path_ = path;
  fileType_ = GetFiletype();
  const ZVMF_LIB_ERROR status = OpenZVMF(path);
  if (status == ZVMF_LIB_OK) GetTimeSegments();
  Close();
  return status;
}

ZVMF_LIB_ERROR ZVMFAssetSource::OpenZVMF(const std::string& path) {
  // Type 1 reads through OpenUDTA instead, and type 3 opens no file.
  if (parseType_ != 0 && parseType_ != 2) return ZVMF_LIB_UNREADABLE;
  if (fileType_ == ZVMF_FILE_VIDEO) {
    video_ = std::make_unique<ZVMFAssetSourceVideo>();
    return video_->Open(path);
  }
  if (fileType_ == ZVMF_FILE_JPEG) {
    image_ = std::make_unique<ZVMFAssetSourceJPEGReader>();
    return image_->Open(path);
  }
  return ZVMF_LIB_UNREADABLE;
}

// ZVMF_LIB_OK can also mean that there was nothing to open, for a parse type or file kind that has
// no user data to read here.
ZVMF_LIB_ERROR ZVMFAssetSource::OpenUDTA(const std::string& path) {
  if (parseType_ == 2 || parseType_ == 3) return ZVMF_LIB_OK;
  if (fileType_ != ZVMF_FILE_VIDEO) return ZVMF_LIB_OK;
  video_ = std::make_unique<ZVMFAssetSourceVideo>();
  return video_->OpenUDTA(path);
}

void ZVMFAssetSource::Close() {
  // The current payload may live in the source being closed.
  if (fileType_ == ZVMF_FILE_JPEG && image_) {
    image_.reset();
    payload_ = nullptr;
  } else if (fileType_ == ZVMF_FILE_VIDEO && video_) {
    video_.reset();
    payload_ = nullptr;
  }
}

void ZVMFAssetSource::GetTimeSegments() {
  const uint32_t count = track_->GetSampleSegments();
  for (uint32_t i = 0; i < count; ++i) {
    double start = 0, end = 0;
    track_->GetSampleSegmentTime(i, &start, &end);
    // Untimed payloads add no time segment, as their start is a marker and not a time.
    if (start != kZVMFUntimed) track_->Timeline()->AddSegmentTime(start, end);
  }
}

// The block is borrowed, not copied: it must stay valid for as long as it is read, and be aligned
// for the 32-bit words it is handed out as.
void ZVMFAssetSource::SetZVMFGlobalBuffer(const void* bytes, uint32_t size, ZVMF_LIB_ERROR& status) {
  hasGlobalBuffer_ = true;
  globalBuffer_ = static_cast<const uint32_t*>(bytes);
  globalBufferSize_ = bytes ? size : 0;
  status = ZVMF_LIB_OK;
}

void ZVMFAssetSource::SetTrackType(const std::vector<std::string>& keys) {
  trackTypes_.clear();
  // Every key gets its own GetNextSample counter, starting at 0.
  for (const std::string& k : keys) trackTypes_.emplace_back(k, 0);
}

void ZVMFAssetSource::Parse(ZVMF_LIB_ERROR& status, ZVMF_PARSE_TYPE type, const std::vector<std::string>& keys,
                            const ZVMFTimeRange* range) {
  SetTrackType(keys);
  parseType_ = type;
  status = ZVMF_LIB_OK;
  Close();
  track_->ResetTimeline();
  switch (type) {
    case 0:
      if (fileType_ == ZVMF_FILE_VIDEO) {
        status = OpenUDTA(path_);
        if (status != ZVMF_LIB_OK) return;
        // This status is replaced by that of the second open, so a video without user-data
        // payloads still goes on to its timed track. The timeline is not reset between the two
        // passes.
        status = Read(range);
      }
      Close();
      status = OpenZVMF(path_);
      if (status == ZVMF_LIB_OK) status = Read(range);
      return;
    case 1:
      if (fileType_ != ZVMF_FILE_VIDEO) {
        status = ZVMF_LIB_INVALID;
        return;
      }
      status = OpenUDTA(path_);
      if (status == ZVMF_LIB_OK) status = Read(range);
      return;
    case 2:
      status = OpenZVMF(path_);
      if (status == ZVMF_LIB_OK) status = Read(range);
      return;
    case 3:
      // Set after the Close above, which picks the reader to drop by the old type.
      fileType_ = ZVMF_FILE_GLOBAL_BUFFER;
      status = Read(range);
      return;
    default:
      status = ZVMF_LIB_INVALID;
  }
}

ZVMF_LIB_ERROR ZVMFAssetSource::Read(const ZVMFTimeRange* range) {
  // With no keys selected, `range` plays no part.
  if (trackTypes_.empty()) return ReadAllTracks();
  double start = kEarliest;
  double end = GetAssetDuration();
  // Payload times include the edit offset: without it the last payloads would fall outside.
  if (fileType_ == ZVMF_FILE_VIDEO && video_) end += video_->GetEditOffset();
  if (range) {
    start = range->start;
    end = range->start + range->duration;
  }
  ZVMF_LIB_ERROR status = ZVMF_LIB_NO_PAYLOADS;
  // Each key makes its own pass over the payloads.
  for (const auto& [name, counter] : trackTypes_) status = ReadTracks(PackKey(name), start, end);
  return status;
}

ZVMF_LIB_ERROR ZVMFAssetSource::ReadTracks(uint32_t key, double start, double end) {
  const uint32_t count = track_->GetSampleSegments();
  if (count == 0) return ZVMF_LIB_NO_PAYLOADS;
  // The window is widened to whole hundredths, 1.239 to 2.001 becoming 1.23 to 2.01. The default
  // end comes from a float duration, and its rounding could otherwise shut out the last payload,
  // which must lie wholly inside.
  if (start > kEarliest) start = std::floor(start * 100) / 100;
  end = std::ceil(end * 100) / 100;
  ZVMF_LIB_ERROR status = ZVMF_LIB_NO_PAYLOADS;
  for (uint32_t i = 0; i < count; ++i) {
    double t0 = 0, t1 = 0;
    const uint32_t bound = track_->GetSampleSegmentTime(i, &t0, &t1);
    // Untimed payloads are taken whatever the window.
    if (bound && (t0 == kZVMFUntimed || (t0 >= start && t1 <= end))) {
      ZVMFAssetTrackSegment segment(this, key);
      status = segment.GetSamples(track_.get());
    }
    // Relies on payload times rising with the index: once one ends past the window, later ones
    // cannot fit.
    if (t1 > end) break;
  }
  return status;
}

ZVMF_LIB_ERROR ZVMFAssetSource::ReadAllTracks() {
  const uint32_t count = track_->GetSampleSegments();
  if (count == 0) return ZVMF_LIB_NO_PAYLOADS;
  ZVMF_LIB_ERROR status = ZVMF_LIB_NO_PAYLOADS;
  for (uint32_t i = 0; i < count; ++i) {
    double t0 = 0, t1 = 0;
    // A payload without a time is passed over and the walk goes on, whereas ReadTracks may end
    // early.
    if (!track_->GetSampleSegmentTime(i, &t0, &t1)) continue;
    ZVMFAssetTrackSegment segment(this, 0);
    status = segment.GetAllSamples(track_.get());
  }
  return status;
}

ZVMF_LIB_ERROR ZVMFAssetSource::GetTrackDuration(double* start, double* end) {
  // The start is the same open bound that Read uses by default, not 0.
  if (start) *start = kEarliest;
  if (end) *end = GetAssetDuration();
  return 0;
}

ZVMF_LIB_ERROR ZVMFAssetSource::GetTrackDuration(ZVMFRational& duration) {
  if (fileType_ == ZVMF_FILE_JPEG && image_) return image_->GetAssetDuration(duration);
  if (fileType_ == ZVMF_FILE_VIDEO && video_) return video_->GetAssetDuration(duration);
  return 0;
}

// Needs an open reader: after Open, which closes its own, this is 0 until Parse has opened one.
float ZVMFAssetSource::GetAssetDuration() {
  if (fileType_ == ZVMF_FILE_VIDEO) return video_ ? video_->GetAssetDuration() : 0.0f;
  if (fileType_ == ZVMF_FILE_JPEG) return image_ ? image_->GetAssetDuration() : 0.0f;
  return 0.0f;
}

ZVMFRational ZVMFAssetSource::GetVideoFrameRateAndCount(ZVMF_LIB_ERROR& status, uint32_t& count) {
  if (fileType_ == ZVMF_FILE_VIDEO && video_) return video_->GetVideoFrameRateAndCount(status, count);
  status = ZVMF_LIB_INVALID;
  count = 0;
  return ZVMFRational() / ZVMFRational();  // 0/0: no frame rate
}

double ZVMFAssetSource::GetSampleRate(uint32_t key) { return GetSampleRate(key, nullptr, nullptr); }

double ZVMFAssetSource::GetSampleRate(uint32_t key, double* first, double* last) {
  if (fileType_ == ZVMF_FILE_JPEG) return image_ ? image_->GetSampleRate(key, first, last) : 0.0;
  if (fileType_ == ZVMF_FILE_VIDEO) return video_ ? video_->GetSampleRate(key, first, last) : 0.0;
  if (first) *first = 0.0;
  if (last) *last = 0.0;
  return 0.0;
}

double ZVMFAssetSource::CalculateSampleRate(uint32_t key, double* first, double* last) {
  // `last` already holds the asset's duration when it goes into the segment.
  if (last) *last = GetAssetDuration();
  ZVMFAssetTrackSegment segment(this, key);
  return segment.GetSampleRate(key, CountPayloads(), first, last);
}

// A memory block counts as one payload, so the size and load methods below ignore the index for
// it.
uint32_t ZVMFAssetSource::GetPayloadCount() {
  if (fileType_ == ZVMF_FILE_JPEG) return image_ ? image_->GetPayloadCount() : 0;
  if (fileType_ == ZVMF_FILE_VIDEO) return video_ ? video_->GetPayloadCount() : 0;
  return hasGlobalBuffer_ ? 1 : 0;
}

uint32_t ZVMFAssetSource::GetPayloadSize(uint32_t index) {
  if (fileType_ == ZVMF_FILE_JPEG) return image_ ? image_->GetPayloadSize(index) : 0;
  if (fileType_ == ZVMF_FILE_VIDEO) return video_ ? video_->GetPayloadSize(index) : 0;
  return globalBufferSize_;
}

// The result is borrowed from the reader or from whoever set the memory block; closing the reader
// ends it.
const uint32_t* ZVMFAssetSource::LoadPayload(uint32_t index) {
  if (fileType_ == ZVMF_FILE_JPEG)
    payload_ = image_ ? image_->GetPayload(index) : nullptr;
  else if (fileType_ == ZVMF_FILE_VIDEO)
    payload_ = video_ ? video_->GetPayload(index) : nullptr;
  else
    payload_ = globalBuffer_;
  return payload_;
}

// 0 means the times are known. A video with no open reader gives 1 and leaves the outputs alone; a
// memory block is placed at 0 to 0.
uint32_t ZVMFAssetSource::GetPayloadTime(uint32_t index, double* start, double* end) {
  if (fileType_ == ZVMF_FILE_JPEG) {
    if (start) *start = 0.0;
    if (end) *end = 0.0;
    if (!start || !end || !image_) return 0;
    return image_->GetPayloadTime(index, start, end);
  }
  if (fileType_ == ZVMF_FILE_VIDEO) return video_ ? video_->GetPayloadTime(index, start, end) : 1;
  if (start) *start = 0.0;
  if (end) *end = 0.0;
  return 0;
}

// Filtering goes by ids or by names, not both: setting either list clears the other, and an empty
// list lifts the filter.
uint32_t ZVMFAssetSource::SetDeviceIds(const std::vector<std::string>& ids) {
  deviceIds_.clear();
  deviceNames_.clear();
  for (const std::string& id : ids) deviceIds_.push_back(PackDeviceId(id));
  return 0;
}

uint32_t ZVMFAssetSource::SetDeviceNames(const std::vector<std::string>& names) {
  deviceIds_.clear();
  deviceNames_ = names;
  return 0;
}

bool ZVMFAssetSource::PassesDeviceFilter(uint32_t id, const char* name) const {
  if (deviceIds_.empty() && deviceNames_.empty()) return true;
  if (!deviceIds_.empty()) {
    for (uint32_t d : deviceIds_)
      if (d == id) return true;
    return false;
  }
  // The length is bounded because a name may fill its 32 bytes without a terminator.
  const std::string n(name ? name : "", name ? strnlen(name, 32) : 0);
  for (const std::string& d : deviceNames_)
    if (d == n) return true;
  return false;
}

uint32_t ZVMFAssetSource::GetSampleCount(const std::string& keyName, uint32_t* count) {
  return track_->GetSampleCount(PackKey(keyName), count);
}

uint32_t ZVMFAssetSource::GetSample(const std::string& keyName, uint32_t index, ZVMFSample* sample) {
  return track_->GetSample(PackKey(keyName), index, sample);
}

// Selected keys advance separately; with no selection, the calls share one counter whatever key
// they name. A key selected twice uses the counter of its last entry.
uint32_t ZVMFAssetSource::GetNextSample(const std::string& keyName, ZVMFSample* sample) {
  uint32_t* counter = &sharedCounter_;
  if (!trackTypes_.empty()) {
    counter = nullptr;
    for (auto& [name, c] : trackTypes_)
      if (name == keyName) counter = &c;
    if (!counter) return ZVMF_LIB_KEY_NOT_SELECTED;
  }
  const uint32_t status = GetSample(keyName, *counter, sample);
  // The counter moves on even when the sample could not be had, so a repeated call asks for the
  // next index.
  ++*counter;
  return status;
}

ZVMFTimeRange* ZVMFAssetSource::GetNextTimeRange(ZVMF_LIB_ERROR& status) {
  status = ZVMF_LIB_OK;
  ZVMFTimeRange* range = track_->GetSampleTimeRange(timeRangeCounter_++);
  if (!range) status = ZVMF_LIB_NO_TIME_RANGE;
  return range;
}

// `run` returns 0 on success. Failure to open and failure to write give the same error, so
// `opened` tells them apart. stdout is flushed but left open, since the rest of the process shares
// it.
template <class Export>
ZVMF_LIB_ERROR ZVMFAssetSource::exportTo(const std::string& path, const char* mode, Export&& run, bool* opened) {
  if (opened) *opened = false;
  if (path == "stdout" || path == "-") {
    if (opened) *opened = true;
    const bool written = run(stdout) == 0;
    return std::fflush(stdout) == 0 && written ? ZVMF_LIB_OK : ZVMF_LIB_UNREADABLE;
  }
  FILE* file = std::fopen(path.c_str(), mode);
  if (!file) return ZVMF_LIB_UNREADABLE;
  if (opened) *opened = true;
  // The stream's buffer reaches the file only at the close: a full disk may show no sooner.
  const bool written = run(file) == 0 && !std::ferror(file);
  // fclose stands to the left of && so that the file is closed even after a failed write.
  return std::fclose(file) == 0 && written ? ZVMF_LIB_OK : ZVMF_LIB_UNREADABLE;
}

ZVMF_LIB_ERROR ZVMFAssetSource::ExportTimeline(const std::string& path, ZVMF_EXPORT_FILE_TYPE type) {
  // "w+" empties an existing file. Capturing by reference is fine here, as the lambda runs before
  // exportTo returns.
  return exportTo(path, "w+", [&](FILE* f) { return track_->ExportTimeline(f, type); });
}

ZVMF_LIB_ERROR ZVMFAssetSource::ExportTimeline(const std::string& path, const std::string& key,
                                               ZVMF_EXPORT_FILE_TYPE type) {
  return exportTo(path, "w+", [&](FILE* f) { return track_->ExportTimeline(f, PackKey(key), type); });
}

ZVMF_LIB_ERROR ZVMFAssetSource::ExportTimeline(const std::string& path, const std::string& key, double start,
                                               double end, ZVMF_EXPORT_FILE_TYPE type) {
  return exportTo(path, "w+", [&](FILE* f) { return track_->ExportTimeline(f, PackKey(key), start, end, type); });
}

ZVMF_LIB_ERROR ZVMFAssetSource::ExportTimeline(const std::string& path, double start, double end,
                                               ZVMF_EXPORT_FILE_TYPE type) {
  return exportTo(path, "w+", [&](FILE* f) { return track_->ExportTimeline(f, start, end, type); });
}

ZVMF_LIB_ERROR ZVMFAssetSource::ExportTimeline(const std::string& path, const std::vector<std::string>& keys,
                                               ZVMF_EXPORT_FILE_TYPE type) {
  // A key whose output cannot be opened is passed over; one that could not be written fails the
  // whole export, whatever the keys after it do.
  bool anyOpened = false, allWritten = true;
  for (const std::string& key : keys) {
    bool opened = false;
    // The mode follows the first successful open, not the first key: if the first of three keys
    // cannot be opened, the second still empties the file with "w+" and the third appends.
    const ZVMF_LIB_ERROR s = exportTo(
        path, anyOpened ? "a" : "w+", [&](FILE* f) { return track_->ExportTimeline(f, PackKey(key), type); }, &opened);
    if (!opened) continue;
    anyOpened = true;
    allWritten = allWritten && s == ZVMF_LIB_OK;
  }
  // An empty key list opens nothing and therefore fails.
  return anyOpened && allWritten ? ZVMF_LIB_OK : ZVMF_LIB_UNREADABLE;
}
