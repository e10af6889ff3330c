/*
 * Implements the access to an XPC value tree whose node holds one variant alternative. Readers of
 * the wrong type get an empty value and writers do nothing, so callers need no type check first.
 */
#include "platform/xpc/XPCObject.h"

namespace platform {

const std::string& XPCObject::stringValue() const {
  // The result is a reference, so the fallback must outlive the call.
  static const std::string empty;
  const auto* v = std::get_if<std::string>(&storage_);
  return v ? *v : empty;
}

const Bytes& XPCObject::dataValue() const {
  static const Bytes empty;
  const auto* v = std::get_if<Bytes>(&storage_);
  return v ? *v : empty;
}

const XPCObject::Array& XPCObject::arrayValue() const {
  static const Array empty;
  const auto* v = std::get_if<Array>(&storage_);
  return v ? *v : empty;
}

const XPCObject::Dictionary& XPCObject::dictionaryValue() const {
  static const Dictionary empty;
  const auto* v = std::get_if<Dictionary>(&storage_);
  return v ? *v : empty;
}

size_t XPCObject::count() const {
  if (const auto* a = std::get_if<Array>(&storage_)) return a->size();
  if (const auto* d = std::get_if<Dictionary>(&storage_)) return d->size();
  return 0;
}

void XPCObject::append(XPCObjectPtr element) {
  auto* a = std::get_if<Array>(&storage_);
  if (a && element) a->push_back(std::move(element));
}

void XPCObject::set(const std::string& key, XPCObjectPtr value) {
  auto* d = std::get_if<Dictionary>(&storage_);
  if (!d || !value) return;
  // A linear search keeps insertion order; a replaced key keeps its place.
  for (auto& entry : *d) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  d->emplace_back(key, std::move(value));
}

// Null means the key is absent or this is no dictionary, as set() stores no null pointer.
XPCObjectPtr XPCObject::valueForKey(const std::string& key) const {
  for (const auto& entry : dictionaryValue()) {
    if (entry.first == key) return entry.second;
  }
  return nullptr;
}

}  // namespace platform
