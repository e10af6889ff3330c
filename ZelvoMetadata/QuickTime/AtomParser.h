#pragma once
// Reads atoms from bytes into tree nodes: checks each header against the bytes that hold it and
// makes the node class that the atom's type and place call for (a type the tree does not model
// at that place becomes an `UnparsedAtom`). Sizes come from outside: an atom smaller than its
// header (size 0 included) or larger than what holds it is refused. One parse, one thread.

#include <memory>
#include <span>
#include <vector>

#include "ZelvoMetadata/QuickTime/Atom.h"

namespace MovaraQuickTime64Atom {

class AtomParser {
 public:
  // `root` holds every byte that readers given to this parser look into; positions are offsets
  // from its start.
  explicit AtomParser(std::span<const uint8_t> root) : root_(root) {}

  // The header at the reader's position; nothing is consumed when it fails. A size field of 0
  // (an atom reaching the end of the file) is refused here: inside a tree every atom has a size.
  static uint32_t ReadHeader(ByteReader& reader, AtomHeader& header);

  // One whole atom: header and payload, made into the node class for the current parent.
  uint32_t ParseAtom(ByteReader& reader, std::unique_ptr<Atom>& atom);

  uint64_t PositionOf(const ByteReader& reader) const;
  // The type of the container whose children are being read (0 at the top).
  FourCC Parent() const { return parents_.empty() ? 0 : parents_.back(); }
  // The handler subtype of the track being read ('vide', 'soun', 'tmcd', 'meta'...), 0 before its
  // media handler.
  FourCC MediaType() const { return mediaType_; }

  // Marks the children of `parent` being read.
  class Scope {
   public:
    Scope(AtomParser& parser, const Atom& parent) : parser_(parser) { parser_.parents_.push_back(parent.Type()); }
    ~Scope() { parser_.parents_.pop_back(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    AtomParser& parser_;
  };

 private:
  std::unique_ptr<Atom> Make(FourCC type) const;

  std::span<const uint8_t> root_;
  std::vector<FourCC> parents_;
  FourCC mediaType_ = 0;
};

}  // namespace MovaraQuickTime64Atom
