#pragma once
// Helpers of the QuickTime utility tests: edits of an ffmpeg movie's atom tree written back in
// place of its movie atom, and the top-level layout of a file.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ZelvoMetadata/QuickTime/MovieAtom.h"
#include "zelvo-lib-quicktime64/QuickTimeAudioTrackInfo.h"
#include "zelvo-lib-quicktime64/QuickTimeReader.h"
#include "zelvo-lib-quicktime64/QuickTimeVideoTrackInfo.h"

namespace testsupport {

// Applies `edit` to the movie's tree and writes it back over the old movie atom, which must be the
// file's last atom (as ffmpeg writes it without faststart), so media offsets stay valid.
bool RewriteMovieAtom(const std::filesystem::path& path, const std::function<void(MovaraQuickTime64Atom::MovieAtom&)>& edit);

// The types of the file's top-level atoms, in order.
std::vector<std::string> TopLevelAtomTypes(const std::filesystem::path& path);

// The framemd5 hash of every decoded frame of the movie's video, by ffmpeg.
std::vector<std::string> FrameHashes(const std::filesystem::path& path);

// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

// The path of a resource of the 360° SDK's bundle in the source tree.
std::filesystem::path OmniraKitResource(const std::string& name);

// The movie at `source` (made by ffmpeg, its movie atom last) as a camera records it, at `donor`:
// the same media followed by `payloads` as its telemetry track, one sample of `sampleDuration`
// units of `timeScale` each, registered and finalised by the movie writer.
bool MakeDonorMovie(const std::filesystem::path& source, const std::filesystem::path& donor,
                    const std::vector<std::vector<uint8_t>>& payloads, uint32_t sampleDuration, uint32_t timeScale);

// Opens `path` in `reader` and reads its first video and audio tracks; false when any step fails.
bool OpenMovieTracks(const std::filesystem::path& path, QuickTimeReader<SyncFileReader>& reader,
                     QuickTimeVideoTrackInfo& video, QuickTimeAudioTrackInfo& audio);

// The kind and sample-entry code of each stream, in ffprobe's order ("video avc1", "data tmcd").
std::vector<std::string> StreamKinds(const std::filesystem::path& path);

// The presentation times (seconds) of one stream's packets as ffprobe reads them, sorted.
std::vector<double> PacketTimes(const std::filesystem::path& path, int stream);

// A stream's duration (seconds) as ffprobe gives it; negative when it gives none.
double StreamDuration(const std::filesystem::path& path, int stream);

// An input kept in a fuzz target's corpus (`target/corpus/name` under fuzz/).
std::vector<uint8_t> FuzzCorpusFile(const std::string& target, const std::string& name);

// The edit lists' first entries of every track, in track order: (media time, segment duration).
std::vector<std::pair<int64_t, uint64_t>> FirstEdits(const std::filesystem::path& path);

}  // namespace testsupport
