#pragma once
// The base of the movie writers: the movie atom tree being written, the file writer the bytes go
// through, the video and telemetry durations and the writer's state. The appending write forms
// register each sample where the file writer stands before writing it; the movie writers built on
// this class register every sample ahead instead (the movie atom comes first in their files).
// Results follow the QuickTime utilities' rule: 0 success, kReadSide (0x10000) added to failures
// of the atom tree's registrations, kWriteSide (0x20000) to creation and output failures, plain
// kWriteSide for a call in the wrong state. One thread at a time.

#include <array>
#include <cstdint>

#include "ZelvoMetadata/QuickTime/AtomStatus.h"
#include "ZelvoMetadata/QuickTime/QuickTime64TimeCodeRecord.h"
#include "ZelvoMetadata/QuickTime/QuickTimeFile.h"
#include "zelvo-lib-quicktime64/QuickTimeMediaSampleBuffer.h"

// A failure from below marked as the writing side's; 0 stays 0.
constexpr uint32_t WriteSide(uint32_t status) { return status == 0 ? 0 : (status | MovaraQuickTime64Atom::kWriteSide); }

template <class Writer>
class QuickTimeFilePropertyWriter : public QuickTimeFile {
 public:
  // Writing a time-code sample, given its real frames per second: the frame number of the record
  // (drop-frame numbering with the record's flag bit 0).
  static uint32_t TimeCodeFrameNumber(const QuickTime64TimeCodeRecord& record, uint32_t framesPerSecond);

  QuickTimeFilePropertyWriter() = default;
  QuickTimeFilePropertyWriter(const QuickTimeFilePropertyWriter&) = delete;
  QuickTimeFilePropertyWriter& operator=(const QuickTimeFilePropertyWriter&) = delete;
  ~QuickTimeFilePropertyWriter() override {
    writer_.Close();
    active_ = false;
  }

  virtual uint32_t WriteVideoSample(const QuickTimeMediaSampleBuffer& buffer, uint32_t duration);
  virtual uint32_t WriteVideoSampleAsync(const QuickTimeMediaSampleBuffer& buffer, uint32_t duration);
  virtual uint32_t WriteAudioFrames(const QuickTimeMediaSampleBuffer& buffer, uint32_t soundIndex, uint32_t frames);
  virtual uint32_t WriteAudioFramesAsync(const QuickTimeMediaSampleBuffer& buffer, uint32_t soundIndex, uint32_t frames);
  virtual uint32_t WriteCompressedAudioFrames(const QuickTimeMediaSampleBuffer& buffer, uint32_t soundIndex, uint32_t duration);
  virtual uint32_t WriteCompressedAudioFramesAsync(const QuickTimeMediaSampleBuffer& buffer, uint32_t soundIndex,
                                                   uint32_t duration);
  virtual uint32_t WriteVideoTimeCode(const QuickTime64TimeCodeRecord* record);
  virtual uint32_t WriteZelvoMetadataTelemetrySample(const QuickTimeMediaSampleBuffer& buffer, uint32_t duration);
  virtual uint32_t WriteZelvoMetadataTelemetrySampleAsync(const QuickTimeMediaSampleBuffer& buffer, uint32_t duration);

  // --- State the writer's user keeps: an active writer cannot be started again; tracks are made
  // on the tree directly (GetMovieAtom()), then marked here.
  bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  bool IsFinalized() const { return finalized_; }
  void SetVideoTrackCreated() { videoCreated_ = true; }
  void SetAudioTrackCreated() { audioCreated_ = true; }
  // The video track's frame duration and time scale, and the duration every sample gets when
  // non-zero (else each registration gives its own).
  void SetVideoDurations(uint32_t sampleDuration, uint32_t timeScale, uint32_t defaultDuration) {
    videoSampleDuration_ = sampleDuration;
    videoTimeScale_ = timeScale;
    defaultVideoSampleDuration_ = defaultDuration;
  }

  uint32_t SetColorParameterType(MovaraQuickTime64Atom::FourCC type, uint32_t videoIndex);
  // The time-code track, placed `top` down the picture with the given size.
  uint32_t PrepareWriterForVideoTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t framesPerSecond, float width,
                                         float height, float top);
  uint32_t PrepareWriterForZelvoMetadataTelemetry(uint32_t sampleDuration, uint32_t timeScale, uint32_t defaultDuration);
  uint32_t SetVideoTransformationMatrix(const std::array<uint32_t, 9>& matrix, uint32_t videoIndex);
  // Each output video track k takes the display matrix of `source`'s k-th video track (when it has one).
  uint32_t CopyVideoTransformationMatrices(const MovaraQuickTime64Atom::MovieAtom& source, uint32_t videoCount);
  // The creation and modification time of the movie header and of every track and media header.
  void SetCreationAndModificationTimes(uint64_t time);

  Writer& GetFileWriter() { return writer_; }

 protected:
  // Writes the buffer's valid bytes and waits for them; a failure carries kWriteSide.
  uint32_t WriteBuffer(const FileBuffer& buffer);
  // The 4-byte big-endian time-code sample of the record.
  uint32_t WriteTimeCodeSample(const QuickTime64TimeCodeRecord& record);
  // Reel name and drop-frame flag of the time-code track from the record; failures carry kReadSide.
  uint32_t ApplyTimeCodeRecord(const QuickTime64TimeCodeRecord& record);
  // The index among the 'meta' tracks of the one telemetry track (kAtomWrongState unless there is
  // exactly one).
  uint32_t TelemetryTrackIndex(uint32_t* index) const;

  Writer writer_;
  uint32_t videoSampleDuration_ = 1;
  uint32_t videoTimeScale_ = 1;
  uint32_t defaultVideoSampleDuration_ = 0;
  uint32_t telemetrySampleDuration_ = 1;
  uint32_t telemetryTimeScale_ = 1;
  uint32_t defaultTelemetrySampleDuration_ = 0;
  bool active_ = false;
  bool finalized_ = false;
  bool videoCreated_ = false;
  bool audioCreated_ = false;
  bool timeCodePrepared_ = false;
  bool telemetryPrepared_ = false;
  bool timeCodeRegistered_ = false;
  bool timeCodeWritten_ = false;
};
