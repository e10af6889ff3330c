// The offline webcam road end to end: a transport stream cut into LTP datagrams goes through the
// parser, the demultiplexer, the primary video filter and the decoder, and the frames that come
// out are FFmpeg's own decode of the same stream, pixel for pixel.

#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include "ZelvoSDK/Camera/Streaming/LTP/StreamTestSupport.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVBlockBufferPool.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/Filters/ZVDemuxVideoFilter.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemux.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPDownloader.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPParser.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPSocketDatagramReader.h"
#include "ZelvoSDK/Camera/Streaming/LTP/Downloader/DatagramTestSupport.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/DecompressionSession.h"
#include "tools/StreamFixtures/FFmpegReferenceDecoder.h"
#include "tools/StreamFixtures/H264StreamMaker.h"
#include "tools/StreamFixtures/LTPDatagramWriter.h"

namespace {

using namespace zelvo::fixtures;
using zelvo::streamtest::FrameCollector;
using zelvo::streamtest::LoopbackSender;
using zelvo::streamtest::RecordingParserOutput;

class ZVLTPPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!H264StreamMaker::encoderAvailable()) GTEST_SKIP() << "no libx264 in this libavcodec";
    parser_ = ZVLTPParser::create();
    demux_ = std::make_shared<ZVDemux>();
    filter_ = ZVDemuxVideoFilter::primaryDemuxVideoFilter();
    decoder_ = ZVVideoDecoder::create();
    frames_ = std::make_shared<FrameCollector>();
    parser_->attachOutput(demux_);
    demux_->attachFilter(filter_);
    filter_->setDecoder(decoder_);
    decoder_->attachOutput(frames_);
  }

  // Hands each datagram to the parser in a block of a three-block pool, as the downloader does.
  // A frame's first datagram waits until the frames before it are decoded, as a camera sending in
  // real time gives the decoder time: fed flat out, a slow sanitizer build could run out of
  // access-unit blocks and drop frames.
  void feed(const std::vector<std::vector<uint8_t>>& datagrams) {
    ZVBlockBufferPool pool(3, 1328);
    for (const auto& d : datagrams) {
      if (d[8] == 0 && d[9] == 0) settle();
      ZVBlockBufferPtr block = pool.nextBuffer();
      ASSERT_TRUE(block);
      block->write(d.data(), d.size());
      parser_->processBuffer(block, [&pool, block] { pool.releaseBuffer(block); });
    }
    parser_->processingQueue()->sync([] {});
    decoder_->waitForQueuedBuffers();
  }

  // Lets the parser and the decoder finish what they were given.
  void settle() {
    parser_->processingQueue()->sync([] {});
    decoder_->waitForQueuedBuffers();
  }

  // Encodes a stream, muxes it on the primary video PID and cuts it into datagrams.
  struct Stream {
    std::vector<H264AccessUnit> units;
    std::vector<uint8_t> transportStream;
    std::vector<std::vector<uint8_t>> datagrams;
  };
  static Stream makeStream(const H264StreamSettings& settings) {
    Stream s;
    s.units = H264StreamMaker::encode(settings).value_or(std::vector<H264AccessUnit>{});
    s.transportStream = H264StreamMaker::transportStream(s.units, settings, kZVPrimaryVideoPID).value_or(std::vector<uint8_t>{});
    s.datagrams = LTPDatagramWriter::datagrams(s.transportStream);
    return s;
  }

  std::shared_ptr<ZVLTPParser> parser_;
  std::shared_ptr<ZVDemux> demux_;
  std::shared_ptr<ZVDemuxVideoFilter> filter_;
  std::shared_ptr<ZVVideoDecoder> decoder_;
  std::shared_ptr<FrameCollector> frames_;
};

TEST_F(ZVLTPPipelineTest, FramesEqualFFmpegsOwnDecodeOfTheSameStream) {
  H264StreamSettings settings = H264StreamSettings::sized(176, 144, 12, 4);
  settings.slices = 2;
  const Stream stream = makeStream(settings);
  ASSERT_EQ(stream.units.size(), 12u);
  const auto* units = &stream.units;
  const auto* ts = &stream.transportStream;
  feed(stream.datagrams);

  std::vector<std::vector<uint8_t>> reference;
  std::vector<int64_t> referencePts;
  const int64_t count = FFmpegReferenceDecoder::decodeTransportStream(
      *ts, platform::media::DecompressionSession::scalerFlags(), platform::media::DecompressionSession::threadType(),
      [&](const ReferenceFrame& f) {
        reference.emplace_back(f.pixels, f.pixels + static_cast<size_t>(f.width) * 2 * f.height);
        referencePts.push_back(f.pts);
      });
  ASSERT_EQ(count, 12);
  const auto frames = frames_->frames();
  ASSERT_EQ(frames.size(), 12u);
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto& image = frames[i]->imageBuffer();
    ASSERT_EQ(image->width(), 176);
    ASSERT_EQ(image->height(), 144);
    EXPECT_EQ(frames[i]->presentationTimeStamp(), platform::media::Time::make(referencePts[i], 90000));
    EXPECT_EQ(frames[i]->presentationTimeStamp(), platform::media::Time::make((*units)[i].pts, 90000));
    const size_t row = 176 * 2;
    for (int y = 0; y < 144; ++y) {
      ASSERT_EQ(0, std::memcmp(image->baseAddress() + y * image->bytesPerRow(), reference[i].data() + y * row, row))
          << "frame " << i << " row " << y;
    }
  }
  EXPECT_EQ(parser_->droppedDatagramCount(), 0u);
  EXPECT_EQ(demux_->droppedPacketCount(), 0u);
}

TEST_F(ZVLTPPipelineTest, ALostDatagramCostsOnlyItsFrames) {
  const Stream stream = makeStream(H264StreamSettings::sized(96, 64, 8, 4));
  ASSERT_EQ(stream.units.size(), 8u);
  auto datagrams = stream.datagrams;
  // Drop the first datagram of the third frame's segment: that frame is discarded; the P-frame
  // after it still decodes (with a damaged reference), and the stream goes on.
  size_t segmentStarts = 0;
  for (size_t i = 0; i < datagrams.size(); ++i) {
    if (datagrams[i][8] == 0 && datagrams[i][9] == 0 && ++segmentStarts == 3) {
      datagrams.erase(datagrams.begin() + static_cast<long>(i));
      break;
    }
  }
  feed(datagrams);
  const auto frames = frames_->frames();
  EXPECT_GE(frames.size(), 6u);
  EXPECT_LT(frames.size(), 8u);
  EXPECT_EQ(frames.back()->presentationTimeStamp(), platform::media::Time::make(stream.units.back().pts, 90000));
}

TEST_F(ZVLTPPipelineTest, AfterAResetTheRestartedStreamDecodesAfresh) {
  const auto datagrams = makeStream(H264StreamSettings::sized(96, 64, 3, 3)).datagrams;
  feed(datagrams);
  EXPECT_EQ(frames_->frames().size(), 3u);
  parser_->reset();
  demux_->reset();
  feed(datagrams);
  EXPECT_EQ(frames_->frames().size(), 6u);
  EXPECT_EQ(filter_->blockBufferPool()->outputBuffers().size(), ZVDemuxVideoFilter::kBufferCount);
}

TEST_F(ZVLTPPipelineTest, AStreamStartedAgainAfterAStopMidFrameIsJudgedOnItsOwn) {
  auto reader = ZVLTPSocketDatagramReader::create();
  auto downloader = ZVLTPDownloader::create(reader);
  downloader->setParser(parser_);
  downloader->setPipelineResetHandler([demux = demux_] { demux->reset(); });
  auto changes = std::make_shared<RecordingParserOutput>();
  parser_->attachOutput(changes);
  const auto started = [&] {
    return platform::DispatchQueue::runMainUntil([&] { return downloader->status() == 1; }, std::chrono::seconds(10));
  };
  LoopbackSender sender;
  const auto send = [&](const std::vector<std::vector<uint8_t>>& datagrams, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      ASSERT_TRUE(sender.send(reader->boundPort(), platform::Bytes(datagrams[i].begin(), datagrams[i].end())));
    }
  };

  // The first stream stops in the middle of a frame: after the first datagram of the first
  // segment that has more than one.
  H264StreamSettings first = H264StreamSettings::sized(320, 240, 3, 3);
  const auto old = makeStream(first).datagrams;
  const auto startsSegment = [](const std::vector<uint8_t>& d) { return d[8] == 0 && d[9] == 0; };
  size_t cut = 0;
  for (size_t i = 0; i + 1 < old.size() && cut == 0; ++i) {
    if (startsSegment(old[i]) && !startsSegment(old[i + 1])) cut = i + 1;
  }
  ASSERT_GT(cut, 0u) << "no frame spans two datagrams";
  downloader->startWithCompletionBlock(nullptr);
  ASSERT_TRUE(started());
  send(old, cut);
  // Everything sent has been read, parsed and decoded (the last frame stays unfinished).
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil(
      [&] {
        size_t payloads = 0;
        parser_->processingQueue()->sync([&] { payloads = changes->payloads.size(); });
        return payloads == cut;
      },
      std::chrono::seconds(10)));
  decoder_->waitForQueuedBuffers();
  const size_t completeFrames = frames_->frames().size();
  downloader->stopWithCompletionBlock(nullptr);
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return downloader->status() == 0 &&
      downloader->asyncTaskQueue()->operationCount() == 0; }, std::chrono::seconds(10)));

  // The camera's new stream: other segment numbers, other time stamps.
  H264StreamSettings second = first;
  second.firstPts = first.firstPts + 1000 * first.ptsStep;
  auto fresh = makeStream(second);
  LTPDatagramSettings numbering;
  numbering.firstSegmentNumber = 100;
  fresh.datagrams = LTPDatagramWriter::datagrams(fresh.transportStream, numbering);
  parser_->processingQueue()->sync([&] { changes->events.clear(); });
  downloader->startWithCompletionBlock(nullptr);
  ASSERT_TRUE(started());
  send(fresh.datagrams, fresh.datagrams.size());
  // Every frame of the new stream decodes.
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil(
      [&] { return frames_->frames().size() == completeFrames + fresh.units.size(); }, std::chrono::seconds(10)));
  reader->queue()->sync([] {});
  parser_->processingQueue()->sync([] {});
  const auto frames = frames_->frames();
  EXPECT_EQ(frames[completeFrames]->presentationTimeStamp(), platform::media::Time::make(fresh.units.front().pts, 90000));
  for (const auto& event : changes->events) {
    if (event[0] != 'C') continue;
    const int change = std::stoi(event.substr(event.find(':') + 1));
    EXPECT_EQ(change & ZVLTPStreamChangeDropped, 0) << event;
  }
  EXPECT_EQ(changes->events.front(), "C1:" + std::to_string(ZVLTPStreamChangeNewSegment));
  EXPECT_EQ(parser_->droppedDatagramCount(), 0u);
  downloader->stopWithCompletionBlock(nullptr);
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return downloader->asyncTaskQueue()->operationCount() == 0; },
                                                    std::chrono::seconds(10)));
}

}  // namespace
