#include "OmniraKit/AssetProviders/Detection/ZVDetectAssetType.h"

#include <cstring>
#include <string_view>

#include "OmniraKit/AssetProviders/ZVAssetProjection.h"
#include "OmniraKit/zvmf/ZVMFTimeline.h"
#include "ZelvoMetadata/MediaFileReaders/ZVMediaFileReaderJPEG.h"
#include "ZelvoMetadata/MediaFileReaders/ZVMediaFileReaderMOV.h"

namespace {

constexpr const char* kProjectionKey = "PRJT";
constexpr const char* kLayoutKey = "PMOD";
// The layout of EAC with overlap when the file records none: overlap, face and inner face size.
constexpr uint32_t kDefaultPMOD[3] = {32, 1408, 1376};

int64_t projectionForCode(std::string_view code) {
  struct Entry {
    std::string_view code;
    int64_t projection;
  };
  // Exact, upper case; "EAC0" and "ERP0" end in a zero, "ERPO" in the letter O.
  static constexpr Entry kCodes[] = {
      {"FSFB", kZVAssetProjectionFisheyeSideBySide}, {"EACO", kZVAssetProjectionEACOverlap},
      {"EACT", kZVAssetProjectionEAC},               {"EAC0", kZVAssetProjectionEAC},
      {"ERP0", kZVAssetProjectionEquirectangular},   {"ERPO", kZVAssetProjectionEquirectangular},
      {"PANO", kZVAssetProjectionNotSpherical},
  };
  for (const Entry& e : kCodes)
    if (e.code == code) return e.projection;
  return kZVAssetProjectionNotSpherical;
}

// The three layout numbers of a "PMOD" sample of exactly three values, when its buffer holds
// them whole; else the defaults.
void readLayout(const ZVMFSample* sample, ZVMFAssetType& type) {
  uint32_t values[3] = {kDefaultPMOD[0], kDefaultPMOD[1], kDefaultPMOD[2]};
  if (sample && sample->buffer && sample->count == 3 && sample->bufferSize >= sizeof values)
    std::memcpy(values, sample->buffer, sizeof values);
  type.pmodValue0 = values[0];
  type.pmodValue1 = values[1];
  type.pmodValue2 = values[2];
}

bool readerFindsSpherical(const std::string& path, bool isVideo) {
  bool spherical = false;
  uint32_t error = 0;
  if (isVideo) {
    ZVMediaFileReaderMOV reader;
    error = reader.open(path);
    if (error == 0) error = reader.isSpherical(&spherical);
  } else {
    ZVMediaFileReaderJPEG reader;
    error = reader.open(path);
    spherical = reader.isSpherical();
  }
  return error == 0 && spherical;
}

}  // namespace

ZVMFAssetType ZVDetectAssetType::detectAssetTypeForMedia(const std::string& path, bool isVideo) {
  ZVMFAssetType type;
  type.projection = kZVAssetProjectionNotSpherical;
  ZVMFTimeline timeline;
  ZVMF_LIB_ERROR status = ZVMF_LIB_OK;
  timeline.OpenURI(path, status);
  timeline.Parse(status, isVideo ? 1 : 0, {kProjectionKey, kLayoutKey}, nullptr);
  const ZVMFSample* projection = timeline.GetSample(kProjectionKey, 0, status);
  if (projection) {
    // The text is taken now: the next sample request replaces the record.
    const std::string code = ZVMFTimeline::SampleText(projection);
    type.projection = projectionForCode(code);
    if (type.projection == kZVAssetProjectionEACOverlap) readLayout(timeline.GetSample(kLayoutKey, 0, status), type);
    return type;
  }
  if (readerFindsSpherical(path, isVideo)) type.projection = kZVAssetProjectionEquirectangular;
  return type;
}

int64_t ZVDetectAssetType::detectProjectionForMedia(const std::string& path, bool isVideo) {
  return detectAssetTypeForMedia(path, isVideo).projection;
}
