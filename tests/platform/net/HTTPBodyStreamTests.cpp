// Streamed request bodies: the parts read back in any piece size and after a rewind, the failures
// of a file that is missing or shrank, and an upload far larger than the sender may hold in
// memory, sent from a sparse file to the loopback camera and checked there by length and SHA-1.

#include "platform/net/HTTPBodyStream.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/net/URLSession.h"
#include "tools/CameraHTTPSimulator.h"

using namespace std::chrono_literals;
using platform::Bytes;
using platform::HTTPBodyStream;

namespace {

// Gives each test its own folder and a file whose bytes spell their own offsets in hex: offset 4
// holds '4' and offset 10 holds 'A', so a wrong range shows up in the text that is read back.
class HTTPBodyStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs at the same time apart, and the test name keeps the tests of
    // one run apart, so no test shrinks or removes a file that another one reads.
    directory = platform::FileManager::temporaryDirectory() / ("body-stream-" + std::to_string(::getpid()) + "-" +
                                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory);
    file = directory / "firmware.zip";
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // 16 bytes are on disk before the test body starts.
    std::ofstream(file, std::ios::binary) << "0123456789ABCDEF";
  }
  void TearDown() override { std::filesystem::remove_all(directory); }

  std::filesystem::path directory;
  std::filesystem::path file;
};

// Collects the whole body through one reader, taking at most `piece` bytes per read. A count of
// zero marks the end; a failed read is recorded and also ends the loop, so a broken stream can't
// make it spin.
std::string readInPieces(const HTTPBodyStream& stream, size_t piece) {
  std::string text;
  auto reader = stream.open();
  std::vector<uint8_t> buffer(piece);
  while (true) {
    const auto n = reader->read(buffer);
    EXPECT_TRUE(n);
    if (!n || *n == 0) break;
    text.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
  }
  return text;
}

TEST_F(HTTPBodyStreamTest, BytesAndAFileRangeReadBackInAnyPieceSize) {
  HTTPBodyStream stream;
  // Five bytes of "head:", eight file bytes from offset 4 ("456789AB"), five of ":tail" and an
  // empty range make 18. The empty range at the end must neither add bytes nor upset the end of
  // the stream.
  stream.appendBytes("head:").appendFile(file, 4, 8).appendBytes(std::string_view(":tail")).appendFile(file, 0, 0);
  EXPECT_EQ(stream.length(), 18u);
  // A piece of 1 stops at each byte, 3 straddles the joints between parts, 5 ends exactly where
  // "head:" does, and 64 is larger than the whole body.
  for (size_t piece : {1u, 3u, 5u, 64u}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(readInPieces(stream, piece), "head:456789AB:tail");
  }
  const auto all = stream.readAll();
  ASSERT_TRUE(all);
  EXPECT_EQ(std::string(all->begin(), all->end()), "head:456789AB:tail");

  // A rewind to any position reads on from there, the file part reopened.
  auto reader = stream.open();
  std::vector<uint8_t> buffer(7);
  // Seven bytes are "head:" and the first two of the file, so one read has to cross from part to
  // part, and the first seek below starts from the middle of the file part.
  ASSERT_EQ(reader->read(buffer), 7u);
  // The positions are the start, one byte into the file part (5 + 1), the first byte of ":tail" (5
  // + 8), and the very end, where the read succeeds with zero bytes and substr(18) is empty.
  for (uint64_t position : {0u, 6u, 13u, 18u}) {
    ASSERT_TRUE(reader->seek(position));
    std::vector<uint8_t> rest(32);
    const auto n = reader->read(rest);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::string(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(*n)),
              std::string("head:456789AB:tail").substr(position));
  }
  // One past the length is refused, while 18 itself was accepted above.
  EXPECT_FALSE(reader->seek(19));
}

TEST_F(HTTPBodyStreamTest, AMissingOrShrunkFileFailsTheRead) {
  HTTPBodyStream missing;
  // The absent file comes second, so the failure has to surface even though the part before it is
  // readable.
  missing.appendBytes("x").appendFile(directory / "absent", 0, 4);
  EXPECT_FALSE(missing.readAll());

  HTTPBodyStream shrunk;
  shrunk.appendFile(file, 0, 16);
  // The cut comes after the range was appended: the stream still promises 16 bytes while the file
  // holds 10.
  std::filesystem::resize_file(file, 10);
  EXPECT_FALSE(shrunk.readAll());
  auto reader = shrunk.open();
  std::vector<uint8_t> buffer(4);
  EXPECT_EQ(reader->read(buffer), 4u);  // what is there still reads
  // Twelve promised bytes are left but only six exist. The read must fail and not hand back a
  // short count, which a caller could take for ordinary progress.
  std::vector<uint8_t> rest(16);
  EXPECT_FALSE(reader->read(rest));
}

// Setting one kind of body drops the other. Both orders are tried: the stream replaces the bytes,
// then the bytes replace the stream.
TEST_F(HTTPBodyStreamTest, ARequestHasOneBodyEitherBytesOrAStream) {
  platform::URLRequest request(*platform::URL::fromString("http://127.0.0.1/x"));
  request.setHTTPBody(Bytes{1, 2});
  request.setHTTPBodyStream(std::make_shared<HTTPBodyStream>());
  EXPECT_FALSE(request.httpBody());
  EXPECT_TRUE(request.httpBodyStream());
  request.setHTTPBody(Bytes{3});
  EXPECT_FALSE(request.httpBodyStream());
}

// The value is a high-water mark that does not fall when memory is freed, so the difference of two
// readings is how far the peak rose between them. Linux reports it in kilobytes.
long peakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(HTTPBodyStreamTest, AnUploadLargerThanMemoryWouldHoldIsStreamedFromItsFile) {
  constexpr uint64_t kFileSize = 96ull << 20;
  const auto big = directory / "big.zip";
  { std::ofstream(big, std::ios::binary) << ""; }
  std::filesystem::resize_file(big, kFileSize);  // sparse: zeros that take no room on disk
  auto stream = std::make_shared<HTTPBodyStream>();
  // Starting at 1000 and running for 1000 less than the file size ends exactly at the end of the
  // file. With 5 bytes before it and 9 after, the body is 100,662,310 bytes long.
  stream->appendBytes("--b\r\n").appendFile(big, 1000, kFileSize - 1000).appendBytes("\r\n--b--\r\n");

  // The expected digest is built from the same three parts without going through HTTPBodyStream,
  // so a mistake in the stream can't hide in both sides of the comparison.
  platform::Sha1 expected;
  expected.update(platform::ByteView(reinterpret_cast<const uint8_t*>("--b\r\n"), 5));
  const Bytes zeros(1 << 20, 0);
  // Hashes the zeros one MiB at a time, so the test itself doesn't hold the body either: 95 full
  // pieces, then a last one of 1,047,576 bytes.
  for (uint64_t left = kFileSize - 1000; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
    expected.update(platform::ByteView(zeros.data(), n));
    left -= n;
  }
  expected.update(platform::ByteView(reinterpret_cast<const uint8_t*>("\r\n--b--\r\n"), 9));

  test_support::CameraHTTPSimulator camera;
  // The body is far over this 1 MiB limit, so the simulator is expected to leave `body` empty and
  // report only length and digest. It runs in this process, and a kept copy would count towards
  // the measured peak.
  camera.setBodyKeepLimit(1 << 20);
  auto session = platform::URLSession::create(platform::URLSessionConfiguration::defaultConfiguration());
  platform::URLRequest request(*platform::URL::fromString(camera.baseURL() + "/zv/zvSoftUpdate"));
  request.setHTTPMethod("POST");
  request.setHTTPBodyStream(stream);

  // Read after the digest, the simulator and the session are set up, so that their memory is
  // already in the baseline and only the transfer can raise the difference.
  const long before = peakResidentKilobytes();
  std::promise<platform::ErrorPtr> done;
  auto task = session->dataTask(request, [&](std::optional<Bytes>, platform::URLResponsePtr, platform::ErrorPtr error) {
    done.set_value(error);
  });
  // The total is known before the task is resumed, since the stream can tell its length without
  // being read.
  EXPECT_EQ(task->countOfBytesExpectedToSend(), static_cast<int64_t>(stream->length()));
  task->resume();
  auto result = done.get_future();
  ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
  // A null error pointer means the upload succeeded.
  EXPECT_FALSE(result.get());
  const long grown = peakResidentKilobytes() - before;

  ASSERT_EQ(camera.requests().size(), 1u);
  const auto received = camera.requests()[0];
  EXPECT_EQ(received.bodyLength, stream->length());
  EXPECT_EQ(received.bodySHA1, platform::hexString(expected.finish()));
  EXPECT_TRUE(received.body.empty());
  // The length is announced up front from the stream.
  EXPECT_EQ(received.header("Content-Length"), std::to_string(stream->length()));
  // Holding the body whole would have added its 96 MiB to the peak.
  EXPECT_LT(grown, 48 * 1024) << "peak grew by " << grown << " KiB";
  session->invalidateAndCancel();
}

// The file is cut after its range is appended and before the task is resumed, so the request
// promises 16 bytes and only 3 can be read. The upload must end with the error for an exhausted
// body stream, not with success or a wait for the missing 13 bytes.
TEST_F(HTTPBodyStreamTest, AFileThatShrinksDuringTheUploadFailsIt) {
  auto stream = std::make_shared<HTTPBodyStream>();
  stream->appendFile(file, 0, 16);
  std::filesystem::resize_file(file, 3);
  test_support::CameraHTTPSimulator camera;
  auto session = platform::URLSession::create(platform::URLSessionConfiguration::defaultConfiguration());
  platform::URLRequest request(*platform::URL::fromString(camera.baseURL() + "/zv/zvSoftUpdate"));
  request.setHTTPMethod("POST");
  request.setHTTPBodyStream(stream);
  std::promise<platform::ErrorPtr> done;
  session->dataTask(request, [&](std::optional<Bytes>, platform::URLResponsePtr, platform::ErrorPtr error) {
    done.set_value(error);
  })->resume();
  auto result = done.get_future();
  // The wait is bounded so that a transfer stuck on the missing bytes fails the test instead of
  // hanging it.
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  const auto error = result.get();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), platform::kURLErrorRequestBodyStreamExhausted);
  session->invalidateAndCancel();
}

}  // namespace
