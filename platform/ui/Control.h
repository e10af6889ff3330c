#pragma once
// A control in a view: an identifier (the outlet's name, by which backends and tests address
// it), hidden and enabled states, and a one-line text form for backends that draw text.
// Main thread only.

#include <memory>
#include <string>

namespace platform {

class Control : public std::enable_shared_from_this<Control> {
 public:
  explicit Control(std::string identifier) : identifier_(std::move(identifier)) {}
  virtual ~Control() = default;

  const std::string& identifier() const { return identifier_; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);

  // The control as a terminal shows it. Text the control holds (titles, names, addresses) is
  // escaped (PrintableText), each piece on its own, so a control may itself break its lines.
  virtual std::string describe() const = 0;

 private:
  std::string identifier_;
  bool hidden_ = false;
  bool enabled_ = true;
};

}  // namespace platform
