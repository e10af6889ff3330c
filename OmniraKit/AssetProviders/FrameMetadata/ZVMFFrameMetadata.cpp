/*
 * Turns a clip's telemetry streams into one record per frame, joining streams by sample index
 * rather than by time. The orientation reader requires equal counts in its three streams, builds
 * the records from CORI, then fills in IORI and GRAV. The exposure reader takes the count and
 * times from the front file and adds the back file's values at the same indices. Both note the
 * list's size on entry and work from there, so records already in it stay untouched.
 */
#include "OmniraKit/AssetProviders/FrameMetadata/ZVMFFrameMetadata.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OmniraKit/zvmf/ZVMFAssetSourceVideo.h"
#include "OmniraKit/zvmf/ZVMFTimeline.h"

namespace {

// `count` floats of a sample's buffer; false when it holds fewer.
bool floats(const ZVMFSample* s, float* out, uint32_t count) {
  // The size test keeps the copy inside the sample: four floats need 16 bytes, and a longer buffer
  // gives just its first values. On false, out is left as it was.
  if (!s || !s->buffer || s->bufferSize < count * sizeof(float)) return false;
  std::memcpy(out, s->buffer, count * sizeof(float));
  return true;
}

bool allZero(const float* v, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (v[i] != 0.0f) return false;
  return true;
}

// Samples hold w first while the constructor takes it last, so the sample 1, 0, 0, 0 becomes 0, 0,
// 0, 1.
Quat::Quaternion quaternionOf(const float (&wxyz)[4]) { return {wxyz[1], wxyz[2], wxyz[3], wxyz[0]}; }

uint32_t countOf(ZVMFTimeline& timeline, const char* key) {
  uint32_t count = 0;
  timeline.GetSampleCount(key, &count);
  return count;
}

}  // namespace

int ZVMFFrameMetadata::extract_cori_iori_grav(const std::string& path, std::vector<FrameData>& out) {
  ZVMFTimeline timeline;
  ZVMF_LIB_ERROR status = 0;
  timeline.OpenURI(path, status);
  timeline.Parse(status, 0, {"RATE", "PRJT", "CORI", "IORI", "GRAV"}, nullptr);
  const uint32_t coriCount = countOf(timeline, "CORI");
  const uint32_t ioriCount = countOf(timeline, "IORI");
  const uint32_t gravCount = countOf(timeline, "GRAV");

  ZVMFAssetSourceVideo video;
  uint32_t frames = 0;
  int numerator = 0, denominator = 0;
  // If the file does not open, the denominator stays 0 and the clip is treated as real-time.
  if (video.Open(path) == 0) {
    const ZVMFRational rate = video.GetVideoFrameRateAndCount(status, frames);
    numerator = rate.numerator();
    denominator = rate.denominator();
  }
  if (coriCount == 0 || coriCount != ioriCount || coriCount != gravCount) return 2;

  const std::string rateText = ZVMFTimeline::SampleText(timeline.GetSample("RATE", 0, status));
  if (!timeline.GetSample("RATE", 0, status)) return 2;
  long speedUp = -1;
  if (rateText.find('X') != std::string::npos) {
    std::printf("found X in string!\n");
    // The text 15X loses its last character and reads as 15, which at 30/1 frames per second gives
    // a rate factor of 30 / 15 = 2.
    speedUp = std::strtol(rateText.substr(0, rateText.size() - 1).c_str(), nullptr, 10);
  }
  const ZVMFSample* projectionSample = timeline.GetSample("PRJT", 0, status);
  if (!projectionSample) return 2;
  const std::string projection = ZVMFTimeline::SampleText(projectionSample);
  // A clip is a time-lapse only with a speed-up and a frame rate to divide: without either the
  // factor would divide by zero.
  const bool timeLapse = speedUp > 0 && denominator != 0;
  const float rateFactor = timeLapse ? static_cast<float>(numerator / denominator) / static_cast<float>(speedUp) : -1.0f;

  const size_t base = out.size();
  bool anyCori = false;
  for (uint32_t j = 0; j < coriCount; ++j) {
    const ZVMFSample* s = timeline.GetSample("CORI", j, status);
    float v[4];
    if (!floats(s, v, 4)) continue;
    FrameData record;
    record.timeNs = static_cast<int64_t>(s->time * 1e9);
    record.cori = quaternionOf(v);
    record.rateFactor = rateFactor;
    anyCori = anyCori || !allZero(v, 4);
    out.push_back(record);
  }
  // A stream whose values are all zero counts as no telemetry. A failure from here on leaves the
  // appended records in the list, so the caller has to drop them, as initWithFilePath does.
  if (!anyCori) return 2;
  const bool identityIori = projection == "FSFB" || path.find("ZVMF.mp4") != std::string::npos;
  // Starts true in the identity case because the IORI samples are then not read and the all-zero
  // test below must still pass.
  bool anyIori = identityIori;
  for (uint32_t k = 0; k < ioriCount && base + k < out.size(); ++k) {
    if (identityIori) {
      out[base + k].iori = Quat::Quaternion();
      continue;
    }
    float v[4];
    if (!floats(timeline.GetSample("IORI", k, status), v, 4)) continue;
    out[base + k].iori = quaternionOf(v);
    anyIori = anyIori || !allZero(v, 4);
  }
  if (!anyIori) return 2;
  bool anyGrav = false;
  for (uint32_t l = 0; l < gravCount && base + l < out.size(); ++l) {
    float v[3];
    if (!floats(timeline.GetSample("GRAV", l, status), v, 3)) continue;
    out[base + l].grav = Zelvo::Vector(v[0], v[1], v[2]);
    anyGrav = anyGrav || !allZero(v, 3);
  }
  if (!anyGrav) return 2;
  return out.size() > base ? 0 : 2;
}

int ZVMFFrameMetadata::extract_isog_shut(const std::string& front, const std::string& back,
                                         std::vector<FrameIQData>& out) {
  ZVMFTimeline frontTimeline, backTimeline;
  ZVMF_LIB_ERROR status = 0;
  frontTimeline.OpenURI(front, status);
  frontTimeline.Parse(status, 0, {"SHUT", "ISOG"}, nullptr);
  backTimeline.OpenURI(back, status);
  backTimeline.Parse(status, 0, {"SHUT", "ISOG"}, nullptr);
  const uint32_t count = countOf(frontTimeline, "SHUT");
  if (count != countOf(frontTimeline, "ISOG")) return 2;
  const size_t base = out.size();
  for (uint32_t i = 0; i < count; ++i) {
    FrameIQData record;
    float v = 0;
    const ZVMFSample* s = frontTimeline.GetSample("SHUT", i, status);
    if (floats(s, &v, 1)) {
      record.timeNs = static_cast<int64_t>(s->time * 1e9);
      record.frontShutter = v;
    }
    if (floats(backTimeline.GetSample("SHUT", i, status), &v, 1)) record.backShutter = v;
    // Pushed even when neither shutter sample could be read, so that record i stays tied to sample
    // i; the gain loop below writes by that index.
    out.push_back(record);
  }
  for (uint32_t j = 0; j < count; ++j) {
    float v = 0;
    if (floats(frontTimeline.GetSample("ISOG", j, status), &v, 1)) out[base + j].frontGain = v;
    if (floats(backTimeline.GetSample("ISOG", j, status), &v, 1)) out[base + j].backGain = v;
  }
  return out.size() > base ? 0 : 2;
}
