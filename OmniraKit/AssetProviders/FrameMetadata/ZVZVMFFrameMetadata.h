#pragma once
// The telemetry frame-metadata provider of a 360 clip: per video time, the stabilization
// quaternion for a stabilization state (0 none, 1 anti-shake, 2 world lock, 3 horizon level,
// others all on), the raw image orientation and the exposure of both lenses. The tables are read
// once at creation; the anti-shake and horizon-level results are generated forward on demand and
// regenerated from frame 0 when the state changes. Used from one render or export queue at a
// time: concurrent requests must be serialised by the caller.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OmniraKit/AssetProviders/DirectorTrack/ZVSphericalTimestampedQuaternion.h"
#include "OmniraKit/AssetProviders/FrameMetadata/ZVMFFrameMetadata.h"
#include "OmniraKit/AssetProviders/FrameMetadata/ZVSphericalFrameMetadata.h"
#include "OmniraKit/AssetProviders/Math/SIMDMath.h"
#include "platform/media/Time.h"

class ZVZVMFFrameMetadata {
 public:
  // Null when the clip has no usable orientation telemetry.
  static std::shared_ptr<ZVZVMFFrameMetadata> initWithFilePath(const std::string& path);
  // Null when the front file has no matching shutter and gain telemetry.
  static std::shared_ptr<ZVZVMFFrameMetadata> initWithFrontFilePathAndBackFilePath(const std::string& front,
                                                                                  const std::string& back);
  // Tables given directly (a clip already read); `timeLapse` follows the first record.
  static std::shared_ptr<ZVZVMFFrameMetadata> initWithFrameData(std::vector<ZVMFFrameMetadata::FrameData> output);

  std::shared_ptr<ZVSphericalTimestampedQuaternion> getMetadataForTime(platform::media::Time time,
                                                                       bool isSamplePresentationTime, float frameRate,
                                                                       platform::media::Time offset, unsigned state);
  // x, y, z, w of the frame's image orientation; the identity without data.
  simd_float4 getIORIQuatForTime(platform::media::Time time, bool isSamplePresentationTime, float frameRate,
                                 platform::media::Time offset) const;
  std::shared_ptr<ZVSphericalFrameMetadata> getIQMetadataForTime(platform::media::Time time,
                                                                 bool isSamplePresentationTime, float frameRate,
                                                                 platform::media::Time offset) const;
  // Times before the first frame give frame 0.
  static int frameIndexFromSampleTime(platform::media::Time time, bool isSamplePresentationTime,
                                      platform::media::Time offset, float frameRate);

  bool hasCoriIoriGrav() const { return hasCoriIoriGrav_; }
  bool hasIsogShut() const { return hasIsogShut_; }
  bool timeLapse() const { return timeLapse_; }
  const std::vector<ZVMFFrameMetadata::FrameData>& output() const { return output_; }

 private:
  Quat::Quaternion antiShakeForFrameIndex(int i, const Quat::Quaternion& cori, const Quat::Quaternion& iori);
  Quat::Quaternion worldLockOnlyWithCori(const Quat::Quaternion& cori, const Quat::Quaternion& iori) const;
  Quat::Quaternion horizonLevelOnlyForFrameIndex(int i, const Quat::Quaternion& cori, const Quat::Quaternion& iori);
  Quat::Quaternion allStabilizationOnForFrameIndex(int i, const Quat::Quaternion& cori, const Quat::Quaternion& iori);
  void coriFilter();
  Quat::Quaternion getOrient(int k) const;
  Quat::Quaternion processRollFromCameraOrient(const Quat::Quaternion& cam, const Quat::Quaternion& prev,
                                               const Quat::Quaternion& roll, int k);
  void generateAntiShakeToEndIndex(int end);
  Quat::Quaternion horizonLevelQuatForIndex(int k, bool useCoriFiltered) const;
  void generateWorldLockStabToEndIndex(int end);
  int lastIndex(int index) const;
  const Quat::Quaternion& chosenCori(int k) const;

  std::vector<ZVMFFrameMetadata::FrameData> output_;
  std::vector<ZVMFFrameMetadata::FrameIQData> outputIQ_;
  int16_t hlRotStrategy_ = 0;
  int currentStabilizationStateQuatsIndex_ = 0;
  float prevAngle_ = 0;
  float prevCamAngle_ = 0;
  Quat::Quaternion prevRollOrient_;
  unsigned lastState_ = 0;
  bool hasCoriIoriGrav_ = false;
  bool hasIsogShut_ = false;
  bool timeLapse_ = false;
};
