/*
 * Turns the camera's session list into one immutable object per named file. The list has the same
 * nesting as a media list, folders holding file arrays, so the same keys are used. Each file goes
 * through the factory, which bounds the timestamp before it becomes a date.
 */
#include "ZelvoSDK/classes/Models/Values/ZVCameraMetadataSessionFile.h"

#include <cmath>
#include <sstream>

#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaKeys.h"
#include "ZelvoSDK/classes/Utilities/IntegerText.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

namespace {

// Accepts the size as a number or as numeric text; an absent value or another type gives 0.
int64_t integerValue(const platform::Value* value) {
  if (!value) return 0;
  if (const std::string* text = value->stringPtr()) return integerValueOfText(*text);
  return value->isNumber() ? value->toInt64() : 0;
}

platform::Date dateFromSeconds(double seconds) {
  // Past what a date holds here (about the year 2262): kept at the epoch rather than overflowing.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 9e9) seconds = 0;
  // Fractions of a second are kept as finely as the date's tick allows and cut toward zero beyond
  // that. Times of 0 and before 1970 stay valid dates here.
  return platform::Date(std::chrono::duration_cast<platform::Date::duration>(std::chrono::duration<double>(seconds)));
}

}  // namespace

ZVCameraMetadataSessionFilePtr ZVCameraMetadataSessionFile::cameraMetadataSessionFileWithFolder(std::string folder,
                                                                                                std::string fileName,
                                                                                                int64_t size,
                                                                                                double timestamp) {
  auto file = std::make_shared<ZVCameraMetadataSessionFile>();
  file->folder_ = std::move(folder);
  file->fileName_ = std::move(fileName);
  file->size_ = size;
  file->dateModified_ = dateFromSeconds(timestamp);
  return file;
}

// Has no error to report: a list without a media array leaves `outSessionFiles` as it was, and
// existing elements are kept.
void ZVCameraMetadataSessionFile::metadataSessionFilesFromJSON(
    const platform::Value& json, std::vector<ZVCameraMetadataSessionFilePtr>& outSessionFiles) {
  const auto folders = jsonArrayForKey(&json, ZVCameraMediaKeyMedia);
  if (!folders) return;
  for (const platform::Value& folder : *folders->arrayPtr()) {
    const auto folderName = jsonStringForKey(&folder, ZVCameraMediaKeyDirectory);
    const auto files = jsonArrayForKey(&folder, ZVCameraMediaKeyFileSystem);
    // Without a folder name its files could not be located, so the whole folder is skipped.
    if (!folderName || !files) continue;
    for (const platform::Value& file : *files->arrayPtr()) {
      const auto name = jsonStringForKey(&file, ZVCameraMediaKeyName);
      if (!name) continue;
      // Only the name is required of a file: one without a size is still added, with size 0.
      outSessionFiles.push_back(cameraMetadataSessionFileWithFolder(
          *folderName, *name, integerValue(jsonObjectForKey(&file, ZVCameraMediaKeySize)),
          jsonDoubleForKey(&file, ZVCameraMediaKeyModifyTime)));
    }
  }
}

// The object's address is included, so two objects with equal contents can be told apart in a log.
std::string ZVCameraMetadataSessionFile::description() const {
  std::ostringstream text;
  text << "<ZVCameraMetadataSessionFile: " << static_cast<const void*>(this) << ", fileName: " << fileName_
       << ", folder: " << folder_ << ", size: " << size_ << ", dateModified: " << platform::Value(dateModified_).description()
       << ">";
  return text.str();
}
