#pragma once
// Joins pieces of movie files into a new QuickTime movie without re-encoding: the packets of a
// time range of a file's first video or first audio track, each piece placed at a time of the
// new movie (gaps stay empty). Only regular files are read (QuickTime demuxer forced, no other
// protocol); a regular file at the output path is replaced, anything else there is an error.
// The export runs on the default-priority global queue; the completion gets null or the error.

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/media/TimeRange.h"
#include "platform/net/URL.h"

namespace platform::media {

class AssetExportSession : public std::enable_shared_from_this<AssetExportSession> {
 public:
  using Completion = std::function<void(ErrorPtr)>;

  static std::shared_ptr<AssetExportSession> passthrough(URL outputURL);

  // The packets presented inside `range` of the file's track, moved to start at `at`.
  void addVideoSegment(std::filesystem::path file, TimeRange range, Time at);
  void addAudioSegment(std::filesystem::path file, TimeRange range, Time at);
  void exportAsynchronously(Completion completion);
  // The same on the caller's thread.
  ErrorPtr exportSynchronously();

  const URL& outputURL() const { return outputURL_; }

 private:
  struct Segment {
    std::filesystem::path file;
    bool video = false;
    TimeRange range;
    Time at;
  };
  explicit AssetExportSession(URL outputURL) : outputURL_(std::move(outputURL)) {}

  URL outputURL_;
  std::vector<Segment> segments_;
};

}  // namespace platform::media
