#pragma once
// 'name' of a time-code description: the reel name, a 16-bit length, a language code and the text.

#include <string>

#include "ZelvoMetadata/QuickTime/Atom.h"

namespace MovaraQuickTime64Atom {

class NameAtom : public Atom {
 public:
  NameAtom() : Atom(MakeFourCC("name")) {}
  // Texts beyond 65535 bytes do not fit the length and are cut there.
  explicit NameAtom(const std::string& text) : Atom(MakeFourCC("name")) { SetText(text); }
  NameAtom(const NameAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<NameAtom>(*this); }

  const std::string& Text() const { return text_; }
  void SetText(const std::string& text) { text_ = text.substr(0, 65535); }
  uint16_t language = 0;

  uint64_t PayloadSize() const override { return 4 + text_.size() + trailer_.size(); }
  void WritePayload(ByteWriter& out) const override;
  uint32_t ReadPayload(ByteReader& payload, AtomParser&) override;

 private:
  std::string text_;
  std::vector<uint8_t> trailer_;
};

}  // namespace MovaraQuickTime64Atom
