#pragma once
// An atom the tree does not model: its header and its payload, kept raw and written back as read.

#include <span>
#include <vector>

#include "ZelvoMetadata/QuickTime/Atom.h"

namespace MovaraQuickTime64Atom {

class UnparsedAtom : public Atom {
 public:
  explicit UnparsedAtom(FourCC type) : Atom(type) {}
  UnparsedAtom(FourCC type, std::span<const uint8_t> payload) : Atom(type), payload_(payload.begin(), payload.end()) {}
  UnparsedAtom(const UnparsedAtom&) = default;
  UnparsedAtom& operator=(const UnparsedAtom&) = default;

  const std::vector<uint8_t>& Payload() const { return payload_; }
  std::vector<uint8_t>& MutablePayload() { return payload_; }
  void SetPayload(std::span<const uint8_t> payload) { payload_.assign(payload.begin(), payload.end()); }

  uint64_t PayloadSize() const override { return payload_.size(); }
  void WritePayload(ByteWriter& out) const override { out.writeBytes(payload_); }
  uint32_t ReadPayload(ByteReader& payload, AtomParser&) override;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<UnparsedAtom>(*this); }

 private:
  std::vector<uint8_t> payload_;
};

}  // namespace MovaraQuickTime64Atom
