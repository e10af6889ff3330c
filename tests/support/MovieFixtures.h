#pragma once
// Small movies for the reading and writing tests, made once per test binary with Debian's ffmpeg
// into a private folder that goes when the binary ends. `available` is false (and every path
// empty) when ffmpeg is missing or failed; tests then skip.

#include <filesystem>
#include <string>

namespace testsupport {

struct MovieFixtures {
  bool available = false;
  // 128×96 H.264 with B-frames at 30000/1001 frames per second, 300 frames (10.01 s), with 10 s
  // of AAC sound.
  std::filesystem::path single;
  // Two 64×48 video tracks at 25 frames per second, 2 s: the first white, the second black.
  std::filesystem::path dualTrack;
  // A front/back pair at 25 frames per second: 3 s and 2 s of 64×48 video, the back with sound.
  std::filesystem::path front;
  std::filesystem::path back;
  // 2 s of 64×48 video at 25 frames per second beside 4 s of sound: the container lasts longer
  // than its pictures.
  std::filesystem::path shortVideo;
  // Sound alone.
  std::filesystem::path noVideo;
  // Bytes that are no movie.
  std::filesystem::path garbage;

  static const MovieFixtures& get();
};

// Runs ffmpeg with `arguments` (quiet, overwriting) and writes `output`; true when it succeeded.
bool MakeMovieWithFFmpeg(const std::string& arguments, const std::filesystem::path& output);

}  // namespace testsupport
