#pragma once
// Owns the datagram reader, a pool of three blocks and the LTP parser. It serialises the starts
// and stops of the stream on an operation queue that runs one at a time, where each new request
// cancels what is still queued or running (only the newest request's completion is called, on the
// main queue), and it moves each datagram from the socket into a pooled block and on to the
// parser, which gives the block back when it is done.
//
// Each start first resets the pipeline, so that a stream started again is not judged against the
// last one. datagramReaderHasBytes runs on the reader's queue; starts, stops, status and flush on the main
// queue as a rule. A request still running when the downloader goes runs to its end.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVBlockBufferPool.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPDatagramReader.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPParser.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/foundation/Error.h"

class ZVLTPDownloader final : public ZVLTPDatagramReaderDelegate, public std::enable_shared_from_this<ZVLTPDownloader> {
 public:
  using Completion = std::function<void(const platform::ErrorPtr& error)>;
  static constexpr uint64_t kBufferCount = 3;

  // Becomes the reader's delegate; copies the datagram size from the shared ZVLTPConfiguration.
  static std::shared_ptr<ZVLTPDownloader> create(std::shared_ptr<ZVLTPDatagramReader> datagramReader);
  ~ZVLTPDownloader() override;

  void startWithCompletionBlock(Completion completion);
  void stopWithCompletionBlock(Completion completion);

  void datagramReaderHasBytes(ZVLTPDatagramReader& reader) override;

  uint16_t maxDatagramSize() const { return maxDatagramSize_; }
  std::shared_ptr<ZVLTPParser> parser() const;
  // Set once the pipeline is linked, before the stream starts.
  void setParser(std::shared_ptr<ZVLTPParser> parser);
  // 1 after a successful start, 0 after a failed start or any stop.
  uint64_t status() const { return status_.load(); }
  const ZVBlockBufferPoolPtr& blockBufferPool() const { return blockBufferPool_; }
  const std::shared_ptr<ZVLTPDatagramReader>& datagramReader() const { return datagramReader_; }
  const std::shared_ptr<platform::OperationQueue>& asyncTaskQueue() const { return asyncTaskQueue_; }

  // The steps of one datagram, on the reader's queue.
  ZVBlockBufferPtr takeBuffer();
  void releaseBuffer(const ZVBlockBufferPtr& buffer);
  void enqueueOutputBuffer(const ZVBlockBufferPtr& buffer);
  // Every block back in the pool and zero-filled, once the parser has given back what it holds.
  // Not from the reader's or the parser's queue.
  void flush();
  // What resets the stages after the parser (the demultiplexer's filters and the decoder); run by
  // resetPipeline() while the reader and the parser are idle.
  void setPipelineResetHandler(std::function<void()> handler);
  // At every start, before the reader is armed: the parser's sequence state, the later stages
  // (through the handler) and the pool, once no block is in flight. Not from the reader's or the
  // parser's queue.
  void resetPipeline();

 private:
  explicit ZVLTPDownloader(std::shared_ptr<ZVLTPDatagramReader> datagramReader);
  static ZVBlockBufferPoolPtr createBufferPool(uint16_t maxDatagramSize);
  void enqueue(bool option, Completion completion);

  const std::shared_ptr<ZVLTPDatagramReader> datagramReader_;
  const uint16_t maxDatagramSize_;
  const ZVBlockBufferPoolPtr blockBufferPool_;
  const std::shared_ptr<platform::OperationQueue> asyncTaskQueue_;
  std::atomic<uint64_t> status_{0};
  mutable std::mutex parserMutex_;
  std::shared_ptr<ZVLTPParser> parser_;
  std::function<void()> pipelineResetHandler_;
};
