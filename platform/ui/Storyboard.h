#pragma once
// A storyboard: window controllers made by identifier, and segues from one controller to the
// view controller they show. A storyboard is assembled in code by the program that owns it and
// registered under its name, where a Cocoa program would load a compiled resource. Main thread
// only.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/ViewController.h"
#include "platform/ui/WindowController.h"

namespace platform {

class Bundle;

class StoryboardSegue {
 public:
  StoryboardSegue(std::string identifier, std::shared_ptr<ViewController> source,
                  std::shared_ptr<ViewController> destination)
      : identifier_(std::move(identifier)), source_(std::move(source)), destination_(std::move(destination)) {}

  const std::string& identifier() const { return identifier_; }
  const std::shared_ptr<ViewController>& sourceController() const { return source_; }
  const std::shared_ptr<ViewController>& destinationController() const { return destination_; }

 private:
  std::string identifier_;
  std::shared_ptr<ViewController> source_;
  std::shared_ptr<ViewController> destination_;
};

class Storyboard : public std::enable_shared_from_this<Storyboard> {
 public:
  using ControllerFactory = std::function<std::shared_ptr<ViewController>()>;

  static std::shared_ptr<Storyboard> create() { return std::shared_ptr<Storyboard>(new Storyboard()); }
  static void registerStoryboard(std::string name, std::shared_ptr<Storyboard> storyboard);
  // The storyboard registered under `name`; the bundle is accepted for the Cocoa call's shape.
  static std::shared_ptr<Storyboard> named(std::string_view name, const std::shared_ptr<Bundle>& bundle = nullptr);

  // A window controller whose window holds what `content` makes.
  void addWindowController(std::string identifier, ControllerFactory content);
  // A segue that shows what `destination` makes in a window of its own.
  void addSegue(std::string identifier, ControllerFactory destination);

  // Null for an unknown identifier.
  std::shared_ptr<WindowController> instantiateControllerWithIdentifier(std::string_view identifier);
  bool performSegue(std::string_view identifier, const std::shared_ptr<ViewController>& source, const std::any& sender);

 private:
  Storyboard() = default;

  std::map<std::string, ControllerFactory, std::less<>> windowControllers_;
  std::map<std::string, ControllerFactory, std::less<>> segues_;
  std::vector<std::shared_ptr<WindowController>> presented_;  // windows shown by segues stay alive
};

}  // namespace platform
