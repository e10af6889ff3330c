#pragma once
// An atom whose payload is some fixed fields followed by child atoms, kept in file order so that a
// tree read and written back gives the same bytes. Subclasses model the fields and give typed
// access to the children; children they do not model stay `UnparsedAtom`s. Fewer than 8 bytes
// after the last child (QuickTime's 32-bit terminator of user data) are kept as they are.

#include <memory>
#include <vector>

#include "ZelvoMetadata/QuickTime/Atom.h"

namespace MovaraQuickTime64Atom {

class ContainerAtom : public Atom {
 public:
  explicit ContainerAtom(FourCC type) : Atom(type) {}
  ContainerAtom(const ContainerAtom& other);
  ContainerAtom& operator=(const ContainerAtom& other);

  const std::vector<std::unique_ptr<Atom>>& Children() const { return children_; }
  // The first child of that type, or null.
  Atom* FindChild(FourCC type) const;
  template <class T>
  T* Find() const {
    for (const auto& child : children_)
      if (auto* typed = dynamic_cast<T*>(child.get())) return typed;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindAll() const {
    std::vector<T*> found;
    for (const auto& child : children_)
      if (auto* typed = dynamic_cast<T*>(child.get())) found.push_back(typed);
    return found;
  }
  Atom* AppendChild(std::unique_ptr<Atom> child);
  // Inserts after the first child of type `after`, or first when there is none.
  Atom* InsertChildAfter(FourCC after, std::unique_ptr<Atom> child);
  // Inserts right after `after`, one of the children (first when it is null or not a child).
  Atom* InsertChildAfterChild(const Atom* after, std::unique_ptr<Atom> child);
  // Replaces the first child of the new child's type in place, else appends it.
  Atom* ReplaceChild(std::unique_ptr<Atom> child);
  // Removes every child of that type; how many went.
  size_t RemoveChildren(FourCC type);
  bool RemoveChild(const Atom* child);

  uint64_t PayloadSize() const override;
  void WritePayload(ByteWriter& out) const override;
  uint32_t ReadPayload(ByteReader& payload, AtomParser& parser) override;

 protected:
  // The fixed fields in front of the children (none by default).
  virtual uint64_t FieldsSize() const { return 0; }
  virtual void WriteFields(ByteWriter&) const {}
  virtual uint32_t ReadFields(ByteReader&, AtomParser&) { return kAtomOK; }
  // Called once every child is read, to check and index them.
  virtual uint32_t ChildrenRead() { return kAtomOK; }

 private:
  std::vector<std::unique_ptr<Atom>> children_;
  std::vector<uint8_t> trailer_;
};

}  // namespace MovaraQuickTime64Atom
