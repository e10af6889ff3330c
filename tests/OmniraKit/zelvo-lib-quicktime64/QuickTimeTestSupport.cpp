#include "QuickTimeTestSupport.h"

#include <unistd.h>

#include "ZelvoMetadata/support/MovieFixtures.h"
#include "zelvo-lib-quicktime64/QuickTimeReader.h"

namespace testsupport {

bool RewriteMovieAtom(const std::filesystem::path& path, const std::function<void(MovaraQuickTime64Atom::MovieAtom&)>& edit) {
  QuickTimeReader<SyncFileReader> reader;
  if (reader.Open(path.string())) return false;
  uint64_t offset = reader.MoovAtomOffset();
  if (offset + reader.MoovAtomSize() != std::filesystem::file_size(path)) return false;
  edit(reader.GetMovieAtom());
  std::vector<uint8_t> moov;
  reader.GetMovieAtom().Write(moov);
  reader.Close();
  auto bytes = ReadFileBytes(path);
  bytes.resize(offset);
  bytes.insert(bytes.end(), moov.begin(), moov.end());
  WriteFileBytes(path, bytes);
  return true;
}

std::vector<std::string> TopLevelAtomTypes(const std::filesystem::path& path) {
  QuickTimeReader<SyncFileReader> reader;
  std::vector<std::string> types;
  if (reader.GetFileReader().Open(path.string())) return types;
  uint64_t at = 0, size = 0, next = 0;
  uint32_t type = 0;
  while (reader.ReadAtomSizeAndType(at, &size, &type, &next) == 0 && next > at) {
    types.push_back(MovaraQuickTime64Atom::FourCCString(type));
    at = next;
  }
  return types;
}

std::filesystem::path OmniraKitResource(const std::string& name) {
  return std::filesystem::path(ZELVO_SOURCE_RESOURCES_DIR) / "OmniraKitResources" / name;
}

bool OpenMovieTracks(const std::filesystem::path& path, QuickTimeReader<SyncFileReader>& reader,
                     QuickTimeVideoTrackInfo& video, QuickTimeAudioTrackInfo& audio) {
  return reader.Open(path.string()) == 0u && video.read(&reader, 0) == 0u && audio.read(&reader, 0) == 0u;
}

}  // namespace testsupport
