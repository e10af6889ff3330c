/*
 * Creates a private folder, remembers the movie path inside it, and deletes both on request. The
 * mutex guards only the two stored paths; file system work happens outside it.
 */
#include "OmniraKit/Export/ZVExportTemporaryMovie.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <string>

platform::ErrorPtr ZVExportTemporaryMovie::create(const std::filesystem::path& base,
                                                  const std::filesystem::path& outputFile) {
  remove();
  std::filesystem::path root = base;
  if (root.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    root = tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
  }
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and the
  // string then holds the real folder name.
  std::string pattern = (root / "zvexport-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return platform::Error::fromErrno(errno, "mkdtemp");
  const std::filesystem::path folder(pattern);
  std::lock_guard lock(mutex_);
  folder_ = folder;
  movie_ = folder / ("exportTemp_" + outputFile.filename().string());
  return nullptr;
}

std::optional<std::filesystem::path> ZVExportTemporaryMovie::path() const {
  std::lock_guard lock(mutex_);
  return movie_;
}

void ZVExportTemporaryMovie::remove() {
  std::optional<std::filesystem::path> movie, folder;
  {
    std::lock_guard lock(mutex_);
    // Taking the paths out under the lock means a repeated call finds nothing to delete.
    movie = std::exchange(movie_, std::nullopt);
    folder = std::exchange(folder_, std::nullopt);
  }
  std::error_code ignored;
  // The movie goes first, since a folder that still holds a file cannot be removed.
  if (movie) std::filesystem::remove(*movie, ignored);
  // Only an empty folder goes: anything else in it is not ours to delete.
  if (folder) std::filesystem::remove(*folder, ignored);
}
