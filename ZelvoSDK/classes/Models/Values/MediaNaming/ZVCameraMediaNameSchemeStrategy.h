#pragma once
// The common part of the naming schemes: the values a scheme derived from an entry, held as they
// were set when the scheme accepted it, and the checks and name pieces the schemes share. A
// scheme derives from it, sets the values in its own creation and answers its group member names.
// Immutable once made: any thread.

#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameStrategy.h"

struct ZVCameraMediaListComponents;

class ZVCameraMediaNameSchemeStrategy : public ZVCameraMediaNameStrategy {
 public:
  std::optional<std::string> fileName() const override { return fileName_; }
  std::optional<std::string> lowResolutionFileName() const override { return lowResolutionFileName_; }
  uint64_t lowResolutionFileSize() const override { return lowResolutionFileSize_; }
  std::optional<std::string> thumbnailFileName() const override { return thumbnailFileName_; }
  std::optional<std::string> audioFileName() const override { return audioFileName_; }
  std::optional<std::string> rawPhotoFileName() const override { return rawPhotoFileName_; }
  std::optional<std::string> fileId() const override { return fileId_; }
  std::optional<std::string> chapter() const override { return chapter_; }
  std::optional<std::string> groupId() const override { return groupId_; }
  uint64_t type() const override { return type_; }
  uint64_t pointOfView() const override { return pointOfView_; }

  // The low-resolution size photos are listed with.
  static constexpr uint64_t kPhotoLowResolutionSize = 221184;

  // True when `folderPattern` matches at the start of the entry's folder and `namePattern` at the
  // start of its name (neither need reach the end); `match` then holds the name's groups.
  static bool matches(const ZVCameraMediaListComponents& components, const std::regex& folderPattern,
                      const std::regex& namePattern, std::smatch& match);
  // Group `index` of the match, none when it took no part.
  static std::optional<std::string> group(const std::smatch& match, size_t index);
  // After the last "." of the last "/"-separated component; empty without one.
  static std::string pathExtension(std::string_view name);
  // The name without its extension and the "." before it.
  static std::string deletingPathExtension(std::string_view name);
  // The first eight characters: the name of the item's companions.
  static std::string stem(std::string_view name) { return std::string(name.substr(0, 8)); }
  static bool isMP4(std::string_view name);
  // A group id's integer value as the member names carry it.
  static uint64_t groupNumber(const std::optional<std::string>& groupId);
  // The low-resolution video size of the entry's derivative sizes ("ls", "glrv", "ms"), 0 absent.
  static int64_t derivativeSize(const ZVCameraMediaListComponents& components, std::string_view key);

 protected:
  std::optional<std::string> fileName_;
  std::optional<std::string> lowResolutionFileName_;
  uint64_t lowResolutionFileSize_ = 0;
  std::optional<std::string> thumbnailFileName_;
  std::optional<std::string> audioFileName_;
  std::optional<std::string> rawPhotoFileName_;
  std::optional<std::string> fileId_;
  std::optional<std::string> chapter_;
  std::optional<std::string> groupId_;
  uint64_t type_ = 0;
  uint64_t pointOfView_ = 0;
};
