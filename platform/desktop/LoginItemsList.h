#pragma once
// The user's session login items as XDG autostart entries: one "<name>.desktop" file per item in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart). An item resolves to the program its Exec line
// starts when that program exists; an entry the user switched off (Hidden=true, or
// X-GNOME-Autostart-enabled=false) still resolves, and says it is disabled. Entries are written
// atomically and privately (0600, in a 0700 folder when the folder is made), with the program
// and its arguments quoted as the Desktop Entry format asks. Any thread; the file system is the
// only shared state.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"

namespace platform {

struct LoginItem {
  std::filesystem::path entry;                     // the .desktop file
  std::optional<std::filesystem::path> program;    // the program it starts, canonical, when it exists
  std::vector<std::string> arguments;              // what the Exec line passes the program
  bool enabled = true;                             // false: the user opted out of it
  bool operator==(const LoginItem&) const = default;
};

class LoginItemsList {
 public:
  explicit LoginItemsList(std::filesystem::path directory) : directory_(std::move(directory)) {}
  static std::filesystem::path defaultDirectory();

  const std::filesystem::path& directory() const { return directory_; }

  // The items in file-name order; a missing directory is an empty list. None when the directory
  // can't be read.
  std::optional<std::vector<LoginItem>> items() const;
  // Writes "<entryName>.desktop", replacing an entry of that name, to start `program` with
  // `arguments` at login.
  [[nodiscard]] ErrorPtr insertItem(const std::filesystem::path& program, std::string_view displayName, std::string_view entryName,
                      const std::vector<std::string>& arguments = {}) const;
  [[nodiscard]] ErrorPtr removeItem(const LoginItem& item) const;

  // The Exec value that starts `program` with `arguments`; none for a path or argument the format
  // can't carry (control characters).
  static std::optional<std::string> execValue(const std::filesystem::path& program,
                                              const std::vector<std::string>& arguments = {});
  // The arguments of an Exec value (escapes and quoting undone); none when it is malformed.
  static std::optional<std::vector<std::string>> parseExec(std::string_view value);

 private:
  std::filesystem::path directory_;
};

}  // namespace platform
