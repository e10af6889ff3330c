/*
 * Walks each received block slot by slot on a serial processing queue, decodes the header of each
 * slot and hands the payload to the outputs. A datagram passes through parseBuffer, which checks
 * its bounds, then processLTPDatagram, which asks the header processor of its program what changed
 * and from that picks the order of notice and payload. The sequence state belongs to the
 * processing queue, which is why reset() goes through it too. Payloads are pointers into the
 * block, so the block must not be reused before its completion has run.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPParser.h"

#include <algorithm>
#include <optional>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVLTPConfiguration.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/QueueCheck.h"
#include "platform/foundation/ByteReader.h"

std::shared_ptr<ZVLTPParser> ZVLTPParser::create() { return std::shared_ptr<ZVLTPParser>(new ZVLTPParser()); }

// The downloader pads every datagram to its own copy of this size; both copies must be equal, or
// the slots walked here would not line up with the datagrams.
ZVLTPParser::ZVLTPParser()
    : maxDatagramSize_(ZVLTPConfiguration::sharedInstance().maxDatagramSize()),
      processingQueue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.ltp.parser.processing.queue")),
      outputs_("com.zelvo.sdk.ltp.parser.output.queue") {}

void ZVLTPParser::attachOutput(const ZVLTPParserOutputPtr& output) {
  if (output) outputs_.attach(output);
}

void ZVLTPParser::detachOutput(const ZVLTPParserOutputPtr& output) {
  if (output) outputs_.detach(output);
}

void ZVLTPParser::processBuffer(ZVBlockBufferPtr buffer, CompletionBlock completionBlock) {
  // The captured references keep the parser and the block alive until the queue gets to them, even
  // if the caller lets go of both.
  processingQueue_->async([self = shared_from_this(), buffer = std::move(buffer), completion = std::move(completionBlock)] {
    if (buffer) {
      self->parseBuffer(platform::ByteView(buffer->bytes(), buffer->bytes() ? buffer->length() : 0),
                        buffer->receivedLength());
    }
    // Last on purpose: the downloader's completion puts the block back in the pool, where it could
    // be refilled while outputs still read it.
    if (completion) completion();
  });
}

void ZVLTPParser::reset() {
  processingQueue_->sync([this] {
    for (ZVLTPHeaderProcessor& processor : processors_) processor.reset();
  });
}

bool ZVLTPParser::parseLTPHeader(platform::ByteView bytes, zv_datagram_header_s* header) {
  platform::ByteReader reader(bytes);
  return parseLTPHeader(reader, header);
}

bool ZVLTPParser::parseLTPHeader(platform::ByteReader& reader, zv_datagram_header_s* header) {
  // This one check covers the 12 bytes taken below, so the reads after it are dereferenced without
  // tests of their own.
  if (!reader.canRead(kZVLTPHeaderSize) || header == nullptr) return false;
  const uint8_t b0 = *reader.readU8();
  const uint8_t b1 = *reader.readU8();
  reader.skip(1);  // reserved
  zv_datagram_header_s h = ZV_DATAGRAM_EMPTY_HEADER;
  // For a first byte of 0x86 (binary 10 0001 1 0) the version is 2, the payload type 1, end of
  // frame 1 and end of GOP 0.
  h.version = b0 >> 6;
  h.payload_type = (b0 >> 2) & 0x0F;
  if (h.version != 0) {
    h.end_of_frame_flag = (b0 >> 1) & 1;
    h.end_of_gop_flag = b0 & 1;
  }
  // Versions 2 and 3 have this bit set and carry a program number; for 0 and 1 it stays 0.
  if (h.version & 2) h.program_number = b1 >> 4;
  h.segment_number = *reader.readU8();
  h.segment_size = *reader.readU32BE();
  h.datagram_number = *reader.readU16BE();
  h.datagram_payload_size = *reader.readU16BE();
  *header = h;
  return true;
}

// Relaxed order is enough, as the count publishes no other data.
void ZVLTPParser::drop() { droppedDatagrams_.fetch_add(1, std::memory_order_relaxed); }

void ZVLTPParser::parseBuffer(platform::ByteView bytes, uint64_t receivedLength) {
  ZV_DCHECK_ON(processingQueue_);
  const uint64_t slotSize = maxDatagramSize_;
  // A slot too small for a header could never be walked; such a setting reads nothing.
  if (bytes.empty() || slotSize < kZVLTPHeaderSize || bytes.size() < slotSize) return;
  platform::ByteReader buffer(bytes);
  while (!buffer.atEnd()) {
    // The last slot may be cut short by the end of the block: it holds only what is there.
    const size_t slotStart = bytes.size() - buffer.remaining();
    // Taking the whole slot first moves the walk on, so a datagram dropped below cannot shift the
    // slots after it.
    platform::ByteReader whole = *buffer.readSubReader(std::min<size_t>(slotSize, buffer.remaining()));
    // Only what arrived in this slot can be read; the padding after a short datagram is no payload.
    const uint64_t arrived = receivedLength > slotStart ? receivedLength - slotStart : 0;
    // With slots of 1400, a block of 2800 bytes and 1500 received, the first slot offers 1400
    // bytes and the second 100.
    platform::ByteReader slot = *whole.readSubReader(std::min<uint64_t>(arrived, whole.remaining()));
    zv_datagram_s datagram;
    if (!parseLTPHeader(slot, &datagram.header)) {
      drop();
      continue;
    }
    const zv_datagram_header_s& h = datagram.header;
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "v/pt/pgn/sn/dn/ps/eof/eog: %d,%d,%d,%d,%d,%d,%d,%d", h.version,
          h.payload_type, h.program_number, h.segment_number, h.datagram_number, h.datagram_payload_size,
          h.end_of_frame_flag, h.end_of_gop_flag);
    const std::optional<platform::ByteView> payload = slot.readBytes(h.datagram_payload_size);
    // The field can hold up to 15, and the processor choice sends anything but 2 to the first one:
    // program 3 would disturb the sequence of program 1.
    if (!payload || h.program_number > 2) {
      drop();
      continue;
    }
    datagram.payload = payload->data();
    processLTPDatagram(datagram);
  }
}

void ZVLTPParser::processLTPDatagram(const zv_datagram_s& datagram) {
  ZV_DCHECK_ON(processingQueue_);
  const zv_datagram_header_s& header = datagram.header;
  ZVLTPHeaderProcessor& processor = processors_[header.program_number == 2 ? 1 : 0];
  ZVLTPStreamChange change = ZVLTPStreamChangeNone;
  processor.processLTPHeader(header, &change);

  if (change == ZVLTPStreamChangeNone) {
    processLTPPayload(datagram.payload, header.datagram_payload_size);
    return;
  }
  // For a drop together with a new segment (9) the outputs get this notice and the one below, both
  // with the full value, before the payload.
  if (change & ZVLTPStreamChangeDropped) notifyStreamWithProgramNumber(header.program_number, change);
  if (change & ZVLTPStreamChangeNewSegment) {
    notifyStreamWithProgramNumber(header.program_number, change);
    processLTPPayload(datagram.payload, header.datagram_payload_size);
  } else if (change & (ZVLTPStreamChangeEndOfGOP | ZVLTPStreamChangeEndOfFrame)) {
    // The payload goes first, so that outputs hold the last bytes of the frame or group when they
    // are told of its end.
    processLTPPayload(datagram.payload, header.datagram_payload_size);
    notifyStreamWithProgramNumber(header.program_number, change);
  }
  // A drop alone: that datagram's payload goes nowhere.
}

void ZVLTPParser::processLTPPayload(const uint8_t* payload, uint64_t length) {
  outputs_.deliver([&](const auto& outputs) {
    for (const ZVLTPParserOutputPtr& output : outputs) output->processPayload(payload, length);
  });
}

void ZVLTPParser::notifyStreamWithProgramNumber(uint8_t programNumber, ZVLTPStreamChange change) {
  outputs_.deliver([&](const auto& outputs) {
    for (const ZVLTPParserOutputPtr& output : outputs) output->streamWithProgramNumber(programNumber, change);
  });
}
