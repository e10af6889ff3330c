#pragma once
// A director track (reframing path) of a 360° clip: the motion segments in time order, the
// source of the clip's stabilization (a stabilization file, an array of orientation samples or a
// telemetry stabilization state; at most one), the output aspect ratio in the older form
// (punchAspectRatio, isPortrait) or the keyframing form, and a name. Saved as a keyed archive
// (files ending in ".stimm"); readFromFile also smooths it through ZVDirectorTrackStabilizer.
// One thread at a time; copies share the segments and samples.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionSegment.h"
#include "OmniraKit/AssetProviders/DirectorTrack/ZVSphericalTimestampedQuaternion.h"
#include "platform/foundation/Bytes.h"
#include "platform/media/Time.h"
#include "platform/media/TimeRange.h"

inline constexpr std::string_view kMotionMapFileExtension = "stimm";

class MotionMap : public platform::KeyedArchivable {
 public:
  using Segments = std::vector<std::shared_ptr<MotionSegment>>;
  using Samples = std::vector<std::shared_ptr<ZVSphericalTimestampedQuaternion>>;
  static constexpr std::string_view kClassName = "MotionMap";

  MotionMap() = default;

  // Older aspect form. A path is split into its directory and its last component.
  static std::shared_ptr<MotionMap> initWithMotionSegmentsStabilizationFilePath(
      std::optional<Segments> segments, const std::string& stabilizationFilePath, uint64_t punchAspectRatio,
      bool isPortrait, std::optional<std::string> name);
  static std::shared_ptr<MotionMap> initWithMotionSegmentsStabilizationFilePathDirectory(
      std::optional<Segments> segments, std::optional<std::string> directory, std::optional<std::string> fileName,
      uint64_t punchAspectRatio, bool isPortrait, std::optional<std::string> name);
  static std::shared_ptr<MotionMap> initWithMotionSegmentsStabilizationArray(
      std::optional<Segments> segments, std::optional<Samples> stabilizationArray, uint64_t punchAspectRatio,
      bool isPortrait, std::optional<std::string> name);
  static std::shared_ptr<MotionMap> initWithMotionSegmentsZvmfStabilizationState(
      std::optional<Segments> segments, uint64_t zvmfStabilizationState, uint64_t punchAspectRatio, bool isPortrait,
      std::optional<std::string> name);
  // Keyframing aspect form.
  static std::shared_ptr<MotionMap> initWithMotionSegmentsStabilizationFilePathKeyframingAspectRatio(
      std::optional<Segments> segments, const std::string& stabilizationFilePath, uint64_t keyframingAspectRatio,
      std::optional<std::string> name);
  static std::shared_ptr<MotionMap> initWithMotionSegmentsStabilizationFilePathDirectoryKeyframingAspectRatio(
      std::optional<Segments> segments, std::optional<std::string> directory, std::optional<std::string> fileName,
      uint64_t keyframingAspectRatio, std::optional<std::string> name);
  static std::shared_ptr<MotionMap> initWithMotionSegmentsStabilizationArrayKeyframingAspectRatio(
      std::optional<Segments> segments, std::optional<Samples> stabilizationArray, uint64_t keyframingAspectRatio,
      std::optional<std::string> name);
  static std::shared_ptr<MotionMap> initWithMotionSegmentsZvmfStabilizationStateKeyframingAspectRatio(
      std::optional<Segments> segments, uint64_t zvmfStabilizationState, uint64_t keyframingAspectRatio,
      std::optional<std::string> name);

  // Writes the archive; false when the file cannot be written.
  bool saveToFile(const std::filesystem::path& path) const;
  platform::Bytes getData() const;
  // Null for anything but a sound archive whose root is a motion map.
  static std::shared_ptr<MotionMap> getMotionMapFromData(platform::ByteView data);
  // The map with its smoothed segments and field-of-view values; null for a missing or damaged file.
  static std::shared_ptr<MotionMap> readFromFile(const std::filesystem::path& path);

  std::shared_ptr<MotionMap> copy() const { return std::make_shared<MotionMap>(*this); }
  void calculateRange();

  std::string_view archiveClassName() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;
  static std::shared_ptr<MotionMap> initWithCoder(platform::KeyedUnarchiver& coder);

  const std::optional<Segments>& motionSegmentsArray() const { return motionSegmentsArray_; }
  void setMotionSegmentsArray(std::optional<Segments> segments) { motionSegmentsArray_ = std::move(segments); }
  const std::optional<std::string>& stabilizationFilePathDirectory() const { return stabilizationFilePathDirectory_; }
  void setStabilizationFilePathDirectory(std::optional<std::string> d) { stabilizationFilePathDirectory_ = std::move(d); }
  const std::optional<std::string>& stabilizationFilePathFileName() const { return stabilizationFilePathFileName_; }
  void setStabilizationFilePathFileName(std::optional<std::string> f) { stabilizationFilePathFileName_ = std::move(f); }
  const std::optional<Samples>& stabilizationArray() const { return stabilizationArray_; }
  void setStabilizationArray(std::optional<Samples> samples) { stabilizationArray_ = std::move(samples); }
  const std::optional<Segments>& stabilizedMotionSegmentsArray() const { return stabilizedMotionSegmentsArray_; }
  void setStabilizedMotionSegmentsArray(std::optional<Segments> s) { stabilizedMotionSegmentsArray_ = std::move(s); }
  const std::optional<std::vector<double>>& stabilizedFOVArray() const { return stabilizedFOVArray_; }
  void setStabilizedFOVArray(std::optional<std::vector<double>> fov) { stabilizedFOVArray_ = std::move(fov); }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> name) { name_ = std::move(name); }
  uint64_t punchAspectRatio() const { return punchAspectRatio_; }
  void setPunchAspectRatio(uint64_t ratio) { punchAspectRatio_ = ratio; }
  bool isPortrait() const { return isPortrait_; }
  void setIsPortrait(bool portrait) { isPortrait_ = portrait; }
  const platform::media::TimeRange& timeRange() const { return timeRange_; }
  void setTimeRange(platform::media::TimeRange range) { timeRange_ = range; }
  std::optional<uint64_t> zvmfStabilizationStateNumber() const { return zvmfStabilizationStateNumber_; }
  void setZvmfStabilizationStateNumber(std::optional<uint64_t> state) { zvmfStabilizationStateNumber_ = state; }
  std::optional<uint64_t> keyframingAspectRatioNumber() const { return keyframingAspectRatioNumber_; }
  void setKeyframingAspectRatioNumber(std::optional<uint64_t> ratio) { keyframingAspectRatioNumber_ = ratio; }

 private:
  struct Aspect {
    uint64_t punchAspectRatio = 0;
    bool isPortrait = false;
    std::optional<uint64_t> keyframing;
  };
  static std::shared_ptr<MotionMap> make(std::optional<Segments> segments, std::optional<std::string> name,
                                         Aspect aspect);
  static std::pair<std::string, std::string> splitPath(const std::string& path);

  std::optional<Segments> motionSegmentsArray_;
  std::optional<std::string> stabilizationFilePathDirectory_;
  std::optional<std::string> stabilizationFilePathFileName_;
  std::optional<Samples> stabilizationArray_;
  std::optional<Segments> stabilizedMotionSegmentsArray_;
  std::optional<std::vector<double>> stabilizedFOVArray_;
  std::optional<std::string> name_;
  uint64_t punchAspectRatio_ = 0;
  bool isPortrait_ = false;
  platform::media::TimeRange timeRange_;
  std::optional<uint64_t> zvmfStabilizationStateNumber_;
  std::optional<uint64_t> keyframingAspectRatioNumber_;
};
