#pragma once
// The 360° SDK's trimming facade: a time range of one movie copied into a new movie without
// re-encoding (TrimFile keeping every kind of track). Runs synchronously on the caller's thread;
// the completion is called on it after every write session.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/media/Time.h"

class ZVMediaTrimmerDelegate {
 public:
  virtual ~ZVMediaTrimmerDelegate() = default;
};

class ZVMediaTrimmer {
 public:
  // (status: 1 when the trim is complete, else 0; error (always null); samples written; total).
  using Completion = std::function<void(unsigned long status, platform::ErrorPtr error, double done, double total)>;

  ZVMediaTrimmer(std::string filePath, std::string outputFilePath)
      : filePath_(std::move(filePath)), output_(std::move(outputFilePath)) {}

  const std::string& filePath() const { return filePath_; }
  void setFilePath(std::string path) { filePath_ = std::move(path); }
  const std::string& output() const { return output_; }
  void setOutput(std::string path) { output_ = std::move(path); }
  std::shared_ptr<ZVMediaTrimmerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<ZVMediaTrimmerDelegate>& delegate) { delegate_ = delegate; }

  // Frame accurate.
  platform::ErrorPtr trimMediaFrom(platform::media::Time from, platform::media::Time to, const Completion& completion);
  // Null on success, else the error of domain "ZVMediaTrimmer", code 1.
  platform::ErrorPtr trimMediaFrom(platform::media::Time from, platform::media::Time to, bool frameAccurate,
                                   const Completion& completion);

  // Calls `completion` (a Completion, may be null) with (status, null, done, total).
  static void mergeFileProgress(double done, double total, unsigned long status, const Completion* completion);

 private:
  std::string filePath_;
  std::string output_;
  std::weak_ptr<ZVMediaTrimmerDelegate> delegate_;
};

// The trim's progress function: `userData` is the trimmer's Completion.
void TrimProgressCallback(void* userData, double done, double total);
