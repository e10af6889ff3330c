/*
 * Drives the movie reader and writer and the ffmpeg tools so that tests can build altered movies
 * and observe what a file holds. The rewriting helpers keep a whole movie in memory: they cut it
 * at the old movie atom, append new bytes and write the result out, which works only while that
 * atom ends the file. The observing helpers return plain values, taken either from atoms read out
 * of the file or from text that ffprobe and ffmpeg print. Reader and writer calls return zero on
 * success, so a nonzero status makes a helper give up.
 */
#include "QuickTimeTestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "ZelvoMetadata/support/MovieFixtures.h"
#include "zelvo-lib-quicktime64/CGIBinWriter.h"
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
  // Cutting at the atom's start drops the old tree entirely, so the edited one may be shorter or
  // longer than it was.
  bytes.resize(offset);
  bytes.insert(bytes.end(), moov.begin(), moov.end());
  WriteFileBytes(path, bytes);
  return true;
}

std::vector<std::string> TopLevelAtomTypes(const std::filesystem::path& path) {
  QuickTimeReader<SyncFileReader> reader;
  std::vector<std::string> types;
  // Opens just the file beneath the reader, not the movie, since the walk needs nothing but atom
  // headers.
  if (reader.GetFileReader().Open(path.string())) return types;
  uint64_t at = 0, size = 0, next = 0;
  uint32_t type = 0;
  // The walk ends when a header cannot be read, and also when the next position does not advance,
  // which would otherwise loop forever.
  while (reader.ReadAtomSizeAndType(at, &size, &type, &next) == 0 && next > at) {
    types.push_back(MovaraQuickTime64Atom::FourCCString(type));
    at = next;
  }
  return types;
}

std::vector<std::string> FrameHashes(const std::filesystem::path& path) {
  std::string out = RunCommand("ffmpeg -nostdin -v error -i '" + path.string() + "' -map 0:v -f framemd5 - 2>&1 | grep -v '^#'");
  std::vector<std::string> hashes;
  std::istringstream lines(out);
  // The hash is the last comma-separated field, after one space: a line ending in "4608, abcd"
  // yields "abcd".
  for (std::string line; std::getline(lines, line);) hashes.push_back(line.substr(line.rfind(',') + 2));
  return hashes;
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // A directory iterator gives entries in no specified order, so sorting is what lets tests
  // compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::filesystem::path OmniraKitResource(const std::string& name) {
  return std::filesystem::path(ZELVO_SOURCE_RESOURCES_DIR) / "OmniraKitResources" / name;
}

bool MakeDonorMovie(const std::filesystem::path& source, const std::filesystem::path& donor,
                    const std::vector<std::vector<uint8_t>>& payloads, uint32_t sampleDuration, uint32_t timeScale) {
  QuickTimeReader<SyncFileReader> reader;
  if (reader.Open(source.string())) return false;
  const uint64_t moovOffset = reader.MoovAtomOffset();
  if (moovOffset + reader.MoovAtomSize() != std::filesystem::file_size(source)) return false;
  auto bytes = ReadFileBytes(source);
  bytes.resize(moovOffset);
  // A second media data atom holds the telemetry.
  uint64_t payloadBytes = 0;
  for (const auto& payload : payloads) payloadBytes += payload.size();
  const auto mdat = AtomBytes("mdat", {});
  bytes.insert(bytes.end(), mdat.begin(), mdat.end());
  // The size covers the 8-byte header and the payloads, and is stored big-endian over the empty
  // atom's own. Payloads of 100 and 50 bytes give 158, written as 00 00 00 9E. The total must fit
  // in 32 bits.
  const uint32_t mdatSize = static_cast<uint32_t>(8 + payloadBytes);
  for (int i = 0; i < 4; ++i) bytes[moovOffset + i] = static_cast<uint8_t>(mdatSize >> (24 - 8 * i));

  CGIBinWriter<StdOutFileWriter> writer;
  writer.GetMovieAtom() = reader.GetMovieAtom();
  writer.SetActive(true);
  if (writer.PrepareWriterForZelvoMetadataTelemetry(sampleDuration, timeScale, sampleDuration)) return false;
  // Sample offsets are absolute positions in the donor. With the old movie atom at 1000, payloads
  // of 100 and 50 bytes are registered at 1008 and 1108, exactly where the inserts below put them.
  uint64_t offset = moovOffset + 8;
  for (const auto& payload : payloads) {
    if (writer.SetZelvoMetadataTelemetrySampleRetrievalInformation(offset, static_cast<uint32_t>(payload.size()), 0)) return false;
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    offset += payload.size();
  }
  if (writer.FinalizeMoovAtom(0, 0, 0, 0)) return false;
  std::vector<uint8_t> moov;
  writer.GetMovieAtom().Write(moov);
  bytes.insert(bytes.end(), moov.begin(), moov.end());
  // Reached only after the writer calls above succeeded, so a failure in one of them writes no
  // donor.
  WriteFileBytes(donor, bytes);
  return true;
}

bool OpenMovieTracks(const std::filesystem::path& path, QuickTimeReader<SyncFileReader>& reader,
                     QuickTimeVideoTrackInfo& video, QuickTimeAudioTrackInfo& audio) {
  // The tracks are read through the open reader, so the first failing step stops the ones after
  // it.
  return reader.Open(path.string()) == 0u && video.read(&reader, 0) == 0u && audio.read(&reader, 0) == 0u;
}

std::vector<std::string> StreamKinds(const std::filesystem::path& path) {
  std::string out = RunCommand("ffprobe -v error -show_entries stream=codec_type,codec_tag_string -of csv=p=0 '" + path.string() + "'");
  std::vector<std::string> kinds;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    std::replace(line.begin(), line.end(), ',', ' ');
    kinds.push_back(line);
  }
  return kinds;
}

std::vector<double> PacketTimes(const std::filesystem::path& path, int stream) {
  std::string out = RunCommand("ffprobe -v error -select_streams " + std::to_string(stream) +
                               " -show_entries packet=pts_time -of csv=p=0 '" + path.string() + "'");
  std::vector<double> times;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // ffprobe prints N/A for a packet without a presentation time; strtod would turn that into a
    // false 0.
    if (!line.empty() && line != "N/A") times.push_back(std::strtod(line.c_str(), nullptr));
  }
  // Packets arrive in decoding order, which differs from presentation order when there are
  // B-frames.
  std::sort(times.begin(), times.end());
  return times;
}

double StreamDuration(const std::filesystem::path& path, int stream) {
  std::string out = RunCommand("ffprobe -v error -select_streams " + std::to_string(stream) +
                               " -show_entries stream=duration -of csv=p=0 '" + path.string() + "'");
  // Only the start is compared, because the tool's output still carries its line end after N/A.
  return out.empty() || out.rfind("N/A", 0) == 0 ? -1 : std::strtod(out.c_str(), nullptr);
}

std::vector<uint8_t> FuzzCorpusFile(const std::string& target, const std::string& name) {
  return ReadFileBytes(std::filesystem::path(ZELVO_FUZZ_DIR) / target / "corpus" / name);
}

std::vector<std::pair<int64_t, uint64_t>> FirstEdits(const std::filesystem::path& path) {
  QuickTimeReader<SyncFileReader> reader;
  std::vector<std::pair<int64_t, uint64_t>> edits;
  if (reader.Open(path.string())) return edits;
  for (auto* track : reader.GetMovieAtom().Tracks()) {
    auto* edit = track->Edit();
    if (edit == nullptr || edit->EditList() == nullptr || edit->EditList()->Entries().empty()) {
      // A track without edits still gets a pair, so that the index in the result stays the track's
      // index.
      edits.emplace_back(0, 0);
      continue;
    }
    const auto& entry = edit->EditList()->Entries().front();
    edits.emplace_back(entry.mediaTime, entry.trackDuration);
  }
  return edits;
}

}  // namespace testsupport
