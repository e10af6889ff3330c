/*
 * Runs the resolution choice from click to notification. Clicking a radio records it and enables
 * Apply; clicking Apply disables the button again and tells the delegate. The notification carries
 * no value, so the choice has to be read through selectedResolution(), which still answers
 * afterwards because applying does not clear the recorded radio.
 */
#include "app/PreferencesViewController.h"

#include "app/Localized.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QueueCheck.h"

using platform::Button;
using platform::ButtonType;

std::shared_ptr<PreferencesViewController> PreferencesViewController::create() {
  auto controller = std::shared_ptr<PreferencesViewController>(new PreferencesViewController());
  // The layout: one radio group, its actions and the Apply button's, wired to the controller.
  auto group = std::make_shared<platform::RadioGroup>();
  group->title = localized("Resolution");
  // The controller owns the buttons and the buttons hold these actions, so a strong capture would
  // form a cycle and keep the controller alive for good.
  std::weak_ptr<PreferencesViewController> weak = controller;
  for (const auto& radio : {controller->resolution1080_, controller->resolution720_, controller->resolution480_}) {
    radio->joinRadioGroup(group);
    radio->setAction([weak](const std::shared_ptr<Button>& sender) {
      if (auto self = weak.lock()) self->resolution(sender);
    });
  }
  controller->applyButton_->setAction([weak](const std::shared_ptr<Button>& sender) {
    if (auto self = weak.lock()) self->applyPreferences(sender);
  });
  return controller;
}

PreferencesViewController::PreferencesViewController()
    : resolution1080_(Button::create("resolution1080", "1080", ButtonType::Radio, 0)),
      resolution720_(Button::create("resolution720", "720", ButtonType::Radio, 1)),
      resolution480_(Button::create("resolution480", "480", ButtonType::Radio, 2)),
      autoConnectCheckbox_(Button::create("autoConnectCheckbox", localized("Connect automatically"), ButtonType::Switch)),
      applyButton_(Button::create("applyButton", localized("Apply"))) {
  setTitle(localized("Preferences"));
  applyButton_->setEnabled(false);  // until a radio is clicked
  for (const auto& control : {resolution1080_, resolution720_, resolution480_, autoConnectCheckbox_, applyButton_}) {
    addControl(control);
  }
}

std::shared_ptr<Button> PreferencesViewController::radioForResolution(uint64_t index) const {
  switch (index) {
    case 0: return resolution1080_;
    case 1: return resolution720_;
    case 2: return resolution480_;
    default: return nullptr;
  }
}

std::optional<uint64_t> PreferencesViewController::selectedResolution() const {
  // A click outranks the button states: after a click on 720 this returns 1. The loop serves the
  // case where no radio was clicked yet but one is already on.
  if (currentSelectedRadio_) return static_cast<uint64_t>(currentSelectedRadio_->tag());
  for (const auto& radio : {resolution1080_, resolution720_, resolution480_}) {
    if (radio->state() == platform::ControlState::On) return static_cast<uint64_t>(radio->tag());
  }
  return std::nullopt;
}

void PreferencesViewController::resolution(const std::shared_ptr<Button>& sender) {
  applyButton_->setEnabled(true);
  currentSelectedRadio_ = sender;
}

void PreferencesViewController::applyPreferences(const std::shared_ptr<Button>&) {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  // Disabled before the delegate is told; the next radio click enables it again, even a click on
  // the same radio.
  applyButton_->setEnabled(false);
  // The delegate is held weakly, so it may be gone by now; the local strong reference keeps it
  // alive during the call.
  if (auto d = delegate()) d->preferencesResolutionChanged();
}
