#pragma once
// A leaf whose payload starts with a version byte and 24 bits of flags, then fields its subclass
// models. Bytes after the modelled fields are kept and written back, so a leaf round-trips.

#include <vector>

#include "ZelvoMetadata/QuickTime/Atom.h"

namespace MovaraQuickTime64Atom {

class FullLeafAtom : public Atom {
 public:
  explicit FullLeafAtom(FourCC type) : Atom(type) {}

  uint8_t Version() const { return version_; }
  void SetVersion(uint8_t version) { version_ = version; }
  uint32_t Flags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags & 0xFFFFFF; }

  uint64_t PayloadSize() const final { return 4 + FieldsSize() + trailer_.size(); }
  void WritePayload(ByteWriter& out) const final;
  uint32_t ReadPayload(ByteReader& payload, AtomParser& parser) final;

 protected:
  FullLeafAtom(const FullLeafAtom&) = default;
  FullLeafAtom& operator=(const FullLeafAtom&) = default;

  // A time or duration: 64 bits in the version 1 form, else 32.
  void WriteVersioned(ByteWriter& out, uint64_t value) const;
  // Read once the caller checked that the fields fit.
  uint64_t ReadVersioned(ByteReader& in) const;

  virtual uint64_t FieldsSize() const = 0;
  virtual void WriteFields(ByteWriter& out) const = 0;
  // Reads the fields after version and flags; kAtomUnsupported when they do not fit.
  virtual uint32_t ReadFields(ByteReader& in) = 0;

 private:
  uint8_t version_ = 0;
  uint32_t flags_ = 0;
  std::vector<uint8_t> trailer_;
};

}  // namespace MovaraQuickTime64Atom
