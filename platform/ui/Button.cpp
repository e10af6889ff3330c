/*
 * Turns a click into a state change and then an action, and tells the application after each title
 * or state change. Radio exclusivity lives in setState, so code that sets a state gets it just as
 * a click does. Joining a group and running an action need the button to be owned by a shared_ptr.
 */
#include "platform/ui/Button.h"

#include "platform/foundation/PrintableText.h"
#include "platform/ui/Application.h"

namespace platform {

std::shared_ptr<Button> Button::create(std::string identifier, std::string title, ButtonType type, int64_t tag) {
  return std::shared_ptr<Button>(new Button(std::move(identifier), std::move(title), type, tag));
}

void Button::setTitle(std::string title) {
  title_ = std::move(title);
  Application::modelChanged();
}

void Button::setState(ControlState state) {
  state_ = state;
  if (type_ == ButtonType::Radio && state == ControlState::On && group_) {
    // Writes the others' state_ directly, so one modelChanged covers the whole group. Turning a
    // radio off skips this loop, so a group may have none on.
    for (const auto& weak : group_->buttons) {
      auto other = weak.lock();
      if (other && other.get() != this) other->state_ = ControlState::Off;
    }
  }
  Application::modelChanged();
}

void Button::joinRadioGroup(const std::shared_ptr<RadioGroup>& group) {
  group_ = group;
  // The group holds its buttons weakly while each button owns the group, which avoids an ownership
  // cycle.
  if (group) group->buttons.push_back(std::static_pointer_cast<Button>(shared_from_this()));
}

bool Button::performClick() {
  if (!isEnabled() || isHidden()) return false;
  if (type_ == ButtonType::Radio) setState(ControlState::On);
  if (type_ == ButtonType::Switch) setState(state_ == ControlState::On ? ControlState::Off : ControlState::On);
  if (action_) {
    // Runs a copy, so an action that calls setAction on this button does not destroy the function
    // being executed.
    Action action = action_;
    action(std::static_pointer_cast<Button>(shared_from_this()));
  }
  return true;
}

std::string Button::describe() const {
  std::string text;
  switch (type_) {
    case ButtonType::Push: text = "[" + PrintableText::of(title_) + "]"; break;
    case ButtonType::Radio: text = std::string(state_ == ControlState::On ? "(*) " : "( ) ") + PrintableText::of(title_); break;
    case ButtonType::Switch: text = std::string(state_ == ControlState::On ? "[x] " : "[ ] ") + PrintableText::of(title_); break;
  }
  if (!isEnabled()) text += " (disabled)";
  return text;
}

}  // namespace platform
