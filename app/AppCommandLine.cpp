/*
 * Turns the arguments into an action, a choice of UI and a list of setting pairs, and writes the
 * usage and version texts. parse goes through the arguments twice: first for help or version, then
 * to check each one, stopping at the first error. It checks names and shape only; what a value
 * means is decided by AppConfiguration::load, which takes pairs of the same form.
 */
#include "app/AppCommandLine.h"

#include "app/AppConfiguration.h"
#include "platform/foundation/Bundle.h"

namespace {

// A missing key or a value that is not a string reads as empty, so the version text keeps its
// shape.
std::string infoString(std::string_view key) {
  const platform::Value* value = platform::Bundle::main()->infoValue(key);
  return value && value->isString() ? value->string() : std::string();
}

}  // namespace

AppCommandLine AppCommandLine::parse(const std::vector<std::string>& arguments) {
  AppCommandLine line;
  // Drops the pairs gathered so far, so that an Invalid result carries no settings that could be
  // applied by mistake.
  auto invalid = [&line](std::string error) {
    line.action = Action::Invalid;
    line.error = std::move(error);
    line.settingArguments.clear();
    return line;
  };
  // A separate pass lets help and version win over an error anywhere in the list, even when they
  // stand where a value belongs: "-DaemonUserID --help" answers with help.
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      line.action = Action::Help;
      return line;
    }
    if (argument == "--version") {
      line.action = Action::Version;
      return line;
    }
  }
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.starts_with("--ui=")) {
      const std::string_view value = std::string_view(argument).substr(5);
      if (value == "desktop") {
        line.ui = UI::Desktop;
      } else if (value == "terminal") {
        line.ui = UI::Terminal;
      } else {
        return invalid("--ui takes desktop or terminal");
      }
      continue;
    }
    // One dash is taken off, so "--DaemonUserID" leaves "-DaemonUserID", which is no setting. A
    // plain word or a lone "-" gives the empty key, which matches none.
    const std::string_view key = argument.size() > 1 && argument[0] == '-' ? std::string_view(argument).substr(1) : "";
    // Has to come before the general test: settingKeys leaves the secret out, so it would
    // otherwise be reported as merely unknown.
    if (key == kUsageReportSecretKey || key.starts_with(std::string(kUsageReportSecretKey) + "=")) {
      return invalid("the usage report secret is read only from the user defaults or " +
                     std::string(kUsageReportSecretVariable) + ", where other users can't read it");
    }
    if (!AppConfiguration::isSettingKey(key)) {
      // The argument is named only when it looks like an option: a stray value may be a secret.
      return invalid(argument.starts_with("-") ? "unknown option " + AppConfiguration::optionName(argument)
                                                : "unexpected argument");
    }
    if (i + 1 == arguments.size()) return invalid("no value given for " + AppConfiguration::optionName(argument));
    // The value is taken as it stands, even with a leading dash, and `++i` keeps the loop from
    // reading it as an option.
    line.settingArguments.push_back(argument);
    line.settingArguments.push_back(arguments[++i]);
  }
  return line;
}

std::string AppCommandLine::usage(std::string_view program) {
  std::string text = "usage: " + std::string(program) + " [--ui=desktop|terminal] [-Key value]...\n"
                     "       " + std::string(program) + " --help | --version\n\n"
                     "The menu-bar controller of the Zelvo webcam daemon. It shows its icon and menu in the\n"
                     "desktop's status area when there is a display (WAYLAND_DISPLAY or DISPLAY), and in this\n"
                     "terminal otherwise; --ui picks one. Settings, each also read from the user defaults\n"
                     "when not given here:\n";
  for (std::string_view key : AppConfiguration::settingKeys()) text += "  -" + std::string(key) + " <value>\n";
  return text;
}

AppCommandLine::UI AppCommandLine::chooseUI(UI requested, const char* waylandDisplay, const char* display) {
  if (requested != UI::Automatic) return requested;
  const bool named = (waylandDisplay && *waylandDisplay) || (display && *display);
  return named ? UI::Desktop : UI::Terminal;
}

std::string AppCommandLine::version(std::string_view program) {
  return std::string(program) + " " + infoString("CFBundleShortVersionString") + " (" + infoString("CFBundleVersion") + ")";
}
