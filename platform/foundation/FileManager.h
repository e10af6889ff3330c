#pragma once
// Files and the user's folders. The macOS user folders map to XDG: Documents to
// $XDG_DOCUMENTS_DIR (~/Documents), Caches to $XDG_CACHE_HOME (~/.cache), Application Support to
// $XDG_DATA_HOME (~/.local/share), Library to $XDG_DATA_HOME too, and Library/Logs to
// $XDG_STATE_HOME (~/.local/state). The temporary directory is private to the
// process (made with mkdtemp on first use). Thread-safe.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/foundation/Error.h"

namespace platform {

enum class UserDirectory { Home, Documents, Caches, Library, ApplicationSupport, Logs };

class FileManager {
 public:
  static std::filesystem::path userDirectory(UserDirectory which);
  static std::filesystem::path temporaryDirectory();

  static bool exists(const std::filesystem::path& path);
  static bool isDirectory(const std::filesystem::path& path);
  // Removes the item and everything below it.
  [[nodiscard]] static ErrorPtr removeItem(const std::filesystem::path& path);
  [[nodiscard]] static ErrorPtr createDirectory(const std::filesystem::path& path, bool withIntermediates = true);
  // Like createDirectory, but every folder it makes is private to the user (0700, whatever the
  // umask); folders that already exist are left as they are.
  [[nodiscard]] static ErrorPtr createPrivateDirectory(const std::filesystem::path& path);
  // Size in bytes; an error when the item does not exist or can't be read.
  static std::optional<uint64_t> fileSize(const std::filesystem::path& path, ErrorPtr* error = nullptr);
  // Free bytes of the file system holding `path`.
  static std::optional<uint64_t> freeSpace(const std::filesystem::path& path, ErrorPtr* error = nullptr);
  // Every entry below `path`, at any depth, as paths relative to it.
  static std::vector<std::filesystem::path> subpaths(const std::filesystem::path& path);
  static std::optional<Bytes> readFile(const std::filesystem::path& path, ErrorPtr* error = nullptr);
  // Writes through a temporary file and a rename, so readers never see half a file.
  [[nodiscard]] static ErrorPtr writeFileAtomically(const std::filesystem::path& path, ByteView bytes);
  // The same with the file's mode set to `mode` whatever the umask or the mode it had.
  [[nodiscard]] static ErrorPtr writeFileAtomically(const std::filesystem::path& path, ByteView bytes, mode_t mode);
};

}  // namespace platform
