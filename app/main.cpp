// The menu-bar program: the application with the terminal backend, its delegate and storyboard.

#include <iostream>
#include <string>
#include <vector>

#include "app/AppConfiguration.h"
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/MainStoryboard.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TerminalUIBackend.h"

int main(int argc, char** argv) {
  std::vector<std::string> problems;
  AppConfiguration configuration =
      AppConfiguration::load(std::vector<std::string>(argv + 1, argv + argc), platform::UserDefaults::standard(), &problems);
  for (const auto& problem : problems) platform::SystemLog::console(problem);

  auto application = platform::Application::shared();
  application->setBackend(std::make_shared<platform::TerminalUIBackend>(std::cin, std::cout));
  AppEnvironment environment = AppEnvironment::system(std::move(configuration));
  MainStoryboard::registerFor(environment);
  auto delegate = AppDelegate::create(std::move(environment));
  application->setDelegate(delegate);
  const int status = application->run();
  // Released before the process ends, so that the services write out what they still hold.
  application->setDelegate(nullptr);
  delegate.reset();
  platform::Storyboard::registerStoryboard(std::string(kMainStoryboardName), nullptr);
  return status;
}
