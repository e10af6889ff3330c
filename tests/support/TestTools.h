#pragma once
// Command runs and files for tests that make their fixtures with Debian's tools (ffmpeg and the
// like; a test that needs one skips when it is absent): run a shell command, read and write a
// file whole, and a private temporary folder removed with everything in it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// True when `tool` is an executable on PATH.
bool HaveTool(const std::string& tool);
// Runs `command` through the shell; its standard output, and its exit status in `status`.
std::string RunCommand(const std::string& command, int* status = nullptr);
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A folder made with mkdtemp, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
