#pragma once
// Builders and recording doubles for the stream pipeline tests: transport-stream packets and PES
// headers made byte by byte, LTP slots, and outputs, filters and a decoder that record what
// reaches them.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemuxOutputFilter.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPParserOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoDecoder.h"
#include "platform/foundation/Bytes.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/VideoFormatDescription.h"
#include "tools/StreamFixtures/LTPDatagramWriter.h"

namespace zelvo::streamtest {

// The five PTS bytes of a PES header ('0010' prefix, marker bits set).
inline platform::Bytes ptsBytes(uint64_t pts) {
  return {static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)), static_cast<uint8_t>(pts >> 22),
          static_cast<uint8_t>(0x01 | ((pts >> 14) & 0xFE)), static_cast<uint8_t>(pts >> 7),
          static_cast<uint8_t>(0x01 | ((pts << 1) & 0xFE))};
}

// A PES header: start code, video stream id, packet length, flags, header data (the PTS when
// given, padded to `headerLength` when that is larger).
inline platform::Bytes pesHeader(std::optional<uint64_t> pts, uint16_t packetLength = 0, std::optional<uint8_t> headerLength = {}) {
  platform::Bytes h{0x00, 0x00, 0x01, 0xE0, static_cast<uint8_t>(packetLength >> 8), static_cast<uint8_t>(packetLength), 0x80,
                    static_cast<uint8_t>(pts ? 0x80 : 0x00)};
  platform::Bytes data = pts ? ptsBytes(*pts) : platform::Bytes{};
  const uint8_t length = headerLength.value_or(static_cast<uint8_t>(data.size()));
  data.resize(std::max<size_t>(data.size(), length), 0xFF);
  h.push_back(length);
  h.insert(h.end(), data.begin(), data.begin() + std::min<size_t>(length, data.size()));
  return h;
}

struct TSPacketSpec {
  uint16_t pid = 4113;
  bool pusi = false;
  bool transportError = false;
  bool payloadBit = true;
  std::optional<uint8_t> adaptationLength;  // present with this length byte
  platform::Bytes body;                     // the bytes after the header (and adaptation field)
  uint8_t sync = 0x47;
};

// 188 bytes: header, adaptation field (length byte, then stuffing), body, then 0xFF filler.
inline platform::Bytes tsPacket(const TSPacketSpec& spec) {
  platform::Bytes p(188, 0xFF);
  p[0] = spec.sync;
  p[1] = static_cast<uint8_t>((spec.transportError ? 0x80 : 0) | (spec.pusi ? 0x40 : 0) | ((spec.pid >> 8) & 0x1F));
  p[2] = static_cast<uint8_t>(spec.pid);
  p[3] = static_cast<uint8_t>((spec.adaptationLength ? 0x20 : 0) | (spec.payloadBit ? 0x10 : 0));
  size_t at = 4;
  if (spec.adaptationLength) {
    p[4] = *spec.adaptationLength;
    at = std::min<size_t>(188, 5 + *spec.adaptationLength);
  }
  for (size_t i = 0; i < spec.body.size() && at + i < 188; ++i) p[at + i] = spec.body[i];
  return p;
}

// A video packet carrying `payload`; with `pts` it starts a PES packet.
inline platform::Bytes videoPacket(const platform::Bytes& payload, std::optional<uint64_t> pts, bool start, uint16_t pid = 4113) {
  TSPacketSpec spec;
  spec.pid = pid;
  spec.pusi = start;
  platform::Bytes body = start ? pesHeader(pts) : platform::Bytes{};
  // The rest of the packet is the payload: pad with an adaptation field so it ends exactly.
  const size_t room = 184 - body.size();
  if (payload.size() < room) {
    const size_t stuffing = room - payload.size();
    spec.adaptationLength = static_cast<uint8_t>(stuffing - 1);
  }
  body.insert(body.end(), payload.begin(), payload.end());
  spec.body = body;
  return tsPacket(spec);
}

// One LTP slot of 1328 bytes around the given payload.
inline platform::Bytes ltpSlot(uint8_t version, uint8_t segment, uint16_t datagram, const platform::Bytes& payload,
                               bool endOfFrame = false, bool endOfGOP = false, uint8_t program = 1, uint32_t segmentSize = 0,
                               std::optional<uint16_t> payloadSize = {}) {
  platform::Bytes slot(1328, 0);
  fixtures::LTPDatagramWriter::writeHeader(slot.data(), version, endOfFrame, endOfGOP, program, segment, segmentSize, datagram,
                                           payloadSize.value_or(static_cast<uint16_t>(payload.size())));
  std::copy(payload.begin(), payload.begin() + std::min<size_t>(payload.size(), 1316), slot.begin() + 12);
  return slot;
}

// A decoded-looking frame: a tiny image with the presentation time `pts` (90 kHz) and the
// stream's frame duration.
inline platform::media::SampleBufferPtr decodedFrame(int64_t pts) {
  platform::media::PixelBufferAttributes attributes;
  attributes.width = 16;
  attributes.height = 2;
  auto image = platform::media::PixelBuffer::create(attributes);
  return platform::media::SampleBuffer::createReadyWithImageBuffer(
      image, platform::media::VideoFormatDescription::createForImageBuffer(*image),
      platform::media::SampleTimingInfo{platform::media::Time::make(3003, 90000), platform::media::Time::make(pts, 90000),
                                        platform::media::Time::invalid()});
}

class RecordingParserOutput final : public ZVLTPParserOutput {
 public:
  void processPayload(const uint8_t* payload, uint64_t length) override {
    events.push_back("P" + std::to_string(length));
    payloads.emplace_back(payload, payload + length);
  }
  void streamWithProgramNumber(uint8_t programNumber, ZVLTPStreamChange didChange) override {
    events.push_back("C" + std::to_string(programNumber) + ":" + std::to_string(didChange));
  }
  std::vector<std::string> events;
  std::vector<platform::Bytes> payloads;
};

class RecordingFilter final : public ZVDemuxOutputFilter {
 public:
  explicit RecordingFilter(uint16_t pid) : pid_(pid) {}
  void processTSPacket(ZVTSPacket packet) override { packets.emplace_back(packet.begin(), packet.end()); }
  uint16_t pid() const override { return pid_; }
  void handleSegmentBoundary(ZVLTPStreamChange flags) override { boundaries.push_back(flags); }
  void reset() override { ++resets; }
  std::vector<platform::Bytes> packets;
  std::vector<ZVLTPStreamChange> boundaries;
  int resets = 0;

 private:
  uint16_t pid_;
};

// A decoder that records the access units it is given. It completes each at once, or, while
// stalled, keeps the completions until released.
class RecordingDecoder final : public ZVVideoDecoder {
 public:
  struct Unit {
    platform::Bytes bytes;
    ZVVideoFrameDescriptor descriptor;
    int32_t bufferIdentifier;
  };

  void processBuffer(ZVBlockBufferPtr buffer, ZVVideoFrameDescriptor descriptor, CompletionBlock completionBlock) override {
    std::unique_lock<std::mutex> lock(mutex_);
    units.push_back(Unit{platform::Bytes(buffer->bytes(), buffer->bytes() + buffer->length()), descriptor, buffer->identifier()});
    if (stalled) {
      held_.push_back(std::move(completionBlock));
      return;
    }
    lock.unlock();
    completionBlock();
  }
  void releaseHeld() {
    std::vector<CompletionBlock> held;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held.swap(held_);
      stalled = false;
    }
    for (auto& c : held) c();
  }
  size_t unitCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return units.size();
  }

  bool stalled = false;
  std::vector<Unit> units;

 private:
  std::mutex mutex_;
  std::vector<CompletionBlock> held_;
};

// Collects decoded frames; thread-safe, with a wait for a count.
class FrameCollector final : public ZVVideoDecoderOutput {
 public:
  void videoDecoder(ZVVideoDecoder&, const platform::media::SampleBufferPtr& sample) override {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(sample);
    cv_.notify_all();
  }
  std::vector<platform::media::SampleBufferPtr> frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<platform::media::SampleBufferPtr> frames_;
};

}  // namespace zelvo::streamtest
