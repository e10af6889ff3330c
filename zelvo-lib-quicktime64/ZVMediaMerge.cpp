/*
 * Turns one merge request into a `MergeFiles` call, and a non-zero status into an error object
 * with a readable text.
 */
#include "zelvo-lib-quicktime64/ZVMediaMerge.h"

#include <map>

#include "zelvo-lib-quicktime64/QuickTime64FileUtilities.h"

using platform::Value;

namespace {

// The facade's merge flags: non-zero, with the sound taken from the audio/video input.
constexpr unsigned kFacadeMergeFlags = 4;

}  // namespace

std::string ZVMediaMerge::DescriptionOfStatus(int status) {
  static const std::map<int, std::string_view> descriptions = {
      {1, "Missing Movie Header"}, {2, "File Not Quicktime"}, {3, "Invalid OP"},
      {4, "Invalid ARG"}, {5, "Mem Alloc"}, {6, "OP Failed"},
      {7, "Unimplemented"}, {8, "Tagora"}, {9, "Can't open input file"},
      {10, "Can't open output file"}, {0x10000, "File rader"}, {0x20000, "File writer"},
      {0x20001, "Writer not prepared"}, {0x20002, "Object in use"}, {0x20003, "Generice writer error"},
      {0x30000, "File Buffer"}, {0x40000, "File atom"}, {0x50000, "Quicktime movie"},
      {0x60000, "Extract"}, {0x60001, "Invalid tracks"}, {0x60002, "No Video Track"},
      {0x60003, "No Audio Track"}, {0x60004, "No Telemetry Track"},
  };
  // The match is exact: 0x20001 has its own text, but 0x20004 gives an empty string, not the text
  // of 0x20000.
  auto found = descriptions.find(status);
  return found == descriptions.end() ? std::string() : std::string(found->second);
}

platform::ErrorPtr ZVMediaMerge::mergeMediaWithZVMF(bool zvmf, bool) {
  using Utilities = QuickTime64FileUtilities;
  // Without the telemetry the set holds only a value the merge ignores: video and sound alone.
  const std::set<Utilities::MetadataDonationType> donations = {
      zvmf ? Utilities::kMetadataDonationTelemetry : static_cast<Utilities::MetadataDonationType>(0)};
  double telemetryStart = 0;
  const auto& duration = timeRange_.duration;
  // The duration only decides whether the start is used: a start of 12 s with a duration of 5 s
  // gives 12, with a negative or invalid duration 0.
  if (timeRange_.start.isValid() && duration.isValid() && duration.isNumeric() && duration >= platform::media::Time::zero()) {
    telemetryStart = timeRange_.start.seconds();
  }
  // The audio/video input goes first and the donor second, the reverse of the constructor's order.
  int status = Utilities::MergeFiles(videoAudiofilePath_, donorfilePath_, output_, donations, 0, Utilities::kMergeToTheEnd, nullptr,
                                     telemetryStart, kFacadeMergeFlags);
  if (status == 0) return nullptr;
  // The code is 100 for every failure; the status itself survives only through its description,
  // which is empty for an unlisted status.
  return platform::Error::make("ZVMediaMerge", 100,
                               Value::dictionary({{Value(platform::kLocalizedDescriptionKey), Value(DescriptionOfStatus(status))}}));
}
