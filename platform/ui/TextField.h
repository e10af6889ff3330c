/*
 * A label is a control that holds one string; backends that draw text get it through describe().
 */
#pragma once
// A text label. Main thread only.

#include <memory>
#include <string>

#include "platform/foundation/PrintableText.h"
#include "platform/ui/Control.h"

namespace platform {

class TextField : public Control {
 public:
  // The constructor is private, so labels are made here and always owned by a shared pointer.
  static std::shared_ptr<TextField> create(std::string identifier, std::string text = {}) {
    return std::shared_ptr<TextField>(new TextField(std::move(identifier), std::move(text)));
  }

  const std::string& stringValue() const { return text_; }
  void setStringValue(std::string text);
  // Quoted and escaped for printing; stringValue() gives the raw text.
  std::string describe() const override { return "\"" + PrintableText::of(text_) + "\""; }

 private:
  TextField(std::string identifier, std::string text) : Control(std::move(identifier)), text_(std::move(text)) {}
  std::string text_;
};

}  // namespace platform
