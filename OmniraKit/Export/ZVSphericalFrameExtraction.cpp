/*
 * Extracts a still picture at a requested time from a spherical movie. A request claims the
 * object, sets up the assets, looks up stabilization and side-file indices for the time, decodes
 * one or two source images, then fills the frame slot and sizes the output on the main queue. The
 * view comes from a motion map or a keyframing player, is rendered on a global queue, and
 * finishWithRenderedBuffer converts the result to an image. Every answer to a claimed request goes
 * through complete(), which clears the running flag before calling the client. The sample times,
 * view and writer shape are members shared by these steps, which is why requests do not overlap.
 */
#include "OmniraKit/Export/ZVSphericalFrameExtraction.h"

#include <algorithm>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/DirectorTrack/ZVSphericalTimestampedQuaternion.h"
#include "OmniraKit/AssetProviders/FrameMetadata/ZVZVMFFrameMetadata.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Keyframing/KeyframingPlayer.h"
#include "OmniraKit/Keyframing/RenderKeyframe.h"
#include "OmniraKit/Keyframing/ZVKeyframeModeAspectRatio.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"

namespace {

using platform::media::Time;
using platform::simd_float4x4;

// Both are column-major 4 × 4.
simd_float4x4 fromGLK(const platform::GLKMatrix4& g) {
  simd_float4x4 m{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) m.columns[c][r] = g.at(c, r);
  return m;
}

// Inverse of fromGLK, needed where a matrix kept here is handed back to the keyframing player.
platform::GLKMatrix4 toGLK(const simd_float4x4& m) {
  platform::GLKMatrix4 g{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) g.at(c, r) = m.columns[c][r];
  return g;
}

// The rotation followed by the exact quarter turn about the viewing axis that stands a portrait
// picture up: the first column becomes minus the second, the second the first.
simd_float4x4 turnedForPortrait(const simd_float4x4& rotation) {
  simd_float4x4 turned = rotation;
  for (int r = 0; r < 4; ++r) {
    // Reads from the untouched input, since column 0 of the copy is overwritten before column 1
    // needs it. For the identity, the first two columns become (0, -1, 0, 0) and (1, 0, 0, 0).
    turned.columns[0][r] = -rotation.columns[1][r];
    turned.columns[1][r] = rotation.columns[0][r];
  }
  return turned;
}

// A 'BGRA' buffer holding the picture in that byte order, which is how the renderer reads it.
platform::media::PixelBufferPtr bgraBufferFromImage(const platform::image::BitmapImage& image) {
  platform::media::PixelBufferPtr buffer;
  // Images without four samples per pixel are refused, because the copy below reads four bytes per
  // pixel. The caller treats null as a failed decode.
  if (image.samplesPerPixel() != 4 ||
      !ZVSphericalUtilities::setupPixelBuffer(&buffer, platform::Size{double(image.width()), double(image.height())}))
    return nullptr;
  for (uint32_t y = 0; y < image.height(); ++y) {
    const auto in = image.row(y);
    // Rows are located by the buffer's own stride, which can be larger than four bytes times the
    // width.
    uint8_t* out = buffer->baseAddress() + size_t(y) * buffer->bytesPerRow();
    for (uint32_t x = 0; x < image.width(); ++x) {
      // Swaps the first and third bytes: 10, 20, 30, 255 becomes 30, 20, 10, 255. The same swap
      // undoes itself in imageFromBGRABuffer.
      out[4 * x + 0] = in[4 * x + 2];
      out[4 * x + 1] = in[4 * x + 1];
      out[4 * x + 2] = in[4 * x + 0];
      out[4 * x + 3] = in[4 * x + 3];
    }
  }
  return buffer;
}

// The rendered 'BGRA' buffer as an RGBA image.
std::shared_ptr<platform::image::BitmapImage> imageFromBGRABuffer(const platform::media::PixelBuffer& buffer) {
  // Sizes of zero or less are refused before they are cast to unsigned, where a negative value
  // would become a huge one.
  if (buffer.pixelFormatType() != platform::media::kPixelFormatType32BGRA || buffer.width() <= 0 ||
      buffer.height() <= 0)
    return nullptr;
  auto image = platform::image::BitmapImage::make(uint32_t(buffer.width()), uint32_t(buffer.height()), 4);
  if (!image) return nullptr;
  for (int32_t y = 0; y < buffer.height(); ++y) {
    const uint8_t* in = buffer.baseAddress() + size_t(y) * buffer.bytesPerRow();
    uint8_t* out = image->row(uint32_t(y)).data();
    for (int32_t x = 0; x < buffer.width(); ++x) {
      out[4 * x + 0] = in[4 * x + 2];
      out[4 * x + 1] = in[4 * x + 1];
      out[4 * x + 2] = in[4 * x + 0];
      out[4 * x + 3] = in[4 * x + 3];
    }
  }
  return image;
}

}  // namespace

platform::ErrorPtr ZVSphericalFrameExtraction::makeError(int64_t code, std::string_view message) const {
  return ZVRendererUtilities::errorWithDescription(errorDomain_, code, message);
}

// ---- Creation ------------------------------------------------------------------------------

ZVSphericalFrameExtraction::ZVSphericalFrameExtraction(Provider provider, std::string_view errorDomain)
    : ZVSphericalVideoFrameSource(std::move(provider)),
      errorDomain_(errorDomain),
      framoraCameraRotation_(identityMatrix()),
      framoraCameraRotationPreRotate_(identityMatrix()) {}

ZVSphericalFrameExtraction::~ZVSphericalFrameExtraction() = default;

// Options are read first and the keyframing player last, so a player's stabilization state
// replaces the one in the options. Empty state data creates no player, and options that are not a
// dictionary leave the defaults in place.
void ZVSphericalFrameExtraction::configure(platform::Value options, std::optional<platform::Bytes> keyframingState) {
  options_ = std::move(options);
  if (keyframingState && !keyframingState->empty())
    keyframingPlayer_ = KeyframingPlayer::initWithStateData(*keyframingState);
  if (options_.isDictionary()) {
    if (const platform::Value* ers = options_.find(kZVSphericalFrameExtractorERSModeOnKey)) useERSMode_ = ers->toBool();
    if (const platform::Value* state = options_.find(kZVSphericalFrameExtractorZVMFStabilizationStateKey))
      ZVMFStabilizationStateNumber_ = state->toUInt64();
  }
  if (keyframingPlayer_) ZVMFStabilizationStateNumber_ = keyframingPlayer_->stabilizationState();
}

// A new player brings its stabilization state along; passing null removes the player but keeps the
// number last set.
void ZVSphericalFrameExtraction::setKeyframingPlayer(std::shared_ptr<KeyframingPlayer> player) {
  keyframingPlayer_ = std::move(player);
  if (keyframingPlayer_) ZVMFStabilizationStateNumber_ = keyframingPlayer_->stabilizationState();
}

// ---- A request -----------------------------------------------------------------------------

void ZVSphericalFrameExtraction::extractFrameAtTime(Time time, uint64_t stitchLevel, Completion completion) {
  std::optional<platform::URL> front, back;
  if (videoAssetProvider_) front = videoAssetProvider_->frontURL(), back = videoAssetProvider_->backURL();
  extractFrameAtTime(time, front, back, stitchLevel, std::move(completion));
}

void ZVSphericalFrameExtraction::extractFrameAtTime(Time time, std::optional<platform::URL>,
                                                   std::optional<platform::URL>, uint64_t stitchLevel,
                                                   Completion completion) {
  {
    // The renderer, the view and the frame slot belong to one request at a time.
    std::unique_lock lock(mutex_);
    if (requestRunning_) {
      // The lock is dropped before the refusal is delivered, so the client's handler may call back
      // into this object. The running request is not disturbed.
      lock.unlock();
      if (completion) completion(nullptr, nullptr, makeError(kRequestInProgress, "A frame extraction is already running."));
      return;
    }
    requestRunning_ = true;
    // The number identifies the request, so that a late render error can be matched to the one it
    // belongs to.
    ++requestNumber_;
    frameExtractorCompletionBlock_ = std::move(completion);
  }
  // Checked after the request is claimed, because complete() delivers an answer only while a
  // request is running.
  if (!videoAssetProvider_) {
    complete(nullptr, makeError(kExtractFailed, "Frame Extract failed."));
    return;
  }
  sampleTime_ = time;
  std::weak_ptr<ZVSphericalFrameExtraction> weakSelf = weak_from_this();
  // Holds the extractor weakly; if it is gone when the assets are ready, the rest of the request
  // is dropped.
  videoAssetProvider_->setupAssets([weakSelf, stitchLevel](const platform::ErrorPtr& error) {
    const auto self = weakSelf.lock();
    if (!self) return;
    if (error) {
      self->complete(nullptr, error);
      return;
    }
    self->continueRequest(stitchLevel);
  });
}

// Sets both times of the request and returns a third. sampleTime_ is the time asked for, used for
// keyframes; mediaSampleTime_ is the position inside the clip, used for decoding; the result is
// that position in the file's time, used for telemetry.
Time ZVSphericalFrameExtraction::lookupTimeForRequestedTime(Time requestedTime) {
  sampleTime_ = requestedTime;
  const Time clipStart = videoAssetProvider_->clipTimeRange().start;
  // With both a player and a director track, the clip's first frame is decoded whatever time was
  // requested.
  if (keyframingPlayer_ && videoAssetProvider_->directorTrackURL()) {
    mediaSampleTime_ = Time::zero();
    return clipStart;
  }
  // The generators read compositions that hold the clip from zero; the telemetry counts from
  // the start of the file, so every lookup adds the clip start.
  mediaSampleTime_ = keyframingPlayer_ ? keyframingPlayer_->mediaTimeForTime(requestedTime).mediaTime : requestedTime;
  if (mediaSampleTime_ == Time::zero()) return clipStart;
  return mediaSampleTime_ + clipStart;
}

// Gathers all that depends on the time before decoding starts, so that the later steps only pass
// these values along.
void ZVSphericalFrameExtraction::continueRequest(uint64_t stitchLevel) {
  const auto& provider = videoAssetProvider_;
  const Time lookup = lookupTimeForRequestedTime(sampleTime_);
  const float frameRate = provider->frameRate();
  const float delay = ZVSphericalUtilities::computeIsogDelayUsingFrameRate(frameRate);
  const auto metadataProvider = provider->frameMetadataProvider();
  std::shared_ptr<ZVSphericalFrameMetadata> iqMetadata;
  bool replaceMetadata = false;
  // Only this case replaces the slot's metadata, even with a null result; otherwise framesDecoded
  // passes on what the slot already holds.
  if (provider->assetProjection() == 1 && metadataProvider) {
    iqMetadata = metadataProvider->getIQMetadataForTime(lookup, false, frameRate,
                                                        Time::makeWithSeconds(delay, lookup.timescale()));
    replaceMetadata = true;
  }
  // A number carried by the motion map overrides the one from the options or the player, and it
  // stays in the member for later requests.
  if (const auto map = provider->motionMap(); map && map->zvmfStabilizationStateNumber())
    ZVMFStabilizationStateNumber_ = map->zvmfStabilizationStateNumber();

  // An index stays empty when its source is absent, which is different from frame 0. Warp and
  // nadir frames are counted from the serializer's own starting offset, ERS frames from the
  // provider's telemetry offset.
  std::optional<int64_t> warpIndex, nadirIndex, ersIndex;
  if (const auto warp = provider->warpSerializer())
    warpIndex = ZVSphericalUtilities::frameNumberForTime(lookup, false, warp->startingOffset(), frameRate);
  if (const auto nadir = provider->nadirSerializer())
    nadirIndex = ZVSphericalUtilities::frameNumberForTime(lookup, false, nadir->startingOffset(), frameRate);
  if (provider->stabilizationParser() && useERSMode_)
    ersIndex = ZVSphericalUtilities::frameNumberForTime(lookup, false, provider->telemetryOffset(), frameRate);

  simd_float4x4 stabilization = identityMatrix(), iori = identityMatrix();
  const Time offset = provider->telemetryOffset();
  // The old parser is asked first, and a sample from the metadata provider below replaces its
  // rotation. If neither has a sample the rotation remains the identity.
  if (const auto old = provider->oldStabilizationParser())
    if (const auto sample = old->quaternionForTime(lookup, offset, frameRate))
      stabilization = ZVSphericalUtilities::rotationMatrixFromQuaternion(sample->quat());
  if (metadataProvider) {
    // State 4 is used when neither options, player nor motion map has set one.
    const unsigned state = unsigned(ZVMFStabilizationStateNumber_.value_or(4));
    if (const auto sample = metadataProvider->getMetadataForTime(lookup, false, frameRate, offset, state))
      stabilization = ZVSphericalUtilities::rotationMatrixFromQuaternion(sample->quat());
    iori = ZVSphericalUtilities::rotationMatrixFromQuaternion(
        metadataProvider->getIORIQuatForTime(lookup, false, frameRate, offset));
  }
  if (replaceMetadata) setFrameMetadata(iqMetadata);
  decodeFrames(stitchLevel, stabilization, iori, ersIndex, warpIndex, nadirIndex);
}

ZVSphericalFrameExtraction::Generator ZVSphericalFrameExtraction::makeGenerator(
    const std::shared_ptr<platform::media::MutableComposition>& composition, platform::Size maximumSize) const {
  auto generator = platform::media::AssetImageGenerator::assetImageGeneratorWithAsset(composition);
  if (!generator) return nullptr;
  // Zero tolerance on both sides makes the generator decode the frame at the exact time; with
  // slack it could return a neighbouring one, which would not match the telemetry and indices
  // looked up for this time.
  generator->setRequestedTimeToleranceBefore(Time::zero());
  generator->setRequestedTimeToleranceAfter(Time::zero());
  generator->setMaximumSize(maximumSize.width, maximumSize.height);
  return generator;
}

// Chooses the generators by source layout, then starts the chain of decodes. The number of
// generators in each layout is meant to line up with the provider's buffer count, which
// framesDecoded checks.
void ZVSphericalFrameExtraction::decodeFrames(uint64_t stitchLevel, const simd_float4x4& stabilization,
                                             const simd_float4x4& iori, std::optional<int64_t> ersIndex,
                                             std::optional<int64_t> warpIndex, std::optional<int64_t> nadirIndex) {
  using platform::media::MediaType;
  using platform::media::MutableComposition;
  const auto& provider = videoAssetProvider_;
  // A composition of one source track holding the clip range from zero.
  auto clipOf = [&](const std::shared_ptr<platform::media::URLAsset>& asset,
                    const std::shared_ptr<MutableComposition>& fallback, size_t trackIndex)
      -> std::shared_ptr<MutableComposition> {
    // Without a loaded asset the provider's own composition is used where the caller passes one;
    // the two-track layout passes null.
    if (!asset) return fallback;
    const auto tracks = asset->tracksWithMediaType(MediaType::Video);
    // A file with fewer tracks than needed gives null here instead of an access past the end.
    if (trackIndex >= tracks.size()) return nullptr;
    auto composition = MutableComposition::create();
    auto track = composition->addMutableTrackWithMediaType(MediaType::Video);
    // insertTimeRange returns an error, so a non-null result is the failure case. Inserting at
    // zero is what makes mediaSampleTime_ the right time to decode.
    if (!track || track->insertTimeRange(provider->clipTimeRange(), tracks[trackIndex], asset, Time::zero()))
      return nullptr;
    return composition;
  };

  std::vector<Generator> generators;
  const platform::Size size = provider->assetSize();
  if (provider->numberOfBuffers() < 2) {
    const auto asset = provider->stitchedAsset() ? provider->stitchedAsset() : provider->singleAsset();
    // For projection 3 the limit is twice the asset width: an asset size of 3840 × 1920 allows an
    // image of 7680 × 1920.
    const platform::Size maximum{provider->assetProjection() == 3 ? size.width * 2 : size.width, size.height};
    stitchedImageGenerator_ = makeGenerator(clipOf(asset, provider->stitchedVideo(), 0), maximum);
    generators = {stitchedImageGenerator_};
  } else if (provider->assetProjection() == 6 || provider->assetProjection() == 7) {
    const auto asset = provider->stitchedAsset() ? provider->stitchedAsset() : provider->singleAsset();
    // This layout needs both tracks of one file and has no composition to fall back on, so a
    // missing asset gets its own error before any decoding.
    if (!asset) {
      complete(nullptr, makeError(kNoURLAsset, "Frame Extract failed. No AVURLAsset"));
      return;
    }
    // Tracks 0 and 1 of the same asset supply the top and bottom pictures, in that order; the
    // order is kept in the buffers.
    topImageGenerator_ = makeGenerator(clipOf(asset, nullptr, 0), size);
    bottomImageGenerator_ = makeGenerator(clipOf(asset, nullptr, 1), size);
    generators = {topImageGenerator_, bottomImageGenerator_};
  } else {
    // Front and back come from separate assets, each from its first video track.
    frontImageGenerator_ = makeGenerator(clipOf(provider->frontAsset(), provider->frontVideo(), 0), size);
    backImageGenerator_ = makeGenerator(clipOf(provider->backAsset(), provider->backVideo(), 0), size);
    generators = {frontImageGenerator_, backImageGenerator_};
  }

  // The images are decoded one after the other; the second is asked for only once the first
  // has become a buffer. Whatever fails, the count of buffers tells on the main queue.
  auto decoding = std::make_shared<Decoding>();
  decoding->generators = std::move(generators);
  decoding->time = mediaSampleTime_;
  std::weak_ptr<ZVSphericalFrameExtraction> weakSelf = weak_from_this();
  // This closure is stored in the Decoding it refers to, so it holds it weakly; a strong pointer
  // would form a cycle. The generator's handler in decodeNext keeps it alive while an image is
  // being decoded.
  decoding->finished = [weakSelf, decoding = std::weak_ptr<Decoding>(decoding), stitchLevel, stabilization, iori,
                        ersIndex, warpIndex, nadirIndex] {
    const auto done = decoding.lock();
    if (!done) return;
    // Copied before the hop to the main queue, because the Decoding may be gone by the time the
    // block runs there.
    std::vector<platform::media::PixelBufferPtr> buffers = done->buffers;
    platform::DispatchQueue::main()->async([=] {
      if (const auto self = weakSelf.lock())
        self->framesDecoded(buffers, stitchLevel, stabilization, iori, ersIndex, warpIndex, nadirIndex);
    });
  };
  decodeNext(decoding);
}

// The number of buffers so far is also the index of the next generator. With two generators the
// calls see 0, then 1, then 2, and the last one finds nothing left and finishes; a null generator
// ends the chain the same way.
void ZVSphericalFrameExtraction::decodeNext(const std::shared_ptr<Decoding>& decoding) {
  using platform::media::AssetImageGeneratorResult;
  const size_t index = decoding->buffers.size();
  const Generator generator = index < decoding->generators.size() ? decoding->generators[index] : nullptr;
  if (!generator) {
    decoding->finished();
    return;
  }
  generator->generateCGImagesAsynchronouslyForTimes(
      {decoding->time}, [decoding](Time, const platform::media::AssetImageGenerator::Image& image, Time,
                                   AssetImageGeneratorResult result, const platform::ErrorPtr&) {
        platform::media::PixelBufferPtr buffer;
        if (result == AssetImageGeneratorResult::Succeeded && image) buffer = bgraBufferFromImage(*image);
        // Stops with fewer buffers than expected rather than passing the error on; framesDecoded
        // recognises the failure by that count.
        if (!buffer) {
          decoding->finished();
          return;
        }
        decoding->buffers.push_back(std::move(buffer));
        decodeNext(decoding);
      });
}

void ZVSphericalFrameExtraction::framesDecoded(std::vector<platform::media::PixelBufferPtr> buffers,
                                              uint64_t stitchLevel, const simd_float4x4& stabilization,
                                              const simd_float4x4& iori, std::optional<int64_t> ersIndex,
                                              std::optional<int64_t> warpIndex, std::optional<int64_t> nadirIndex) {
  const auto& provider = videoAssetProvider_;
  // The one check for failures anywhere in the decode chain: a two-buffer source that delivered
  // one image, or none, is answered with an error here.
  if (int(buffers.size()) != provider->numberOfBuffers()) {
    complete(nullptr, makeError(kExtractFailed, "Frame Extract failed."));
    return;
  }
  setCurrentPixelBuffers(std::move(buffers), stabilization, ersIndex, warpIndex, nadirIndex, iori, frameMetadata());
  // Runs before the sizes are computed because it sets writerAspectRatio_, which the punch size
  // depends on.
  const bool reframed = updateReframingShape();
  const platform::Size working =
      ZVSphericalUtilities::calculateWorkingTextureSizeFromInput(provider->assetSize(), 6, provider->assetProjection());
  platform::Size punch, pixels;
  uint64_t outputProjection = 0;
  // A reframed picture is rendered at the punch size, while writerOutputSize_ is derived from it
  // separately. The whole picture uses the ERP output size for both, leaves the punch size at its
  // default and selects output projection 1.
  if (reframed) {
    punch = ZVSphericalUtilities::punchTextureFromWorkingTextureSize(working, writerAspectRatio_);
    writerOutputSize_ = ZVSphericalUtilities::writerOutputSizeForPunchInputSize(punch, false);
    pixels = punch;
  } else {
    writerOutputSize_ = ZVSphericalUtilities::writerERPOutputSizeForWorkingTextureSize(working, false);
    pixels = writerOutputSize_;
    outputProjection = 1;
  }
  writerPixelWidth_ = pixels.width;
  writerPixelHeight_ = pixels.height;
  makeRendererForRequest(stitchLevel, working, punch, outputProjection);
}

// Decides the output shape and returns true when the picture is a reframed view. A motion map with
// a director track takes precedence over the keyframing player, and without either the whole
// picture is produced.
bool ZVSphericalFrameExtraction::updateReframingShape() {
  const auto& provider = videoAssetProvider_;
  const auto map = provider->motionMap();
  if (provider->directorTrackURL() && map) {
    // Storing the map here also makes it the source of the camera view in
    // updateFramoraFOVAndRotationCheck, ahead of the player.
    framoraMotionMap_ = map;
    // An aspect number stored for keyframing is preferred to the map's own punch aspect and
    // orientation.
    if (const auto number = map->keyframingAspectRatioNumber()) {
      const auto [aspect, portrait] = writerAspectForKeyframingAspectNumber(*number);
      writerAspectRatio_ = aspect;
      writerIsPortrait_ = portrait;
    } else {
      writerAspectRatio_ = map->punchAspectRatio();
      writerIsPortrait_ = map->isPortrait();
    }
    return true;
  }
  if (keyframingPlayer_) {
    const KeyframingAspectRatio aspect = keyframingPlayer_->keyframingAspectRatio();
    writerAspectRatio_ = aspect.aspectRatio;
    writerIsPortrait_ = aspect.vertical;
    return true;
  }
  // The whole picture is never turned, whatever an earlier request asked.
  writerAspectRatio_ = 0;
  writerIsPortrait_ = false;
  return false;
}

std::pair<uint64_t, bool> ZVSphericalFrameExtraction::writerAspectForKeyframingAspectNumber(uint64_t number) {
  const auto shape = ZVKeyframeModeAspectRatio::playerAspectRatioFromKeyframeModeAspectRatio(number);
  return {shape.aspectRatio, shape.vertical};
}

// The view has to be updated first, since render() reads the field of view and rotations from
// members. Both rely on the shape that updateReframingShape has set.
void ZVSphericalFrameExtraction::viewAndRender() {
  updateFramoraFOVAndRotationCheck();
  render();
}

void ZVSphericalFrameExtraction::updateFramoraFOVAndRotationCheck() {
  if (framoraMotionMap_) {
    // The map is read in file time, so the clip start is added back to the clip position.
    const ZVFramoraRotationAndFOV view = ZVSphericalUtilities::framoraRotationAndFOVForTime(
        mediaSampleTime_ + videoAssetProvider_->clipTimeRange().start, *framoraMotionMap_, true, true);
    // An invalid result leaves the previous view in place; until one is set, both rotations are
    // the identity.
    if (view.valid) {
      framoraCameraRotation_ = view.rotation;
      framoraCameraRotationPreRotate_ = view.unadjustedRotation;
      framoraFov_ = view.fieldOfView;
    }
    // With a motion map the player is not consulted for the view, even if the map had none for
    // this time.
    return;
  }
  if (!keyframingPlayer_) return;
  // Keyframes are looked up by the requested time, not by the media time the player maps it to.
  if (const auto keyframe = keyframingPlayer_->keyframeAnimationPositionForTime(sampleTime_)) {
    framoraFov_ = keyframe->fov();
    const simd_float4x4 rotation = fromGLK(keyframe->cameraRotation());
    // A portrait view is rendered lying on its side, and finishWithRenderedBuffer turns the
    // finished image. The unrotated member is left alone on this path.
    framoraCameraRotation_ = writerIsPortrait_ ? turnedForPortrait(rotation) : rotation;
  }
}

// Tries a motion-blurred pass when the keyframe at this time asks for one, and otherwise renders a
// single view.
void ZVSphericalFrameExtraction::render() {
  if (keyframingPlayer_) {
    const auto keyframe = keyframingPlayer_->keyframeAnimationPositionForTime(sampleTime_);
    if (keyframe && keyframe->motionBlurEnabled()) {
      int count = 0;
      const std::vector<MotionBlurSample> samples = keyframingPlayer_->motionBlurKeyframeRenderAtTime(
          sampleTime_, videoAssetProvider_->frameRate(), *keyframe, 33, &count, framoraMotionMap_ == nullptr,
          framoraFov_, toGLK(framoraCameraRotationPreRotate_));
      // Without usable samples the code falls through to the single view below, so a blur that
      // yields nothing still gives a picture.
      if (!samples.empty() && count > 0) {
        // The keyframing player turns each sample of a vertical aspect itself, as the single
        // view is turned here: a portrait blur stands up without a second turn.
        std::vector<ZVRendererMotionSample> motion;
        motion.reserve(samples.size());
        for (const MotionBlurSample& sample : samples) motion.push_back({fromGLK(sample.cameraRotation), sample.fov});
        ZVRendererPunch punch;
        punch.setMotion(motion, count, writerAspectRatio_);
        renderWithPunch(std::move(punch), true);
        return;
      }
    }
  }
  ZVRendererPunch punch;
  punch.setFOV(framoraFov_, framoraCameraRotation_, writerAspectRatio_);
  renderWithPunch(std::move(punch), false);
}

void ZVSphericalFrameExtraction::renderWithPunch(ZVRendererPunch punch, bool motion) {
  std::weak_ptr<ZVSphericalFrameExtraction> weakSelf = weak_from_this();
  platform::DispatchQueue::global(platform::QueuePriority::Default)->async([weakSelf, punch = std::move(punch), motion] {
    const auto self = weakSelf.lock();
    if (!self) return;
    uint64_t request = 0;
    {
      // Read before the pass begins, so an error from it is tied to the request that started it.
      std::lock_guard lock(self->mutex_);
      request = self->requestNumber_;
    }
    // A null result does not answer the request; the picture arrives through
    // finishWithRenderedBuffer.
    const platform::ErrorPtr error = self->renderPunch(punch, motion);
    // A pass that failed may have handed its error back through the writer already, and the
    // client may have started the next request from that answer: this error is then not that
    // request's.
    if (error) self->complete(nullptr, error, request);
  });
}

// Answers the running request at most once. Without a number it answers whichever request is
// running; with one, only the matching request.
void ZVSphericalFrameExtraction::complete(const Image& image, const platform::ErrorPtr& error,
                                         std::optional<uint64_t> request) {
  Completion completion;
  {
    std::lock_guard lock(mutex_);
    // If request 7 fails through the writer and the client has already started request 8, the late
    // error for 7 stops here and 8 goes on.
    if (!requestRunning_ || (request && *request != requestNumber_)) return;  // answered already
    // Cleared before the client is called, and the call is made without the lock, so the
    // completion itself may start the next extraction.
    requestRunning_ = false;
    completion = std::move(frameExtractorCompletionBlock_);
    frameExtractorCompletionBlock_ = nullptr;
  }
  if (completion) completion(image, image, error);
}

// ---- The rendered picture ------------------------------------------------------------------

platform::media::PixelBufferPtr ZVSphericalFrameExtraction::newWriterPixelBuffer() {
  platform::media::PixelBufferPtr buffer;
  return ZVSphericalUtilities::setupPixelBuffer(&buffer, writerPixelBufferSize()) ? buffer : nullptr;
}

void ZVSphericalFrameExtraction::finishWithRenderedBuffer(const platform::media::PixelBufferPtr& pixelBuffer,
                                                          const platform::ErrorPtr& error) {
  // A missing buffer without an error still answers the client, with the general extraction error.
  if (error || !pixelBuffer) {
    complete(nullptr, error ? error : makeError(kExtractFailed, "Frame Extract failed."));
    return;
  }
  // The base address has to be locked while the CPU reads the pixels. It is unlocked before the
  // result is checked, so the failure path does not leave it locked.
  pixelBuffer->lockBaseAddress();
  Image image = imageFromBGRABuffer(*pixelBuffer);
  pixelBuffer->unlockBaseAddress();
  if (!image) {
    complete(nullptr, makeError(kImageFromPixelBufferFailed, "Failed to create Image from CVPixelBuffer."));
    return;
  }
  // Second half of the portrait handling: the view was turned on its side for rendering, so a 1920
  // × 1080 picture leaves here as 1080 × 1920.
  if (writerIsPortrait_) image = ZVSphericalUtilities::rotateCGImage90Degrees(image);
  complete(image, nullptr);
}

void ZVSphericalFrameExtraction::rendererFailed(const platform::ErrorPtr& error) {
  {
    std::lock_guard lock(mutex_);
    // The error is kept even when no request is running, in which case complete() does nothing.
    // The lock is released first because complete() takes the same mutex.
    rendererFailedError_ = error;
  }
  complete(nullptr, error);
}

// ---- The frame slot ------------------------------------------------------------------------

bool ZVSphericalFrameExtraction::mediaNeedsToBeStitched() const {
  // Without a provider the answer is false, not an error.
  return videoAssetProvider_ && !videoAssetProvider_->assetIsStitched();
}

platform::ErrorPtr ZVSphericalFrameExtraction::rendererFailedError() const {
  std::lock_guard lock(mutex_);
  return rendererFailedError_;
}
