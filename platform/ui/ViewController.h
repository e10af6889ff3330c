#pragma once
// A view controller in the manner of NSViewController: loads its view once (viewDidLoad), is told
// when its window appears and disappears, holds its controls by identifier (the outlets backends
// draw and users act on), and performs the segues of its storyboard. Main thread only.

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/View.h"

namespace platform {

class Storyboard;
class StoryboardSegue;
class Window;

class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  virtual ~ViewController() = default;

  void loadViewIfNeeded();
  bool isViewLoaded() const { return viewLoaded_; }
  View& view();

  virtual void viewDidLoad() {}
  virtual void viewDidAppear() {}
  virtual void viewWillDisappear() {}
  virtual void prepareForSegue(StoryboardSegue& segue, const std::any& sender) {}

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  const Value& representedObject() const { return representedObject_; }
  virtual void setRepresentedObject(Value object) { representedObject_ = std::move(object); }

  std::shared_ptr<Window> viewWindow() const { return window_.lock(); }
  std::shared_ptr<Storyboard> storyboard() const { return storyboard_.lock(); }
  // Performs the storyboard's segue: makes its destination, calls prepareForSegue, shows it.
  // False when the storyboard has no such segue.
  bool performSegueWithIdentifier(std::string_view identifier, const std::any& sender);

  void addControl(std::shared_ptr<Control> control) { controls_.push_back(std::move(control)); }
  const std::vector<std::shared_ptr<Control>>& controls() const { return controls_; }
  std::shared_ptr<Control> control(std::string_view identifier) const;

  // For Window and Storyboard.
  void attachWindow(const std::shared_ptr<Window>& window) { window_ = window; }
  void attachStoryboard(const std::shared_ptr<Storyboard>& storyboard) { storyboard_ = storyboard; }

 private:
  bool viewLoaded_ = false;
  View view_;
  std::string title_;
  Value representedObject_;
  std::weak_ptr<Window> window_;
  std::weak_ptr<Storyboard> storyboard_;
  std::vector<std::shared_ptr<Control>> controls_;
};

}  // namespace platform
