/*
 * Checks the raw debug file helpers: reading planar 16-bit files into planar or interleaved
 * memory, writing three value types, and building file names in the documents folder. All of them
 * depend on one process-wide switch, which the fixture turns on before each test and off after it.
 * Each test also gets a folder of its own, where file() lays down the input. The readers return
 * how many values they stored, and the name functions return 0 when they refuse.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "OmniraKit/Renderer/IQRawDebugFiles.h"
#include "platform/foundation/FileManager.h"

namespace {

namespace fs = std::filesystem;

class IQRawDebugFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    setIQRawDebugFilesEnabled(true);
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("iq-raw-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    setIQRawDebugFilesEnabled(false);
    fs::remove_all(dir_);
  }
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // before its path is returned. Values are stored in the host's byte order.
  std::string file(const char* name, const std::vector<uint16_t>& values) const {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 2));
    return path;
  }
  fs::path dir_;
};

TEST_F(IQRawDebugFiles, InterleavedReadPutsPlaneValuesOfOnePixelSideBySide) {
  const std::string path = file("two-planes.raw", {10, 11, 20, 21});  // a0 a1 b0 b1
  std::vector<uint16_t> out(4, 0);
  // Capacity and result count values, not bytes. Value i of plane p goes to index i × 2 + p, so b0
  // = 20 lands at 1 and a1 = 11 at 2.
  EXPECT_EQ(readFile_u16bit_planarInInterleavedOut(path.c_str(), out.data(), out.size(), 2, 1, 2), 4u);
  EXPECT_EQ(out, (std::vector<uint16_t>{10, 20, 11, 21}));
  std::vector<uint16_t> planar(4, 0);
  EXPECT_EQ(readFile_u16bit_planarInPlanarOut(path.c_str(), planar.data(), planar.size(), 2, 1, 2), 4u);
  EXPECT_EQ(planar, (std::vector<uint16_t>{10, 11, 20, 21}));
}

TEST_F(IQRawDebugFiles, ShortFilesAndUnsafeSizesLeaveTheRestOfTheDestinationAsItWas) {
  const std::string path = file("short.raw", {1, 2, 3});
  struct Row {
    const char* name;
    size_t capacity;
    uint32_t width, height, planes;
    size_t read;
    std::vector<uint16_t> planar, interleaved;
  };
  // Does not occur in the file, so an element that still holds it was not written.
  constexpr uint16_t K = 0xBEEF;
  // In the first row the file holds a0, a1 and b0 but no b1. Interleaved, they go to indexes 0, 2
  // and 1, which leaves index 3 alone. The second row asks for 2 × 1 × 2 = 4 values with room for
  // 3 and must get none, not a part. In the third, the product is about 2^68 and does not fit in
  // 64 bits.
  const Row rows[] = {
      {"a short file fills what it holds", 4, 2, 1, 2, 3, {1, 2, 3, K}, {1, 3, 2, K}},
      {"a size beyond the destination reads nothing", 3, 2, 1, 2, 0, {K, K, K, K}, {K, K, K, K}},
      {"a size that overflows reads nothing", 4, 0xFFFFFFFF, 0xFFFFFFFF, 0x10, 0, {K, K, K, K}, {K, K, K, K}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint16_t> planar(4, K), interleaved(4, K);
    EXPECT_EQ(readFile_u16bit_planarInPlanarOut(path.c_str(), planar.data(), r.capacity, r.width, r.height, r.planes),
              r.read);
    EXPECT_EQ(readFile_u16bit_planarInInterleavedOut(path.c_str(), interleaved.data(), r.capacity, r.width, r.height,
                                                     r.planes),
              r.read);
    EXPECT_EQ(planar, r.planar);
    EXPECT_EQ(interleaved, r.interleaved);
  }
  std::vector<uint16_t> untouched(4, K);
  // A missing file counts as zero values read and leaves the destination alone.
  EXPECT_EQ(readFile_u16bit_planarInPlanarOut((dir_ / "missing.raw").c_str(), untouched.data(), 4, 2, 1, 2), 0u);
  EXPECT_EQ(untouched, std::vector<uint16_t>(4, K));
}

TEST_F(IQRawDebugFiles, WritesPlanesRowsAndWidthOfEachValueType) {
  const std::vector<uint16_t> u16(12, 7);
  const std::vector<uint32_t> u32(12, 7);
  const std::vector<float> f32(12, 7.0f);
  const std::string a = (dir_ / "a.raw").string(), b = (dir_ / "b.raw").string(), c = (dir_ / "c.raw").string();
  EXPECT_TRUE(writeFile_u16bit(u16.data(), a.c_str(), 2, 3, 2));
  EXPECT_TRUE(writeFile_u32bit(u32.data(), b.c_str(), 2, 3, 2));
  EXPECT_TRUE(writeFile_float32bit(f32.data(), c.c_str(), 2, 3, 2));
  // 2 × 3 × 2 makes 12 values: 24 bytes at two bytes each, 48 at four.
  EXPECT_EQ(fs::file_size(a), 24u);
  EXPECT_EQ(fs::file_size(b), 48u);
  EXPECT_EQ(fs::file_size(c), 48u);
  std::vector<uint16_t> back(12, 0);
  // The request needs exactly the 12 values the buffer holds; a full fit is not refused.
  EXPECT_EQ(readFile_u16bit_planarInPlanarOut(a.c_str(), back.data(), back.size(), 3, 2, 2), 12u);
  EXPECT_EQ(back, u16);
  // A file under a missing folder cannot be opened.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(writeFile_u16bit(u16.data(), (dir_ / "no" / "such.raw").c_str(), 2, 3, 2));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Write: Could not open file for writing. Abort.\n");
}

TEST_F(IQRawDebugFiles, NamesArePlainFileNamesInsideTheDocumentsFolder) {
  const fs::path documents = platform::FileManager::userDirectory(platform::UserDirectory::Documents);
  char path[4096];
  ASSERT_GT(getInputFilename("front.raw", path, sizeof path), 0u);
  EXPECT_EQ(fs::path(path), documents / "front.raw");
  // These would lead out of the folder or into another one, or name no file at all.
  for (const char* bad : {"../escape.raw", "a/b.raw", "/etc/passwd", "..", ".", ""}) {
    SCOPED_TRACE(bad);
    // Filled beforehand, so the empty string afterwards shows that a refusal clears the buffer.
    std::strcpy(path, "unchanged");
    EXPECT_EQ(getInputFilename(bad, path, sizeof path), 0u);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(getFilename(bad, path, sizeof path), 0u);
  }
  ASSERT_GT(getFilename("stats.raw", path, sizeof path), 0u);
  EXPECT_EQ(fs::path(path).parent_path(), documents);
  // The time stamp depends on the clock, so only its shape is checked.
  EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(),
                               std::regex(R"(\d\d-\d\d-\d{4}_\d\d-\d\d-\d\d_stats\.raw)")));
  // A buffer too small for the path gets nothing rather than a cut path.
  char tiny[4] = "xyz";
  // The buffer has room for three characters and the terminator. It must end up as an empty
  // string, so a caller that ignores the result still finds a terminated one.
  EXPECT_EQ(getInputFilename("front.raw", tiny, sizeof tiny), 0u);
  EXPECT_STREQ(tiny, "");
}

TEST_F(IQRawDebugFiles, EverythingIsOffUntilDebuggingIsSwitchedOn) {
  const std::string path = file("on.raw", {1, 2});
  // Undoes what SetUp switched on. The input file is already there and readable, so the zero below
  // comes from the switch alone.
  setIQRawDebugFilesEnabled(false);
  std::vector<uint16_t> out(2, 9);
  EXPECT_EQ(readFile_u16bit_planarInPlanarOut(path.c_str(), out.data(), 2, 2, 1, 1), 0u);
  EXPECT_EQ(out, (std::vector<uint16_t>{9, 9}));
  const std::string written = (dir_ / "off.raw").string();
  EXPECT_FALSE(writeFile_u16bit(out.data(), written.c_str(), 1, 2, 1));
  EXPECT_FALSE(fs::exists(written));
  char name[256];
  // The same name is accepted while the switch is on.
  EXPECT_EQ(getInputFilename("front.raw", name, sizeof name), 0u);
}

}  // namespace
