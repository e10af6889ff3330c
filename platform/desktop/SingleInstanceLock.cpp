/*
 * Holds an exclusive lock on a file for as long as an object lives. acquire() checks the folder
 * before it opens and locks the file, then hands the descriptor to the object, whose destructor
 * closes it and so drops the lock.
 */
#include "platform/desktop/SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/foundation/FileManager.h"

namespace platform {

namespace fs = std::filesystem;

fs::path SingleInstanceLock::defaultFile(const std::string& program) {
  // An unset, empty or relative value falls back to /tmp: "app" and uid 1000 give
  // /tmp/zelvo-1000/app.lock.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    return fs::path(runtime) / "zelvo" / (program + ".lock");
  }
  return fs::path("/tmp") / ("zelvo-" + std::to_string(::getuid())) / (program + ".lock");
}

std::unique_ptr<SingleInstanceLock> SingleInstanceLock::acquire(const fs::path& file, bool* alreadyRunning,
                                                                ErrorPtr* error) {
  if (alreadyRunning) *alreadyRunning = false;
  auto fail = [error](ErrorPtr e) -> std::unique_ptr<SingleInstanceLock> {
    if (error) *error = std::move(e);
    return nullptr;
  };
  if (ErrorPtr made = FileManager::createPrivateDirectory(file.parent_path())) return fail(made);
  struct stat folder {};
  // A folder under /tmp could have been made by someone else first: it must be ours alone.
  if (::lstat(file.parent_path().c_str(), &folder) != 0) return fail(Error::fromErrno(errno, file.parent_path().string()));
  // Any group or other bit refuses the folder: 0750 & 077 leaves 050, 0700 leaves 0.
  if (!S_ISDIR(folder.st_mode) || folder.st_uid != ::getuid() || (folder.st_mode & 077) != 0) {
    return fail(Error::fromErrno(EACCES, file.parent_path().string() + " is not a private folder of this user"));
  }
  // Without O_CLOEXEC a program started from here would inherit the descriptor and could keep the
  // lock held after this process ends.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(Error::fromErrno(errno, file.string()));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since close() may change errno.
    const int failure = errno;
    ::close(fd);
    if (failure == EWOULDBLOCK) {
      if (alreadyRunning) *alreadyRunning = true;
      return nullptr;
    }
    return fail(Error::fromErrno(failure, file.string()));
  }
  return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(fd));
}

// The file stays on disk: deleting it could let two processes lock different files of the same
// name.
SingleInstanceLock::~SingleInstanceLock() { ::close(fd_); }

}  // namespace platform
