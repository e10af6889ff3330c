/*
 * Keeps the session's login items in step with whether this program should start at login. Each
 * public operation takes a fresh snapshot through copyLoginItems(), which sorts the items into
 * this program's own and those of other copies, and then decides from that snapshot alone. Failed
 * writes and removals are logged, not reported to the caller.
 */
#include "app/LXStartup.h"

#include <algorithm>

#include "platform/foundation/SystemLog.h"

namespace fs = std::filesystem;
using platform::SystemLog;

LXStartup::LXStartup(std::shared_ptr<platform::LoginItemsList> list, fs::path programPath,
                     std::vector<std::string> programArguments)
    : list_(std::move(list)), programPath_(std::move(programPath)), programArguments_(std::move(programArguments)) {
  std::error_code ec;
  fs::path canonical = fs::canonical(programPath_, ec);
  // When the path cannot be resolved it stays as given, and later comparisons use that spelling.
  if (!ec) programPath_ = std::move(canonical);
}

fs::path LXStartup::ownProgramPath() {
  std::error_code ec;
  fs::path exe = fs::canonical("/proc/self/exe", ec);
  // An empty path makes loadAtStartup() return without touching the list.
  return ec ? fs::path() : exe;
}

LXStartup::Lookup LXStartup::copyLoginItems() const {
  Lookup lookup;
  auto items = list_ ? list_->items() : std::nullopt;
  // listExists stays false here, which tells an unavailable list from one that is merely empty.
  if (!items) return lookup;
  lookup.listExists = true;
  for (auto& item : *items) {
    if (!item.program) continue;  // starts nothing that exists
    if (!lookup.current && *item.program == programPath_) {
      SystemLog::console("Exists in startup items.");
      lookup.current = std::move(item);
    } else if (item.program->filename() == kZelvoWebcamProgramName && *item.program != programPath_) {
      // A second item for this same program lands in neither field, so it is never taken for
      // another copy.
      lookup.otherCopies.push_back(std::move(item));
    }
  }
  return lookup;
}

// A switched-off item counts as existing too.
bool LXStartup::existsInStartupItems() const { return copyLoginItems().current.has_value(); }

void LXStartup::loadAtStartup(bool load) const {
  const Lookup lookup = copyLoginItems();
  if (!lookup.listExists || programPath_.empty()) return;
  if (load) {
    // This comes before any removal or write, since replacing a switched-off item would lose the
    // user's choice.
    const bool optedOut = (lookup.current && !lookup.current->enabled) ||
                          std::any_of(lookup.otherCopies.begin(), lookup.otherCopies.end(),
                                      [](const platform::LoginItem& item) { return !item.enabled; });
    if (optedOut) {
      SystemLog::console("Not starting at login, as the startup item says.");
      return;
    }
    // The item is known to be enabled by now, so equal arguments leave nothing to write.
    if (lookup.current && lookup.current->arguments == programArguments_) return;
    for (const auto& other : lookup.otherCopies) {
      SystemLog::console("Replacing the startup item of another copy: " + other.program->string());
      if (platform::ErrorPtr error = list_->removeItem(other)) {
        SystemLog::console("The startup item of another copy could not be removed: " + error->localizedDescription());
      }
    }
    SystemLog::console("Adding to startup items.");
    if (platform::ErrorPtr error = list_->insertItem(programPath_, kZelvoWebcamProgramName, kZelvoWebcamProgramName,
                                                     programArguments_)) {
      SystemLog::console("The startup item could not be written: " + error->localizedDescription());
    }
  } else if (lookup.current) {
    SystemLog::console("Removing from startup items.");
    if (platform::ErrorPtr error = list_->removeItem(*lookup.current)) {
      SystemLog::console("The startup item could not be removed: " + error->localizedDescription());
    }
  }
}
