#pragma once
// One metadata session file the camera keeps (its answer to the session-list request): folder,
// file name, size and modification time. An immutable value: any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class ZVCameraMetadataSessionFile;
using ZVCameraMetadataSessionFilePtr = std::shared_ptr<const ZVCameraMetadataSessionFile>;

class ZVCameraMetadataSessionFile {
 public:
  static ZVCameraMetadataSessionFilePtr cameraMetadataSessionFileWithFolder(std::string folder, std::string fileName,
                                                                            int64_t size, double timestamp);
  // Appends one session file per file entry of each folder of the decoded list ({"media": [{"d":
  // folder, "fs": [{"n", "s", "mod"}]}]}); an entry of the wrong shape adds nothing.
  static void metadataSessionFilesFromJSON(const platform::Value& json,
                                           std::vector<ZVCameraMetadataSessionFilePtr>& outSessionFiles);

  const std::string& fileName() const { return fileName_; }
  const std::string& folder() const { return folder_; }
  int64_t size() const { return size_; }
  platform::Date dateModified() const { return dateModified_; }

  std::string description() const;

 private:
  std::string fileName_;
  std::string folder_;
  int64_t size_ = 0;
  platform::Date dateModified_{};
};
