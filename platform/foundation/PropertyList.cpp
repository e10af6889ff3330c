/*
 * Converts PropertyList trees to and from the binary property list format. Encoding numbers the
 * tree first and then writes the objects in that order, because containers name their children by
 * number and the width of those numbers depends on the total. The offset table and trailer come
 * last, when the positions are known. Decoding starts from the trailer, bounds the table and
 * follows references from the top object recursively, giving up on the whole input at the first
 * fault. Encoder and Decoder hold the state of a single run, so each call makes a new one.
 */
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <cstring>

#include "platform/foundation/ByteReader.h"
#include "platform/foundation/ByteWriter.h"
#include "platform/foundation/UTF8.h"

namespace platform {
namespace {

// The file layout: "bplist00", the objects, a table of object offsets, and a 32-byte trailer
// (6 unused bytes, the offset width, the reference width, the object count, the top object and
// the offset table's position, all big-endian).
constexpr std::string_view kMagic = "bplist00";
constexpr size_t kTrailerSize = 32;

// The high nibble is the kind. The low nibble holds a count, a width or, for null and the
// booleans, the value itself.
enum Marker : uint8_t {
  kNull = 0x00,
  kFalse = 0x08,
  kTrue = 0x09,
  kInt = 0x10,
  kReal = 0x20,
  kData = 0x40,
  kASCII = 0x50,
  kUTF16 = 0x60,
  kUID = 0x80,
  kArray = 0xA0,
  kDict = 0xD0,
};

// The smallest of 1, 2, 4 or 8 bytes that holds the value: 255 takes 1, 256 takes 2, 65536 takes
// 4.
size_t widthFor(uint64_t value) { return value < 0x100 ? 1 : value < 0x10000 ? 2 : value < 0x100000000 ? 4 : 8; }

class Encoder {
 public:
  Bytes encode(const PropertyList& root) {
    flatten(root);
    refWidth_ = widthFor(objects_.size());
    ByteWriter out;
    out.writeString(kMagic);
    std::vector<uint64_t> offsets;
    offsets.reserve(objects_.size());
    for (const PropertyList* object : objects_) {
      // Offsets count from the start of the file, magic included, so the first object is at 8.
      offsets.push_back(out.size());
      write(out, *object);
    }
    const uint64_t tableOffset = out.size();
    // Every object starts before the table, so a width that fits the table's position fits all the
    // offsets.
    const size_t offsetWidth = widthFor(tableOffset);
    for (uint64_t offset : offsets) out.writeUIntBE(offset, offsetWidth);
    out.writeUIntBE(0, 6).writeU8(static_cast<uint8_t>(offsetWidth)).writeU8(static_cast<uint8_t>(refWidth_));
    // The top object is 0 because flatten numbers the root first.
    out.writeU64BE(objects_.size()).writeU64BE(0).writeU64BE(tableOffset);
    return out.take();
  }

 private:
  // Objects in depth-first order; the children of object i are numbered by children_[i].
  size_t flatten(const PropertyList& object) {
    // The number is taken before the children are visited, so a parent precedes them: for [1, [2]]
    // the outer array is 0, the 1 is 1, the inner array 2 and the 2 is 3, giving children_[0] =
    // {1, 2} and children_[2] = {3}.
    const size_t index = objects_.size();
    objects_.push_back(&object);
    children_.emplace_back();
    std::vector<size_t> refs;
    if (const auto* array = object.get<PropertyList::Array>()) {
      for (const auto& child : *array) refs.push_back(flatten(child));
    } else if (const auto* dict = object.get<PropertyList::Dictionary>()) {
      for (const auto& [key, child] : *dict) {
        // Dictionary keys are plain strings, but the format stores them as objects, so each gets a
        // node of its own. objects_ keeps raw pointers, and the unique_ptr holds the node's
        // address steady while keyStorage_ grows.
        keyStorage_.push_back(std::make_unique<PropertyList>(key));
        refs.push_back(flatten(*keyStorage_.back()));
      }
      for (const auto& [key, child] : *dict) refs.push_back(flatten(child));
    }
    // Stored by index after the recursion, since the nested calls grow children_ and could move
    // its elements.
    children_[index] = std::move(refs);
    return index;
  }

  static void writeHeader(ByteWriter& out, uint8_t marker, uint64_t count) {
    // A nibble of 15 announces a separate count, so 15 itself already needs the long form. A
    // 20-character ASCII string starts 0x5F 0x10 0x14.
    if (count < 15) {
      out.writeU8(static_cast<uint8_t>(marker | count));
      return;
    }
    out.writeU8(marker | 0x0F);
    writeInt(out, static_cast<int64_t>(count));
  }

  static void writeInt(ByteWriter& out, int64_t value) {
    // Shorter widths are read back as unsigned, so a negative number needs all 8 bytes; -1 in one
    // byte would return as 255.
    if (value < 0) {
      out.writeU8(kInt | 3).writeU64BE(static_cast<uint64_t>(value));
      return;
    }
    const size_t width = widthFor(static_cast<uint64_t>(value));
    // The low nibble is the power of two of the width: 300 takes 2 bytes and is written 0x11 0x01
    // 0x2C.
    out.writeU8(static_cast<uint8_t>(kInt | std::countr_zero(width))).writeUIntBE(static_cast<uint64_t>(value), width);
  }

  void write(ByteWriter& out, const PropertyList& object) {
    // The index finds this object's entry in children_, so write has to run exactly once per
    // object, in order.
    const size_t index = written_++;  // objects are written in the order they were numbered
    if (object.isNull()) {
      out.writeU8(kNull);
    } else if (const auto* b = object.get<bool>()) {
      out.writeU8(*b ? kTrue : kFalse);
    } else if (const auto* i = object.get<int64_t>()) {
      writeInt(out, *i);
    } else if (const auto* d = object.get<double>()) {
      out.writeU8(kReal | 3).writeU64BE(std::bit_cast<uint64_t>(*d));
    } else if (const auto* s = object.get<std::string>()) {
      writeString(out, *s);
    } else if (const auto* data = object.get<Bytes>()) {
      writeHeader(out, kData, data->size());
      out.writeBytes(*data);
    } else if (const auto* uid = object.get<PropertyListUID>()) {
      // Unlike integers, a UID stores its width less one: 300 is written 0x81 0x01 0x2C.
      const size_t width = widthFor(uid->value);
      out.writeU8(static_cast<uint8_t>(kUID | (width - 1))).writeUIntBE(uid->value, width);
    } else {
      const auto& refs = children_[index];
      const bool isArray = object.get<PropertyList::Array>() != nullptr;
      // A dictionary's references hold all its keys and then all its values, hence half as many
      // entries.
      writeHeader(out, isArray ? kArray : kDict, isArray ? refs.size() : refs.size() / 2);
      for (size_t ref : refs) out.writeUIntBE(ref, refWidth_);
    }
  }

  static void writeString(ByteWriter& out, const std::string& text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      writeHeader(out, kASCII, text.size());
      out.writeString(text);
      return;
    }
    const std::u16string wide = utf16FromUTF8(text).value_or(u"");
    // The count is in UTF-16 units, not characters, so a character outside the basic plane counts
    // as two.
    writeHeader(out, kUTF16, wide.size());
    for (char16_t unit : wide) out.writeU16BE(unit);
  }

  std::vector<const PropertyList*> objects_;
  std::vector<std::vector<size_t>> children_;
  std::vector<std::unique_ptr<PropertyList>> keyStorage_;
  size_t refWidth_ = 1;
  size_t written_ = 0;
};

class Decoder {
 public:
  Decoder(ByteView data, PropertyList::Limits limits) : data_(data), limits_(limits) {}

  std::optional<PropertyList> decode() {
    // With at least 40 bytes present, the trailer reads below can be dereferenced without a check.
    if (data_.size() < kMagic.size() + kTrailerSize) return std::nullopt;
    if (std::memcmp(data_.data(), kMagic.data(), kMagic.size()) != 0) return std::nullopt;
    ByteReader trailer(data_.subspan(data_.size() - kTrailerSize));
    trailer.skip(6);
    offsetWidth_ = *trailer.readU8();
    refWidth_ = *trailer.readU8();
    objectCount_ = *trailer.readU64BE();
    const uint64_t top = *trailer.readU64BE();
    const uint64_t tableOffset = *trailer.readU64BE();
    const uint64_t body = data_.size() - kTrailerSize;
    if (offsetWidth_ < 1 || offsetWidth_ > 8 || refWidth_ < 1 || refWidth_ > 8) return std::nullopt;
    if (top >= objectCount_ || tableOffset < kMagic.size() || tableOffset > body) return std::nullopt;
    // Dividing avoids an overflow that multiplying a huge count could cause. It also keeps ref *
    // offsetWidth_ in offsetOf within the file.
    if (objectCount_ > (body - tableOffset) / offsetWidth_) return std::nullopt;
    tableOffset_ = tableOffset;
    return object(top, 0);
  }

 private:
  std::optional<uint64_t> offsetOf(uint64_t ref) const {
    ByteReader table(data_);
    if (ref >= objectCount_ || !table.seek(tableOffset_ + ref * offsetWidth_)) return std::nullopt;
    const auto offset = table.readUIntBE(offsetWidth_);
    // An object must start after the magic and before the table, which guarantees that object()
    // can read its marker byte.
    if (!offset || *offset < kMagic.size() || *offset >= tableOffset_) return std::nullopt;
    return offset;
  }

  // The count of a header whose low nibble is 0xF follows as an integer object.
  static std::optional<uint64_t> count(ByteReader& reader, uint8_t marker) {
    if ((marker & 0x0F) != 0x0F) return marker & 0x0F;
    const auto intMarker = reader.readU8();
    if (!intMarker || (*intMarker & 0xF0) != kInt || (*intMarker & 0x0F) > 3) return std::nullopt;
    return reader.readUIntBE(size_t{1} << (*intMarker & 0x0F));
  }

  std::optional<PropertyList> object(uint64_t ref, size_t depth) {
    // nodes_ counts visits, not distinct objects, so a small file whose containers share children
    // over and over can't expand without bound. A reference cycle ends at the depth limit.
    if (depth > limits_.maxDepth || ++nodes_ > limits_.maxNodes) return std::nullopt;
    const auto offset = offsetOf(ref);
    if (!offset) return std::nullopt;
    // An object never runs into the offset table.
    ByteReader reader(data_.subspan(0, tableOffset_));
    reader.seek(*offset);
    const uint8_t marker = *reader.readU8();
    switch (marker & 0xF0) {
      case 0x00:
        if (marker == kNull) return PropertyList();
        if (marker == kFalse || marker == kTrue) return PropertyList(marker == kTrue);
        return std::nullopt;
      case kInt: {
        const size_t width = size_t{1} << (marker & 0x0F);
        if (width == 16) {  // the high half of a 128-bit integer is dropped only when it is zero
          const auto high = reader.readU64BE();
          const auto low = reader.readU64BE();
          if (!high || !low || *high != 0 || *low > INT64_MAX) return std::nullopt;
          return PropertyList(static_cast<int64_t>(*low));
        }
        if (width > 8) return std::nullopt;
        const auto value = reader.readUIntBE(width);
        if (!value) return std::nullopt;
        // Widths below 8 bytes are unsigned; 8 bytes are two's complement.
        return PropertyList(static_cast<int64_t>(*value));
      }
      case kReal: {
        if ((marker & 0x0F) == 2) {
          const auto bits = reader.readU32BE();
          if (!bits) return std::nullopt;
          return PropertyList(static_cast<double>(std::bit_cast<float>(*bits)));
        }
        if ((marker & 0x0F) != 3) return std::nullopt;
        const auto bits = reader.readU64BE();
        if (!bits) return std::nullopt;
        return PropertyList(std::bit_cast<double>(*bits));
      }
      case kData:
      case kASCII: {
        const auto length = count(reader, marker);
        // The length is compared with the bytes left before anything is copied, so an oversized
        // count costs no allocation.
        if (!length || *length > reader.remaining()) return std::nullopt;
        const auto bytes = reader.readBytes(static_cast<size_t>(*length));
        if ((marker & 0xF0) == kData) return PropertyList(Bytes(bytes->begin(), bytes->end()));
        std::string text(bytes->begin(), bytes->end());
        // Bytes above 0x7F are accepted under the ASCII marker as long as they form valid UTF-8.
        if (!isValidUTF8(text)) return std::nullopt;
        return PropertyList(std::move(text));
      }
      case kUTF16: {
        const auto length = count(reader, marker);
        if (!length || *length > reader.remaining() / 2) return std::nullopt;
        std::u16string wide(static_cast<size_t>(*length), u'\0');
        for (auto& unit : wide) unit = *reader.readU16BE();
        auto text = utf8FromUTF16(wide);
        if (!text) return std::nullopt;
        return PropertyList(std::move(*text));
      }
      case kUID: {
        const auto value = reader.readUIntBE((marker & 0x0F) + 1u);
        if (!value) return std::nullopt;
        return PropertyList(PropertyListUID{*value});
      }
      case kArray:
      case kDict: {
        const bool isArray = (marker & 0xF0) == kArray;
        const auto entries = count(reader, marker);
        const uint64_t refsPerEntry = isArray ? 1 : 2;
        // This bounds the allocation by the input size and lets the reads below go unchecked: 20
        // bytes left with 2-byte references allow at most 5 dictionary entries.
        if (!entries || *entries > reader.remaining() / refWidth_ / refsPerEntry) return std::nullopt;
        std::vector<uint64_t> refs(static_cast<size_t>(*entries * refsPerEntry));
        for (auto& child : refs) child = *reader.readUIntBE(refWidth_);
        if (isArray) {
          PropertyList::Array array;
          array.reserve(refs.size());
          for (uint64_t child : refs) {
            auto value = object(child, depth + 1);
            if (!value) return std::nullopt;
            array.push_back(std::move(*value));
          }
          return PropertyList(std::move(array));
        }
        PropertyList::Dictionary dict;
        dict.reserve(static_cast<size_t>(*entries));
        for (size_t i = 0; i < *entries; ++i) {
          auto key = object(refs[i], depth + 1);
          // Values follow all the keys: with 3 entries, key 0 pairs with reference 3. Entries keep
          // their file order, duplicates included.
          auto value = key ? object(refs[i + *entries], depth + 1) : std::nullopt;
          if (!value || !key->get<std::string>()) return std::nullopt;
          dict.emplace_back(std::move(*key->get<std::string>()), std::move(*value));
        }
        return PropertyList(std::move(dict));
      }
      default:
        return std::nullopt;
    }
  }

  ByteView data_;
  PropertyList::Limits limits_;
  size_t offsetWidth_ = 0;
  size_t refWidth_ = 0;
  uint64_t objectCount_ = 0;
  uint64_t tableOffset_ = 0;
  size_t nodes_ = 0;
};

}  // namespace

// Gives null for anything but a dictionary, so callers can look up keys without checking the kind
// first. The first of duplicate keys wins, and the result points into this tree.
const PropertyList* PropertyList::find(std::string_view key) const {
  const auto* dict = get<Dictionary>();
  if (!dict) return nullptr;
  for (const auto& [name, value] : *dict)
    if (name == key) return &value;
  return nullptr;
}

Bytes PropertyList::encodeBinary(const PropertyList& root) { return Encoder().encode(root); }

std::optional<PropertyList> PropertyList::decodeBinary(ByteView data, Limits limits) {
  return Decoder(data, limits).decode();
}

}  // namespace platform
