/*
 * Checks SHA-1 against the system's sha1sum command and known digests, SHA-512 against a known
 * digest, and the hex text used to compare them. The SHA-1 test hashes the same data whole and in
 * pieces, then reuses the object.
 */
#include "platform/foundation/Digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/foundation/TestFolder.h"

namespace platform {
namespace {

// Collects the command's standard output until it ends, or returns an empty string if the pipe
// cannot be opened.
std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

TEST(DigestTest, Sha1OfAFileEqualsSha1sum) {
  platform::testing::TestFolder folder;
  Bytes data(10000);
  uint32_t x = 12345;
  for (auto& b : data) {
    // Unsigned wrap-around makes the data the same on each run.
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  const auto file = folder.write("data.bin", stringFromBytes(data));

  // The digest is the first 40 characters, before the file name. Missing output leaves a shorter
  // text, which the next check catches.
  const std::string expected = commandOutput("sha1sum '" + file.string() + "'").substr(0, 40);
  ASSERT_EQ(expected.size(), 40u);
  EXPECT_EQ(hexString(Sha1::digest(data)), expected);

  // Fed in uneven pieces, as a file reader does.
  Sha1 sha;
  for (size_t offset = 0; offset < data.size();) {
    // The pieces are 1, 2, 4, 8 and so on up to 4096 bytes, then the last 1809, so they cross
    // SHA-1's 64-byte block borders.
    const size_t n = std::min<size_t>(data.size() - offset, 1 + offset % 4099);
    sha.update(ByteView(data).subspan(offset, n));
    offset += n;
  }
  EXPECT_EQ(hexString(sha.finish()), expected);

  // After finish the object starts a new message.
  sha.update(bytesFromString("abc"));
  EXPECT_EQ(hexString(sha.finish()), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hexString(sha.finish()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");  // empty input
}

TEST(DigestTest, Sha512OfAbcIsThePublishedVector) {
  EXPECT_EQ(hexString(sha512(bytesFromString("abc"))),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

TEST(DigestTest, HexStringIsLowerCase) {
  EXPECT_EQ(hexString(Bytes{0x00, 0x0f, 0xa0, 0xff}), "000fa0ff");
  EXPECT_EQ(hexString(Bytes{}), "");
}

}  // namespace
}  // namespace platform
