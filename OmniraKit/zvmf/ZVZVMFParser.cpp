/*
 * Reads a file's "MINF" text through a timeline local to the call: open, then parse, then convert
 * sample 0.
 */
#include "OmniraKit/zvmf/ZVZVMFParser.h"

#include "OmniraKit/zvmf/ZVMFTimeline.h"

std::string ZVZVMFParser::getDeviceStringForForMedia(const std::string& path, bool isVideo) {
  ZVMFTimeline timeline;
  ZVMF_LIB_ERROR status = 0;
  timeline.OpenURI(path, status);
  timeline.Parse(status, isVideo ? 1 : 0, {"MINF"}, nullptr);
  return ZVMFTimeline::SampleText(timeline.GetSample("MINF", 0, status));
}
