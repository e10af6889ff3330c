#pragma once
// A line of text drawn in a view: its string, font size and weight, monospaced digits, alignment
// and colour. Its fitted size is worked out from the text (each character about 0.6 of the font
// size wide, 0.7 when bold, lines 1.25 of it high), as a backend without the font lays text
// out. Main thread only.

#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace platform {

enum class TextAlignment { Left, Center, Right };

class Label : public View {
 public:
  explicit Label(Rect frame = {}) : View(frame) {}

  const std::string& stringValue() const { return text_; }
  void setStringValue(std::string text) { text_ = std::move(text); }
  double fontSize() const { return fontSize_; }
  void setFontSize(double size) { fontSize_ = size; }
  bool isBold() const { return bold_; }
  void setBold(bool bold) { bold_ = bold; }
  bool monospacedDigits() const { return monospacedDigits_; }
  void setMonospacedDigits(bool on) { monospacedDigits_ = on; }
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment alignment) { alignment_ = alignment; }
  const Color& textColor() const { return textColor_; }
  void setTextColor(Color color) { textColor_ = color; }

  // The size the text needs; sizeToFit gives the frame that size.
  Size fittingSize() const;
  void sizeToFit();

 private:
  std::string text_;
  double fontSize_ = 13;
  bool bold_ = false;
  bool monospacedDigits_ = false;
  TextAlignment alignment_ = TextAlignment::Left;
  Color textColor_ = Color::black();
};

}  // namespace platform
