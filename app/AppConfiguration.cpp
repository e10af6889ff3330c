/*
 * Builds the settings in layers: stored user defaults fill a map, command-line pairs overwrite
 * them, the environment may replace the secret, and what is not empty then replaces the built-in
 * defaults. All layers write to the same map, so the later one wins. A bad argument or value adds
 * a line to the problems and does not stop the load.
 */
#include "app/AppConfiguration.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>

#include "app/ZelvoWebcamDaemonProtocol.h"
#include "platform/xpc/DarwinNotificationCenter.h"

namespace {

// Includes the secret, because load reads it from the stored defaults through this list. The order
// is also that of the settings in the usage text.
constexpr std::string_view kKeys[] = {kDaemonSocketPathKey,      kDaemonUserIDKey,        kDaemonExecutablePathKey,
                                      kNotificationDirectoryKey, kUsageReportSecretKey,   kCameraLinkInterfaceKey,
                                      kCameraAddressKey};

std::optional<uid_t> parseUID(std::string_view text) {
  unsigned long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "501x" stops at the x and is refused, and so is "-1", as an
  // unsigned parse takes no minus sign. 0xFFFFFFFF is left out because it equals (uid_t)-1, which
  // system calls such as chown read as no user.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value > 0xFFFFFFFEul) return std::nullopt;
  return static_cast<uid_t>(value);
}

}  // namespace

const std::vector<std::string_view>& AppConfiguration::settingKeys() {
  static const std::vector<std::string_view> keys = [] {
    std::vector<std::string_view> all(std::begin(kKeys), std::end(kKeys));
    std::erase(all, kUsageReportSecretKey);
    return all;
  }();
  return keys;
}

std::string AppConfiguration::optionName(std::string_view argument) {
  // "-Key=abc" gives "-Key". Without "=", find returns npos and the whole argument is kept.
  return std::string(argument.substr(0, argument.find('=')));
}

bool AppConfiguration::isSettingKey(std::string_view key) {
  const auto& keys = settingKeys();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

AppConfiguration AppConfiguration::defaults() {
  AppConfiguration c;
  c.daemonSocketPath = "/run/zelvo/" + std::string(kZelvoWebcamDaemonServiceName) + ".socket";
  c.daemonExecutablePath = "/usr/lib/zelvo/ZelvoWebcamDaemon";
  c.notificationDirectory = platform::DarwinNotificationCenter::defaultDirectory();
  return c;
}

AppConfiguration AppConfiguration::load(const std::vector<std::string>& arguments, const platform::UserDefaults& stored,
                                        std::vector<std::string>* problems) {
  auto report = [problems](std::string text) {
    if (problems) problems->push_back(std::move(text));
  };
  std::map<std::string, std::string, std::less<>> values;
  std::vector<std::string> startArguments;
  for (std::string_view key : kKeys) {
    if (auto value = stored.object(key)) {
      if (value->isString()) values[std::string(key)] = value->string();
      // An integer becomes text so that a user id stored as 501 goes through the same parsing as
      // one typed on the command line. Booleans are kept out, or a stored true could pass for user
      // id 1. Values of other types are ignored.
      if (value->isInteger() && !value->isBool()) values[std::string(key)] = std::to_string(value->toInt64());
    }
  }
  // Values are never echoed: a mistyped key may well be followed by the secret.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.size() < 2 || argument[0] != '-') {
      report("ignored an argument that names no setting");
      continue;
    }
    const std::string key = argument.substr(1);
    bool known = false;
    for (std::string_view k : kKeys) known = known || key == k;
    if (i + 1 == arguments.size()) {
      report("no value given for " + optionName(argument));
      continue;
    }
    // The value is stepped over before the name is judged, so that the value of an unknown setting
    // is not read as an argument of its own.
    ++i;
    if (!known) {
      report("ignored unknown setting " + optionName(argument));
      continue;
    }
    if (key == kUsageReportSecretKey) {
      // Every local user can read a program's arguments: the secret is not taken from there.
      report("the usage report secret is read only from the user defaults or " + std::string(kUsageReportSecretVariable));
      continue;
    }
    // When a setting is repeated, the last value wins. startArguments keeps each pair in order, so
    // a later start with them resolves the repetition the same way.
    values[key] = arguments[i];
    startArguments.push_back(argument);
    startArguments.push_back(arguments[i]);
  }
  // An empty variable counts as unset and leaves the stored secret in force.
  if (const char* secret = std::getenv(std::string(kUsageReportSecretVariable).c_str()); secret && *secret) {
    values[std::string(kUsageReportSecretKey)] = secret;
  }
  AppConfiguration c = defaults();
  c.startArguments = std::move(startArguments);
  auto take = [&](std::string_view key) -> const std::string* {
    auto it = values.find(key);
    // An empty value means the default. As it has already overwritten the stored one in the map,
    // an empty value on the command line brings back the default, not the stored setting.
    return it == values.end() || it->second.empty() ? nullptr : &it->second;
  };
  if (auto v = take(kDaemonSocketPathKey)) c.daemonSocketPath = *v;
  if (auto v = take(kDaemonExecutablePathKey)) c.daemonExecutablePath = *v;
  if (auto v = take(kNotificationDirectoryKey)) c.notificationDirectory = *v;
  if (auto v = take(kUsageReportSecretKey)) c.usageReportSecret = *v;
  if (auto v = take(kCameraLinkInterfaceKey)) c.cameraLinkInterface = *v;
  if (auto v = take(kCameraAddressKey)) c.cameraAddress = *v;
  if (auto v = take(kDaemonUserIDKey)) {
    if (auto uid = parseUID(*v)) {
      c.daemonUserID = *uid;
    } else {
      // The user id from defaults() stays in force, and the message names that id but not the
      // rejected text.
      report(std::string(kDaemonUserIDKey) + " is not a user id; the daemon must run as " + std::to_string(c.daemonUserID));
    }
  }
  return c;
}
