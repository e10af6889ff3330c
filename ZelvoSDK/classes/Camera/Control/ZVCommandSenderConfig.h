#pragma once
// Which commands each transport has a wire form for: fixed tables of command identifiers, one
// public table (commands the camera advertises) and one internal table (commands the SDK issues on
// its own while connecting, setting up or streaming) per transport. Each table is built once, on
// first use from any thread, and is immutable afterwards, so it is read without locks. Lookups
// are exact string matches.

#include <functional>
#include <initializer_list>
#include <set>
#include <span>
#include <string_view>

using ZVCommandIdentifierTable = std::set<std::string_view, std::less<>>;

class ZVCommandSenderConfig {
 public:
  ZVCommandSenderConfig() = delete;

  // Public tables.
  static const ZVCommandIdentifierTable& supportedBLECommands();
  static const ZVCommandIdentifierTable& supportedWiFiCommands();  // the HTTP control API sender
  static const ZVCommandIdentifierTable& supportedLegacyWiFiCommands();

  // Internal tables (ZVCommandSenderConfig+InternalCommands.cpp).
  static const ZVCommandIdentifierTable& supportedInternalBLECommands();  // takes in the next one
  static const ZVCommandIdentifierTable& supportedInternalLegacyBLECommands();
  static const ZVCommandIdentifierTable& supportedInternalWiFiCommands();
  static const ZVCommandIdentifierTable& supportedInternalLegacyWiFiCommands();

 private:
  static ZVCommandIdentifierTable tableOf(std::initializer_list<std::span<const std::string_view>> lists);
};
