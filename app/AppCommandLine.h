#pragma once
// The program's command line: "--help" (or "-h") and "--version" answer and end the program
// before it touches anything; otherwise every argument is a setting given as "-Key value" (see
// AppConfiguration), and anything else is an error shown with the usage text. A plain value.

#include <string>
#include <string_view>
#include <vector>

struct AppCommandLine {
  enum class Action { Run, Help, Version, Invalid };

  Action action = Action::Run;
  std::string error;                        // for Invalid: what was wrong (never a value)
  std::vector<std::string> settingArguments;  // for Run: the "-Key value" pairs, in order

  static AppCommandLine parse(const std::vector<std::string>& arguments);
  static std::string usage(std::string_view program);
  // "<program> <short version> (<build>)" from the main bundle's information.
  static std::string version(std::string_view program);
};
