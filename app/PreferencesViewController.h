#pragma once
// The preferences window's content: three radio buttons for the preferred resolution (1080, 720
// and 480 lines) and an Apply button that tells the delegate. The radios carry the index the
// daemon uses for each resolution as their tag. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include "app/PreferencesDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

class PreferencesViewController : public platform::ViewController {
 public:
  static std::shared_ptr<PreferencesViewController> create();

  const std::shared_ptr<platform::Button>& resolution1080() const { return resolution1080_; }
  const std::shared_ptr<platform::Button>& resolution720() const { return resolution720_; }
  const std::shared_ptr<platform::Button>& resolution480() const { return resolution480_; }
  const std::shared_ptr<platform::Button>& autoConnectCheckbox() const { return autoConnectCheckbox_; }
  const std::shared_ptr<platform::Button>& applyButton() const { return applyButton_; }
  std::shared_ptr<platform::Button> currentSelectedRadio() const { return currentSelectedRadio_; }

  void setDelegate(std::weak_ptr<PreferencesDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<PreferencesDelegate> delegate() const { return delegate_.lock(); }

  // The radio for a resolution index as the daemon gives it (0, 1, 2); null for another value.
  std::shared_ptr<platform::Button> radioForResolution(uint64_t index) const;
  // The index to send for the user's choice: the radio clicked last, else the radio that is on.
  std::optional<uint64_t> selectedResolution() const;

  void resolution(const std::shared_ptr<platform::Button>& sender);
  void applyPreferences(const std::shared_ptr<platform::Button>& sender);

 private:
  PreferencesViewController();

  std::shared_ptr<platform::Button> resolution1080_;
  std::shared_ptr<platform::Button> resolution720_;
  std::shared_ptr<platform::Button> resolution480_;
  std::shared_ptr<platform::Button> autoConnectCheckbox_;
  std::shared_ptr<platform::Button> applyButton_;
  std::shared_ptr<platform::Button> currentSelectedRadio_;
  std::weak_ptr<PreferencesDelegate> delegate_;
};
