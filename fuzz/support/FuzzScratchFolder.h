#pragma once
// A private folder per fuzz process for targets that work on files by path (trimming, merging):
// made on first use under $TMPDIR (or /tmp), removed at exit once the target has emptied it.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzsupport {

// The folder's path, empty when it cannot be made. Never destroyed, so that the removal at exit
// still has it.
inline const std::string& ScratchFolder() {
  static const std::string* const path = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zelvo-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return new std::string();
    std::atexit([] { rmdir(ScratchFolder().c_str()); });
    return new std::string(pattern);
  }();
  return *path;
}

// Writes `size` bytes to `path`; false when any of it could not be written.
inline bool WriteScratchFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

}  // namespace fuzzsupport
