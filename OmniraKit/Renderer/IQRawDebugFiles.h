#pragma once
// Raw image planes for debugging the image-quality chain: files without a header, values in
// native byte order, plane after plane, row after row. For outside C callers; nothing in the SDK
// calls them. Every function does nothing (and names nothing) until a caller switches debugging
// on. Names given to the name functions are plain file names inside the user's Documents folder:
// no folder separators, no "." or "..". Any thread; the switch is atomic.

#include <cstddef>
#include <cstdint>

extern "C" {
void setIQRawDebugFilesEnabled(bool enabled);
bool iqRawDebugFilesEnabled();

// The path of `name` in the Documents folder, with its terminating zero, into `path` of
// `capacity` bytes. Returns the path's length, or 0 (and an empty `path` when it has room) for a
// refused name, a path that does not fit, or debugging off.
size_t getInputFilename(const char* name, char* path, size_t capacity);
// The same for "<MM-dd-yyyy_HH-mm-ss>_<name>", the date the local time now.
size_t getFilename(const char* name, char* path, size_t capacity);

// Read `planes` planes of width × height 16-bit values into a destination of `capacity` values,
// planar as in the file or interleaved (plane p of pixel i at i × planes + p). Returns the values
// read. A size that overflows or exceeds the capacity reads nothing; a short file leaves the rest
// of the destination as it was; a file that cannot be opened leaves it untouched.
size_t readFile_u16bit_planarInPlanarOut(const char* path, uint16_t* destination, size_t capacity, uint32_t width,
                                         uint32_t height, uint32_t planes);
size_t readFile_u16bit_planarInInterleavedOut(const char* path, uint16_t* destination, size_t capacity,
                                              uint32_t width, uint32_t height, uint32_t planes);

// Write planes × rows × width values; true when all were written. A file that cannot be opened
// prints "Write: Could not open file for writing. Abort." and writes nothing.
bool writeFile_u16bit(const uint16_t* data, const char* path, uint32_t rows, uint32_t width, uint32_t planes);
bool writeFile_u32bit(const uint32_t* data, const char* path, uint32_t rows, uint32_t width, uint32_t planes);
bool writeFile_float32bit(const float* data, const char* path, uint32_t rows, uint32_t width, uint32_t planes);
}
