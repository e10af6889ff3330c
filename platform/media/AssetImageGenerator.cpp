/*
 * Turns a time of an asset into one RGBA picture by finding the file and track behind that time,
 * decoding a short stretch around it and keeping the last frame at or before it. A request passes
 * through sourceAtTime() for the mapping, a fresh AssetReader for the decoding, rgbaFromBiPlanar()
 * for the colours and fitted() for the size. No reader is kept between requests, so each picture
 * opens its file anew. The asynchronous form takes the same path on queue_ and is cancelled
 * through a generation counter.
 */
#include "platform/media/AssetImageGenerator.h"

#include <algorithm>
#include <cmath>

#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/FFmpegSupport.h"
#include "platform/media/SampleBuffer.h"

namespace platform::media {

namespace {

ErrorPtr assetError(int64_t code, const std::string& description) { return makeAssetError(code, description); }

uint8_t clampByte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// A bi-planar 4:2:0 full-range picture as RGBA, BT.601 in 16.16 fixed point.
std::shared_ptr<platform::image::BitmapImage> rgbaFromBiPlanar(const PixelBuffer& buffer) {
  const int32_t width = buffer.width(), height = buffer.height();
  auto image = platform::image::BitmapImage::make(uint32_t(width), uint32_t(height), 4);
  if (!image || buffer.planeCount() < 2) return nullptr;
  const uint8_t* yPlane = buffer.baseAddressOfPlane(0);
  const uint8_t* cPlane = buffer.baseAddressOfPlane(1);
  const size_t yStride = buffer.bytesPerRowOfPlane(0), cStride = buffer.bytesPerRowOfPlane(1);
  // Two rows and two columns share one chroma pair: row 5 reads chroma row 2, and column 5 reads
  // bytes 4 and 5 of it. Rows are found by stride, not by width, since a plane's rows may be
  // padded.
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* luma = yPlane + size_t(y) * yStride;
    const uint8_t* chroma = cPlane + size_t(y / 2) * cStride;
    uint8_t* out = image->row(uint32_t(y)).data();
    for (int32_t x = 0; x < width; ++x) {
      const int32_t l = int32_t(luma[x]) << 16;
      const int32_t cb = int32_t(chroma[2 * (x / 2)]) - 128;
      const int32_t cr = int32_t(chroma[2 * (x / 2) + 1]) - 128;
      // The factors are 1.402, 0.344, 0.714 and 1.772 times 65536, and 32768 is the half that
      // rounds before the shift. Strong colours leave the byte range: luma 128 with cr 100 gives
      // 268 for red, which is held at 255.
      out[4 * x + 0] = clampByte((l + 91881 * cr + 32768) >> 16);
      out[4 * x + 1] = clampByte((l - 22554 * cb - 46802 * cr + 32768) >> 16);
      out[4 * x + 2] = clampByte((l + 116130 * cb + 32768) >> 16);
      out[4 * x + 3] = 255;
    }
  }
  return image;
}

}  // namespace

// Each factory sets just one of composition_ and asset_, and sourceAtTime() relies on that:
// without asset_ it uses composition_ unchecked. A null asset therefore has to give no generator
// at all.
std::shared_ptr<AssetImageGenerator> AssetImageGenerator::assetImageGeneratorWithAsset(
    std::shared_ptr<MutableComposition> asset) {
  if (!asset) return nullptr;
  std::shared_ptr<AssetImageGenerator> generator(new AssetImageGenerator());
  generator->composition_ = std::move(asset);
  return generator;
}

std::shared_ptr<AssetImageGenerator> AssetImageGenerator::assetImageGeneratorWithAsset(std::shared_ptr<URLAsset> asset) {
  if (!asset) return nullptr;
  std::shared_ptr<AssetImageGenerator> generator(new AssetImageGenerator());
  generator->asset_ = std::move(asset);
  return generator;
}

bool AssetImageGenerator::sourceAtTime(Time time, Source* source, ErrorPtr* error) const {
  // Infinite and invalid times are turned away before any arithmetic is done on them.
  if (!time.isNumeric() || time < Time::zero()) {
    *error = assetError(kAssetErrorInvalidSourceMedia, "Nothing to show at that time.");
    return false;
  }
  if (asset_) {
    // A movie file's own times need no mapping. A time past its end is not noticed here;
    // copyCGImageAtTime() finds no frame for it.
    const auto video = asset_->tracksWithMediaType(MediaType::Video);
    if (video.empty()) {
      *error = assetError(kAssetErrorUnknown, "The asset has no video track.");
      return false;
    }
    *source = Source{asset_, video.front().trackID, time};
    return true;
  }
  const auto tracks = composition_->tracksWithMediaType(MediaType::Video);
  if (tracks.empty()) {
    *error = assetError(kAssetErrorUnknown, "The asset has no video track.");
    return false;
  }
  // A segment covers its start but not its end, so of two adjoining segments the later one owns
  // the shared instant. With insertTime 10 s and a source range of 4 s from 3 s, time 12 s maps to
  // 5 s in the file, while 14 s falls outside.
  for (const auto& segment : tracks.front()->segments()) {
    if (!segment.sourceAsset || time < segment.insertTime) continue;
    const Time into = time - segment.insertTime;
    if (into >= segment.sourceRange.duration) continue;
    *source = Source{segment.sourceAsset, segment.sourceTrackID, segment.sourceRange.start + into};
    return true;
  }
  *error = assetError(kAssetErrorInvalidSourceMedia, "Nothing to show at that time.");
  return false;
}

AssetImageGenerator::Image AssetImageGenerator::copyCGImageAtTime(Time requestedTime, Time* actualTime,
                                                                   ErrorPtr* error) {
  ErrorPtr local;
  // From here on errors can be written without testing whether the caller wanted one.
  ErrorPtr* out = error ? error : &local;
  Source source;
  if (!sourceAtTime(requestedTime, &source, out)) return nullptr;
  const std::shared_ptr<AssetReader> reader = AssetReader::create(source.asset->url(), out);
  if (!reader) return nullptr;
  const auto& tracks = reader->tracks();
  const auto track = std::find_if(tracks.begin(), tracks.end(), [&](const AssetReaderTrack& t) {
    return t.trackID == source.trackID && t.mediaType == MediaType::Video;
  });
  if (track == tracks.end()) {
    *out = assetError(kAssetErrorUnknown, "The asset has no video track.");
    return nullptr;
  }
  // The format must stay a bi-planar full-range one, because rgbaFromBiPlanar() does its
  // arithmetic on that layout.
  const auto output = AssetReaderTrackOutput::create(*track, kPixelFormatType420YpCbCr8BiPlanarFullRange);
  if (!output) {
    *out = assetError(kAssetErrorDecodeFailed, "Cannot Decode");
    return nullptr;
  }
  // The frame shown at the time may start well before it; a second either side covers any
  // frame rate a camera records at and the frame after, which bounds the one shown.
  const Time margin = Time::make(1, 1);
  // The start is held at zero near the beginning: 5 s reads from 4 s to 6 s, but 0.4 s reads from
  // 0 to 1.4 s.
  const Time start = source.time > margin ? source.time - margin : Time::zero();
  reader->setTimeRange(TimeRange::make(start, source.time + margin - start));
  reader->addOutput(output);
  if (!reader->startReading()) {
    *out = reader->error() ? reader->error() : assetError(kAssetErrorDecodeFailed, "Cannot Decode");
    return nullptr;
  }
  SampleBufferPtr shown;
  // Set once a later frame is seen, which proves that the one held was still on show at the asked
  // time; only without it does the frame's duration have to decide.
  bool bounded = false;
  while (SampleBufferPtr sample = output->copyNextSampleBuffer()) {
    if (sample->presentationTimeStamp() > source.time) {
      bounded = true;
      break;
    }
    // Each frame at or before the time replaces the one before it, so the last one stays. Samples
    // without a picture are passed over.
    if (sample->imageBuffer()) shown = std::move(sample);
  }
  // Ends the reading early, as the rest of the range is not needed. This changes the status but
  // keeps an error already recorded, which is still read below.
  reader->cancelReading();
  // The last frame of the track shows only for its own duration.
  if (shown && !bounded && shown->duration().isNumeric() && shown->outputEndTime() <= source.time) shown = nullptr;
  if (!shown) {
    *out = reader->error() ? reader->error() : assetError(kAssetErrorDecodeFailed, "Cannot Decode");
    return nullptr;
  }
  Image image = rgbaFromBiPlanar(*shown->imageBuffer());
  if (!image) {
    *out = assetError(kAssetErrorDecodeFailed, "Cannot Decode");
    return nullptr;
  }
  // Moves the frame's time from the file back to the asset by applying the same offset: asked for
  // 12 s, mapped to 5 s, with a frame at 4.96 s, it reports 11.96 s.
  if (actualTime) *actualTime = requestedTime + (shown->presentationTimeStamp() - source.time);
  *out = nullptr;
  return fitted(std::move(image));
}

AssetImageGenerator::Image AssetImageGenerator::fitted(Image image) const {
  const double w = image->width(), h = image->height();
  double scale = 1;
  // The smaller of the two ratios wins, so both sides fit: 4000x3000 inside 1000x1000 uses 0.25
  // and gives 1000x750. A limit of zero leaves its side out.
  if (maximumWidth_ > 0 && w > maximumWidth_) scale = std::min(scale, maximumWidth_ / w);
  if (maximumHeight_ > 0 && h > maximumHeight_) scale = std::min(scale, maximumHeight_ / h);
  if (scale >= 1) return image;
  // A very flat picture could round down to nothing, so each side keeps at least one pixel.
  const auto width = uint32_t(std::max(1.0, std::floor(w * scale)));
  const auto height = uint32_t(std::max(1.0, std::floor(h * scale)));
  auto small = platform::image::BitmapImage::make(width, height, 4);
  if (!small) return image;
  // Takes the nearest source pixel to each target pixel's centre, without blending. Going from 4
  // columns to 2 picks columns 1 and 3.
  for (uint32_t y = 0; y < height; ++y) {
    const auto sourceRow = image->row(uint32_t(std::min<double>(h - 1, (y + 0.5) * h / height)));
    auto row = small->row(y);
    for (uint32_t x = 0; x < width; ++x) {
      const auto sx = size_t(std::min<double>(w - 1, (x + 0.5) * w / width));
      std::copy_n(sourceRow.begin() + std::ptrdiff_t(4 * sx), 4, row.begin() + std::ptrdiff_t(4 * x));
    }
  }
  return small;
}

void AssetImageGenerator::generateCGImagesAsynchronouslyForTimes(std::vector<Time> requestedTimes,
                                                                 CompletionHandler handler) {
  if (!handler) return;
  // Taken when the request is made, so a later cancel makes it differ for this request while
  // requests made after the cancel run normally.
  const uint64_t generation = cancelGeneration_.load();
  // Held weakly so that waiting work doesn't keep the generator alive; once its last owner lets
  // go, the remaining times are answered as cancelled.
  std::weak_ptr<AssetImageGenerator> weakSelf = weak_from_this();
  queue_->async([weakSelf, generation, times = std::move(requestedTimes), handler = std::move(handler)] {
    for (const Time& time : times) {
      const auto self = weakSelf.lock();
      // Checked once per time, so a picture already being decoded is finished and delivered. The
      // loop goes on after a cancel because the handler is owed one call for every time.
      if (!self || self->cancelGeneration_.load() != generation) {
        handler(time, nullptr, Time::invalid(), AssetImageGeneratorResult::Cancelled, nullptr);
        continue;
      }
      Time actual = Time::invalid();
      ErrorPtr error;
      const Image image = self->copyCGImageAtTime(time, &actual, &error);
      handler(time, image, actual, image ? AssetImageGeneratorResult::Succeeded : AssetImageGeneratorResult::Failed,
              error);
    }
  });
}

void AssetImageGenerator::cancelAllCGImageGeneration() { ++cancelGeneration_; }

}  // namespace platform::media
