#pragma once
// The side data a 360° player view hands over with each video frame, by the source's layout:
// the stabilization rotation (the older text file's or the telemetry's), the image-orientation
// rotation, the rows of the rolling-shutter stabilization, warp and nadir files, and the lens
// exposure record; then where the view's stabilization mode sends it — onto the frame, or aside
// into the view's current stabilization fields for a later change of mode. A sample that is
// missing, or whose quaternion has no direction, leaves the identity (never a NaN rotation).
// Pure functions of what they are given; the parsers are asked on the caller's thread.

#include <cstdint>
#include <memory>
#include <optional>

#include "OmniraKit/AssetProviders/FrameMetadata/ZVSphericalFrameMetadata.h"
#include "OmniraKit/AssetProviders/ZVSphericalAssetProviderProtocol.h"
#include "platform/gpu/SIMD.h"
#include "platform/media/Time.h"

class ZVOldSphericalStabilizationParser;
class ZVZVMFFrameMetadata;

class ZVPlayerFrameSideData {
 public:
  using Time = platform::media::Time;
  using Matrix = platform::simd_float4x4;

  // How the source stores its lenses: one track; two tracks of one file (dual-track EAC); two
  // fisheye files.
  enum class SourceLayout { None, Single, TopBottom, FrontBack };
  // Fewer than 2 buffers: single; else projections 6 and 7 top/bottom, any other front/back.
  static SourceLayout sourceLayoutFor(int numberOfBuffers, int64_t assetProjection);

  // What a frame's side data is read from; every part may be missing.
  struct Sources {
    SourceLayout layout = SourceLayout::Single;
    bool hasERSParser = false;
    std::shared_ptr<ZVOldSphericalStabilizationParser> oldStabilizationParser;
    std::shared_ptr<ZVZVMFFrameMetadata> frameMetadataProvider;
    std::optional<Time> warpStartingOffset, nadirStartingOffset;
    Time offset = Time::zero();  // telemetry offset plus clip start
    float frameRate = 0;
    unsigned zvmfStabilizationState = 4;
  };
  // The sources of a provider's frames. The single layout's telemetry offset comes from its
  // front file's name, the pairs' from the provider; a missing offset or clip start counts as 0.
  static Sources sourcesFor(const ZVSphericalAssetProviderProtocol* provider, SourceLayout layout, float frameRate,
                            unsigned zvmfStabilizationState);

  // A frame's side data before the stabilization mode routes it.
  struct Data {
    Matrix stabilizationMatrix;
    Matrix ioriMatrix;
    std::optional<int64_t> ersRow, warpRow, nadirRow;
    std::shared_ptr<ZVSphericalFrameMetadata> metadata;
    bool olderFileRotation = false;  // the matrix came from the older text stabilization file
    bool readZVMF = false;           // the telemetry was asked for this frame
  };
  static Data read(const Sources& sources, Time displayTime);

  // Modes: 0 none, 1 the older text file, 2 the rolling-shutter file. What the frame carries, and
  // what goes to the view's current fields instead (none: they are left alone).
  struct Routed {
    Matrix frameMatrix;
    std::optional<int64_t> frameERSRow;
    std::optional<Matrix> currentMatrix;
    bool setsCurrentERSRow = false;
    std::optional<int64_t> currentERSRow;
  };
  static Routed route(const Data& data, uint64_t stabilizationMode);
};
