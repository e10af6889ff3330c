#pragma once
// Registers the program as a login item of the user's session. An item is the program's own only
// when it starts this very program (its canonical path); an item that starts another copy of the
// program is replaced by ours when registering. The item starts the program with the arguments it
// was started with, so that it comes up the same way. A user who switched the item off (of this
// copy or another) keeps it that way: registering then changes nothing. Any thread; the login
// items are files.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/LoginItemsList.h"

// The program's name: the login item's name and file, and how other copies are recognised.
inline constexpr std::string_view kZelvoWebcamProgramName = "ZelvoWebcam";

class LXStartup {
 public:
  struct Lookup {
    bool listExists = false;
    std::optional<platform::LoginItem> current;    // the item that starts this program
    std::vector<platform::LoginItem> otherCopies;  // items that start another copy of it
  };

  LXStartup(std::shared_ptr<platform::LoginItemsList> list, std::filesystem::path programPath,
            std::vector<std::string> programArguments = {});

  // This program's canonical path.
  static std::filesystem::path ownProgramPath();

  Lookup copyLoginItems() const;
  bool existsInStartupItems() const;
  // true registers the program, false removes its item.
  void loadAtStartup(bool load) const;

 private:
  std::shared_ptr<platform::LoginItemsList> list_;
  std::filesystem::path programPath_;
  std::vector<std::string> programArguments_;
};
