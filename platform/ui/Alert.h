#pragma once
// An alert in the manner of NSAlert: message, informative text, buttons in order, style. The
// backend shows it, application-modal or as a sheet on a window, and reports the button that
// ended it (kAlertFirstButtonReturn for the first, and so on). Unlike NSAlert's runModal, the
// answer arrives through a completion, so the main loop keeps running. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Window;

enum class AlertStyle { Warning, Informational, Critical };

inline constexpr int64_t kAlertFirstButtonReturn = 1000;
inline constexpr int64_t kAlertSecondButtonReturn = 1001;
inline constexpr int64_t kAlertThirdButtonReturn = 1002;

class Alert : public std::enable_shared_from_this<Alert> {
 public:
  static std::shared_ptr<Alert> create() { return std::shared_ptr<Alert>(new Alert()); }

  const std::string& messageText() const { return messageText_; }
  void setMessageText(std::string text) { messageText_ = std::move(text); }
  const std::string& informativeText() const { return informativeText_; }
  void setInformativeText(std::string text) { informativeText_ = std::move(text); }
  AlertStyle alertStyle() const { return style_; }
  void setAlertStyle(AlertStyle style) { style_ = style; }
  bool showsSuppressionButton() const { return showsSuppressionButton_; }
  void setShowsSuppressionButton(bool shows) { showsSuppressionButton_ = shows; }
  void addButtonWithTitle(std::string title) { buttons_.push_back(std::move(title)); }
  const std::vector<std::string>& buttons() const { return buttons_; }

  void runModal(std::function<void(int64_t response)> completion = {});
  void beginSheetModalForWindow(const std::shared_ptr<Window>& window, std::function<void(int64_t response)> completion);

 private:
  Alert() = default;

  std::string messageText_;
  std::string informativeText_;
  AlertStyle style_ = AlertStyle::Warning;
  bool showsSuppressionButton_ = false;
  std::vector<std::string> buttons_;
};

}  // namespace platform
