#pragma once
// Turns the filled block buffers of the datagram downloader into payloads and stream-change
// notices for its outputs: each block is walked in slots of the maximum datagram size, each slot's
// 12-byte LTP header is decoded and checked against its program's sequence (programs 1 and 2),
// and its payload goes on as a pointer into the block, without a copy.
//
// processBuffer may be called from any thread; all parsing and the sequence state live on the
// processing queue. Outputs are called on that queue's thread inside a synchronous ordinary block
// of the output queue; attaching and detaching are barriers there, so they never overlap a
// delivery. reset() waits for the parse in progress and must not be called from an output.
//
// A datagram whose header or payload would reach past its slot, past the bytes of the block or past
// the bytes that arrived,
// or whose program is neither 0, 1 nor 2, is dropped before the sequence check and counted; the
// sequence check then reports the gap it leaves.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVBlockBuffer.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPDatagram.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPHeaderProcessor.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPParserOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/ZVOutputList.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/ByteReader.h"
#include "platform/foundation/Bytes.h"

class ZVLTPParser : public std::enable_shared_from_this<ZVLTPParser> {
 public:
  using CompletionBlock = std::function<void()>;

  // Copies the slot size from the shared ZVLTPConfiguration.
  static std::shared_ptr<ZVLTPParser> create();

  uint16_t maxDatagramSize() const { return maxDatagramSize_; }
  const platform::DispatchQueuePtr& processingQueue() const { return processingQueue_; }

  // Ignores none and an output already attached.
  void attachOutput(const ZVLTPParserOutputPtr& output);
  void detachOutput(const ZVLTPParserOutputPtr& output);

  // Returns at once; on the processing queue parses the block, then calls the completion (if
  // any), whether or not anything in the block was used.
  void processBuffer(ZVBlockBufferPtr buffer, CompletionBlock completionBlock);
  // Both programs back to "no previous datagram", after the parse in progress.
  void reset();

  // Decodes the 12 bytes at the start of `bytes`; false (and the header untouched) when there are
  // fewer. No field is validated.
  static bool parseLTPHeader(platform::ByteView bytes, zv_datagram_header_s* header);
  // The same from a reader, which it moves past the header.
  static bool parseLTPHeader(platform::ByteReader& reader, zv_datagram_header_s* header);

  // Datagrams dropped because they could not be read safely.
  uint64_t droppedDatagramCount() const { return droppedDatagrams_.load(std::memory_order_relaxed); }

  // The parse of one block's bytes, on the processing queue, of which the first `receivedLength`
  // arrived from the camera (the rest is the padding of short datagrams).
  void parseBuffer(platform::ByteView bytes, uint64_t receivedLength = UINT64_MAX);

 private:
  ZVLTPParser();

  void processLTPDatagram(const zv_datagram_s& datagram);
  void processLTPPayload(const uint8_t* payload, uint64_t length);
  void notifyStreamWithProgramNumber(uint8_t programNumber, ZVLTPStreamChange change);
  void drop();

  const uint16_t maxDatagramSize_;
  const platform::DispatchQueuePtr processingQueue_;
  ZVOutputList<ZVLTPParserOutputPtr> outputs_;
  // Programs 1 and 2; program 0 is checked by program 1's processor. On the processing queue.
  ZVLTPHeaderProcessor processors_[2];
  std::atomic<uint64_t> droppedDatagrams_{0};
};
