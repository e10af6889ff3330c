// Fuzz target over the stream bytes from the network: LTP datagrams through the parser and its
// sequence checks, the transport-stream demultiplexer, the primary video filter's access-unit
// assembly, the rotation filter and the player's metadata and raw-payload outputs. The input is handed over twice: in 1328-byte slots as the
// downloader fills its blocks (the last one zero-padded), and as one block of exactly the input's
// length, so that a slot cut short by the end of the block is read too.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/Filters/ZVDemuxVideoFilter.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/Filters/ZVDemuxVideoRotationFilter.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemux.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPParser.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerMetadataOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerRawDataOutput.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

struct Pipeline {
  std::shared_ptr<ZVLTPParser> parser = ZVLTPParser::create();
  std::shared_ptr<ZVDemux> demux = std::make_shared<ZVDemux>();
  std::shared_ptr<ZVDemuxVideoFilter> primary = ZVDemuxVideoFilter::primaryDemuxVideoFilter();
  std::shared_ptr<ZVDemuxVideoFilter> secondary = ZVDemuxVideoFilter::secondaryDemuxVideoFilter();
  std::shared_ptr<ZVDemuxVideoRotationFilter> rotation = std::make_shared<ZVDemuxVideoRotationFilter>();
  std::shared_ptr<ZVCameraPlayerMetadataOutput> metadata = ZVCameraPlayerMetadataOutput::create();
  std::shared_ptr<ZVCameraPlayerRawDataOutput> raw = ZVCameraPlayerRawDataOutput::create();

  Pipeline() {
    parser->attachOutput(raw);
    parser->attachOutput(demux);
    demux->attachFilter(metadata);
    demux->attachFilter(primary);
    demux->attachFilter(secondary);
    demux->attachFilter(rotation);
    // No decoder: finished units go straight back to the pool, so no input can exhaust it.
    primary->setVideoFrameRotationProvider(rotation);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Pipeline* pipeline = new Pipeline();
  // Parsing runs on the parser's queue, as in the pipeline; sync() keeps it on this thread.
  const auto parse = [](platform::ByteView bytes) {
    pipeline->parser->processingQueue()->sync([&] { pipeline->parser->parseBuffer(bytes); });
  };
  const size_t slot = pipeline->parser->maxDatagramSize();
  std::vector<uint8_t> block(slot);
  for (size_t offset = 0; offset < size; offset += slot) {
    const size_t n = size - offset < slot ? size - offset : slot;
    std::memset(block.data(), 0, slot);
    std::memcpy(block.data(), data + offset, n);
    parse(platform::ByteView(block.data(), slot));
  }
  // The whole input as one block whose end need not fall on a slot boundary.
  std::vector<uint8_t> exact(data, data + size);
  parse(platform::ByteView(exact.data(), exact.size()));
  // The metadata records found go out on the main queue.
  platform::DispatchQueue::drainMain();
  // Each input starts a fresh stream.
  pipeline->parser->reset();
  pipeline->demux->reset();
  return 0;
}
