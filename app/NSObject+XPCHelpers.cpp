/*
 * Translates value trees to XPC objects and back by switching on the type and recursing into
 * dictionaries and arrays. Both directions signal an unconvertible value with an empty result, and
 * the enclosing container then skips it rather than failing as a whole. A round trip can therefore
 * lose entries and change number types.
 */
#include "app/NSObject+XPCHelpers.h"

using platform::Value;
using platform::XPCObject;
using platform::XPCObjectPtr;

XPCObjectPtr newXPCObject(const Value& object) {
  switch (object.type()) {
    case Value::Type::Dictionary: {
      XPCObjectPtr dictionary = XPCObject::dictionary();
      for (const auto& [key, value] : *object.dictionaryPtr()) {
        // Checked before key.string() is called, so entries with other kinds of key are dropped.
        if (!key.isString()) continue;  // an XPC key is text
        if (XPCObjectPtr converted = newXPCObject(value)) dictionary->set(key.string(), std::move(converted));
      }
      return dictionary;
    }
    case Value::Type::String: return XPCObject::string(object.string());
    case Value::Type::Bytes: return XPCObject::data(*object.bytesPtr());
    case Value::Type::Array: {
      XPCObjectPtr array = XPCObject::array();
      for (const Value& element : *object.arrayPtr()) {
        // Skipping closes the gap: three elements with a date in the middle become two, and the
        // last moves from index 2 to 1.
        if (XPCObjectPtr converted = newXPCObject(element)) array->append(std::move(converted));
      }
      return array;
    }
    case Value::Type::Bool: return XPCObject::boolean(object.toBool());
    case Value::Type::UInt64: return XPCObject::uint64(object.toUInt64());
    case Value::Type::Int64: return XPCObject::int64(object.toInt64());
    // A double holds each 32-bit integer exactly, but the type is lost: Int32 7 comes back from
    // xpcObjectToNSObject() as the double 7.0.
    case Value::Type::Int32:
    case Value::Type::Float:
    case Value::Type::Double: return XPCObject::real(object.toDouble());
    default: return nullptr;
  }
}

std::optional<Value> xpcObjectToNSObject(const XPCObjectPtr& object) {
  if (!object) return std::nullopt;
  switch (object->type()) {
    case XPCObject::Type::Dictionary: {
      platform::Dictionary dictionary;
      for (const auto& [key, value] : object->dictionaryValue()) {
        if (auto converted = xpcObjectToNSObject(value)) dictionary.set(key, std::move(*converted));
      }
      return Value(std::move(dictionary));
    }
    case XPCObject::Type::Array: {
      Value::Array array;
      // An upper bound, as elements without a value form are left out.
      array.reserve(object->count());
      for (const auto& element : object->arrayValue()) {
        if (auto converted = xpcObjectToNSObject(element)) array.push_back(std::move(*converted));
      }
      return Value(std::move(array));
    }
    case XPCObject::Type::String: return Value(object->stringValue());
    case XPCObject::Type::Bool: return Value(object->boolValue());
    case XPCObject::Type::Int64: return Value(object->int64Value());
    case XPCObject::Type::UInt64: return Value(object->uint64Value());
    case XPCObject::Type::Double: return Value(object->doubleValue());
    case XPCObject::Type::Data: return Value(object->dataValue());
    default: return std::nullopt;
  }
}
