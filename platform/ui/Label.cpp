#include "platform/ui/Label.h"

#include <cmath>

namespace platform {

Size Label::fittingSize() const {
  // Characters, not bytes: continuation bytes of UTF-8 take no width.
  size_t characters = 0;
  for (unsigned char c : text_)
    if ((c & 0xC0) != 0x80) ++characters;
  const double advance = bold_ ? 0.7 : 0.6;  // bold glyphs run wider
  return Size{std::ceil(static_cast<double>(characters) * fontSize_ * advance), std::ceil(fontSize_ * 1.25)};
}

void Label::sizeToFit() {
  Rect f = frame();
  f.size = fittingSize();
  setFrame(f);
}

}  // namespace platform
