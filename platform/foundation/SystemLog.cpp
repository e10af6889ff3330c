/*
 * Turns each message into one printable line and sends it either to syslog or to standard error.
 * The destination is chosen on each call from an atomic flag and an environment setting, while
 * console() goes straight to standard error. Both standard error paths end in the same line
 * writer.
 */
#include "platform/foundation/SystemLog.h"

#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/foundation/PrintableText.h"

namespace platform {

namespace {

std::atomic<bool> gUseStandardError{false};

// The environment is read once, on the first call, and the answer is kept; changing the variable
// later has no effect.
bool environmentAsksForStandardError() {
  static const bool asks = [] {
    const char* value = std::getenv("ZELVO_LOG_STDERR");
    return value && std::strcmp(value, "1") == 0;
  }();
  return asks;
}

// One write() per line, so lines of several threads never interleave.
void writeLine(std::string line) {
  if (line.empty() || line.back() != '\n') line += '\n';
  size_t done = 0;
  // write() may take only part of the line or be interrupted by a signal, so the loop goes on from
  // what was written. Another error drops the rest, since there is nowhere left to report it.
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

int priorityOf(LogType type) {
  switch (type) {
    case LogType::Default: return LOG_NOTICE;
    case LogType::Info: return LOG_INFO;
    case LogType::Debug: return LOG_DEBUG;
    case LogType::Error: return LOG_ERR;
    case LogType::Fault: return LOG_CRIT;
  }
  return LOG_NOTICE;
}

}  // namespace

void SystemLog::write(std::string_view subsystem, std::string_view category, LogType type, std::string_view message) {
  std::string line;
  line.reserve(category.size() + message.size() + 3);
  line += '[';
  line += category;
  line += "] ";
  line += PrintableText::of(message);  // one line, whatever outside text it carries
  if (gUseStandardError.load(std::memory_order_relaxed) || environmentAsksForStandardError()) {
    writeLine(std::move(line));
    return;
  }
  static std::once_flag opened;
  // syslog needs openlog only once per process. It may keep the ident pointer rather than a copy,
  // so the ident has to be a string that outlives the call, as this literal does.
  std::call_once(opened, [] { openlog("zelvo", LOG_PID, LOG_USER); });
  // The message is data, never a format.
  syslog(priorityOf(type), "%s", line.c_str());
}

void SystemLog::setUseStandardError(bool useStandardError) { gUseStandardError.store(useStandardError); }

void SystemLog::console(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);  // the line's own end, not part of its text
  writeLine(PrintableText::of(line));
}

}  // namespace platform
