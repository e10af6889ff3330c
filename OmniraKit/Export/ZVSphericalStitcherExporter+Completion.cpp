// How an export ends: a movie finished (spherical metadata, sound step), a still or a preview
// made from the one rendered frame, thumbnails, progress reports, and the one failure path.

#include <cmath>

#include "OmniraKit/Export/OmniraKitBundle.h"
#include "OmniraKit/Export/ZVExportProgress.h"
#include "OmniraKit/Export/ZVSphericalMetadataInjector.h"
#include "OmniraKit/Export/ZVSphericalStitcherExporter.h"
#include "platform/image/FloatImage.h"
#include "platform/image/ImageFilterRegistry.h"

using platform::media::Time;

namespace {

// Used for movie and still thumbnails alike, so both keep to one bound.
constexpr int32_t kThumbnailMaxPixelSize = 400;

// The rendered buffer's bytes as the renderer wrote them: R, G, B and a byte of no meaning.
std::optional<platform::image::FloatImage> floatImageOfBuffer(const platform::media::PixelBufferPtr& buffer) {
  // Planar buffers are refused because the code below reads one base address with one row stride.
  // Callers take nullopt as "no picture".
  if (!buffer || buffer->planeCount() != 0 || buffer->width() <= 0 || buffer->height() <= 0) return std::nullopt;
  // The span views the buffer's own memory, so the caller must hold the base-address lock:
  // stillPath takes it around this call, processPixelBuffer before makeMovieThumbnail.
  const std::span<const uint8_t> bytes(buffer->baseAddress(), buffer->dataSize());
  auto image = platform::image::FloatImage::fromBytes(bytes, buffer->width(), buffer->height(), buffer->bytesPerRow(),
                                                      platform::image::ByteOrder::RGBX, true);
  if (image.empty()) return std::nullopt;
  return image;
}

// The little-planet view of an equirectangular picture, when the filter is there.
ZVSphericalUtilities::Image littlePlanet(const platform::image::FloatImage& picture) {
  auto filter = platform::image::ImageFilterRegistry::shared().filterWithName("EquirectangularToPunch");
  // A missing filter and a filter without output both give null, and both callers then fall back
  // to the flat picture.
  if (!filter) return nullptr;
  filter->setValue("inputImage", platform::image::ImageFilter::imageValue(
                                     std::make_shared<const platform::image::FloatImage>(picture)));
  filter->setValue("littlePlanet", platform::Value(true));
  const auto planet = filter->outputImage();
  return planet ? ZVSphericalUtilities::imageRefFromCIImage(*planet) : nullptr;
}

}  // namespace

// ---- Thumbnails and stills.

void ZVSphericalStitcherExporter::makeMovieThumbnail(const PixelBufferPtr& pixelBuffer) {
  const auto picture = floatImageOfBuffer(pixelBuffer);
  // A thumbnail is optional, so failures here return quietly. exportThumbnail_ then stays empty
  // and processPixelBuffer tries again with the next frame.
  if (!picture) return;
  Image source = punchOutput() ? nullptr : littlePlanet(*picture);
  // Without the little-planet filter the flat picture stands in.
  if (!source) source = ZVSphericalUtilities::imageRefFromCIImage(*picture);
  Image thumbnail = ZVSphericalUtilities::thumbnailFromImage(source, kThumbnailMaxPixelSize);
  // The turn comes after scaling, so only the small picture has to be rotated.
  if (thumbnail && writerInPortrait_) thumbnail = ZVSphericalUtilities::rotateCGImage90Degrees(thumbnail);
  if (!thumbnail) return;
  {
    // The lock covers just the store. The delegate is called after it is released, so a delegate
    // that calls back into the exporter does not meet a held mutex_.
    std::lock_guard lock(mutex_);
    exportThumbnail_ = thumbnail;
  }
  if (const auto delegate = exporterDelegate(); delegate && outputURL_) delegate->thumbnailAvailable(thumbnail, *outputURL_);
}

// Ends a single-frame export in one of three ways: a first-frame preview goes to
// finishWithThumbnail, thumbnail mode reports a thumbnail with no URL, and otherwise the picture
// is written to the output path. Either of the first two returns before the path is touched.
void ZVSphericalStitcherExporter::stillPath(const PixelBufferPtr& pixelBuffer) {
  pixelBuffer->lockBaseAddress();
  const auto picture = floatImageOfBuffer(pixelBuffer);
  pixelBuffer->unlockBaseAddress();
  Image frame = picture ? ZVSphericalUtilities::imageRefFromCIImage(*picture) : nullptr;
  if (!frame) {
    failWithError(makeError(102, "Failed to create Image from CVPixelBuffer."));
    return;
  }
  if (writerInPortrait_) frame = ZVSphericalUtilities::rotateCGImage90Degrees(frame);
  Image thumbnail;
  bool spherical = false;
  if (punchOutput()) {
    // The frame was already turned for portrait above, so this thumbnail must not be turned again.
    // The branch below starts from the unturned picture and therefore does its own turn.
    thumbnail = ZVSphericalUtilities::thumbnailFromImage(frame, kThumbnailMaxPixelSize);
  } else {
    Image planet = littlePlanet(*picture);
    if (!planet) planet = ZVSphericalUtilities::imageRefFromCIImage(*picture);
    thumbnail = ZVSphericalUtilities::thumbnailFromImage(planet, kThumbnailMaxPixelSize);
    if (thumbnail && writerInPortrait_) thumbnail = ZVSphericalUtilities::rotateCGImage90Degrees(thumbnail);
    spherical = true;
  }
  if (firstFrameCall_) {
    finishWithThumbnail(thumbnail, frame, nullptr);
    return;
  }
  if (thumbnailStitchMode_) {
    finishWithCurrentFrame(0, 1.0, std::nullopt, thumbnail, nullptr);
    return;
  }
  platform::ErrorPtr error;
  if (!outputURL_) {
    error = makeError(kZVSphericalStitcherExporterCannotCreate, "Failed to create CGImageDestination.");
  } else if (ZVSphericalUtilities::writeCGImage(frame, outputURL_->path(), spherical, &error)) {
    // Set only once the write has succeeded, because removeFilesOfThisExport deletes the file at
    // the output path on the strength of this flag.
    std::lock_guard lock(mutex_);
    outputFileCreated_ = true;
  } else if (!error) {
    // writeCGImage can return false without filling in an error. Without this substitute the test
    // below would report the failed write as a success.
    error = makeError(kZVSphericalStitcherExporterCannotWrite, "Failed to write image.");
  }
  if (error) {
    // With an error set, finishWithCurrentFrame passes it to failWithError and drops the other
    // arguments, so the zeros are not reported.
    finishWithCurrentFrame(0, 0, std::nullopt, nullptr, std::move(error));
  } else {
    finishWithCurrentFrame(0, 1.0, outputURL_, thumbnail, nullptr);
  }
}

// ---- Finishing a movie.

void ZVSphericalStitcherExporter::finishVideoExport() {
  if (ended_) return;
  int32_t written;
  {
    std::lock_guard lock(mutex_);
    if (finishedAppending_) return;  // the end is reported once, whoever sees it first
    finishedAppending_ = true;
    written = numFramesWritten_;
  }
  // Must stay outside the locked block, since currentPercent takes mutex_ itself. It comes after
  // finishedAppending_ is set, so the percentage is worked out with that flag.
  progressCallFor(written);
  const auto w = writer();
  if (!w) {
    failWithError(makeError(501, "Error occured during export."));
    return;
  }
  std::weak_ptr<ZVSphericalStitcherExporter> weak = weak_from_this();
  w->finishWritingWithCompletionHandler([weak](platform::ErrorPtr error, std::optional<platform::URL> url) {
    const auto self = weak.lock();
    if (!self) return;
    if (error) {
      self->failWithError(std::move(error));
      return;
    }
    const std::filesystem::path written = url ? std::filesystem::path(url->path()) : std::filesystem::path();
    // Only full spherical output gets the spherical payload; a punch output is an ordinary flat
    // movie.
    if (!self->punchOutput()) {
      const auto bundle = OmniraKitBundle::bundle();
      const auto payload = bundle ? bundle->resourcePath("uuid", "data") : std::nullopt;
      if (auto injection =
              ZVSphericalMetadataInjector::injectSphericalMetadata(payload ? payload->string() : std::string(), written)) {
        self->failWithError(std::move(injection));
        return;
      }
    }
    // From here on failWithError keeps the output file. The sound step's failure branch clears the
    // flag first, so that its own failure still removes the file.
    self->validFileWritten_ = true;
    const bool viaTemporaryMovie = self->timeShiftRanges_ && !self->timeShiftRanges_->empty();
    if (viaTemporaryMovie) {
      std::lock_guard lock(self->mutex_);
      self->outputFileCreated_ = true;  // the sound step replaces whatever is at the output path
    }
    self->addReframeAudio(written, [weak](platform::ErrorPtr audioError) {
      const auto exporter = weak.lock();
      if (!exporter) return;
      if (audioError) {
        exporter->validFileWritten_ = false;
        exporter->failWithError(std::move(audioError));
        return;
      }
      exporter->removeTemporaryMovie();
      Image thumbnail;
      int32_t frames;
      {
        // Copied out under the lock and used after it, because finishWithCurrentFrame reaches
        // cleanup, which locks the same non-recursive mutex_.
        std::lock_guard lock(exporter->mutex_);
        thumbnail = exporter->exportThumbnail_;
        frames = exporter->numFramesWritten_;
      }
      exporter->finishWithCurrentFrame(frames, 1.0, exporter->outputURL_, thumbnail, nullptr);
    });
  });
}

void ZVSphericalStitcherExporter::finishWithCurrentFrame(int32_t frame, double progress, std::optional<platform::URL> url,
                                                         Image thumbnail, platform::ErrorPtr error) {
  if (error) {
    failWithError(std::move(error));
    return;
  }
  // The atomic exchange lets one ending through. If a cancel, a failure and a normal finish race,
  // whoever comes second returns without calling a handler.
  if (ended_.exchange(true)) return;
  auto [progressHandler, countingHandler, firstFrame] = takeHandlers();
  cleanup();
  if (progressHandler) {
    progressHandler(this, frame, progress, std::move(url), std::move(thumbnail), true, nullptr);
  } else if (countingHandler) {
    // The older handler expects a frame total instead of a fraction, so the total is derived from
    // the progress and the current frame.
    countingHandler(this, frame, oldProgressTotalFromPercent(progress, frame), std::move(url), std::move(thumbnail), true,
                    nullptr);
  }
}

void ZVSphericalStitcherExporter::finishWithThumbnail(Image thumbnail, Image frame, platform::ErrorPtr error) {
  if (error) {
    failWithError(std::move(error));
    return;
  }
  if (ended_.exchange(true)) return;
  // takeHandlers empties all three slots, so progress handlers are dropped here as well as the
  // preview's own.
  const FirstFrameHandler handler = takeHandlers().firstFrame;
  cleanup();
  if (handler) handler(this, std::move(thumbnail), std::move(frame), nullptr);
}

// ---- Failure.

ZVSphericalStitcherExporter::Handlers ZVSphericalStitcherExporter::takeHandlers() {
  std::lock_guard lock(handlersMutex_);
  // Exchanging with null hands each handler out once: a progressCallFor that comes later finds
  // nothing to call.
  Handlers taken{std::exchange(stitcherProgressBlock_, nullptr), std::exchange(oldStitcherProgressBlock_, nullptr),
                 std::exchange(firstFrameVideoCompletionBlock_, nullptr)};
  return taken;
}

// Cancelling is an ordinary failure with its own code: the same cleanup runs, and after the export
// has ended it does nothing.
void ZVSphericalStitcherExporter::cancel() { failWithError(makeError(kZVSphericalStitcherExporterCancelCode, "User Canceled Export.")); }

// The order matters. ended_ is set first so that late callbacks return early, then reading and
// writing are stopped, and only then are files removed. The handler is called last, when the
// exporter has let go of its renderer and writer.
void ZVSphericalStitcherExporter::failWithError(platform::ErrorPtr error) {
  if (ended_.exchange(true)) return;
  auto [progressHandler, countingHandler, firstFrameHandler] = takeHandlers();
  cancelCoordinator();
  if (const auto w = writer(); w && w->isWriting()) w->cancelWriting();
  if (!validFileWritten_) removeFilesOfThisExport();
  removeTemporaryMovie();
  cleanup();
  int32_t written;
  {
    std::lock_guard lock(mutex_);
    written = numFramesWritten_;
  }
  // currentPercent locks mutex_ itself, so it is called after the block above has released it.
  const double percent = currentPercent();
  if (progressHandler) {
    progressHandler(this, written, percent, std::nullopt, nullptr, true, std::move(error));
  } else if (countingHandler) {
    countingHandler(this, written, oldProgressTotalFromPercent(percent, written), std::nullopt, nullptr, true,
                    std::move(error));
  } else if (firstFrameHandler) {
    firstFrameHandler(this, nullptr, nullptr, std::move(error));
  }
}

void ZVSphericalStitcherExporter::cancelCoordinator() {
  if (coordinator_) coordinator_->cancel();
}

void ZVSphericalStitcherExporter::cleanup() {
  {
    // Only the exporter's own references are dropped. A renderPunch that has already copied
    // renderer_ under this lock keeps its renderer alive until the call returns.
    std::lock_guard lock(mutex_);
    renderer_.reset();
    writer_.reset();
  }
  if (!usesRendererAdapter_) return;
  if (const auto adapter = rendererAdapter_.lock()) adapter->releaseRenderer();
}

void ZVSphericalStitcherExporter::removeFilesOfThisExport() {
  bool created;
  {
    std::lock_guard lock(mutex_);
    created = outputFileCreated_;
    // Cleared together with the read, so a second call deletes nothing.
    outputFileCreated_ = false;
  }
  // A file at the output path that this export never wrote is the user's: it stays.
  if (!created || !outputURL_) return;
  std::error_code ignored;
  // The error_code overload keeps a file that is already gone from raising an exception in the
  // failure path.
  std::filesystem::remove(outputURL_->path(), ignored);
}

void ZVSphericalStitcherExporter::removeTemporaryMovie() { temporaryMovie_.remove(); }

// ---- Progress.

double ZVSphericalStitcherExporter::currentPercent() const {
  // A still has no timeline to measure, so its percentage stays at 0 until the finishing call
  // passes 1.0.
  if (outputPhoto_) return 0;
  std::lock_guard lock(mutex_);
  return ZVExportProgress::percent(startingPresentationTime_, latestPresentationTime_, exportDuration_, finishedAppending_);
}

int32_t ZVSphericalStitcherExporter::oldProgressTotalFromPercent(double percent, int32_t current) const {
  return ZVExportProgress::totalFrames(percent, current, tempGuessTotalFrames_);
}

bool ZVSphericalStitcherExporter::useProgressCallUpdate() const {
  // True for movies whose output times are stepped by the exporter instead of taken from the
  // source: time-shifted ones and those made from a photo. It also selects the append timescale
  // and makes progress follow written frames.
  return exportShiftedFrames_ > 0 || (!outputPhoto_ && isFramoraVideoFromPhoto());
}

void ZVSphericalStitcherExporter::progressCallFor(int32_t frame) {
  ProgressHandler progressHandler;
  CountingProgressHandler countingHandler;
  {
    // The handlers are copied and called outside the lock, so a handler may call cancel, which
    // needs handlersMutex_ in takeHandlers, without deadlocking.
    std::lock_guard lock(handlersMutex_);
    progressHandler = stitcherProgressBlock_;
    countingHandler = oldStitcherProgressBlock_;
  }
  if (!progressHandler && !countingHandler) return;
  const double percent = currentPercent();
  if (progressHandler) {
    progressHandler(this, frame, percent, outputURL_, nullptr, false, nullptr);
  } else {
    countingHandler(this, frame, oldProgressTotalFromPercent(percent, frame), outputURL_, nullptr, false, nullptr);
  }
}
