#pragma once
// Writes a QuickTime movie, in the manner of AVAssetWriter, over libavformat: inputs (one video
// input that encodes, one audio input that stores compressed samples as they come) are added, then
// startWriting() and startSessionAtSourceTime(); samples go through the inputs; finishing writes
// the index and calls a completion on a background queue. Times in the file run from the
// session's start. The movie's streams and header are written once every input has told what it
// carries (the video input its first frames, the audio input its first sample or its end);
// packets that come before are held until then.
// The file is made anew with O_CREAT | O_EXCL | O_NOFOLLOW: nothing already at the path, a
// symbolic link least of all, is written through. Every member is thread-safe.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/Time.h"
#include "platform/net/URL.h"

namespace platform::media {

class AssetWriterInput;

inline constexpr std::string_view kFileTypeQuickTimeMovie = "com.apple.quicktime-movie";

enum class AssetWriterStatus { Unknown = 0, Writing = 1, Completed = 2, Failed = 3, Cancelled = 4 };

class AssetWriter : public std::enable_shared_from_this<AssetWriter> {
 public:
  // Creates the file at a file URL. None, with an error in kAssetErrorDomain (the POSIX error
  // beneath), for another file type or when the file cannot be created.
  static std::shared_ptr<AssetWriter> create(const URL& url, std::string_view fileType, ErrorPtr* error = nullptr);
  ~AssetWriter();
  AssetWriter(const AssetWriter&) = delete;
  AssetWriter& operator=(const AssetWriter&) = delete;

  const URL& outputURL() const { return url_; }

  // One video and one audio input at most, before writing starts.
  bool canAddInput(const AssetWriterInput& input) const;
  void addInput(std::shared_ptr<AssetWriterInput> input);

  // Opens the muxer. False, with error() set, when it cannot.
  bool startWriting();
  // Samples before `time` are dropped; the file's time 0 is `time`.
  void startSessionAtSourceTime(Time time);
  // Ends every input, flushes the encoder, writes the index and closes the file, then calls
  // `handler` on a background queue (status() then says how it went).
  void finishWritingWithCompletionHandler(std::function<void()> handler);
  // Stops writing and removes the unfinished file.
  void cancelWriting();

  AssetWriterStatus status() const;
  ErrorPtr error() const;

 private:
  friend class AssetWriterInput;
  struct Muxer;

  AssetWriter(URL url, int fd);
  // Called by the inputs with an AVPacket in the encoder's (video) or the sample's (audio) time
  // base, already moved to the session's time. Takes the packet over.
  void writePacket(const AssetWriterInput& input, void* packet, int timeBaseNum, int timeBaseDen);
  // An input now knows what it carries, or has ended: the header may be due.
  void inputReady();
  bool isWriting() const;
  std::shared_ptr<AssetWriterInput> inputWithMediaType(MediaType type) const;
  Time sessionStart() const;
  void failLocked(ErrorPtr error);
  bool writeHeaderLocked();

  const URL url_;
  std::vector<std::shared_ptr<AssetWriterInput>> inputs_;
  std::unique_ptr<Muxer> muxer_;

  mutable std::mutex mutex_;
  AssetWriterStatus status_ = AssetWriterStatus::Unknown;
  ErrorPtr error_;
  Time sessionStart_ = Time::zero();
  bool finishing_ = false;
};

}  // namespace platform::media
