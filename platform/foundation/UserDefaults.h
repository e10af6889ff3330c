#pragma once
// A persistent key-value store: a JSON object in a file under $XDG_CONFIG_HOME (or ~/.config),
// or in memory only. Writes are kept in memory and reach the file at synchronize(). The file is
// private to the user (0600: it may hold secrets). A file that exists but can't be read is never
// written over; one that is not a JSON object is moved aside first, to "<file>.damaged" or, when
// that is taken, to a name with the time added. Thread-safe.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

class UserDefaults {
 public:
  // The process's standard defaults. Backed by "$XDG_CONFIG_HOME/zelvo/<name>.json" where <name> is
  // the main bundle's name, unless a test made it memory-only with useInMemoryStandard().
  static UserDefaults& standard();
  static void useInMemoryStandard();
  // Binds the standard defaults anew to the file the environment names now (a test's folder)
  // and loads it.
  static void reloadStandard();

  explicit UserDefaults(std::optional<std::filesystem::path> file);

  std::optional<Value> object(std::string_view key) const;
  bool boolForKey(std::string_view key) const;        // absent or not a number/string: false
  int64_t integerForKey(std::string_view key) const;  // absent: 0
  std::optional<std::string> stringForKey(std::string_view key) const;
  void set(std::string_view key, Value value);
  void remove(std::string_view key);
  void clear();
  // Writes the file (atomically, by rename). Returns false when it could not be written.
  bool synchronize();

 private:
  void load();

  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> file_;
  bool unreadable_ = false;  // the file exists but could not be read: it is not written
  Dictionary values_;
};

}  // namespace platform
