/*
 * Turns a bare file name into a resolved path below one of the given folders, then loads the file
 * under a size cap and hands the bytes to the stabilization parser. A step that yields nothing
 * ends the chain with an empty result, so callers see one kind of failure.
 */
#include "OmniraKit/AssetProviders/Files/ZVDirectorTrackSideFile.h"

#include <fstream>
#include <system_error>

#include "OmniraKit/AssetProviders/SideFiles/ZVERSStabilizationParser.h"

namespace fs = std::filesystem;

namespace {

bool isPlainName(const std::string& name) {
  // An embedded NUL would end the name early once it is passed on as a C string.
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// Whether `inner` lies below `folder` (both resolved).
bool isInside(const fs::path& inner, const fs::path& folder) {
  // Comparing whole components keeps /a/bc from counting as inside /a/b, which a string prefix
  // test would accept.
  auto i = inner.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++i) {
    if (f->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *f) return false;
  }
  return i != inner.end();
}

}  // namespace

std::optional<fs::path> ZVDirectorTrackSideFile::resolve(const std::string& name, const std::vector<fs::path>& folders) {
  if (!isPlainName(name)) return std::nullopt;
  for (const fs::path& folder : folders) {
    std::error_code error;
    const fs::path base = fs::canonical(folder, error);
    if (error) continue;
    const fs::path candidate = fs::canonical(base / name, error);
    // Links are already followed in both paths, so this compares real locations. A failure here
    // moves on to the next folder.
    if (error || !isInside(candidate, base)) continue;
    if (!fs::is_regular_file(candidate, error)) continue;
    return candidate;
  }
  return std::nullopt;
}

std::optional<platform::Bytes> ZVDirectorTrackSideFile::read(const fs::path& path, uint64_t maxBytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  platform::Bytes bytes;
  char chunk[65536];
  while (file) {
    file.read(chunk, sizeof chunk);
    const auto got = static_cast<size_t>(file.gcount());
    // Checked before appending, so the buffer never outgrows the cap; a file of exactly maxBytes
    // passes.
    if (bytes.size() + got > maxBytes) return std::nullopt;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  // Reaching the end also stops the loop, with eof and fail set; bad alone marks a read error.
  if (file.bad()) return std::nullopt;
  return bytes;
}

std::shared_ptr<ZVERSStabilizationParser> ZVDirectorTrackSideFile::openStabilizationParser(
    const std::string& name, const std::vector<fs::path>& folders, uint64_t maxBytes) {
  const auto path = resolve(name, folders);
  if (!path) return nullptr;
  const auto bytes = read(*path, maxBytes);
  if (!bytes) return nullptr;
  auto parser = ZVERSStabilizationParser::initWithData(*bytes);
  if (parser) parser->setStabilizationFilePath(path->string());
  return parser;
}
