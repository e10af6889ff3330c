/*
 * Builds paths in the Documents folder and moves raw planes between memory and headerless files,
 * behind one process-wide atomic switch that starts off. Both name functions end in documentsPath,
 * the readers share valueCount and readValues, and the writers share writeValues. Sizes are
 * checked before a file is opened, and a refusal comes back as 0 or false.
 */
#include "OmniraKit/Renderer/IQRawDebugFiles.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/FileManager.h"

namespace {

std::atomic<bool> gEnabled{false};

// A plain file name: something, no separator, not a folder reference.
bool isPlainName(const char* name) {
  if (!name) return false;
  const std::string_view n(name);
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos;
}

// Empties the buffer first, so a refusal leaves an empty string, not old text. The terminator
// counts: a path of 10 characters needs a capacity of 11.
size_t give(const std::string& value, char* path, size_t capacity) {
  if (path && capacity > 0) path[0] = '\0';
  if (!path || value.size() + 1 > capacity) return 0;
  std::memcpy(path, value.c_str(), value.size() + 1);
  return value.size();
}

size_t documentsPath(const std::string& fileName, char* path, size_t capacity) {
  if (!gEnabled.load() || !isPlainName(fileName.c_str())) return give({}, path, capacity);
  const auto documents = platform::FileManager::userDirectory(platform::UserDirectory::Documents);
  return give((documents / fileName).string(), path, capacity);
}

// width × height × planes, when it neither overflows nor exceeds the capacity.
std::optional<size_t> valueCount(uint64_t a, uint64_t b, uint64_t c, size_t capacity) {
  // Two 32-bit sides always fit in 64 bits, so for the callers here only the second product can
  // overflow. The division by 4 keeps the byte size of values up to four bytes wide within size_t.
  // A zero side gives a valid count of 0.
  uint64_t ab = 0, abc = 0;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return std::nullopt;
  if (abc > capacity || abc > std::numeric_limits<size_t>::max() / 4) return std::nullopt;
  return static_cast<size_t>(abc);
}

// Reads up to `count` values into `into`; the values the file held.
size_t readValues(const char* path, uint16_t* into, size_t count) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return 0;
  const size_t read = std::fread(into, sizeof(uint16_t), count, f);
  std::fclose(f);
  return read;
}

template <class T>
bool writeValues(const T* data, const char* path, uint32_t rows, uint32_t width, uint32_t planes) {
  if (!gEnabled.load() || !path) return false;
  const auto count = valueCount(planes, rows, width, std::numeric_limits<size_t>::max() / sizeof(T));
  // Null data is accepted only for a count of zero, which still creates an empty file.
  if (!count || (!data && *count != 0)) return false;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::printf("Write: Could not open file for writing. Abort.\n");
    std::fflush(stdout);
    return false;
  }
  const size_t written = std::fwrite(data, sizeof(T), *count, f);
  const bool flushed = std::fflush(f) == 0;
  // fclose stands first so that the file is closed even after a failed flush or a short write;
  // buffered data may fail to reach the file as late as here.
  return std::fclose(f) == 0 && flushed && written == *count;
}

}  // namespace

extern "C" {

void setIQRawDebugFilesEnabled(bool enabled) { gEnabled.store(enabled); }
bool iqRawDebugFilesEnabled() { return gEnabled.load(); }

size_t getInputFilename(const char* name, char* path, size_t capacity) {
  return documentsPath(name ? name : "", path, capacity);
}

size_t getFilename(const char* name, char* path, size_t capacity) {
  // Tested before the date goes on, because with the prefix an empty name, "." or ".." would pass
  // the test in documentsPath.
  if (!isPlainName(name)) return give({}, path, capacity);
  // The time has a resolution of one second, so the same name asked for twice within a second
  // gives the same path.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof date, "%m-%d-%Y_%H-%M-%S", &local);
  return documentsPath(std::string(date) + "_" + name, path, capacity);
}

size_t readFile_u16bit_planarInPlanarOut(const char* path, uint16_t* destination, size_t capacity, uint32_t width,
                                         uint32_t height, uint32_t planes) {
  if (!gEnabled.load() || !path || !destination) return 0;
  const auto count = valueCount(width, height, planes, capacity);
  if (!count) return 0;
  return readValues(path, destination, *count);
}

size_t readFile_u16bit_planarInInterleavedOut(const char* path, uint16_t* destination, size_t capacity,
                                              uint32_t width, uint32_t height, uint32_t planes) {
  if (!gEnabled.load() || !path || !destination) return 0;
  const auto count = valueCount(width, height, planes, capacity);
  // A zero count must stop here, since the loop below divides by the number of pixels.
  if (!count || *count == 0) return 0;
  std::vector<uint16_t> planar(*count);
  const size_t read = readValues(path, planar.data(), *count);
  // Only what the file held moves; the rest of the destination stays as it was.
  const size_t pixels = size_t{width} * height;
  // k runs in file order, plane after plane. For 2 × 2 pixels and 3 planes, k = 5 is pixel 1 of
  // plane 1 and lands at 1 × 3 + 1 = 4.
  for (size_t k = 0; k < read; ++k) destination[(k % pixels) * planes + k / pixels] = planar[k];
  return read;
}

bool writeFile_u16bit(const uint16_t* data, const char* path, uint32_t rows, uint32_t width, uint32_t planes) {
  return writeValues(data, path, rows, width, planes);
}
bool writeFile_u32bit(const uint32_t* data, const char* path, uint32_t rows, uint32_t width, uint32_t planes) {
  return writeValues(data, path, rows, width, planes);
}
bool writeFile_float32bit(const float* data, const char* path, uint32_t rows, uint32_t width, uint32_t planes) {
  return writeValues(data, path, rows, width, planes);
}
}
