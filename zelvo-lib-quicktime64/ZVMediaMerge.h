#pragma once
// The 360° SDK's merging facade: the video and sound of an edited movie joined with the telemetry
// of the camera's own recording it came from (MergeFiles), into a new movie. Synchronous, on the
// caller's thread; an object only holds its paths and range and can merge any number of times.

#include <string>

#include "platform/foundation/Error.h"
#include "platform/media/TimeRange.h"

class ZVMediaMerge {
 public:
  // `timeRange`'s start is where the audio/video input begins in the donor's telemetry; its
  // duration is not used.
  ZVMediaMerge(std::string origingalDonerFilePath, std::string videoAudioDonerFilePath, std::string outputFilePath,
               platform::media::TimeRange timeRange)
      : donorfilePath_(std::move(origingalDonerFilePath)), videoAudiofilePath_(std::move(videoAudioDonerFilePath)),
        output_(std::move(outputFilePath)), timeRange_(timeRange) {}

  const std::string& donorfilePath() const { return donorfilePath_; }
  void setDonorfilePath(std::string path) { donorfilePath_ = std::move(path); }
  const std::string& videoAudiofilePath() const { return videoAudiofilePath_; }
  void setVideoAudiofilePath(std::string path) { videoAudiofilePath_ = std::move(path); }
  const std::string& output() const { return output_; }
  void setOutput(std::string path) { output_ = std::move(path); }
  const platform::media::TimeRange& timeRange() const { return timeRange_; }
  void setTimeRange(platform::media::TimeRange range) { timeRange_ = range; }

  // Merges the whole audio/video input, with the donor's telemetry track when `zvmf` (without
  // it, video and sound only); `ambisonicAudio` is accepted and not used. Null on success, else
  // an error of domain "ZVMediaMerge", code 100, describing the merge's status.
  platform::ErrorPtr mergeMediaWithZVMF(bool zvmf, bool ambisonicAudio);

  // The description of a merge status ("" for a status without one).
  static std::string DescriptionOfStatus(int status);

 private:
  std::string donorfilePath_;
  std::string videoAudiofilePath_;
  std::string output_;
  platform::media::TimeRange timeRange_;
};
