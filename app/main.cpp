// The menu-bar program: the application with the desktop backend (Qt) when there is a display,
// the terminal backend otherwise, its delegate and storyboard.

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/AppCommandLine.h"
#include "app/AppConfiguration.h"
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/LXStartup.h"
#include "app/MainStoryboard.h"
#include "platform/desktop/SingleInstanceLock.h"
#include "platform/dispatch/DispatchSignalSource.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TerminalUIBackend.h"
#include "platform/ui/qt/QtUIBackend.h"

int main(int argc, char** argv) {
  const std::string program(kZelvoWebcamProgramName);
  // Answered before anything is touched: no login item, no daemon, no files.
  const AppCommandLine commandLine = AppCommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
  switch (commandLine.action) {
    case AppCommandLine::Action::Help:
      std::cout << AppCommandLine::usage(program);
      return 0;
    case AppCommandLine::Action::Version:
      std::cout << AppCommandLine::version(program) << "\n";
      return 0;
    case AppCommandLine::Action::Invalid:
      std::cerr << program << ": " << commandLine.error << "\n" << AppCommandLine::usage(program);
      return 2;
    case AppCommandLine::Action::Run:
      break;
  }

  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* display = std::getenv("DISPLAY");
  const char* qtPlatform = std::getenv("QT_QPA_PLATFORM");
  const bool hasDisplay = AppCommandLine::chooseUI(AppCommandLine::UI::Automatic, wayland, display) ==
                          AppCommandLine::UI::Desktop;
  const AppCommandLine::UI ui = AppCommandLine::chooseUI(commandLine.ui, wayland, display);
  // Qt would stop the process on a display it can't reach; a platform named for Qt (offscreen)
  // needs none.
  if (ui == AppCommandLine::UI::Desktop && !hasDisplay && !(qtPlatform && *qtPlatform)) {
    std::cerr << program << ": no display to show the desktop on (neither WAYLAND_DISPLAY nor DISPLAY is set)\n";
    return 2;
  }

  // Two copies would each drive the one daemon: the second one's Quit would stop the first's.
  bool alreadyRunning = false;
  platform::ErrorPtr lockError;
  auto instance = platform::SingleInstanceLock::acquire(platform::SingleInstanceLock::defaultFile(program),
                                                        &alreadyRunning, &lockError);
  if (alreadyRunning) {
    std::cerr << program << " is already running.\n";
    return 1;
  }
  if (!instance) {
    platform::SystemLog::console("can't tell whether another copy runs: " +
                                 (lockError ? lockError->localizedDescription() : std::string("unknown error")));
  }

  std::vector<std::string> problems;
  AppConfiguration configuration =
      AppConfiguration::load(commandLine.settingArguments, platform::UserDefaults::standard(), &problems);
  for (const auto& problem : problems) platform::SystemLog::console(problem);

  auto application = platform::Application::shared();
  if (ui == AppCommandLine::UI::Desktop) {
    application->setBackend(std::make_shared<platform::QtUIBackend>(argc, argv));
  } else {
    application->setBackend(std::make_shared<platform::TerminalUIBackend>(STDIN_FILENO, std::cout));
  }
  AppEnvironment environment = AppEnvironment::system(std::move(configuration));
  MainStoryboard::registerFor(environment);
  auto delegate = AppDelegate::create(std::move(environment));
  application->setDelegate(delegate);
  // Interrupted, asked to stop, or the terminal gone: the program ends as the application
  // terminates, writing out what it holds, and leaves the daemon running.
  auto signals = platform::DispatchSignalSource::create({SIGINT, SIGTERM, SIGHUP}, platform::DispatchQueue::main(),
                                                        [](int) { platform::Application::shared()->terminate(); });
  std::signal(SIGPIPE, SIG_IGN);
  const int status = application->run();
  signals.reset();
  // Released before the process ends, so that the services write out what they still hold.
  application->setDelegate(nullptr);
  delegate.reset();
  platform::Storyboard::registerStoryboard(std::string(kMainStoryboardName), nullptr);
  application->setBackend(nullptr);  // the desktop's widgets go before its application object
  return status;
}
