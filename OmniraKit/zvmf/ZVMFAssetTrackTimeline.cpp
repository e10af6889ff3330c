/*
 * Stores the records made from payloads and answers queries on them by key, time and device. Each
 * query copies matching time and pointer pairs into a list, sorts it by time and either returns
 * entries or hands the list to the JSON printer. The records stay owned here, so the pairs are
 * valid only until ResetTimeline. The text dump bypasses the records and walks the source's
 * payloads again.
 */
#include "OmniraKit/zvmf/ZVMFAssetTrackTimeline.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "OmniraKit/zvmf/ZVMFAssetSource.h"
#include "OmniraKit/zvmf/ZVMFPrint.h"
#include "OmniraKit/zvmf/ZVMFValues.h"

namespace {

void appendf(std::string& out, const char* format, auto... args) {
  char text[512];
  const int n = std::snprintf(text, sizeof text, format, args...);
  // snprintf reports the length it would have needed, so the append is capped at the 511
  // characters that fit.
  if (n > 0) out.append(text, std::min<size_t>(size_t(n), sizeof text - 1));
}

// Outside text inside a JSON string: quotes, backslashes and control characters escaped.
void appendEscaped(std::string& out, const char* text, size_t length) {
  // Stops at a zero byte or at length, whichever comes first, so fixed-size names need no
  // terminator.
  for (size_t i = 0; i < length && text[i]; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(char(c));
    } else if (c < 0x20) {
      appendf(out, "\\u%04x", unsigned(c));
    } else {
      out.push_back(char(c));
    }
  }
}

// The name must be zero-terminated or have 32 readable bytes.
std::string escapedName(const char* name) {
  std::string out;
  appendEscaped(out, name, 32);
  return out;
}

// A value JSON cannot hold is written as null.
void appendReal(std::string& out, const char* format, double v) {
  if (std::isfinite(v))
    appendf(out, format, v);
  else
    out += "null";
}

template <class T>
T load(const uint8_t* p) {
  // Copied rather than cast, because a value in a packed buffer may not be aligned for its type.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Drops zero bytes and replaces those that do not suit the output: the bytes of "m/s" followed by
// 0xB2 come out as "m-s" and a space, and 0xB5 becomes its two-byte UTF-8 form.
void appendText(std::string& out, const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = data[i];
    if (c == 0) continue;
    if (c == 0xB2) {
      out.push_back(' ');
    } else if (c == '/') {
      out.push_back('-');
    } else if (c == 0xB5) {
      out += "\xC2\xB5";
    } else {
      const char ch = char(c);
      appendEscaped(out, &ch, 1);
    }
  }
}

}  // namespace

void ZVMFAssetTrackTimeline::AddAssetTimeSample(std::unique_ptr<ZVMFAssetSample> record) {
  if (!record) return;
  // The raw pointer is taken before the record is moved into owned_; afterwards record is null.
  // The time is copied as the sort key, so changing it in the record later does not move the
  // entry.
  samples_.emplace_back(record->time, record.get());
  owned_.push_back(std::move(record));
}

bool ZVMFAssetTrackTimeline::passes(const ZVMFAssetSample* record) const {
  return !source_ || source_->PassesDeviceFilter(record->deviceID, record->deviceName);
}

namespace {

void sortByTime(std::vector<ZVMFAssetTrackTimeline::Pair>& pairs) {
  // A stable sort keeps records with equal times in the order they were added.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

}  // namespace

void ZVMFAssetTrackTimeline::GetFourCCSet(uint32_t key, std::vector<Pair>& pairs) const {
  pairs.clear();
  for (const Pair& p : samples_)
    if (p.second->key == key && passes(p.second)) pairs.push_back(p);
  sortByTime(pairs);
}

// Both bounds are inclusive and in whole seconds: 2 to 5 keeps records at 2.0 and 5.0 but not one
// at 5.4.
void ZVMFAssetTrackTimeline::GetFourCCSet(uint32_t key, uint32_t first, uint32_t last,
                                          std::vector<Pair>& pairs) const {
  pairs.clear();
  for (const Pair& p : samples_)
    if (p.second->key == key && p.first >= first && p.first <= last && passes(p.second)) pairs.push_back(p);
  sortByTime(pairs);
}

void ZVMFAssetTrackTimeline::GetTimedSet(uint32_t first, uint32_t last, std::vector<Pair>& pairs) const {
  pairs.clear();
  for (const Pair& p : samples_)
    if (p.first >= first && p.first <= last && passes(p.second)) pairs.push_back(p);
  sortByTime(pairs);
}

// Applies no device filter, so whoever uses the list has to filter it; printJsonTimeline does.
void ZVMFAssetTrackTimeline::sortedAll(std::vector<Pair>& pairs) const {
  pairs = samples_;
  sortByTime(pairs);
}

uint32_t ZVMFAssetTrackTimeline::GetSampleCount(uint32_t key, uint32_t* count) const {
  std::vector<Pair> set;
  GetFourCCSet(key, set);
  if (count) *count = static_cast<uint32_t>(set.size());
  return 0;
}

uint32_t ZVMFAssetTrackTimeline::GetSample(uint32_t key, uint32_t index, ZVMFSample* sample) {
  // Keeps the filtered, sorted set of the last key so that reading samples by index does not sort
  // again on each call. Key 0 stands for no cached set and is rebuilt every time.
  if (key != cachedKey_ || cachedKey_ == 0) {
    GetFourCCSet(key, cachedSet_);
    cachedKey_ = key;
  }
  if (index >= cachedSet_.size() || !sample) return 2;
  const ZVMFAssetSample* record = cachedSet_[index].second;
  *sample = static_cast<const ZVMFSample&>(*record);
  // The sample has been copied even when 2 is returned here for a record without a buffer.
  return record->buffer ? 0 : 2;
}

ZVMFTimeRange* ZVMFAssetTrackTimeline::GetSampleTimeRange(uint32_t index) {
  if (index >= segments_.size()) return nullptr;
  // Each range is a separate heap object kept in ranges_, so pointers handed out earlier stay
  // valid when the vector grows.
  ranges_.push_back(std::make_unique<ZVMFTimeRange>(segments_[index].first, segments_[index].second));
  return ranges_.back().get();
}

void ZVMFAssetTrackTimeline::ResetTimeline() {
  samples_.clear();
  // The cached set points into the owned records, so it has to go with them; the zero key below
  // forces a rebuild on the next query.
  cachedSet_.clear();
  owned_.clear();
  cachedKey_ = 0;
}

namespace {

// ZVMF_LIB_UNREADABLE when the stream takes less than the whole text.
uint32_t writeAll(FILE* stream, const std::string& text) {
  // With no stream there is nothing to write, which counts as success.
  if (!stream) return ZVMF_LIB_OK;
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() ? ZVMF_LIB_OK : ZVMF_LIB_UNREADABLE;
}

}  // namespace

uint32_t ZVMFAssetTrackTimeline::ExportTimeline(FILE* stream, ZVMF_EXPORT_FILE_TYPE type) {
  // The dump goes through the parser's print function and does not use stream.
  if (type == ZVMF_EXPORT_TEXT_DUMP) {
    PrintZVMFInternal();
    return 0;
  }
  std::vector<Pair> all;
  sortedAll(all);
  return writeAll(stream, printJsonTimeline(all));
}

uint32_t ZVMFAssetTrackTimeline::ExportTimeline(FILE* stream, uint32_t key, ZVMF_EXPORT_FILE_TYPE) {
  std::vector<Pair> set;
  GetFourCCSet(key, set);
  return writeAll(stream, printJsonTimeline(set));
}

namespace {

// Drops the fraction and clamps to the 32-bit range: 2.9 becomes 2 and -1 becomes 0. A range of
// 1.5 to 3.7 therefore selects from 1 to 3 inclusive.
uint32_t wholeSeconds(double t) { return t <= 0 ? 0 : t >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(t); }

}  // namespace

uint32_t ZVMFAssetTrackTimeline::ExportTimeline(FILE* stream, uint32_t key, double start, double end,
                                                ZVMF_EXPORT_FILE_TYPE) {
  std::vector<Pair> set;
  GetFourCCSet(key, wholeSeconds(start), wholeSeconds(end), set);
  return writeAll(stream, printJsonTimeline(set));
}

uint32_t ZVMFAssetTrackTimeline::ExportTimeline(FILE* stream, double start, double end, ZVMF_EXPORT_FILE_TYPE) {
  std::vector<Pair> set;
  GetTimedSet(wholeSeconds(start), wholeSeconds(end), set);
  return writeAll(stream, printJsonTimeline(set));
}

void ZVMFAssetTrackTimeline::PrintZVMFInternal() const {
  if (!source_) return;
  const uint32_t count = source_->GetPayloadCount();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t size = source_->GetPayloadSize(i);
    const uint32_t* payload = source_->LoadPayload(i);
    if (!payload || size == 0) continue;
    ZVMF_PARSER_STATE state;
    // A local state keeps the dump from moving the source's own parser state.
    std::memset(&state, 0, sizeof state);
    if (ZVMF_Init(&state, payload, int32_t(size)) != ZVMF_RESULT_OK) continue;
    // Init leaves the state on the first item, so that one is printed before the loop moves on.
    // The guard bounds the loop by the payload's word count in case a step does not advance.
    PrintZVMF(&state);
    for (uint32_t guard = 0; guard <= state.bufferWords && ZVMF_Next(&state, ZVMF_DESCEND) == ZVMF_RESULT_OK; ++guard)
      PrintZVMF(&state);
  }
}

const char* ZVMFAssetTrackTimeline::Type2String(uint32_t type) {
  switch (type) {
    case 0: return "NEST";
    case '1': return "COMPLEX_SIZE_1";
    case '2': return "COMPLEX_SIZE_2";
    case '3': return "COMPLEX_SIZE_3";
    case '4': return "COMPLEX_SIZE_4";
    case '8': return "COMPLEX_SIZE_8";
    case '?': return "COMPLEX";
    case 'B': return "UNSIGNED_BYTE";
    case 'F': return "FOURCC";
    case 'G': return "GUID";
    case 'H': return "UNSIGNED_LONG_HEX";
    case 'J': return "UNSIGNED_64BIT_INT";
    case 'L': return "UNSIGNED_LONG";
    case 'Q': return "Q31_32_FIXED_POINT";
    case 'S': return "UNSIGNED_SHORT";
    case 'U': return "UTC_DATE_TIME";
    case 'b': return "SIGNED_BYTE";
    case 'c': return "STRING";
    case 'd': return "DOUBLE";
    case 'f': return "FLOAT";
    case 'h': return "HIDDEN";
    case 'j': return "SIGNED_64BIT_INT";
    case 'l': return "SIGNED_LONG";
    case 'q': return "Q15_16_FIXED_POINT";
    case 's': return "SIGNED_SHORT";
    case 'u': return "STRING_UTF8";
    case 'x': return "XML";
    default: return "";
  }
}

// Here n is the size of one structure in bytes, count the number of structures and available the
// bytes readable at data. The result is a comma-separated list without brackets; the caller
// decides whether to add them.
void ZVMFAssetTrackTimeline::PrintfFormattedData(std::string& out, uint32_t type, uint32_t n, uint32_t count,
                                                 const uint8_t* data, uint32_t available) {
  if (!data) return;
  if (type == 'c') {
    // Text is cut at 255 bytes and at the end of the data.
    const uint32_t total = std::min<uint64_t>({uint64_t{n} * count, 255, available});
    // Single-character structures form one string, while longer ones give a string each: n = 4 and
    // count = 2 turn abcdefgh into "abcd", "efgh".
    if (n <= 1) {
      out += "\"";
      appendText(out, data, total);
      out += "\"";
      return;
    }
    for (uint32_t off = 0; off < total; off += n) {
      if (off) out += ", ";
      out += "\"";
      appendText(out, data + off, std::min(n, total - off));
      out += "\"";
    }
    return;
  }
  // Dates and four-character codes get fixed sizes here because they are printed as whole texts.
  // An unknown type with size 0 prints nothing, which also keeps the division below valid.
  const uint32_t element = type == 'U' ? 16 : type == 'F' ? 4 : ZVMF_SizeofType(char(type));
  if (element == 0 || n < element) return;
  const uint32_t perStruct = n / element;
  const uint64_t needed = uint64_t{n} * count;
  // Only complete structures are printed: with n = 6 and 50 bytes available, a count of 10 drops
  // to 8.
  if (needed > available) count = available / n;
  for (uint32_t s = 0; s < count; ++s) {
    const uint8_t* base = data + uint64_t{s} * n;
    if (type == 'F') {
      // Separated, unlike the other one-byte layouts, so that the export stays JSON.
      if (s) out += ", ";
      out += "\"";
      // All codes of one structure share a single string.
      for (uint32_t e = 0; e < perStruct; ++e) {
        const char code[4] = {char(base[4 * e]), char(base[4 * e + 1]), char(base[4 * e + 2]), char(base[4 * e + 3])};
        appendEscaped(out, code, 4);
      }
      out += "\"";
      continue;
    }
    if (s) out += ", ";
    for (uint32_t e = 0; e < perStruct; ++e) {
      const uint8_t* p = base + e * element;
      if (e && type != 'b' && type != 'B' && type != 'U') out += ", ";
      switch (type) {
        case 'b': appendf(out, "%d", int(int8_t(*p))); break;
        case 'B': appendf(out, "%d", int(*p)); break;
        case 's': appendf(out, "%i", int(load<int16_t>(p))); break;
        case 'S': appendf(out, "%i", int(load<uint16_t>(p))); break;
        case 'l': appendf(out, "%d", load<int32_t>(p)); break;
        case 'L': appendf(out, "%u", load<uint32_t>(p)); break;
        case 'j': appendf(out, "%lld", static_cast<long long>(load<int64_t>(p))); break;
        case 'J': appendf(out, "%llu", static_cast<unsigned long long>(load<uint64_t>(p))); break;
        case 'f': appendReal(out, "%2.4f", load<float>(p)); break;
        case 'd': appendReal(out, "%2.4f", load<double>(p)); break;
        // Fixed point with 16 fraction bits: 98304 / 65536 prints as 1.500.
        case 'q': appendf(out, "%.3f", load<int32_t>(p) / 65536.0); break;
        case 'Q': {
          const uint64_t v = load<uint64_t>(p);
          // The upper 32 bits are the whole part and the lower 32 the fraction: 0x0000000180000000
          // prints as 1.500.
          appendf(out, "%.3f", double(uint32_t(v >> 32)) + double(uint32_t(v)) / 4294967296.0);
          break;
        }
        case 'G': appendf(out, "%02X", unsigned(*p)); break;
        case 'U': {
          out += "\"";
          appendText(out, p, 16);
          out += "\"";
          break;
        }
        default: break;
      }
    }
  }
}

namespace {

// Device objects and time groups are opened and closed so that the braces balance and no comma
// ever precedes a closing brace.
struct JsonWriter {
  std::string out;
  bool any = false;
  bool deviceAroundGroups = false;  // the first record was timed: its device wraps the groups
  long long group = 0;
  std::string lastName;
};

void groupLabel(std::string& out, long long ms) {
  if (ms < 0) ms = 0;
  // Hours wrap after a day. 3725042 ms becomes 01:02:05.042.
  const long long totalSeconds = ms / 1000;
  appendf(out, "\n\t\"%02d:%02d:%02d.%03d\" : {\n", int((totalSeconds / 3600) % 24), int((totalSeconds / 60) % 60),
          int(totalSeconds % 60), int(ms % 1000));
}

}  // namespace

// Writes one object per record, nested in time groups. The pairs must be sorted by time, since
// only neighbouring records are compared and a time that came back later would open a second group
// with the same label. Each record first closes or continues what the previous one left open, and
// the last braces are added after the loop.
std::string ZVMFAssetTrackTimeline::printJsonTimeline(const std::vector<Pair>& pairs) const {
  JsonWriter w;
  w.out = "{";
  appendf(w.out, "\n  \"VERSION\": \"LIBZVMF2JSON %s\"", "1.0.0");
  for (const Pair& pair : pairs) {
    const ZVMFAssetSample* r = pair.second;
    // Needed for the unfiltered list from sortedAll; for the key and time sets it repeats a check
    // already passed.
    if (!passes(r)) continue;
    const double time = r->time;
    // Records within the same millisecond share a group: 1.2341 s and 1.2349 s both give 1234.
    const long long group = static_cast<long long>(time * 1000);
    const std::string name = escapedName(r->deviceName);
    // The version line ends without a comma, which is added only once a record follows.
    if (!w.any) w.out += ",\n";
    if (w.any && group == w.group) {
      // Another device at the same time closes the open group and starts an object under its own
      // name.
      if (name != w.lastName) {
        appendf(w.out, "\n\t},\n\t\"%s\" : {\n", name.c_str());
        w.lastName = name;
      } else {
        w.out += ",\n";
      }
    } else if (time > kZVMFUntimed) {
      // Only the first record, when timed, opens a device object around the groups; later new
      // times just close the previous group. The flag makes the end of the method add the matching
      // brace.
      if (!w.any) {
        appendf(w.out, "\n\t\"%s\" : {\n", name.c_str());
        w.lastName = name;
        w.deviceAroundGroups = true;
      } else {
        w.out += "\n\t},";
      }
      groupLabel(w.out, group);
    } else {
      // An untimed record gets an object named after its device where a timed one would get a time
      // label.
      if (w.any) w.out += "\n\t},";
      appendf(w.out, "\n\t\"%s\" : {\n", name.c_str());
      w.lastName = name;
    }
    w.any = true;
    w.group = group;

    const char k[4] = {char(r->key), char(r->key >> 8), char(r->key >> 16), char(r->key >> 24)};
    std::string keyText;
    appendEscaped(keyText, k, 4);
    appendf(w.out, "\t\t\"%s\" : {\n", keyText.c_str());
    if (time > kZVMFUntimed) {
      // A low byte of 1 is not a printable character, so such an ID is written as a number: 0x101
      // gives "257".
      if (r->deviceID == 1 || (r->deviceID & 0xff) == 1) {
        appendf(w.out, "\t\t\t\"%s\" : \"%i\",\n", "deviceID", int(r->deviceID));
      } else {
        const char id[4] = {char(r->deviceID >> 24), char(r->deviceID >> 16), char(r->deviceID >> 8), char(r->deviceID)};
        std::string idText;
        appendEscaped(idText, id, 4);
        appendf(w.out, "\t\t\t\"%s\" : \"%s\",\n", "sampleDeviceID", idText.c_str());
      }
      appendf(w.out, "\t\t\t\"%s\" : \"%s\",\n", "sampleDeviceName", name.c_str());
      appendf(w.out, "\t\t\t\"%s\" : %i,\n", "sampleSize", int(r->typeSize));
      appendf(w.out, "\t\t\t\"%s\" : %i,\n", "elementsInStruct", int(r->elements));
      appendf(w.out, "\t\t\t\"%s\" : %i,\n", "structSize", int(r->structSize));
      appendf(w.out, "\t\t\t\"%s\" : %i,\n", "sampleRepeat", int(r->count));
    }
    if (r->STMP != 0) appendf(w.out, "\t\t\t\"%s\" : %llu,\n", "sampleSTMP", static_cast<unsigned long long>(r->STMP));
    if (r->rate > 0) {
      appendf(w.out, "\t\t\t\"%s\" : ", "sampleRate");
      appendReal(w.out, "%f", r->rate);
      w.out += ",\n";
    }
    appendf(w.out, "\t\t\t\"%s\" : \"%s\",\n", "sampleSizeType", Type2String(r->type));
    appendf(w.out, "\t\t\t\"%s\" :", "sampleBuffer");
    std::string values;
    if (r->type == '?') {
      char expanded[ZVMF_TYPE_CAPACITY];
      // Holds the room in expanded on entry and the number of expanded type characters after a
      // successful call, which bounds the inner loop.
      uint32_t capacity = sizeof expanded;
      const uint32_t length = uint32_t(strnlen(r->complexType, sizeof r->complexType));
      if (ZVMF_ExpandComplexTYPE(r->complexType, length, expanded, &capacity) == ZVMF_RESULT_OK) {
        const uint8_t* p = r->buffer;
        const uint8_t* end = r->buffer + r->bufferSize;
        for (uint32_t s = 0; s < r->count; ++s) {
          // Each type character consumes its own number of bytes: an expanded type "fs" reads a
          // 4-byte float and then a 2-byte integer for each structure.
          for (uint32_t c = 0; c < capacity; ++c) {
            const uint32_t size = ZVMF_SizeofType(expanded[c]);
            if (s || c) values += ", ";
            PrintfFormattedData(values, uint8_t(expanded[c]), size, 1, p, uint32_t(end - p));
            // Stops at the end of the buffer, so that end - p cannot become negative and wrap when
            // converted to unsigned.
            p += std::min<size_t>(size, size_t(end - p));
          }
        }
      }
      w.out += r->elements >= 2 ? "[" + values + "]" : values;
    } else {
      PrintfFormattedData(values, r->type, r->structSize, r->count, r->buffer, r->bufferSize);
      // Three shorts in one structure print as [1, 2, 3], while a single float stays a bare number
      // and characters of size 1 stay one bare string.
      const bool brackets = (r->elements > 1 || r->count >= 2) && (r->structSize > 1 || (r->type != 'c' && r->type != 'u'));
      // A value list JSON can hold: an empty or several values always need the brackets.
      w.out += brackets || values.empty() || values.find(", ") != std::string::npos ? "[" + values + "]" : values;
    }
    w.out += ",\n";
    // Written for every record and placed last, so the members before it can all end in a comma.
    appendf(w.out, "\t\t\t\"%s\" : %i\n", "sampleBufferSize", int(r->bufferSize));
    // No comma or line break follows, because the next record or the end of the method chooses
    // what comes after.
    w.out += "\t\t}";
  }
  // Without records no group was opened, so only the outer brace is closed.
  if (!w.any) return w.out + "\n}\n\n";
  // Closes the last time group or device object, then the device object around the groups if there
  // is one.
  w.out += "\n\t}";
  if (w.deviceAroundGroups) w.out += "\n\t}";
  return w.out + "\n}\n\n";
}
