/*
 * Makes a fixed set of small movies by running ffmpeg through the shell and hands out their paths.
 * The first call of get() does the work and later calls return the same object. The set counts as
 * one: a single failed command leaves the result unavailable.
 */
#include "support/MovieFixtures.h"

#include <memory>

#include "support/TestTools.h"

namespace testsupport {

bool MakeMovieWithFFmpeg(const std::string& arguments, const std::filesystem::path& output) {
  int status = 0;
  // The output path is wrapped in single quotes for the shell, so it must not contain one itself;
  // `arguments` go in unquoted.
  RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + output.string() + "' 2>&1", &status);
  return status == 0 && std::filesystem::exists(output);
}

const MovieFixtures& MovieFixtures::get() {
  static const auto fixtures = [] {
    // Static, so the files outlive this lambda and stay for as long as the tests use their paths.
    static TemporaryFolder folder;
    auto made = std::make_unique<MovieFixtures>();
    if (!HaveTool("ffmpeg")) return made;
    MovieFixtures m;
    m.single = folder / "single.mov";
    m.dualTrack = folder / "dual.mov";
    m.front = folder / "front.mp4";
    m.back = folder / "back.mp4";
    m.shortVideo = folder / "short.mov";
    m.noVideo = folder / "sound.mov";
    m.garbage = folder / "garbage.mov";
    const std::string x264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -threads 1 ";
    // 300 frames at 30000/1001 per second last 300 × 1001 / 30000 = 10.01 s.
    bool ok = MakeMovieWithFFmpeg("-f lavfi -i testsrc=size=128x96:rate=30000/1001 -f lavfi -i sine=duration=10 "
                                  "-frames:v 300 -c:v libx264 -preset fast -bf 2 -pix_fmt yuv420p -threads 1 -c:a aac",
                                  m.single);
    ok = ok && MakeMovieWithFFmpeg("-f lavfi -i color=c=white:size=64x48:rate=25 -f lavfi -i color=c=black:size=64x48:rate=25 "
                                   "-t 2 -map 0 -map 1 " + x264,
                                   m.dualTrack);
    ok = ok && MakeMovieWithFFmpeg("-f lavfi -i testsrc=size=64x48:rate=25 -t 3 " + x264, m.front);
    ok = ok && MakeMovieWithFFmpeg("-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=duration=2 -t 2 " + x264 + "-c:a aac",
                                   m.back);
    // Each -t stands before its -i and so limits that input alone, which keeps the sound 2 s
    // longer than the video.
    ok = ok && MakeMovieWithFFmpeg("-f lavfi -t 2 -i testsrc=size=64x48:rate=25 -f lavfi -t 4 -i sine=duration=4 " + x264 +
                                       "-c:a aac",
                                   m.shortVideo);
    ok = ok && MakeMovieWithFFmpeg("-f lavfi -i sine=duration=1 -c:a aac", m.noVideo);
    WriteFileBytes(m.garbage, std::vector<uint8_t>(4096, 0x5a));
    // The paths are copied out only after each command succeeded, so a partly made set is never
    // seen.
    if (ok) {
      m.available = true;
      *made = m;
    }
    return made;
  }();
  return *fixtures;
}

}  // namespace testsupport
