/*
 * Works out the data that accompanies a video frame: row numbers into side files, rotation
 * matrices and metadata. The buffer count and projection give a layout, sourcesFor() collects what
 * the provider offers for it, read() looks everything up for one display time, and route() decides
 * by stabilization mode whether a value goes with the frame or into the current state. The steps
 * share nothing but the structs passed between them, so each can be run again for another frame or
 * mode.
 */
#include "OmniraKit/Players/ZVPlayerFrameSideData.h"

#include <cmath>

#include "OmniraKit/AssetProviders/DirectorTrack/ZVSphericalTimestampedQuaternion.h"
#include "OmniraKit/AssetProviders/FrameMetadata/ZVZVMFFrameMetadata.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Players/ZVPlayerMatrices.h"

using Time = ZVPlayerFrameSideData::Time;
using Matrix = ZVPlayerFrameSideData::Matrix;
using SourceLayout = ZVPlayerFrameSideData::SourceLayout;

namespace {

// The rotation of a sample's quaternion; none for a missing sample or one with no direction
// (a zero or non-finite quaternion would normalise to NaN).
std::optional<Matrix> rotationOf(const std::shared_ptr<ZVSphericalTimestampedQuaternion>& sample) {
  if (!sample) return std::nullopt;
  const platform::simd_float4 q = sample->quat();
  // The squares are summed in double because a component of 1e30 squared would overflow a float
  // and the sample would be rejected as non-finite.
  const double norm = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]);
  if (!std::isfinite(norm) || norm == 0) return std::nullopt;
  return ZVSphericalUtilities::rotationMatrixFromQuaternion(q);
}

}  // namespace

ZVPlayerFrameSideData::SourceLayout ZVPlayerFrameSideData::sourceLayoutFor(int numberOfBuffers, int64_t assetProjection) {
  // The count is tested first, so one buffer gives Single even with projection 6 or 7. Two buffers
  // give TopBottom with projection 7 and FrontBack with, say, 3.
  if (numberOfBuffers < 2) return SourceLayout::Single;
  return assetProjection == 6 || assetProjection == 7 ? SourceLayout::TopBottom : SourceLayout::FrontBack;
}

ZVPlayerFrameSideData::Data ZVPlayerFrameSideData::read(const Sources& sources, Time displayTime) {
  // Starts from identity matrices and empty rows, so a source that is absent or has no usable
  // sample leaves a neutral value.
  Data data{ZVPlayerMatrices::identity(), ZVPlayerMatrices::identity(), std::nullopt, std::nullopt, std::nullopt, nullptr, false,
                     false};
  const auto frameNumber = [&](Time offset) -> int64_t {
    return ZVSphericalUtilities::frameNumberForTime(displayTime, false, offset, sources.frameRate);
  };
  // The single layout carries no warp or nadir row.
  if (sources.layout != SourceLayout::Single) {
    if (sources.warpStartingOffset) data.warpRow = frameNumber(*sources.warpStartingOffset);
    if (sources.nadirStartingOffset) data.nadirRow = frameNumber(*sources.nadirStartingOffset);
  }
  const auto& metadata = sources.frameMetadataProvider;
  // Metadata alone does not open this block for FrontBack; that layout takes its metadata as a
  // whole further down.
  const bool gate = sources.hasERSParser || sources.oldStabilizationParser ||
                    (sources.layout != SourceLayout::FrontBack && metadata);
  if (gate) {
    if (sources.hasERSParser) data.ersRow = frameNumber(sources.offset);
    if (sources.oldStabilizationParser) {
      if (const auto rotation = rotationOf(
              sources.oldStabilizationParser->quaternionForTime(displayTime, sources.offset, sources.frameRate))) {
        data.stabilizationMatrix = *rotation;
        data.olderFileRotation = true;
      }
    }
    // Runs after the older parser, so a usable rotation found here replaces that one, while a
    // missing or zero one leaves it standing. readZVMF is set in both cases.
    if (sources.layout != SourceLayout::FrontBack && metadata) {
      data.readZVMF = true;
      if (const auto rotation = rotationOf(metadata->getMetadataForTime(
              displayTime, false, sources.frameRate, sources.offset, sources.zvmfStabilizationState)))
        data.stabilizationMatrix = *rotation;
    }
  }
  if (sources.layout != SourceLayout::FrontBack && metadata) {
    // This lookup returns a bare quaternion, which is wrapped in a sample only to pass the same
    // check in rotationOf(); an unusable one leaves ioriMatrix at identity.
    const platform::simd_float4 q = metadata->getIORIQuatForTime(displayTime, false, sources.frameRate, sources.offset);
    if (const auto rotation = rotationOf(std::make_shared<ZVSphericalTimestampedQuaternion>(0, q)))
      data.ioriMatrix = *rotation;
  }
  if (sources.layout == SourceLayout::FrontBack && metadata)
    data.metadata = metadata->getIQMetadataForTime(displayTime, false, sources.frameRate, sources.offset);
  return data;
}

ZVPlayerFrameSideData::Routed ZVPlayerFrameSideData::route(const Data& data, uint64_t stabilizationMode) {
  Routed routed{data.stabilizationMatrix, std::nullopt, std::nullopt, false, std::nullopt};
  // Without the older file's own mode its rotation is kept aside for a later switch to that mode.
  if ((stabilizationMode == 0 || stabilizationMode == 2) && data.olderFileRotation) {
    routed.currentMatrix = data.stabilizationMatrix;
    routed.frameMatrix = ZVPlayerMatrices::identity();
  }
  // With row 120, mode 2 sends 120 along with the frame and leaves the current row alone; other
  // modes make 120 the current row.
  if (stabilizationMode == 2) {
    routed.frameERSRow = data.ersRow;
  } else {
    // Set even when the row is empty, so the receiver can tell a current row to be cleared from
    // one to be left as it is.
    routed.setsCurrentERSRow = true;
    routed.currentERSRow = data.ersRow;
  }
  return routed;
}

ZVPlayerFrameSideData::Sources ZVPlayerFrameSideData::sourcesFor(const ZVSphericalAssetProviderProtocol* provider,
                                                                 SourceLayout layout, float frameRate,
                                                                 unsigned zvmfStabilizationState) {
  Sources sources;
  sources.layout = layout;
  sources.frameRate = frameRate;
  sources.zvmfStabilizationState = zvmfStabilizationState;
  // Without a provider the result carries just the layout, frame rate and stabilization state.
  if (!provider) return sources;
  sources.hasERSParser = provider->stabilizationParser() != nullptr;
  sources.oldStabilizationParser = provider->oldStabilizationParser();
  sources.frameMetadataProvider = provider->frameMetadataProvider();
  const auto* video = dynamic_cast<const ZVSphericalVideoAssetProvider*>(provider);
  // Other kinds of provider stop here, with no warp or nadir offset and the default time offset.
  if (!video) return sources;
  if (const auto warp = video->warpSerializer()) sources.warpStartingOffset = warp->startingOffset();
  if (const auto nadir = video->nadirSerializer()) sources.nadirStartingOffset = nadir->startingOffset();
  const Time telemetry =
      layout == SourceLayout::Single
          ? ZVSphericalUtilities::extractTelemetryOffsetFromURL(
                video->frontURL() ? std::optional<std::filesystem::path>(video->frontURL()->path()) : std::nullopt)
          : video->telemetryOffset();
  const Time clipStart = video->clipTimeRange().start;
  // The two offsets add up: telemetry of 0.5 s and a clip start of 2 s give 2.5 s. An invalid part
  // counts as zero, because adding it would make the whole sum invalid.
  sources.offset = (telemetry.isValid() ? telemetry : Time::zero()) + (clipStart.isValid() ? clipStart : Time::zero());
  return sources;
}

