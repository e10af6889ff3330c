#pragma once
// The system log (syslog, one ident for the process, the component as a prefix) and the console
// (standard error), where Foundation would use the unified log and NSLog.

#include <string_view>

namespace platform {

enum class LogType { Default, Info, Debug, Error, Fault };

class SystemLog {
 public:
  // Writes `message` under `category` ("[category] message"). When the process asked for standard
  // error (setUseStandardError(true), or ZELVO_LOG_STDERR=1), the line goes there instead.
  static void write(std::string_view subsystem, std::string_view category, LogType type, std::string_view message);
  static void setUseStandardError(bool useStandardError);
  // A plain diagnostic line on standard error.
  static void console(std::string_view line);
};

}  // namespace platform
