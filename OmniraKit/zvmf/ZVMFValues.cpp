/*
 * Turns the big-endian data of a telemetry item into values a program can use. Formatted reads
 * copy whole samples and swap each element to host order; scaled reads go on to divide by the
 * stream's divisors, apply a matrix and convert to one output type. Both first resolve the layout,
 * which for a compressed item is that of its decoded data and for a complex item comes from an
 * earlier type description. Scaled reads use formatted reads to fetch decoded samples, divisors
 * and matrices. A codebook built on the way ends up in the caller's state.
 */
#include "OmniraKit/zvmf/ZVMFValues.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "OmniraKit/zvmf/ZVMFDecompress.h"
#include "OmniraKit/zvmf/ZVMFItem.h"

namespace {

constexpr uint32_t kTYPE = ZVMF_MakeKey('T', 'Y', 'P', 'E');
constexpr uint32_t kSCAL = ZVMF_MakeKey('S', 'C', 'A', 'L');
constexpr uint32_t kMTRX = ZVMF_MakeKey('M', 'T', 'R', 'X');
constexpr uint32_t kORIN = ZVMF_MakeKey('O', 'R', 'I', 'N');
constexpr uint32_t kORIO = ZVMF_MakeKey('O', 'R', 'I', 'O');

// Formatted data is in host order; telemetry is big-endian.
constexpr bool kHostBigEndian = std::endian::native == std::endian::big;

// The zero test is needed because strchr also finds the terminator of the set.
bool oneOf(char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The data of the current item of `state`, when it lies inside its level and the payload.
std::optional<std::span<const uint8_t>> itemData(const ZVMF_PARSER_STATE* state) {
  const auto item = ZVMFItem::current(state);
  // The range is checked before any byte is handed out, so callers may index up to the span's
  // size.
  if (!item || !item->readable(state)) return std::nullopt;
  return ZVMFItem::payload(state).bytesAt(item->dataOffset(), item->dataBytes());
}

// A copy of `state` on the nearest earlier item with `key` (ZVMF_FindPrev), or none.
std::optional<ZVMF_PARSER_STATE> earlier(const ZVMF_PARSER_STATE* state, uint32_t key,
                                         uint32_t descend) {
  ZVMF_PARSER_STATE copy = *state;
  if (ZVMF_FindPrev(&copy, key, descend) != ZVMF_RESULT_OK) return std::nullopt;
  return copy;
}

// The expanded "TYPE" description of the current complex item.
struct TypeDescription {
  char chars[ZVMF_TYPE_CAPACITY];
  uint32_t length = 0;
};

std::optional<TypeDescription> typeDescription(const ZVMF_PARSER_STATE* state, uint32_t descend) {
  const auto type = earlier(state, kTYPE, descend);
  if (!type) return std::nullopt;
  const auto data = itemData(&*type);
  if (!data) return std::nullopt;
  TypeDescription out;
  // Goes in as the room available and comes back as the expanded length.
  uint32_t capacity = ZVMF_TYPE_CAPACITY;
  if (ZVMF_ExpandComplexTYPE(reinterpret_cast<const char*>(data->data()),
                             static_cast<uint32_t>(data->size()), out.chars,
                             &capacity) != ZVMF_RESULT_OK)
    return std::nullopt;
  out.length = capacity;
  return out;
}

void reverseBytes(uint8_t* p, uint32_t size) {
  for (uint32_t i = 0; i < size / 2; ++i) std::swap(p[i], p[size - 1 - i]);
}

// Big-endian to host order for the element sizes that are numbers.
void toHost(uint8_t* p, uint32_t size) {
  // Single bytes need no swap, and other sizes are left in file order because they are not numbers
  // here.
  if (!kHostBigEndian && (size == 2 || size == 4 || size == 8)) reverseBytes(p, size);
}

// A value as read from telemetry, before conversion to an output type.
struct Number {
  // The kind says which of the three fields holds the value; the other two stay 0.
  enum Kind { Signed, Unsigned, Floating } kind = Unsigned;
  int64_t s = 0;
  uint64_t u = 0;
  double d = 0;

  bool negative() const { return (kind == Signed && s < 0) || (kind == Floating && d < 0); }
  bool isZero() const {
    return kind == Signed ? s == 0 : kind == Unsigned ? u == 0 : d == 0;
  }
  // Tells a matrix that only reorders or flips axes from one with real coefficients; see
  // findShape.
  bool isUnitOrZero() const {
    if (kind == Floating) return d == -1.0 || d == 0.0 || d == 1.0;
    if (kind == Signed) return s >= -1 && s <= 1;
    return u <= 1;
  }
};

uint64_t loadUnsigned(const uint8_t* p, uint32_t size, bool bigEndian) {
  uint64_t v = 0;
  // Takes the most significant byte first in either order: bytes 01 02 give 258 as big-endian and
  // 513 as little-endian.
  for (uint32_t i = 0; i < size; ++i) v = v << 8 | p[bigEndian ? i : size - 1 - i];
  return v;
}

// One element of `type` at `p`; false for a type that is not a number read here. `d` reads only
// where a caller allows it (matrices).
bool readNumber(const uint8_t* p, char type, bool bigEndian, Number& out) {
  const uint32_t size = ZVMF_SizeofType(type);
  const uint64_t raw = loadUnsigned(p, size, bigEndian);
  switch (type) {
    case 'b':
      // The narrowing cast restores the sign before the value is widened to 64 bits: 0xFF becomes
      // -1, not 255.
      out = {Number::Signed, static_cast<int8_t>(raw)};
      return true;
    case 's':
      out = {Number::Signed, static_cast<int16_t>(raw)};
      return true;
    case 'l':
      out = {Number::Signed, static_cast<int32_t>(raw)};
      return true;
    case 'j':
      out = {Number::Signed, static_cast<int64_t>(raw)};
      return true;
    case 'B':
    case 'S':
    case 'L':
    case 'J':
      out = {Number::Unsigned, 0, raw};
      return true;
    case 'f': {
      float f;
      const uint32_t bits = static_cast<uint32_t>(raw);
      // Copies the bit pattern; a cast would convert the integer's value instead.
      std::memcpy(&f, &bits, 4);
      out = {Number::Floating, 0, 0, f};
      return true;
    }
    case 'd': {
      double d;
      std::memcpy(&d, &raw, 8);
      out = {Number::Floating, 0, 0, d};
      return true;
    }
    default:
      return false;
  }
}

// Integers are truncated to the output's width; floating values toward zero, saturating at the
// output's range (NaN gives 0), since a conversion outside it has no defined result.
template <typename T>
T toOutput(const Number& n) {
  if constexpr (std::is_floating_point_v<T>) {
    if (n.kind == Number::Signed) return static_cast<T>(n.s);
    if (n.kind == Number::Unsigned) return static_cast<T>(n.u);
    if (std::is_same_v<T, float> && std::isfinite(n.d) &&
        std::fabs(n.d) > std::numeric_limits<float>::max())
      return n.d > 0 ? std::numeric_limits<T>::infinity() : -std::numeric_limits<T>::infinity();
    return static_cast<T>(n.d);
  } else {
    if (n.kind == Number::Signed) return static_cast<T>(static_cast<uint64_t>(n.s));
    if (n.kind == Number::Unsigned) return static_cast<T>(n.u);
    if (std::isnan(n.d)) return 0;
    const double t = std::trunc(n.d);
    // Integer outputs are at most 32 bits wide, so both limits are exact as doubles and the final
    // cast stays in range.
    if (t <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (t >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(t);
  }
}

// Divides in the output type's arithmetic. An integer divisor must not be 0, which convert makes
// sure of beforehand.
template <typename T>
T divide(T value, T divisor) {
  if constexpr (std::is_floating_point_v<T>) {
    return value / divisor;
  } else if constexpr (sizeof(T) < 4) {
    // Dividing as 32-bit avoids overflow in the narrow type: -128 / -1 is 128, which goes back to
    // int8_t as -128.
    return static_cast<T>(int32_t{value} / int32_t{divisor});
  } else if constexpr (std::is_signed_v<T>) {
    // The one quotient that overflows wraps, as the output's arithmetic does.
    return static_cast<T>(int64_t{value} / int64_t{divisor});
  } else {
    return value / divisor;
  }
}

// M × v in the output type's arithmetic (integers wrap at the output's width).
template <typename T>
void multiply(const T* matrix, T* sample, uint32_t n) {
  // Rows are collected apart from the sample because each row still reads all of the original
  // elements.
  std::array<T, 256> result{};
  for (uint32_t r = 0; r < n; ++r) {
    if constexpr (std::is_floating_point_v<T>) {
      T sum = 0;
      for (uint32_t c = 0; c < n; ++c) sum += matrix[r * n + c] * sample[c];
      result[r] = sum;
    } else {
      // Unsigned arithmetic wraps without undefined behaviour, and its low bits equal those of the
      // signed result, which is all the output keeps.
      uint64_t sum = 0;
      for (uint32_t c = 0; c < n; ++c)
        sum += static_cast<uint64_t>(static_cast<int64_t>(matrix[r * n + c])) *
               static_cast<uint64_t>(static_cast<int64_t>(sample[c]));
      result[r] = static_cast<T>(sum);
    }
  }
  std::memcpy(sample, result.data(), sizeof(T) * n);
}

// Where the samples of a scaled read come from and how their elements are laid out.
struct ScaledSource {
  const uint8_t* first = nullptr;  // the first sample read
  uint32_t stride = 0;             // bytes per sample
  uint32_t elements = 0;
  // True for data read straight from the payload; decompressed data is already in host order.
  bool bigEndian = true;
  bool complex = false;
  std::array<char, 256> types{};       // per element
  std::array<uint32_t, 256> offsets{};  // per element, within a sample
};

// Divisors and matrix as found before the data item.
struct ScaledShape {
  std::array<Number, ZVMF_SCALE_CAPACITY> divisors{};
  uint32_t divisorCount = 1;  // 1: one divisor for every element
  char matrixType = 0;        // 0: none; the output type for a built orientation matrix
  std::array<uint8_t, ZVMF_SCALE_CAPACITY> matrix{};
  std::array<int8_t, ZVMF_SCALE_CAPACITY> orientation{};
};

// Writes count samples of n elements each, packed without gaps. Divisors and matrix are converted
// to the output type once, then each element is converted and divided, and the matrix is applied
// last to the whole sample.
template <typename T>
uint32_t convert(const ScaledSource& src, const ScaledShape& shape, uint32_t count, uint8_t* out) {
  const uint32_t n = src.elements;
  std::array<T, ZVMF_SCALE_CAPACITY> divisors{};
  for (uint32_t e = 0; e < shape.divisorCount; ++e) {
    // Conversion can itself produce a 0: a divisor of 0.5 truncates to 0 for an integer output and
    // is refused below.
    divisors[e] = toOutput<T>(shape.divisors[e]);
    // A divisor of 0 is refused before anything is written.
    if (!std::is_floating_point_v<T> && divisors[e] == 0) return ZVMF_RESULT_BAD_ARGUMENT;
  }
  // A matrix does not apply to complex samples of several elements, whose members may have
  // different types.
  const bool useMatrix = shape.matrixType != 0 && !(src.complex && n > 1);
  std::array<T, 256> matrix{};
  if (useMatrix) {
    const uint32_t size = ZVMF_SizeofType(shape.matrixType);
    for (uint32_t i = 0; i < n * n; ++i) {
      if (shape.matrixType == '*') {
        matrix[i] = static_cast<T>(shape.orientation[i]);
      } else {
        Number m;
        // The matrix was extracted by a formatted read, so it is in host order whatever the order
        // of the samples.
        readNumber(shape.matrix.data() + i * size, shape.matrixType, kHostBigEndian, m);
        matrix[i] = toOutput<T>(m);
      }
    }
  }
  constexpr bool unsignedOutput = std::is_unsigned_v<T>;
  std::array<T, 256> sample{};
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* in = src.first + uint64_t{k} * src.stride;
    for (uint32_t e = 0; e < n; ++e) {
      Number value;
      // The set has no 'd', so 64-bit floating samples are refused although readNumber could read
      // them. Types are the same for all samples, so a refusal comes on the first one, before
      // anything is written.
      if (!oneOf(src.types[e], "bBsSlLfjJ") ||
          !readNumber(in + src.offsets[e], src.types[e], src.bigEndian, value))
        return ZVMF_RESULT_UNSUPPORTED_TYPE;
      // Clamped on the raw value, before divisor and matrix: -5 gives 0 in an unsigned output
      // instead of wrapping to 251.
      if (unsignedOutput && value.negative()) value = Number{};
      // The value takes the output type before the division, so integer outputs lose the fraction:
      // 981 with divisor 100 gives 9.81 as 'f' but 9 as 's'. A lone divisor sits in slot 0 and
      // serves every element.
      sample[e] = divide(toOutput<T>(value), divisors[shape.divisorCount > 1 ? e : 0]);
    }
    if (useMatrix) multiply(matrix.data(), sample.data(), n);
    std::memcpy(out + uint64_t{k} * n * sizeof(T), sample.data(), sizeof(T) * n);
  }
  return ZVMF_RESULT_OK;
}

// Formatted data of an item found on a copy of `state`. A codebook the copy builds goes to the
// state, which owns it from then on.
uint32_t formattedOnCopy(ZVMF_PARSER_STATE* state, ZVMF_PARSER_STATE& copy, void* output,
                         uint32_t capacity) {
  // Extracts all repeats of the item, since divisors may be stored as one structure or as several.
  const uint32_t result = ZVMF_FormattedData(&copy, output, capacity, 0, ZVMF_Repeat(&copy));
  if (!state->codebook) state->codebook = copy.codebook;
  return result;
}

// Reads the "SCAL" divisors and the matrix of the current level into `shape`.
uint32_t findShape(ZVMF_PARSER_STATE* state, uint32_t elements, char outputType,
                   ScaledShape& shape) {
  // Without a "SCAL" item values are divided by 1 and so stay as they are.
  shape.divisors[0] = {Number::Unsigned, 0, 1};
  if (auto scal = earlier(state, kSCAL, ZVMF_THIS_LEVEL)) {
    const char type = static_cast<char>(ZVMF_Type(&*scal));
    // Must precede the division by the element size below, which is not 0 for the listed types.
    if (!oneOf(type, "BLSbfls")) return ZVMF_RESULT_UNSUPPORTED_TYPE;
    const uint32_t bytes = ZVMF_FormattedDataSize(&*scal);
    const uint32_t size = ZVMF_SizeofType(type);
    // Six bytes of 's' are 3 divisors, which fit only samples of 3 elements; a single divisor fits
    // any sample.
    const uint32_t values = bytes / size;
    // More divisors than the buffer holds, or none at all, cannot be matched to the elements.
    if (bytes > ZVMF_SCALE_CAPACITY || values == 0 || (values >= 2 && values != elements))
      return ZVMF_RESULT_COUNT_MISMATCH;
    std::array<uint8_t, ZVMF_SCALE_CAPACITY> raw{};
    if (formattedOnCopy(state, *scal, raw.data(), ZVMF_SCALE_CAPACITY) != ZVMF_RESULT_OK)
      return ZVMF_RESULT_BAD_ARGUMENT;
    for (uint32_t i = 0; i < values; ++i) {
      readNumber(raw.data() + i * size, type, kHostBigEndian, shape.divisors[i]);
      // Only a floating divisor of 0 gets past this test; convert still refuses it for integer
      // outputs.
      if (type != 'f' && shape.divisors[i].isZero()) return ZVMF_RESULT_BAD_ARGUMENT;
    }
    shape.divisorCount = values;
  }

  bool matrixFound = false;
  if (auto mtrx = earlier(state, kMTRX, ZVMF_THIS_LEVEL)) {
    const char type = static_cast<char>(ZVMF_Type(&*mtrx));
    if (!oneOf(type, "BLSbdfls")) return ZVMF_RESULT_UNSUPPORTED_TYPE;
    const uint32_t bytes = ZVMF_FormattedDataSize(&*mtrx);
    const uint32_t size = ZVMF_SizeofType(type);
    // The matrix must be square over the elements: 3 elements need exactly 9 values.
    if (bytes > ZVMF_SCALE_CAPACITY || bytes / size != elements * elements)
      return ZVMF_RESULT_COUNT_MISMATCH;
    if (formattedOnCopy(state, *mtrx, shape.matrix.data(), ZVMF_SCALE_CAPACITY) != ZVMF_RESULT_OK)
      return ZVMF_RESULT_BAD_ARGUMENT;
    // Looks for one coefficient other than -1, 0 and 1. A matrix without any is not used, and the
    // orientation letters below decide instead.
    for (uint32_t i = 0; i < elements * elements && !matrixFound; ++i) {
      Number m;
      readNumber(shape.matrix.data() + i * size, type, kHostBigEndian, m);
      matrixFound = !m.isUnitOrZero();
    }
    if (matrixFound) shape.matrixType = type;
  }
  if (matrixFound) return ZVMF_RESULT_OK;

  const auto orin = earlier(state, kORIN, ZVMF_THIS_LEVEL);
  const auto orio = earlier(state, kORIO, ZVMF_THIS_LEVEL);
  // Orientation is optional: missing items, or letters that do not match the element count, mean
  // no matrix rather than an error.
  if (!orin || !orio || elements < 2) return ZVMF_RESULT_OK;
  const auto in = itemData(&*orin);
  const auto outChars = itemData(&*orio);
  if (!in || !outChars || in->size() != elements || outChars->size() != elements)
    return ZVMF_RESULT_OK;
  // Also keeps the orientation array within bounds, as the output type has been checked by now and
  // takes at least one byte.
  if (uint64_t{elements} * elements * ZVMF_SizeofType(outputType) > ZVMF_SCALE_CAPACITY)
    return ZVMF_RESULT_COUNT_MISMATCH;
  for (uint32_t r = 0; r < elements; ++r) {
    for (uint32_t c = 0; c < elements; ++c) {
      const int a = (*outChars)[r];
      const int b = (*in)[c];
      // Rows follow the output letters and columns the input letters. The same letter gives 1, and
      // the same letter in the other case, 32 away in ASCII, gives -1. Input "yXZ" with output
      // "XYZ" gives rows 0 1 0, -1 0 0 and 0 0 1, so the sample (1, 2, 3) becomes (2, -1, 3).
      shape.orientation[r * elements + c] = a == b ? 1 : std::abs(a - b) == 32 ? -1 : 0;
    }
  }
  // Marks the matrix as built here, so convert reads the orientation array instead of the
  // extracted bytes.
  shape.matrixType = '*';
  return ZVMF_RESULT_OK;
}

}  // namespace

// Writes out repeat counts so that there is one character per element: "f[3]L" becomes "fffL". On
// entry capacity is the size of the output, on success the length without the terminator; on
// failure it is unchanged, though the output may be partly written.
uint32_t ZVMF_ExpandComplexTYPE(const char* description, uint32_t length, char* output,
                                uint32_t* capacity) {
  if (!description || !output || !capacity || *capacity == 0) return ZVMF_RESULT_BAD_ARGUMENT;
  const uint32_t room = *capacity;
  uint32_t out = 0;
  uint32_t i = 0;
  while (i < length && out < room) {
    const char c = description[i];
    if (c == 0) break;
    // A bracket in first place has no character to repeat and is copied like any other.
    if (c != '[' || i == 0) {
      output[out++] = c;
      ++i;
      continue;
    }
    uint32_t j = i + 1;
    uint64_t n = 0;
    bool digits = false;
    while (j < length && isDigit(description[j])) {
      // Capping at one more than the room keeps a long run of digits from overflowing, and such a
      // count still overfills the output and fails.
      n = std::min<uint64_t>(n * 10 + (description[j] - '0'), uint64_t{room} + 1);
      digits = true;
      ++j;
    }
    // The character itself was already written, so the loop starts at 1: a count of 3 adds two
    // more, and 0 or 1 adds none.
    if (digits)
      for (uint64_t k = 1; k < n && out < room; ++k) output[out++] = description[i - 1];
    // A missing closing bracket is tolerated.
    if (j < length && description[j] == ']') ++j;
    i = j;
  }
  // One place must remain for the terminator, so 8 characters need a capacity of 9.
  if (out >= room) return ZVMF_RESULT_BAD_ARGUMENT;
  output[out] = 0;
  *capacity = out;
  return ZVMF_RESULT_OK;
}

// Adds up the element sizes without padding: "f[3]S" is 3 * 4 + 2 = 14 bytes. The result is 0 for
// an unusable description.
uint32_t ZVMF_SizeOfComplexTYPE(const char* description, uint32_t length) {
  if (!description || length == 0) return 0;
  char expanded[ZVMF_TYPE_CAPACITY];
  const char* chars = description;
  // A description without brackets is read in place, so the size of the local buffer does not
  // limit it.
  if (std::memchr(description, '[', length)) {
    uint32_t capacity = ZVMF_TYPE_CAPACITY;
    if (ZVMF_ExpandComplexTYPE(description, length, expanded, &capacity) != ZVMF_RESULT_OK)
      return 0;
    chars = expanded;
    length = capacity;
  }
  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const uint32_t size = ZVMF_SizeofType(chars[i]);
    // One character without a size spoils the whole sum, since the offsets after it would be
    // unknown.
    if (size == 0) return 0;
    sum += size;
  }
  return sum;
}

// Counts the values in one sample. For complex data that is the length of the expanded
// description, otherwise structure size over element size: 6 bytes of 's' are 3. Nests and unknown
// types give 0.
uint32_t ZVMF_ElementsInStruct(const ZVMF_PARSER_STATE* state) {
  const auto item = ZVMFItem::current(state);
  if (!item || item->type == 0) return 0;
  const auto inner = ZVMFItem::effective(state);
  if (inner->type == '?') {
    const auto description = typeDescription(state, ZVMF_THIS_LEVEL);
    return description ? description->length : 0;
  }
  const uint32_t size = ZVMF_SizeofType(static_cast<char>(inner->type));
  return size ? inner->structSize / size : 0;
}

uint32_t ZVMF_FormattedDataSize(const ZVMF_PARSER_STATE* state) {
  const auto item = ZVMFItem::effective(state);
  return item ? item->dataBytes() : 0;
}

uint32_t ZVMF_ScaledDataSize(const ZVMF_PARSER_STATE* state, char type) {
  const auto item = ZVMFItem::effective(state);
  if (!item) return 0;
  // For example 3 elements in 200 samples as 'f' take 3 * 200 * 4 = 2400 bytes.
  return ZVMF_ElementsInStruct(state) * item->repeat * ZVMF_SizeofType(type);
}

uint32_t ZVMF_FormattedData(ZVMF_PARSER_STATE* state, void* output, uint32_t capacity,
                            uint32_t offset, uint32_t count) {
  if (!state || !output) return ZVMF_RESULT_BAD_ARGUMENT;
  const auto item = ZVMFItem::current(state);
  if (!item) return ZVMF_RESULT_BAD_ARGUMENT;
  if (item->type == 0 || !item->readable(state)) return ZVMF_RESULT_BAD_STRUCTURE;

  auto* out = static_cast<uint8_t*>(output);
  const uint8_t* source = nullptr;
  ZVMFItem layout = *item;
  if (item->type == '#') {
    // Decodes the whole item into the caller's buffer, even when only a few of its samples are
    // wanted.
    if (ZVMF_Decompress(state, out, capacity) != ZVMF_RESULT_OK) return ZVMF_RESULT_BAD_ARGUMENT;
    layout = *ZVMFItem::effective(state);
    source = out;
  } else {
    source = ZVMFItem::payload(state).bytes().data() + item->dataOffset();
  }
  const uint32_t structSize = layout.structSize;
  // Widened to 64 bits so that large counts or offsets cannot wrap and slip past the limits.
  if (uint64_t{structSize} * count > capacity || uint64_t{offset} + count > layout.repeat)
    return ZVMF_RESULT_BAD_ARGUMENT;

  TypeDescription description;
  uint32_t elementSize = 0;
  if (layout.type == '?') {
    const auto found = typeDescription(state, ZVMF_DESCEND);
    // The sizes must add up exactly, because the swap loop below walks each sample by them.
    if (!found || ZVMF_SizeOfComplexTYPE(found->chars, found->length) != structSize)
      return ZVMF_RESULT_UNSUPPORTED_TYPE;
    description = *found;
  } else {
    // 'F' is character data: with size 1 toHost leaves its bytes in their order.
    elementSize = layout.type == 'F' ? 1 : ZVMF_SizeofType(static_cast<char>(layout.type));
    if (elementSize == 0) return ZVMF_RESULT_BAD_ARGUMENT;
  }
  // Placed after the checks, so an empty request still reports a bad layout.
  if (count == 0) return ZVMF_RESULT_OK;

  // In place for a compressed item: its samples already sit at or after their destination.
  std::memmove(out, source + uint64_t{offset} * structSize, uint64_t{structSize} * count);
  for (uint32_t k = 0; k < count; ++k) {
    uint8_t* sample = out + uint64_t{k} * structSize;
    if (layout.type == '?') {
      uint32_t at = 0;
      for (uint32_t e = 0; e < description.length; ++e) {
        const uint32_t size = ZVMF_SizeofType(description.chars[e]);
        // The offset advances past an 'F' element even though its bytes are not swapped.
        if (description.chars[e] != 'F') toHost(sample + at, size);
        at += size;
      }
    } else {
      for (uint32_t e = 0; e < structSize / elementSize; ++e)
        toHost(sample + e * elementSize, elementSize);
    }
  }
  return ZVMF_RESULT_OK;
}

uint32_t ZVMF_ScaledData(ZVMF_PARSER_STATE* state, void* output, uint32_t capacity, uint32_t offset,
                         uint32_t count, char type) {
  if (!state || !output) return ZVMF_RESULT_BAD_ARGUMENT;
  const auto item = ZVMFItem::current(state);
  if (!item || item->type == 0 || !item->readable(state)) return ZVMF_RESULT_BAD_ARGUMENT;

  ScaledSource src;
  // Lives to the end of the function because src.first may point into it during the conversion;
  // malloc memory needs free, hence the deleter.
  std::unique_ptr<uint8_t, decltype(&std::free)> decoded(nullptr, &std::free);
  const ZVMFItem layout = *ZVMFItem::effective(state);
  if (uint64_t{offset} + count > layout.repeat) return ZVMF_RESULT_BAD_ARGUMENT;
  src.stride = layout.structSize;
  if (item->type == '?') {
    const auto description = typeDescription(state, ZVMF_DESCEND);
    if (!description || ZVMF_SizeOfComplexTYPE(description->chars, description->length) !=
                            layout.structSize)
      return ZVMF_RESULT_UNSUPPORTED_TYPE;
    src.complex = true;
    src.elements = description->length;
    uint32_t at = 0;
    for (uint32_t e = 0; e < src.elements; ++e) {
      src.types[e] = description->chars[e];
      // Members are packed, so each offset is the sum of the sizes before it: "Lfs" gives 0, 4 and
      // 8.
      src.offsets[e] = at;
      at += ZVMF_SizeofType(description->chars[e]);
    }
    src.first = ZVMFItem::payload(state).bytes().data() + item->dataOffset();
  } else {
    const uint32_t size = ZVMF_SizeofType(static_cast<char>(layout.type));
    if (size == 0) return ZVMF_RESULT_BAD_ARGUMENT;
    if (item->type == '#') {
      uint32_t bytes = 0;
      ZVMF_DecompressedSize(state, &bytes);
      decoded.reset(static_cast<uint8_t*>(std::malloc(uint64_t{bytes} + 12)));
      // All repeats are decoded whatever range was asked for; the offset is applied afterwards.
      if (!decoded || ZVMF_FormattedData(state, decoded.get(), bytes + 12, 0, layout.repeat) !=
                          ZVMF_RESULT_OK)
        return ZVMF_RESULT_BAD_ARGUMENT;
      src.first = decoded.get();
      // The formatted read has already swapped the elements, and reading them as big-endian would
      // swap them again on a little-endian host.
      src.bigEndian = kHostBigEndian;
    } else {
      src.first = ZVMFItem::payload(state).bytes().data() + item->dataOffset();
    }
    src.elements = layout.structSize / size;
    for (uint32_t e = 0; e < src.elements; ++e) {
      src.types[e] = static_cast<char>(layout.type);
      src.offsets[e] = e * size;
    }
  }
  src.first += uint64_t{offset} * src.stride;

  // An output type of size 0 passes this test whatever the count and is refused by the next one.
  if (uint64_t{src.elements} * ZVMF_SizeofType(type) * count > capacity)
    return ZVMF_RESULT_BAD_ARGUMENT;
  if (!oneOf(type, "BLSbdfls")) return ZVMF_RESULT_UNSUPPORTED_TYPE;

  ScaledShape shape;
  if (const uint32_t result = findShape(state, src.elements, type, shape); result != ZVMF_RESULT_OK)
    return result;

  auto* out = static_cast<uint8_t*>(output);
  switch (type) {
    case 'b':
      return convert<int8_t>(src, shape, count, out);
    case 'B':
      return convert<uint8_t>(src, shape, count, out);
    case 's':
      return convert<int16_t>(src, shape, count, out);
    case 'S':
      return convert<uint16_t>(src, shape, count, out);
    case 'l':
      return convert<int32_t>(src, shape, count, out);
    case 'L':
      return convert<uint32_t>(src, shape, count, out);
    case 'f':
      return convert<float>(src, shape, count, out);
    // Only 'd' gets here, as the other types allowed by the check above have their own case.
    default:
      return convert<double>(src, shape, count, out);
  }
}
