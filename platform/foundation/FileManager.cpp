/*
 * Wraps POSIX and std::filesystem calls so that their failures come back as an ErrorPtr made from
 * errno, or through an optional out-parameter, rather than as exceptions. User folders are worked
 * out from the environment on each call, while the temporary folder is settled once per process
 * and, when private, removed at normal exit. Whole-file writes fill a sibling file first and then
 * rename it over the target.
 */
#include "platform/foundation/FileManager.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

ErrorPtr errnoError(int errnum, const fs::path& path) { return Error::fromErrno(errnum, path.string()); }

// On POSIX systems std::filesystem reports errno values, so the number can go to fromErrno
// unchanged.
ErrorPtr codeError(const std::error_code& ec, const fs::path& path) { return errnoError(ec.value(), path); }

// A caller that passes no place for the error learns of the failure from the empty optional alone.
void report(ErrorPtr* out, ErrorPtr error) {
  if (out) *out = std::move(error);
}

// XDG asks that a relative value be ignored.
std::optional<fs::path> absoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  // The test of the first character also rejects an empty value, which begins with its terminator.
  if (!value || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

// HOME wins over the account database, and the root folder is the last resort, so the result is an
// absolute path unless the database entry itself is relative.
fs::path home() {
  if (auto h = absoluteEnv("HOME")) return *h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

fs::path xdg(const char* name, const char* fallbackBelowHome) {
  if (auto p = absoluteEnv(name)) return *p;
  return home() / fallbackBelowHome;
}

// The file's mode bits for a new file: what open(…, 0666) would give under the process's umask.
// Read from /proc rather than with umask(), which would briefly change it for every thread.
mode_t newFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      // strtoul skips the blank after the label and reads octal: a mask of 0022 leaves 0666 &
      // ~0022 = 0644, and 0077 leaves 0600.
      const mode_t mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
      return 0666 & ~mask;
    }
  }
  return 0644;
}

// write may accept fewer bytes than offered, so the loop resumes after those already taken, and an
// interrupted call is repeated for the same range. On false, errno still holds the cause, which
// writeFileAtomically reads.
bool writeAll(int fd, ByteView bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// `owner` is the process that made the folder. It stays 0 for the shared fallback, which must not
// be deleted.
struct TemporaryDirectory {
  fs::path path;
  pid_t owner = 0;
};

TemporaryDirectory& temporary() {
  static TemporaryDirectory dir;
  return dir;
}

void removeTemporaryDirectory() {
  // A forked child that exits must not take its parent's folder with it.
  const TemporaryDirectory& dir = temporary();
  if (dir.owner != getpid() || dir.path.empty()) return;
  // The error_code form matters here: an exception leaving an exit handler would terminate the
  // program.
  std::error_code ec;
  fs::remove_all(dir.path, ec);
}

}  // namespace

fs::path FileManager::userDirectory(UserDirectory which) {
  switch (which) {
    case UserDirectory::Home: return home();
    case UserDirectory::Documents: return xdg("XDG_DOCUMENTS_DIR", "Documents");
    case UserDirectory::Caches: return xdg("XDG_CACHE_HOME", ".cache");
    case UserDirectory::Library:
    case UserDirectory::ApplicationSupport: return xdg("XDG_DATA_HOME", ".local/share");
    case UserDirectory::Logs: return xdg("XDG_STATE_HOME", ".local/state");
  }
  return home();
}

// The first call decides for the life of the process; concurrent callers wait for it, and later
// changes to TMPDIR have no effect.
fs::path FileManager::temporaryDirectory() {
  static std::once_flag once;
  std::call_once(once, [] {
    fs::path base = absoluteEnv("TMPDIR").value_or("/tmp");
    std::string pattern = (base / "zelvo-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer, and
    // `pattern` then holds the real path.
    if (::mkdtemp(pattern.data())) {
      temporary().path = pattern;
      temporary().owner = getpid();
      // Registered after temporary() has built its static object. Exit work runs in reverse order,
      // so the handler still finds that object alive.
      std::atexit(removeTemporaryDirectory);
    } else {
      // Nowhere private to be had; the shared folder still works, only without the isolation.
      temporary().path = base;
    }
  });
  return temporary().path;
}

// Links are followed and errors count as absence, so a dangling link does not exist here although
// removeItem can remove it.
bool FileManager::exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool FileManager::isDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

ErrorPtr FileManager::removeItem(const fs::path& path) {
  std::error_code ec;
  // symlink_status: a dangling link is still an item to remove.
  if (!fs::exists(fs::symlink_status(path, ec))) return errnoError(ENOENT, path);
  fs::remove_all(path, ec);
  return ec ? codeError(ec, path) : nullptr;
}

// An existing folder is success with intermediates and EEXIST without them. In both forms
// something other than a folder at `path` is an error.
ErrorPtr FileManager::createDirectory(const fs::path& path, bool withIntermediates) {
  std::error_code ec;
  if (withIntermediates) {
    if (fs::is_directory(path, ec)) return nullptr;
    fs::create_directories(path, ec);
    if (!ec && !fs::is_directory(path, ec)) return errnoError(EEXIST, path);
  } else {
    if (!fs::create_directory(path, ec) && !ec) return errnoError(EEXIST, path);
  }
  return ec ? codeError(ec, path) : nullptr;
}

// Works from the top down by recursion, which stops at the first folder that exists, at the root,
// or where a relative path runs out. For "a/b" with neither present, "a" is made first and then
// "b", each set to 0700.
ErrorPtr FileManager::createPrivateDirectory(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return nullptr;
  if (path.has_parent_path() && path.parent_path() != path) {
    if (ErrorPtr error = createPrivateDirectory(path.parent_path())) return error;
  }
  if (::mkdir(path.c_str(), 0700) != 0) {
    // Another thread or process may have made the folder since the check above; that counts as
    // success, and its mode is left alone.
    if (errno == EEXIST && fs::is_directory(path, ec)) return nullptr;
    return errnoError(errno, path);
  }
  // mkdir's mode passes through the umask; this one does not.
  if (::chmod(path.c_str(), 0700) != 0) return errnoError(errno, path);
  return nullptr;
}

std::optional<uint64_t> FileManager::fileSize(const fs::path& path, ErrorPtr* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    report(error, errnoError(errno, path));
    return std::nullopt;
  }
  return static_cast<uint64_t>(st.st_size);
}

// f_bavail counts in units of f_frsize; both are widened to 64 bits before the product so that it
// cannot overflow a narrower type.
std::optional<uint64_t> FileManager::freeSpace(const fs::path& path, ErrorPtr* error) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) {
    report(error, errnoError(errno, path));
    return std::nullopt;
  }
  // What an unprivileged writer may use, not the blocks kept for root.
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

// An error ends the walk and leaves what was found so far, so a missing folder gives an empty
// list. Sorting makes the order independent of the file system.
std::vector<fs::path> FileManager::subpaths(const fs::path& path) {
  std::vector<fs::path> result;
  std::error_code ec;
  fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    result.push_back(it->path().lexically_relative(path));
  }
  std::sort(result.begin(), result.end());
  return result;
}

std::optional<Bytes> FileManager::readFile(const fs::path& path, ErrorPtr* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    report(error, errnoError(errno, path));
    return std::nullopt;
  }
  Bytes bytes;
  struct stat st {};
  // The size only saves reallocations; the loop below decides how much is read.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  // Read to the end rather than to the stat size: files under /proc report 0, and files grow.
  uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may overwrite errno, so the cause of the failed read is kept first.
      const int saved = errno;
      ::close(fd);
      report(error, errnoError(saved, path));
      return std::nullopt;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

// Replacing a file keeps its permission bits, including set-id and sticky; a new file gets what
// the umask allows.
ErrorPtr FileManager::writeFileAtomically(const fs::path& path, ByteView bytes) {
  struct stat existing {};
  return writeFileAtomically(path, bytes,
                             ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : newFileMode());
}

ErrorPtr FileManager::writeFileAtomically(const fs::path& path, ByteView bytes, mode_t mode) {
  // A path such as "dir/" has no file name to replace.
  if (path.filename().empty()) return errnoError(EISDIR, path);
  const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // The temporary file sits beside the target so that the rename stays on one file system.
  std::string temp = (directory / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errnoError(errno, path);

  int failure = 0;
  // mkostemp creates the file as 0600, hence the explicit mode. The data is synced before the
  // rename, so that the target's name does not come to point at contents not yet on disk.
  if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  // Runs only when everything before it succeeded; until this point the old target is untouched.
  // `failure` keeps the first error, and close and unlink cannot replace it.
  if (failure == 0 && ::rename(temp.c_str(), path.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temp.c_str());
    return errnoError(failure, path);
  }
  return nullptr;
}

}  // namespace platform
