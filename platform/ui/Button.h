#pragma once
// A button: push, radio or check box, with a title, a tag, an on/off state and an action. Radio
// buttons that share a group turn the others off when one turns on. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"

namespace platform {

enum class ButtonType { Push, Radio, Switch };
enum class ControlState { Off, On };

class Button;

// The radio buttons that act as one choice.
struct RadioGroup {
  std::vector<std::weak_ptr<Button>> buttons;
  // Shown over the group's radios; empty for none.
  std::string title;
};

class Button : public Control {
 public:
  using Action = std::function<void(const std::shared_ptr<Button>& sender)>;

  static std::shared_ptr<Button> create(std::string identifier, std::string title, ButtonType type = ButtonType::Push,
                                        int64_t tag = 0);

  ButtonType buttonType() const { return type_; }
  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  int64_t tag() const { return tag_; }
  ControlState state() const { return state_; }
  void setState(ControlState state);
  void setAction(Action action) { action_ = std::move(action); }
  void joinRadioGroup(const std::shared_ptr<RadioGroup>& group);
  const std::shared_ptr<RadioGroup>& radioGroup() const { return group_; }

  // The user clicks: a radio turns on, a check box toggles, then the action runs. Nothing
  // happens when the button is disabled or hidden. Returns whether the click was taken.
  bool performClick();

  std::string describe() const override;

 private:
  Button(std::string identifier, std::string title, ButtonType type, int64_t tag)
      : Control(std::move(identifier)), type_(type), title_(std::move(title)), tag_(tag) {}

  ButtonType type_;
  std::string title_;
  int64_t tag_;
  ControlState state_ = ControlState::Off;
  Action action_;
  std::shared_ptr<RadioGroup> group_;
};

}  // namespace platform
