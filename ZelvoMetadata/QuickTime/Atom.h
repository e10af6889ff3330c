#pragma once
// The base of every node of the QuickTime atom tree: a four-character type, the 64-bit size flag
// and a payload that each subclass models. Sizes are always computed from the contents, so an
// edited tree writes consistent sizes. Trees are edited and read from one thread at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/ByteReader.h"
#include "platform/foundation/ByteWriter.h"
#include "ZelvoMetadata/QuickTime/AtomStatus.h"
#include "ZelvoMetadata/QuickTime/FourCC.h"

namespace MovaraQuickTime64Atom {

using platform::ByteReader;
using platform::ByteWriter;

class AtomParser;

class Atom {
 public:
  explicit Atom(FourCC type) : type_(type) {}
  virtual ~Atom() = default;

  FourCC Type() const { return type_; }
  // True when the atom is written with the 16-byte header (32-bit size 1, then a 64-bit size).
  // An atom too large for 32 bits is written so whatever the flag says.
  bool Is64BitSize() const { return largeSize_; }
  void SetIs64BitSize(bool large) { largeSize_ = large; }
  uint64_t HeaderSize() const;
  // Total size on disk, header included.
  uint64_t Size() const { return HeaderSize() + PayloadSize(); }
  // Offset of the atom from the start of the bytes it was read from (0 for an atom made here).
  uint64_t Position() const { return position_; }
  void SetPosition(uint64_t position) { position_ = position; }

  virtual uint64_t PayloadSize() const = 0;
  virtual void WritePayload(ByteWriter& out) const = 0;
  // Reads the payload (the bytes after the header); what does not parse is refused with a status.
  virtual uint32_t ReadPayload(ByteReader& payload, AtomParser& parser) = 0;
  virtual std::unique_ptr<Atom> Clone() const = 0;

  // Header and payload.
  void Write(ByteWriter& out) const;
  std::vector<uint8_t> Serialized() const;

 protected:
  Atom(const Atom&) = default;
  Atom& operator=(const Atom&) = default;

 private:
  FourCC type_;
  bool largeSize_ = false;
  uint64_t position_ = 0;
};

// The header of an atom as read: a 32-bit size, the type and, for a size of 1, a 64-bit size.
struct AtomHeader {
  uint64_t size = 0;
  FourCC type = 0;
  bool largeSize = false;
  uint64_t headerSize = 8;
};

}  // namespace MovaraQuickTime64Atom
