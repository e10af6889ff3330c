/*
 * Checks a URL's form, starts the opener program with it and leaves a background thread to collect
 * the exit status. Success means that the program started, not that it opened anything.
 */
#include "platform/ui/XdgURLOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <thread>
#include <vector>

#include "platform/foundation/SystemLog.h"

extern char** environ;

namespace platform {

bool XdgURLOpener::isOpenable(const std::string& url) {
  for (const char* scheme : {"http://", "https://", "file://"}) {
    if (url.starts_with(scheme)) {
      // Unsigned, so that bytes of 0x80 and above aren't negative and mistaken for control
      // characters.
      for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F) return false;  // no control characters in a URL given to a program
      }
      return true;
    }
  }
  return false;
}

bool XdgURLOpener::openURL(const std::string& url) {
  if (!isOpenable(url)) {
    SystemLog::console("not opening a URL of an unexpected form");
    return false;
  }
  std::vector<char*> argv{program_.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  const int result = ::posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself.
  if (result != 0) {
    SystemLog::console("could not start " + program_ + " to open " + url);
    return false;
  }
  // Waiting here would block the caller for as long as the program runs.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);  // reaps the opener when it is done
  }).detach();
  return true;
}

}  // namespace platform
