/*
 * Builds the output under a hidden name and puts it in place with a single rename. A run goes
 * Open, writes through File(), then Commit; Open itself starts with Discard, so one object can
 * serve several outputs in turn. The descriptor in lock_ holds a flock for as long as the
 * temporary file exists under its own name, and that lock is how the sweep in another run tells a
 * live file from an abandoned one. The SameFile overloads stand apart from this and compare device
 * and inode numbers.
 */
#include "zelvo-lib-quicktime64/QuickTimeOutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Device and inode of the file a path leads to; false when it does not exist.
bool PathIdentity(const std::string& path, uint64_t& device, uint64_t& inode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  device = static_cast<uint64_t>(st.st_dev);
  inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

// Left alone when touched more recently: the moment between another run making its file and
// locking it.
constexpr time_t kStaleSeconds = 60;

// "." + a name + the mark + the six characters mkstemp puts in.
bool OurTemporaryName(const char* name) {
  const size_t length = std::strlen(name);
  const size_t mark = std::strlen(QuickTimeOutputFile::kMark);
  // The shortest match is 2 + 8 + 6 = 16 characters: the dot, one character of a name, the mark
  // and the suffix. Checking the length first keeps suffix - mark from pointing before the start
  // of the name.
  if (name[0] != '.' || length < 2 + mark + 6) return false;
  const char* suffix = name + length - 6;
  for (int i = 0; i < 6; ++i)
    if (!std::isalnum(static_cast<unsigned char>(suffix[i]))) return false;
  return std::strncmp(suffix - mark, QuickTimeOutputFile::kMark, mark) == 0;
}

// Removes `name` in the open folder when it is a stale temporary file of ours.
bool RemoveIfStale(int folder, const char* name) {
  // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from hanging on a
  // FIFO that happens to bear a matching name.
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat st {};
  // The lock is tried last and without waiting: a run still writing holds it, so the call fails
  // and the file stays. With kStaleSeconds at 60, a file last modified at second 1000 becomes
  // eligible at 1061.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_mtime + kStaleSeconds < ::time(nullptr) &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Still the same file under that name (not swapped for another since it was opened).
    struct stat now {};
    if (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
      removed = ::unlinkat(folder, name, 0) == 0;
    }
  }
  ::close(fd);
  return removed;
}

}  // namespace

size_t QuickTimeOutputFile::RemoveStaleTemporaries(const std::string& folder) {
  // A target given as a bare file name has an empty parent path, which means the current folder.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  // On success the DIR owns fd and closedir closes it; only on failure must fd be closed by hand.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return 0;
  }
  // The names are gathered before anything is removed, so the folder does not change while readdir
  // walks it.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (OurTemporaryName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  size_t removed = 0;
  for (const auto& name : names) removed += RemoveIfStale(::dirfd(dir), name.c_str()) ? 1 : 0;
  ::closedir(dir);
  return removed;
}

bool QuickTimeOutputFile::SameFile(const std::string& a, const std::string& b) {
  uint64_t deviceA = 0, inodeA = 0, deviceB = 0, inodeB = 0;
  return PathIdentity(a, deviceA, inodeA) && PathIdentity(b, deviceB, inodeB) && deviceA == deviceB && inodeA == inodeB;
}

bool QuickTimeOutputFile::SameFile(const FileIO& file, const std::string& path) {
  uint64_t deviceA = 0, inodeA = 0, deviceB = 0, inodeB = 0;
  return file.identity(deviceA, inodeA) == FileIO::kOK && PathIdentity(path, deviceB, inodeB) && deviceA == deviceB && inodeA == inodeB;
}

bool QuickTimeOutputFile::SameFile(const FileIO& a, const FileIO& b) {
  uint64_t deviceA = 0, inodeA = 0, deviceB = 0, inodeB = 0;
  return a.identity(deviceA, inodeA) == FileIO::kOK && b.identity(deviceB, inodeB) == FileIO::kOK && deviceA == deviceB && inodeA == inodeB;
}

bool QuickTimeOutputFile::Open(const std::string& target, std::optional<mode_t> mode) {
  Discard();
  std::filesystem::path path(target);
  // A target that ends in a slash has no file name and is refused before anything is created.
  if (path.filename().empty()) return false;
  RemoveStaleTemporaries(path.parent_path().string());
  std::string pattern = (path.parent_path() / ("." + path.filename().string() + kMark + "XXXXXX")).string();
  // mkostemp overwrites the six X characters in place, so pattern holds the real name afterwards.
  // Being in the target's folder keeps the later rename within one folder.
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return false;
  }
  // From here on Discard can undo everything, which is why these fields are set before openWrite
  // gets its chance to fail.
  lock_ = fd;
  temporary_ = pattern;
  target_ = target;
  mode_ = mode;
  if (file_.openWrite(temporary_, FileIO::kWriteNew) != FileIO::kOK) {
    Discard();
    return false;
  }
  return true;
}

bool QuickTimeOutputFile::Commit() {
  if (temporary_.empty()) return false;
  // Flushing and closing come before the rename, so a write error that shows up only then still
  // leaves the target as it was.
  bool ok = file_.flush() == FileIO::kOK && file_.close() == FileIO::kOK;
  // The temporary file is private (mkstemp); the result gets its own permissions.
  mode_t mode = 0;
  if (mode_) {
    mode = *mode_;
  } else {
    // umask can only be read by setting it, so it is set to 0 and put straight back. A mask of 022
    // gives the result 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // The permissions are set under the temporary name, so the target never appears with the private
  // ones.
  ok = ok && ::chmod(temporary_.c_str(), mode) == 0;
  ok = ok && std::rename(temporary_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    Discard();
    return false;
  }
  // The name now belongs to nobody; clearing it keeps the destructor's Discard from trying to
  // unlink it.
  temporary_.clear();
  Release();
  return true;
}

void QuickTimeOutputFile::Discard() {
  file_.close();
  // The unlink comes before Release, so the file is gone by the time its lock is dropped.
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  Release();
}

void QuickTimeOutputFile::Release() {
  // Closing the descriptor drops the flock, and the -1 makes a repeated call do nothing.
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}
