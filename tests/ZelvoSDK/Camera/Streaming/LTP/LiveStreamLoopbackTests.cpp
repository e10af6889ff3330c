// The simulated camera's live stream received by the SDK's reception and decoding pipeline over
// loopback, without a camera object: what the webcam builds, fed by a real socket.

#include <gtest/gtest.h>

#include <algorithm>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/Filters/ZVDemuxVideoFilter.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemux.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPDownloader.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPSocketDatagramReader.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoDecoder.h"
#include "tests/ZelvoSDK/Camera/Streaming/LTP/Downloader/DatagramTestSupport.h"
#include "tests/ZelvoSDK/Camera/Streaming/LTP/StreamTestSupport.h"
#include "tools/SimulatedCameraStream.h"

namespace {

using test_support::SimulatedCameraStream;

// Links the receiving stages front to back, so that socket bytes pass through downloader, parser,
// demultiplexer, video filter and decoder into the collector, then compares what comes out with
// what the camera counted as sent.
TEST(LiveStreamLoopbackTest, CameraDatagramsBecomeConsecutiveFramesAndTheCameraStopsWithoutKeepAlives) {
  if (!SimulatedCameraStream::available()) GTEST_SKIP() << "no H.264 encoder";
  SimulatedCameraStream::Settings settings = test_support::SimulatedCameraStream::small();
  // Short, because the test has to wait this timeout out before it can check anything.
  settings.keepAliveTimeout = std::chrono::milliseconds(400);
  SimulatedCameraStream camera(settings);
  ASSERT_TRUE(camera.prepare(7));

  auto server = std::make_shared<zelvo::streamtest::ScriptedServerControl>();
  auto reader = ZVLTPSocketDatagramReader::create(server);
  auto downloader = ZVLTPDownloader::create(reader);
  auto parser = ZVLTPParser::create();
  auto demux = std::make_shared<ZVDemux>();
  auto filter = ZVDemuxVideoFilter::primaryDemuxVideoFilter();
  auto decoder = ZVVideoDecoder::create();
  auto frames = std::make_shared<zelvo::streamtest::FrameCollector>();
  downloader->setParser(parser);
  parser->attachOutput(demux);
  demux->attachFilter(filter);
  filter->setDecoder(decoder);
  decoder->attachOutput(frames);
  downloader->startWithCompletionBlock(nullptr);
  // Pumps the main queue until the downloader reports status 1. The port is read after that and
  // the camera starts last, so its first datagram has a bound socket to reach.
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return downloader->status() == 1; }));
  camera.setHostPort(reader->boundPort());

  ASSERT_TRUE(camera.start(7));
  // Without a keep-alive the camera goes quiet on its own.
  ASSERT_TRUE(camera.waitUntilStopped());
  // Read after the camera has stopped, so the count is final and can serve as the exact number of
  // frames to wait for. A single lost frame makes that wait fail.
  const uint64_t sent = camera.framesSent();
  EXPECT_GE(sent, 12u);
  EXPECT_LE(camera.largestDatagram(), 1328u);
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return frames->frames().size() == sent; }));

  const auto decoded = frames->frames();
  for (size_t k = 0; k < decoded.size(); ++k) {
    // Time stamps run on across the clip's loops.
    EXPECT_EQ(decoded[k]->presentationTimeStamp(), platform::media::Time::make(static_cast<int64_t>(k) * 3003, 90000));
    // One frame lasts 3003/90000 s, about 33.4 ms, so frame 2 starts at 6006 and ends where frame
    // 3 starts, at 9009.
    EXPECT_EQ(decoded[k]->duration(), platform::media::Time::make(3003, 90000));
  }
  EXPECT_EQ(decoded.front()->imageBuffer()->width(), 320);

  // The stop completes later and its block writes to this local by reference, so the test has to
  // pump until the block has run before it can return.
  bool stopped = false;
  downloader->stopWithCompletionBlock([&](const platform::ErrorPtr&) { stopped = true; });
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return stopped; }));
  for (const auto& block : downloader->blockBufferPool()->outputBuffers()) EXPECT_FALSE(block->isInFlight());
}

TEST(LiveStreamLoopbackTest, ACameraThatCannotMuxItsClipStopsAndSaysSo) {
  if (!SimulatedCameraStream::available()) GTEST_SKIP() << "no H.264 encoder";
  SimulatedCameraStream::Settings settings = test_support::SimulatedCameraStream::small();
  settings.muxerFails = true;
  SimulatedCameraStream camera(settings);
  // The start still returns true with the muxer failing; the failure shows afterwards, as a stream
  // that stops with no datagram sent.
  ASSERT_TRUE(camera.start(7));
  EXPECT_TRUE(camera.waitUntilStopped(std::chrono::seconds(5)));
  EXPECT_FALSE(camera.isStreaming());
  EXPECT_EQ(camera.datagramsSent(), 0u);
}

}  // namespace
