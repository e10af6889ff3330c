/*
 * Keeps an ordered list of owned child atoms, edits it, and reads or writes it between the fixed
 * fields and a short trailer. Reading recurses through the parser and writing through each child.
 * The raw pointers handed out stay owned by the container and end with the child they point to.
 */
#include "ZelvoMetadata/QuickTime/ContainerAtom.h"

#include <algorithm>

#include "ZelvoMetadata/QuickTime/AtomParser.h"

namespace MovaraQuickTime64Atom {

ContainerAtom::ContainerAtom(const ContainerAtom& other) : Atom(other), trailer_(other.trailer_) {
  children_.reserve(other.children_.size());
  // Children are cloned through the virtual call, so a copy owns a separate tree with the same
  // node classes.
  for (const auto& child : other.children_) children_.push_back(child->Clone());
}

ContainerAtom& ContainerAtom::operator=(const ContainerAtom& other) {
  // Without this test, self-assignment would clear the children before they could be cloned.
  if (this == &other) return *this;
  Atom::operator=(other);
  children_.clear();
  for (const auto& child : other.children_) children_.push_back(child->Clone());
  trailer_ = other.trailer_;
  return *this;
}

Atom* ContainerAtom::FindChild(FourCC type) const {
  for (const auto& child : children_)
    if (child->Type() == type) return child.get();
  return nullptr;
}

Atom* ContainerAtom::AppendChild(std::unique_ptr<Atom> child) {
  children_.push_back(std::move(child));
  return children_.back().get();
}

Atom* ContainerAtom::InsertChildAfter(FourCC after, std::unique_ptr<Atom> child) {
  auto at = std::find_if(children_.begin(), children_.end(), [after](const auto& c) { return c->Type() == after; });
  // With children A and B, inserting after A gives A, new, B.
  auto inserted = children_.insert(at == children_.end() ? children_.begin() : at + 1, std::move(child));
  return inserted->get();
}

Atom* ContainerAtom::InsertChildAfterChild(const Atom* after, std::unique_ptr<Atom> child) {
  // Compares by address, which tells apart several children of one type.
  auto at = std::find_if(children_.begin(), children_.end(), [after](const auto& c) { return c.get() == after; });
  auto inserted = children_.insert(at == children_.end() ? children_.begin() : at + 1, std::move(child));
  return inserted->get();
}

Atom* ContainerAtom::ReplaceChild(std::unique_ptr<Atom> child) {
  for (auto& existing : children_) {
    if (existing->Type() == child->Type()) {
      // The old child is destroyed here, so pointers to it dangle; later children of the same type
      // stay.
      existing = std::move(child);
      return existing.get();
    }
  }
  return AppendChild(std::move(child));
}

size_t ContainerAtom::RemoveChildren(FourCC type) {
  size_t before = children_.size();
  std::erase_if(children_, [type](const auto& child) { return child->Type() == type; });
  return before - children_.size();
}

bool ContainerAtom::RemoveChild(const Atom* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [child](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return false;
  children_.erase(it);
  return true;
}

uint64_t ContainerAtom::PayloadSize() const {
  // Counts the same parts that WritePayload emits, and the two must change together.
  uint64_t size = FieldsSize() + trailer_.size();
  for (const auto& child : children_) size += child->Size();
  return size;
}

void ContainerAtom::WritePayload(ByteWriter& out) const {
  WriteFields(out);
  for (const auto& child : children_) child->Write(out);
  out.writeBytes(trailer_);
}

uint32_t ContainerAtom::ReadPayload(ByteReader& payload, AtomParser& parser) {
  if (uint32_t status = ReadFields(payload, parser)) return status;
  // Opened after the fixed fields and closed on every return, so children, and ChildrenRead too,
  // see this atom as their parent.
  AtomParser::Scope scope(parser, *this);
  // Eight bytes is the smallest header. A 4-byte terminator ends the loop and goes to the trailer,
  // while 8 or more stray bytes are parsed as an atom and can fail the read.
  while (payload.remaining() >= 8) {
    std::unique_ptr<Atom> child;
    if (uint32_t status = parser.ParseAtom(payload, child)) return status;
    children_.push_back(std::move(child));
  }
  auto rest = payload.readBytes(payload.remaining());
  trailer_.assign(rest->begin(), rest->end());
  return ChildrenRead();
}

}  // namespace MovaraQuickTime64Atom
