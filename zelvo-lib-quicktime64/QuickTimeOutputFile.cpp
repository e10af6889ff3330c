#include "zelvo-lib-quicktime64/QuickTimeOutputFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Device and inode of the file a path leads to; false when it does not exist.
bool PathIdentity(const std::string& path, uint64_t& device, uint64_t& inode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  device = static_cast<uint64_t>(st.st_dev);
  inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

}  // namespace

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
  if (path.filename().empty()) return false;
  std::string pattern = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  ::close(fd);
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
  bool ok = file_.flush() == FileIO::kOK && file_.close() == FileIO::kOK;
  // The temporary file is private (mkstemp); the result gets its own permissions.
  mode_t mode = 0;
  if (mode_) {
    mode = *mode_;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ok = ok && ::chmod(temporary_.c_str(), mode) == 0;
  ok = ok && std::rename(temporary_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    Discard();
    return false;
  }
  temporary_.clear();
  return true;
}

void QuickTimeOutputFile::Discard() {
  file_.close();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}
