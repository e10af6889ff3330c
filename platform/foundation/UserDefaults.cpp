/*
 * Keeps settings in a dictionary in memory, fills it from a JSON file and writes it back only on
 * synchronize(). Public reads and writes take the mutex, while load() does not, so it runs either
 * from the constructor or with the mutex already held. A file that could not be read or moved
 * aside sets a flag that makes synchronize() refuse to replace it. The standard instance is
 * created once and later rebound in place, so references to it stay valid.
 */
#include "platform/foundation/UserDefaults.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SystemLog.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> gStandardInMemory{false};

// The bundle's name wins when it is a non-empty string; otherwise the name of the running
// executable, and a fixed name if the link can't be read.
std::string programName() {
  if (const Value* name = Bundle::main()->infoValue("CFBundleName"); name && name->isString() && !name->string().empty())
    return name->string();
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? "zelvo" : exe.filename().string();
}

fs::path standardFile() {
  fs::path config;
  // An empty or relative value is ignored, so the file never depends on the current directory
  // through this variable.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    config = xdg;
  } else {
    config = FileManager::userDirectory(UserDirectory::Home) / ".config";
  }
  return config / "zelvo" / (programName() + ".json");
}

// Text read as a boolean the way a user would write one: "YES", "true", or a number other than 0.
bool textAsBool(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  // After blanks, one sign and leading zeros, a single character decides: "-007" stops at 7 and is
  // true, "yes" is true, "000" and "off" are false.
  if (i >= text.size()) return false;
  const char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace

UserDefaults& UserDefaults::standard() {
  // The flag is looked at only when the first call creates the object. Later changes of mode have
  // to alter the existing object, as the two functions below do.
  static UserDefaults* defaults =
      new UserDefaults(gStandardInMemory ? std::nullopt : std::optional<fs::path>(standardFile()));  // lives until exit
  return *defaults;
}

void UserDefaults::useInMemoryStandard() {
  // Set before standard() is called, so that a first call creates the object without touching the
  // user's file.
  gStandardInMemory = true;
  UserDefaults& defaults = standard();
  std::lock_guard lock(defaults.mutex_);
  defaults.file_.reset();
  defaults.values_.clear();
}

UserDefaults::UserDefaults(std::optional<fs::path> file) : file_(std::move(file)) { load(); }

void UserDefaults::reloadStandard() {
  gStandardInMemory = false;
  UserDefaults& defaults = standard();
  std::lock_guard lock(defaults.mutex_);
  defaults.file_ = standardFile();
  defaults.unreadable_ = false;
  // load() leaves values_ alone when the file is missing, so the old entries have to go first.
  defaults.values_.clear();
  defaults.load();
}

void UserDefaults::load() {
  unreadable_ = false;
  if (!file_) return;
  std::error_code ec;
  // Only a file known to be absent counts as a fresh start. If the check itself fails, ec is set
  // and the code goes on to mark the file unreadable.
  if (!fs::exists(*file_, ec) && !ec) return;
  ErrorPtr error;
  auto bytes = ec ? std::nullopt : FileManager::readFile(*file_, &error);
  if (!bytes) {
    // What it holds is unknown: a save must not replace it.
    unreadable_ = true;
    SystemLog::console("UserDefaults: " + (error ? error->localizedDescription() : file_->string() + " can't be read") +
                       "; it will not be written");
    return;
  }
  auto value = Value::fromJSON(*bytes);
  if (value && value->isDictionary()) {
    values_ = std::move(*value->dictionaryPtr());
    return;
  }
  // Keep a damaged file beside the new one instead of overwriting what it held at the next save,
  // and never over an earlier damaged copy.
  fs::path aside = *file_;
  aside += ".damaged";
  // exists() follows links, so a dangling link is found only by is_symlink(). The names tried are
  // "x.json.damaged", then "x.json.damaged-<time>", then "x.json.damaged-<time>-2" and so on.
  for (int attempt = 1; fs::exists(aside, ec) || fs::is_symlink(aside, ec); ++attempt) {
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    aside = *file_;
    aside += ".damaged-" + std::string(stamp) + (attempt > 1 ? "-" + std::to_string(attempt) : "");
  }
  // After a successful move the store starts empty and the next synchronize() may create the file
  // afresh. After a failure the damaged file is still in place, so writing is blocked.
  fs::rename(*file_, aside, ec);
  if (ec) {
    unreadable_ = true;
    SystemLog::console("UserDefaults: " + file_->string() + " is not a JSON object and can't be moved aside; it will not be written");
    return;
  }
  SystemLog::console("UserDefaults: " + file_->string() + " is not a JSON object; moved to " + aside.string());
}

std::optional<Value> UserDefaults::object(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* v = values_.find(key);
  if (!v) return std::nullopt;
  // Returned by value, because a pointer into values_ could dangle once the lock is released.
  return *v;
}

bool UserDefaults::boolForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* v = values_.find(key);
  if (!v) return false;
  if (v->isNumber()) return v->toBool();
  if (v->isString()) return textAsBool(v->string());
  return false;
}

int64_t UserDefaults::integerForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* v = values_.find(key);
  if (!v) return 0;
  if (v->isNumber()) return v->toInt64();
  // Reads the leading digits only: "12abc" gives 12 and "abc" gives 0; text beyond the range gives
  // the nearest int64 limit.
  if (v->isString()) return std::strtoll(v->string().c_str(), nullptr, 10);
  return 0;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* v = values_.find(key);
  if (!v) return std::nullopt;
  if (v->isString() || v->isNumber()) return v->description();
  return std::nullopt;
}

void UserDefaults::set(std::string_view key, Value value) {
  std::lock_guard lock(mutex_);
  if (value.isNull()) {
    values_.erase(key);  // storing nothing is removing
  } else {
    values_.set(Value(key), std::move(value));
  }
}

void UserDefaults::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  values_.erase(key);
}

void UserDefaults::clear() {
  std::lock_guard lock(mutex_);
  values_.clear();
}

bool UserDefaults::synchronize() {
  // Held through the whole write, so the file shows one moment of the store and other threads'
  // calls wait for the disk.
  std::lock_guard lock(mutex_);
  if (!file_) return true;
  if (unreadable_) {
    SystemLog::console("UserDefaults: " + file_->string() + " could not be read, so it is not written over");
    return false;
  }
  // Fails for values JSON has no form for, such as bytes, dates or NaN. Nothing has been written
  // by then, so the old file stays whole.
  auto text = Value(values_).toJSON(true);
  if (!text) {
    SystemLog::console("UserDefaults: a value can't be stored as JSON; " + file_->string() + " not written");
    return false;
  }
  // A bare file name has no parent, and then there is no directory to create.
  if (file_->has_parent_path()) {
    if (ErrorPtr error = FileManager::createPrivateDirectory(file_->parent_path())) {
      SystemLog::console("UserDefaults: " + error->localizedDescription());
      return false;
    }
  }
  if (ErrorPtr error = FileManager::writeFileAtomically(*file_, bytesFromString(*text), 0600)) {
    SystemLog::console("UserDefaults: " + error->localizedDescription());
    return false;
  }
  return true;
}

}  // namespace platform
