#include "platform/foundation/Bundle.h"

#include <map>

#include "platform/foundation/FileManager.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

struct Registry {
  std::mutex mutex;
  std::shared_ptr<Bundle> main;
  std::map<std::string, std::shared_ptr<Bundle>, std::less<>> byIdentifier;
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: bundles may be looked up at exit
  return *r;
}

// The program's own folder stands for its bundle until a program or test names another.
fs::path executableFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec) : exe.parent_path();
}

// A JSON document on disk; null when it is missing or malformed.
Value readJSONFile(const fs::path& path) {
  if (!FileManager::exists(path)) return Value();
  auto bytes = FileManager::readFile(path);
  if (!bytes) return Value();
  auto value = Value::fromJSON(*bytes);
  return value ? std::move(*value) : Value();
}

}  // namespace

std::shared_ptr<Bundle> Bundle::main() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (!r.main) r.main = std::make_shared<Bundle>(executableFolder());
  return r.main;
}

std::shared_ptr<Bundle> Bundle::open(const fs::path& path) {
  if (!FileManager::isDirectory(path)) return nullptr;
  return std::make_shared<Bundle>(path);
}

std::shared_ptr<Bundle> Bundle::withIdentifier(std::string_view identifier) {
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.byIdentifier.find(identifier); it != r.byIdentifier.end()) return it->second;
  }
  std::shared_ptr<Bundle> m = main();
  return m->identifier() == identifier ? m : nullptr;
}

void Bundle::registerBundle(std::string identifier, std::shared_ptr<Bundle> bundle) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (bundle) {
    r.byIdentifier[std::move(identifier)] = std::move(bundle);
  } else {
    r.byIdentifier.erase(identifier);
  }
}

void Bundle::setMain(std::shared_ptr<Bundle> bundle) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.main = std::move(bundle);
}

Bundle::Bundle(fs::path path) : path_(std::move(path)) {}

const Value& Bundle::infoDictionary() const {
  std::lock_guard lock(mutex_);
  if (!info_) {
    Value info = readJSONFile(path_ / "Info.json");
    info_ = info.isDictionary() ? std::move(info) : Value();
  }
  return *info_;  // set once and never changed, so the reference outlives the lock
}

const Value* Bundle::infoValue(std::string_view key) const { return infoDictionary().find(key); }

std::optional<std::string> Bundle::identifier() const {
  const Value* id = infoValue("CFBundleIdentifier");
  if (!id || !id->isString()) return std::nullopt;
  return id->string();
}

const Value& Bundle::table(std::string_view name) const {
  if (const Value* loaded = tables_.find(name)) return *loaded;
  Value table = readJSONFile(path_ / (std::string(name) + ".strings.json"));
  Value& slot = tables_[name];
  // A table that is missing or not an object is remembered as empty, so it is read once.
  slot = table.isDictionary() ? std::move(table) : Value(Dictionary());
  return slot;
}

std::string Bundle::localizedString(std::string_view key, std::string_view defaultValue, std::string_view tableName) const {
  {
    // The lookup stays under the lock: loading another table may move the ones loaded before.
    std::lock_guard lock(mutex_);
    const Value* text = table(tableName.empty() ? "Localizable" : tableName).find(key);
    if (text && text->isString()) return text->string();
  }
  return std::string(defaultValue.empty() ? key : defaultValue);
}

std::optional<fs::path> Bundle::resourcePath(std::string_view name, std::string_view type) const {
  std::string file(name);
  if (!type.empty()) {
    file += '.';
    file += type;
  }
  fs::path candidate = path_ / file;
  if (!FileManager::exists(candidate)) return std::nullopt;
  return candidate;
}

}  // namespace platform
