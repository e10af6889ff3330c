#pragma once
// The program's command line: "--help" (or "-h") and "--version" answer and end the program
// before it touches anything; "--ui=desktop" or "--ui=terminal" picks where the program shows
// itself (by default the desktop when there is a display, the terminal otherwise); every other
// argument is a setting given as "-Key value" (see AppConfiguration), and anything else is an
// error shown with the usage text. A plain value.

#include <string>
#include <string_view>
#include <vector>

struct AppCommandLine {
  enum class Action { Run, Help, Version, Invalid };
  enum class UI { Automatic, Desktop, Terminal };

  Action action = Action::Run;
  UI ui = UI::Automatic;                    // for Run
  std::string error;                        // for Invalid: what was wrong (never a value)
  std::vector<std::string> settingArguments;  // for Run: the "-Key value" pairs, in order

  static AppCommandLine parse(const std::vector<std::string>& arguments);
  static std::string usage(std::string_view program);
  // "<program> <short version> (<build>)" from the main bundle's information.
  static std::string version(std::string_view program);
  // The UI to run: the one asked for, else the desktop when a Wayland or X11 display is named
  // (WAYLAND_DISPLAY, DISPLAY; null or empty names none), else the terminal.
  static UI chooseUI(UI requested, const char* waylandDisplay, const char* display);
};
