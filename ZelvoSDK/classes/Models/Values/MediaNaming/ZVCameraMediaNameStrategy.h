#pragma once
// What a camera's file naming scheme says about one media-list entry: the item's file names (its
// own, its companions', a group member's), file number, chapter, group, type and lens. Each scheme
// is one implementation; ZVCameraMediaNameStrategyFactory picks the one that accepts an entry.
// Immutable once made: any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ZVCameraMediaNameStrategy {
 public:
  virtual ~ZVCameraMediaNameStrategy() = default;

  // The file name of the group member numbered `index`; none when the scheme forms no groups.
  virtual std::optional<std::string> groupItemNameWithIndex(uint64_t index) const = 0;
  virtual std::optional<std::string> fileName() const = 0;
  virtual std::optional<std::string> lowResolutionFileName() const = 0;
  virtual uint64_t lowResolutionFileSize() const = 0;
  virtual std::optional<std::string> thumbnailFileName() const = 0;
  virtual std::optional<std::string> audioFileName() const = 0;
  virtual std::optional<std::string> rawPhotoFileName() const = 0;
  // The four-digit file number.
  virtual std::optional<std::string> fileId() const = 0;
  // Two digits, for one chapter of a chaptered video.
  virtual std::optional<std::string> chapter() const = 0;
  virtual std::optional<std::string> groupId() const = 0;
  // ZVCameraMediaType.
  virtual uint64_t type() const = 0;
  // ZVCameraMediaPointOfView.
  virtual uint64_t pointOfView() const = 0;
};

using ZVCameraMediaNameStrategyPtr = std::shared_ptr<const ZVCameraMediaNameStrategy>;
