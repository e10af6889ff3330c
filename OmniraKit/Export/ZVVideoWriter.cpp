/*
 * Writes a QuickTime movie from BGRA pixel buffers and an optional audio track. setUPWriter
 * chooses the codec and builds the asset writer with its inputs; startSessionAtSourceTime opens
 * the session and installs the callbacks by which the inputs ask for data. Pictures are pushed in
 * through appendPixelBuffer after the delegate is prompted, while copyAudio pulls the sound itself
 * on its own queue. Each side reports its end on writeFinishedQueue_, and finishWriting closes the
 * file once both are done. mutex_ guards the shared pointers and queues, which are copied out
 * before use.
 */
#include "OmniraKit/Export/ZVVideoWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/dispatch/QueueCheck.h"
#include "platform/foundation/SystemLog.h"

using platform::ErrorPtr;
using platform::media::AssetWriter;
using platform::media::AssetWriterInput;
using platform::media::AssetWriterInputPixelBufferAdaptor;
using platform::media::AssetWriterStatus;
using platform::media::MediaType;
using platform::media::VideoEncoderSettings;

namespace {

// Codes in use: 110 for a missing writer or an unexpected final status, 111 for finishing before a
// start, 112 for an output path that is not a regular file, 113 for unsupported sizes, 114 for a
// refused append without an error from the writer.
ErrorPtr writerError(int64_t code, const std::string& description) {
  platform::Dictionary info;
  info[platform::kLocalizedDescriptionKey] = platform::Value(description);
  return platform::Error::make(std::string(kZVVideoWriterErrorDomain), code, platform::Value(std::move(info)));
}

void log(const std::string& message) {
  platform::SystemLog::write("OmniraKit", "ZVVideoWriter", platform::LogType::Default, message);
}

// The address in the text keeps the queue labels of two live writers apart.
std::string describeWriter(const void* writer) {
  char text[64];
  std::snprintf(text, sizeof text, "<ZVVideoWriter: %p>", writer);
  return text;
}

// Reached only for types above 4. Type 5 and any number not listed fall to plain ProRes 422.
platform::media::FourCharCode proResCodec(uint64_t outputType) {
  using namespace platform::media;
  switch (outputType) {
    case 6: return kVideoCodecTypeAppleProRes4444;
    case 7: return kVideoCodecTypeAppleProRes422Proxy;
    case 8: return kVideoCodecTypeAppleProRes422LT;
    case 9: return kVideoCodecTypeAppleProRes422HQ;
    default: return kVideoCodecTypeAppleProRes422;
  }
}

}  // namespace

// Only stores the settings; the output path is not touched until setUPWriter runs. The result has
// to stay in a shared_ptr, because the callbacks are built on weak_from_this().
std::shared_ptr<ZVVideoWriter> ZVVideoWriter::initWithOutputURL(const platform::URL& outputURL, platform::Size outputResolution,
                                                                platform::Size pixelBufferSize, uint64_t bitRate,
                                                                uint64_t outputType, bool portrait,
                                                                std::weak_ptr<ZVVideoWriterCoordinatorDelegate> delegate,
                                                                bool expectsRealtime) {
  std::shared_ptr<ZVVideoWriter> writer(new ZVVideoWriter(outputURL));
  writer->outputResolution_ = outputResolution;
  writer->pixelBufferSize_ = pixelBufferSize;
  writer->bitRate_ = bitRate;
  writer->outputType_ = outputType;
  writer->isPortrait_ = portrait;
  writer->videoWriterCoordinatorDelegate_ = std::move(delegate);
  writer->realtime_ = expectsRealtime;
  return writer;
}

// Snaps a nearly standard shape to the exact 16:9, 4:3, 5:4 or square width for its height, and
// keeps wider shapes as they are. For 1000x720 the ratio is about 1.39, so the width becomes 720 *
// 4 / 3 = 960. The branches run from wide to narrow, so each one relies on the earlier ones having
// failed.
double ZVVideoWriter::encodedWidthForResolution(platform::Size outputResolution) {
  const double width = outputResolution.width, height = outputResolution.height;
  const float ratio = static_cast<float>(width / height);
  double encoded = width;
  if (ratio > 1.9) {
    encoded = width;
  } else if (ratio > 1.4) {
    encoded = height * 16.0 / 9.0;
  } else if (ratio > 1.3) {
    encoded = height * 4.0 / 3.0;
  } else if (ratio > 1.1) {
    encoded = height * 5.0 / 4.0;
  } else if (ratio >= 1.0) {
    encoded = height;
  }
  // A portrait size (ratio under 1) keeps its width.
  encoded = static_cast<float>(encoded);
  // Rounds to an even number, as 4:2:0 video needs: 854x480 gives 853.33, half of that rounds to
  // 427, and the result is 854. The lower bound turns a zero width into 2.
  return std::max(2.0, 2.0 * std::round(encoded / 2.0));
}

// Hands out a shared copy, so the caller can go on using the object after the lock is released,
// even if another setup replaces it.
std::shared_ptr<AssetWriter> ZVVideoWriter::videoWriter() const {
  std::lock_guard lock(mutex_);
  return videoWriter_;
}
std::shared_ptr<AssetWriterInput> ZVVideoWriter::videoWriterInput() const {
  std::lock_guard lock(mutex_);
  return videoWriterInput_;
}
std::shared_ptr<AssetWriterInput> ZVVideoWriter::audioWriterInput() const {
  std::lock_guard lock(mutex_);
  return audioWriterInput_;
}
std::shared_ptr<AssetWriterInputPixelBufferAdaptor> ZVVideoWriter::adaptor() const {
  std::lock_guard lock(mutex_);
  return adaptor_;
}
platform::DispatchQueuePtr ZVVideoWriter::videoSerializationQueue() const {
  std::lock_guard lock(mutex_);
  return videoSerializationQueue_;
}

// Clears the output path, then builds everything in locals and stores it at the end. The objects
// are stored even when an error is returned, so a caller must go by the returned error and not by
// whether videoWriter() is set.
ErrorPtr ZVVideoWriter::setUPWriter() {
  const std::string path = videoOutputPath_.path();
  // Only a regular file is replaced, never what a link points to, nor a folder or device.
  struct stat facts {};
  // lstat looks at the link itself, which is what lets the next check turn a symbolic link away. A
  // failed lookup is taken as nothing being there.
  if (::lstat(path.c_str(), &facts) == 0) {
    if (!S_ISREG(facts.st_mode)) return writerError(112, "The output path is not a regular file");
    if (::unlink(path.c_str()) != 0) log("1 Unable to delete file: " + std::string(std::strerror(errno)));
  } else {
    log("0 no file at path");
  }

  ErrorPtr error;
  auto writer = AssetWriter::create(videoOutputPath_, platform::media::kFileTypeQuickTimeMovie, &error);

  const int32_t width = static_cast<int32_t>(outputResolution_.width);
  const int32_t height = static_cast<int32_t>(outputResolution_.height);
  uint64_t type = outputType_;
  bool hevc = false;
  // Types 3 and 4 ask for HEVC at this size. Without support they fall back to H.264 as 0 and 2;
  // type 4 becomes 2 because both use P3 primaries, so the colour choice below survives. The
  // fallback is written back to outputType_. A probe, when set, answers in place of the built-in
  // check.
  if (type == 3 || type == 4) {
    const bool supported = hevcProbe_ ? hevcProbe_(width, height) : AssetWriterInput::canEncodeHEVC(width, height);
    if (supported) {
      hevc = true;
    } else {
      type = type == 3 ? 0 : 2;
      outputType_ = type;
    }
  }

  VideoEncoderSettings settings;
  if (hevc) {
    settings.codec = platform::media::kVideoCodecTypeHEVC;
  } else if (type <= 4) {
    settings.codec = platform::media::kVideoCodecTypeH264;
  } else {
    settings.codec = proResCodec(type);
  }
  // Only the width is snapped, so the encoded shape can differ slightly from the pictures;
  // aspect-fill scaling then crops the excess instead of distorting or adding bars.
  settings.width = encodedWidthForResolution(outputResolution_);
  settings.height = outputResolution_.height;
  settings.scalingMode = platform::media::kVideoScalingModeResizeAspectFill;
  // H.264 and HEVC only: ProRes gets no compression properties.
  if (type <= 4) {
    settings.hasCompressionProperties = true;
    // Eight bits per second for each output pixel: 1920x1080 is 2,073,600 pixels and gives
    // 16,588,800 bit/s.
    settings.averageBitRate = static_cast<uint64_t>(outputResolution_.width * outputResolution_.height) * 8;
    // Without reordering, frames are stored in the order they are shown.
    settings.allowFrameReordering = false;
    if (!hevc) settings.profileLevel = platform::media::kVideoProfileLevelH264HighAutoLevel;
  }
  // Types 2 and 4 get P3 primaries and type 1 the 601 matrix; everything else is 709, and the
  // transfer function is 709 throughout.
  settings.colorPrimaries = type == 2 || type == 4 ? platform::media::kVideoColorPrimaries_P3_D65
                                                   : platform::media::kVideoColorPrimaries_ITU_R_709_2;
  settings.transferFunction = platform::media::kVideoTransferFunction_ITU_R_709_2;
  settings.yCbCrMatrix = type == 1 ? platform::media::kVideoYCbCrMatrix_ITU_R_601_4 : platform::media::kVideoYCbCrMatrix_ITU_R_709_2;

  auto videoInput = AssetWriterInput::create(MediaType::Video, settings);
  // A quarter turn recorded as the track's transform: players rotate the picture, the encoded
  // pixels stay as delivered.
  if (videoInput && isPortrait_) videoInput->setTransform(platform::media::AffineTransform{0, 1, -1, 0, 0, 0});
  // No output settings means passthrough: the samples are stored in the format they arrive in,
  // without re-encoding.
  auto audioInput = AssetWriterInput::create(MediaType::Audio, std::nullopt);
  platform::media::PixelBufferAttributes attributes;
  attributes.pixelFormatType = platform::media::kPixelFormatType32BGRA;
  // The buffers have the renderer's size, which may differ from the output size; the scaling mode
  // set above bridges the two.
  attributes.width = static_cast<int32_t>(pixelBufferSize_.width);
  attributes.height = static_cast<int32_t>(pixelBufferSize_.height);
  attributes.metalCompatibility = true;
  auto adaptor = AssetWriterInputPixelBufferAdaptor::create(videoInput, attributes);
  if (videoInput) videoInput->setExpectsMediaDataInRealTime(realtime_);
  if (writer) {
    if (videoInput) writer->addInput(videoInput);
    writer->addInput(audioInput);
  }
  // An error from creating the writer takes precedence, as it is the earlier cause.
  if (!error && (!videoInput || !adaptor)) error = writerError(113, "The output or pixel-buffer size is not supported");
  std::lock_guard lock(mutex_);
  videoWriter_ = writer;
  videoWriterInput_ = videoInput;
  audioWriterInput_ = audioInput;
  adaptor_ = adaptor;
  return error;
}

// Builds the writer if that has not been done, then starts writing before opening the session, the
// order an asset writer demands. Each early return leaves a first run without writeFinishedQueue_,
// and that is how finishWritingWithCompletionHandler recognises that nothing was started.
void ZVVideoWriter::startSessionAtSourceTime(platform::media::Time time,
                                             const std::shared_ptr<platform::media::AssetReaderOutput>& audioTrackOutput) {
  if (!videoWriter()) setUPWriter();
  const auto writer = videoWriter();
  if (!writer || writer->status() == AssetWriterStatus::Cancelled) return;
  if (!writer->startWriting()) return;
  writer->startSessionAtSourceTime(time);
  isWriting_ = true;

  const std::string description = describeWriter(this);
  std::shared_ptr<AssetWriterInput> videoInput, audioInput;
  platform::DispatchQueuePtr videoQueue, audioQueue;
  {
    std::lock_guard lock(mutex_);
    // This serial queue puts the end of the video and the end of the audio in order, so
    // finishWriting never runs for both at once.
    writeFinishedQueue_ = platform::DispatchQueue::createSerial("com.exporter.writeFinished.queue");
    videoSerializationQueue_ = platform::DispatchQueue::createSerial(description + " video serialization queue");
    videoQueue = videoSerializationQueue_;
    videoInput = videoWriterInput_;
    audioInput = audioWriterInput_;
    audioReaderOutput_ = audioTrackOutput;
    // The output itself is held weakly, so this flag remembers that the movie was started with
    // sound.
    hasAudioReaderOutput_ = audioTrackOutput != nullptr;
    if (audioTrackOutput) {
      audioSerializationQueue_ = platform::DispatchQueue::createSerial(description + " audio serialization queue");
      audioQueue = audioSerializationQueue_;
    }
  }
  // The inputs keep their callbacks and the writer keeps the inputs; a strong reference here would
  // close a cycle and the writer would never be freed.
  const std::weak_ptr<ZVVideoWriter> weak = weak_from_this();
  if (videoInput) {
    // This callback appends nothing itself. It prompts the delegate, and only while the input has
    // room, the writer is not paused and the delegate still exists.
    videoInput->requestMediaDataWhenReadyOnQueue(videoQueue, [weak] {
      const auto self = weak.lock();
      if (!self || self->paused_) return;
      const auto input = self->videoWriterInput();
      const auto delegate = self->videoWriterCoordinatorDelegate_.lock();
      if (input && input->isReadyForMoreMediaData() && delegate) delegate->readyForMedia();
    });
  }
  if (audioTrackOutput) {
    audioInput->requestMediaDataWhenReadyOnQueue(audioQueue, [weak] {
      if (const auto self = weak.lock()) self->copyAudio();
    });
  } else {
    // With no sound to come, the input is closed at once so that the writer does not wait for
    // audio to interleave with the pictures.
    audioInput->markAsFinished();
  }
}

// Runs on the audio queue each time the input has room, and copies samples until the input is
// full, the writer is paused or the track ends. Readiness is tested before the loop because its
// body appends before testing again.
void ZVVideoWriter::copyAudio() {
  if (paused_) return;
  std::shared_ptr<AssetWriterInput> input;
  platform::DispatchQueuePtr finishQueue;
  {
    std::lock_guard lock(mutex_);
    input = audioWriterInput_;
    finishQueue = writeFinishedQueue_;
  }
  if (!input || !input->isReadyForMoreMediaData()) return;
  do {
    // Locked anew for every sample: if the reader's output has gone in the meantime, there is no
    // sample and the track ends as it would normally.
    const auto output = [&] {
      std::lock_guard lock(mutex_);
      return audioReaderOutput_.lock();
    }();
    const auto sample = output ? output->copyNextSampleBuffer() : nullptr;
    if (!sample) {
      input->markAsFinished();
      // The flag is set on the finish queue, where finishWriting reads it. Waiting here is
      // possible because the audio queue is a different queue.
      finishQueue->sync([&] {
        audioInputFinished_ = true;
        finishWriting();
      });
      return;
    }
    input->appendSampleBuffer(*sample);
  } while (input->isReadyForMoreMediaData() && !paused_);
}

// Ends the video side; the file is closed now or, if sound is still being copied, when copyAudio
// reaches its end. Must not be called on writeFinishedQueue_, since a sync onto the current serial
// queue deadlocks.
void ZVVideoWriter::finishWritingWithCompletionHandler(FinishedWritingCompletion completion) {
  platform::DispatchQueuePtr finishQueue;
  {
    std::lock_guard lock(mutex_);
    finishQueue = writeFinishedQueue_;
  }
  if (!finishQueue) {
    // Nothing was started: there is no movie to finish.
    if (completion) {
      platform::DispatchQueue::global(platform::QueuePriority::Default)->async([completion = std::move(completion)] {
        completion(writerError(111, "Videowriter finished before writing started"), std::nullopt);
      });
    }
    return;
  }
  isWriting_ = false;
  {
    std::lock_guard lock(mutex_);
    // Stored before the video is flagged as finished, because finishWriting may lead to
    // callCompletion straight away.
    finishedWritingCompletionBlock_ = std::move(completion);
  }
  // No more pictures come: the sound no longer waits for them.
  if (const auto input = videoWriterInput()) input->markAsFinished();
  finishQueue->sync([&] {
    videoInputFinished_ = true;
    finishWriting();
  });
}

// Called once from each side that ends; the call that finds both done closes the file. If the
// video ends first with sound left, this returns, and the call from copyAudio goes through later.
void ZVVideoWriter::finishWriting() {
  std::shared_ptr<AssetWriter> writer;
  std::shared_ptr<AssetWriterInput> videoInput, audioInput;
  bool audioPending = false;
  platform::DispatchQueuePtr finishQueue;
  {
    std::lock_guard lock(mutex_);
    finishQueue = writeFinishedQueue_;
  }
  ZV_DCHECK_ON(finishQueue);
  {
    std::lock_guard lock(mutex_);
    // An audio output that no longer exists can deliver nothing more, so it does not hold up the
    // end.
    audioPending = hasAudioReaderOutput_ && !audioReaderOutput_.expired() && !audioInputFinished_;
    writer = videoWriter_;
    videoInput = videoWriterInput_;
    audioInput = audioWriterInput_;
  }
  if (audioPending || !videoInputFinished_) return;
  // Lets a single call through, so the asset writer is told to finish only once.
  if (finishStarted_.exchange(true)) return;
  if (audioInput) audioInput->markAsFinished();
  if (videoInput) videoInput->markAsFinished();
  if (!writer) return callCompletion(writerError(110, "Videowriter finished with Unknown status"), false);
  const std::weak_ptr<ZVVideoWriter> weak = weak_from_this();
  // The handler holds the asset writer strongly to read its final status, but this object weakly:
  // whoever wants the completion must keep the ZVVideoWriter until it arrives.
  writer->finishWritingWithCompletionHandler([weak, writer] {
    const auto self = weak.lock();
    if (!self) return;
    switch (writer->status()) {
      case AssetWriterStatus::Completed: return self->callCompletion(nullptr, true);
      case AssetWriterStatus::Failed: return self->callCompletion(writer->error(), false);
      case AssetWriterStatus::Unknown:
        return self->callCompletion(writerError(110, "Videowriter finished with Unknown status"), false);
      case AssetWriterStatus::Cancelled:
        return self->callCompletion(writerError(110, "Videowriter finished with Cancelled status"), false);
      default: return self->callCompletion(writerError(110, "Videowriter finished with Writing status"), false);
    }
  });
}

// The completion gets either a null error with the output URL or an error with no URL. It is
// copied out and called without the lock, so it may call back into this object.
void ZVVideoWriter::callCompletion(ErrorPtr error, bool success) {
  FinishedWritingCompletion completion;
  {
    std::lock_guard lock(mutex_);
    completion = finishedWritingCompletionBlock_;
  }
  if (!completion) return;
  if (success) {
    completion(nullptr, videoOutputPath_);
  } else {
    completion(std::move(error), std::nullopt);
  }
}

// Takes a buffer from the adaptor's pool, so it already has the size and format set up for the
// input. Null before setup, after a cancel or while there is no pool; callers must check.
platform::media::PixelBufferPtr ZVVideoWriter::createPixelBuffer() {
  const auto writer = videoWriter();
  const auto bufferAdaptor = adaptor();
  if (!bufferAdaptor || !writer || writer->status() == AssetWriterStatus::Cancelled) return nullptr;
  const auto pool = bufferAdaptor->pixelBufferPool();
  return pool ? pool->createPixelBuffer() : nullptr;
}

// A null result means no error, not that the frame was taken: with no input, or one that has no
// room, the frame is skipped. Check readiness first if every frame counts.
ErrorPtr ZVVideoWriter::appendPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer,
                                          platform::media::Time presentationTime) {
  const auto input = videoWriterInput();
  const auto bufferAdaptor = adaptor();
  if (!input || !bufferAdaptor || !input->isReadyForMoreMediaData()) return nullptr;
  if (bufferAdaptor->appendPixelBuffer(pixelBuffer, presentationTime)) return nullptr;
  const auto writer = videoWriter();
  ErrorPtr error = writer ? writer->error() : nullptr;
  return error ? error : writerError(114, "The frame could not be appended");
}

// Follows the same rule as the picture append: a missing sample or a busy input is logged and
// returns null, and only a refused append gives an error.
ErrorPtr ZVVideoWriter::appendAudioSampleBuffer(const platform::media::SampleBufferPtr& sampleBuffer) {
  const auto input = audioWriterInput();
  if (!sampleBuffer || !input || !input->isReadyForMoreMediaData()) {
    log("Data not ready");
    return nullptr;
  }
  if (input->appendSampleBuffer(*sampleBuffer)) return nullptr;
  const auto writer = videoWriter();
  ErrorPtr error = writer ? writer->error() : nullptr;
  return error ? error : writerError(114, "The sample could not be appended");
}

// Afterwards the Cancelled status makes createPixelBuffer return null and a new session start
// return early.
void ZVVideoWriter::cancelWriting() {
  isWriting_ = false;
  if (const auto writer = videoWriter()) writer->cancelWriting();
}

// Takes effect only between a session start and its finish or cancel. The callbacks look at the
// flag themselves, so a sample already being appended still goes in and the copying stops after
// it.
void ZVVideoWriter::pause() {
  if (!isWriting_) return;
  paused_ = true;
}

void ZVVideoWriter::resume() {
  if (!isWriting_) return;
  paused_ = false;
}
