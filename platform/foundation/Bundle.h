#pragma once
// Resource bundles: a folder holding "Info.json" (the information dictionary) and string tables,
// one JSON object per table named "<Table>.strings.json". The main bundle stands for the running
// program; other bundles are registered by identifier or opened by path. Thread-safe.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

class Bundle {
 public:
  static std::shared_ptr<Bundle> main();
  // Opens the folder at `path`; nothing when it is not a directory.
  static std::shared_ptr<Bundle> open(const std::filesystem::path& path);
  static std::shared_ptr<Bundle> withIdentifier(std::string_view identifier);
  // Makes `bundle` findable by identifier (the libraries register theirs when they load).
  static void registerBundle(std::string identifier, std::shared_ptr<Bundle> bundle);
  // Replaces the main bundle (tests, and programs that keep their resources elsewhere).
  static void setMain(std::shared_ptr<Bundle> bundle);

  explicit Bundle(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }
  // The information dictionary (null when there is none) and one of its entries.
  const Value& infoDictionary() const;
  const Value* infoValue(std::string_view key) const;
  std::optional<std::string> identifier() const;  // "CFBundleIdentifier"

  // The text of `key` in `table` ("Localizable" when empty). A missing key gives `defaultValue`
  // when that is not empty, else the key itself.
  std::string localizedString(std::string_view key, std::string_view defaultValue = {}, std::string_view table = {}) const;

  // Path of the resource "<name>.<type>" in the bundle, when it exists.
  std::optional<std::filesystem::path> resourcePath(std::string_view name, std::string_view type) const;

 private:
  const Value& table(std::string_view name) const;

  std::filesystem::path path_;
  mutable std::mutex mutex_;
  mutable std::optional<Value> info_;
  mutable Dictionary tables_;
};

}  // namespace platform
