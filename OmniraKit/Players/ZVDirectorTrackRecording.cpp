/*
 * Turns a date into the text that names a recording, and writes a finished map to disk. dateText
 * feeds mapName and mapName feeds fileName, so a file and the map inside it agree when both are
 * given the same stem and date. save looks at what already sits at the path before it writes, and
 * answers with null on success or an error built from the caller's domain and code.
 */
#include "OmniraKit/Players/ZVDirectorTrackRecording.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Value.h"

std::string ZVDirectorTrackRecording::dateText(Date date) {
  using namespace std::chrono;
  const auto milliseconds = duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
  // Integer division truncates toward zero, so a date before 1970 with a part second needs one
  // second less. For -1 ms this gives 0 - 1 = -1 and rest gives 999, which reads 1969-12-31
  // 23:59:59.999.
  const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0));
  const int rest = static_cast<int>(((milliseconds % 1000) + 1000) % 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[48];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  std::snprintf(text + n, sizeof text - n, ".%03d +0000", rest);
  return text;
}

std::string ZVDirectorTrackRecording::mapName(std::string_view stem, Date date) {
  return std::string(stem) + "." + dateText(date);
}

std::string ZVDirectorTrackRecording::fileName(std::string_view stem, Date date) {
  return mapName(stem, date) + "." + std::string(kMotionMapFileExtension);
}

platform::ErrorPtr ZVDirectorTrackRecording::save(const MotionMap& map, const std::filesystem::path& path,
                                                  std::string_view domain, int64_t code) {
  const auto failure = [&](std::string description) {
    platform::Dictionary info;
    info[platform::kLocalizedDescriptionKey] = platform::Value(std::move(description));
    return platform::Error::make(std::string(domain), code, platform::Value(std::move(info)));
  };
  struct stat existing {};
  // lstat judges a link itself, where stat would judge its target.
  if (::lstat(path.c_str(), &existing) == 0) {
    // A link could send the write anywhere; something other than a file is not ours to replace.
    if (!S_ISREG(existing.st_mode))
      return failure("Failed to save director track: " + path.string() + " is not a regular file.");
  } else if (errno != ENOENT) {
    // A missing file is the normal first save, so ENOENT alone passes.
    return failure("Failed to save director track: " + std::string(std::strerror(errno)));
  }
  if (const platform::ErrorPtr error = platform::FileManager::writeFileAtomically(path, map.getData()))
    return failure("Failed to save director track: " + error->localizedDescription());
  return nullptr;
}
