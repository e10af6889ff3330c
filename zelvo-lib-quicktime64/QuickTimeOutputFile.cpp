#include "zelvo-lib-quicktime64/QuickTimeOutputFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

bool QuickTimeOutputFile::SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool QuickTimeOutputFile::Open(const std::string& target) {
  Discard();
  std::filesystem::path path(target);
  if (path.filename().empty()) return false;
  std::string pattern = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  ::close(fd);
  temporary_ = pattern;
  target_ = target;
  if (file_.openWrite(temporary_, FileIO::kWriteNew) != FileIO::kOK) {
    Discard();
    return false;
  }
  return true;
}

bool QuickTimeOutputFile::Commit() {
  if (temporary_.empty()) return false;
  bool ok = file_.flush() == FileIO::kOK && file_.close() == FileIO::kOK;
  // The temporary file is private (mkstemp); the movie gets the usual permissions.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ok = ok && ::chmod(temporary_.c_str(), 0666 & ~mask) == 0;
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
