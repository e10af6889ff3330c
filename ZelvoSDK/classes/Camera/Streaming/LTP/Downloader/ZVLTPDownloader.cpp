#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPDownloader.h"

#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVLTPConfiguration.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVDatagramReaderAsyncTask.h"
#include "ZelvoSDK/classes/Utilities/ZVAsyncOperation.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

std::shared_ptr<ZVLTPDownloader> ZVLTPDownloader::create(std::shared_ptr<ZVLTPDatagramReader> datagramReader) {
  auto downloader = std::shared_ptr<ZVLTPDownloader>(new ZVLTPDownloader(std::move(datagramReader)));
  if (downloader->datagramReader_) downloader->datagramReader_->setDelegate(downloader);
  return downloader;
}

ZVLTPDownloader::ZVLTPDownloader(std::shared_ptr<ZVLTPDatagramReader> datagramReader)
    : datagramReader_(std::move(datagramReader)),
      maxDatagramSize_(ZVLTPConfiguration::sharedInstance().maxDatagramSize()),
      blockBufferPool_(createBufferPool(maxDatagramSize_)),
      asyncTaskQueue_(platform::OperationQueue::create("com.zelvo.sdk.ltp.downloader")) {
  asyncTaskQueue_->setMaxConcurrentOperationCount(1);
}

ZVLTPDownloader::~ZVLTPDownloader() {
  if (datagramReader_) datagramReader_->setDelegate({});
  // A request still queued (the stop a release starts) must still run: the queue outlives us
  // until it is empty, and is released off its own threads.
  if (asyncTaskQueue_->operationCount() > 0) {
    platform::DispatchQueue::global(platform::QueuePriority::Background)->async([queue = asyncTaskQueue_] {
      queue->waitUntilAllOperationsAreFinished();
    });
  }
}

ZVBlockBufferPoolPtr ZVLTPDownloader::createBufferPool(uint16_t maxDatagramSize) {
  return std::make_shared<ZVBlockBufferPool>(kBufferCount, maxDatagramSize);
}

std::shared_ptr<ZVLTPParser> ZVLTPDownloader::parser() const {
  std::lock_guard lock(parserMutex_);
  return parser_;
}

void ZVLTPDownloader::setParser(std::shared_ptr<ZVLTPParser> parser) {
  std::lock_guard lock(parserMutex_);
  parser_ = std::move(parser);
}

void ZVLTPDownloader::startWithCompletionBlock(Completion completion) { enqueue(true, std::move(completion)); }

void ZVLTPDownloader::stopWithCompletionBlock(Completion completion) { enqueue(false, std::move(completion)); }

void ZVLTPDownloader::enqueue(bool option, Completion completion) {
  // The last request wins.
  asyncTaskQueue_->cancelAllOperations();
  if (option) {
    // A new stream is judged on its own: the stages forget the last one before the socket opens.
    std::weak_ptr<ZVLTPDownloader> weakSelf = weak_from_this();
    asyncTaskQueue_->addOperation([weakSelf] {
      if (auto self = weakSelf.lock()) self->resetPipeline();
    });
  }
  auto task = ZVDatagramReaderAsyncTask::create(datagramReader_, option);
  std::weak_ptr<ZVLTPDownloader> weak = weak_from_this();
  task->setCompletionHandler([weak, option, completion = std::move(completion)](const platform::ErrorPtr& error) {
    if (auto self = weak.lock()) {
      if (option) {
        self->status_.store(error ? 0 : 1);
      } else {
        self->status_.store(0);
        self->flush();
      }
    }
    if (completion) completion(error);
  });
  asyncTaskQueue_->addOperation(ZVAsyncOperation::create(std::move(task)));
}

void ZVLTPDownloader::datagramReaderHasBytes(ZVLTPDatagramReader& reader) {
  auto buffer = takeBuffer();
  if (!buffer) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "LTP Downloader: buffer not available");
    return;
  }
  const uint64_t count = reader.read(buffer->bytesAtOffset(buffer->length()), buffer->availableSpace());
  // The parser walks the block by slots of the datagram size, whatever the datagram's own size;
  // what arrived is kept so that a header claiming more than that is not read into the padding.
  if (count != ZVLTPDatagramReader::kReadFailed && count > 0) {
    buffer->setReceivedLength(buffer->length() + count);
    buffer->setLength(buffer->length() + maxDatagramSize_);
  }
  if (buffer->length() != 0) {
    enqueueOutputBuffer(buffer);
  } else {
    releaseBuffer(buffer);
  }
}

ZVBlockBufferPtr ZVLTPDownloader::takeBuffer() {
  auto buffer = blockBufferPool_->nextBuffer();
  if (buffer) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "LTP Downloader: got buffer %d", buffer->identifier());
  } else {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "LTP Downloader: buffer not available");
  }
  return buffer;
}

void ZVLTPDownloader::releaseBuffer(const ZVBlockBufferPtr& buffer) {
  if (!buffer) return;
  ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "LTP Downloader: releasing buffer %d", buffer->identifier());
  blockBufferPool_->releaseBuffer(buffer);
}

void ZVLTPDownloader::enqueueOutputBuffer(const ZVBlockBufferPtr& buffer) {
  ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace, "LTP Downloader: enqueuing buffer %d, size %lu", buffer->identifier(),
        static_cast<unsigned long>(buffer->length()));
  auto parser = this->parser();
  if (!parser) {
    releaseBuffer(buffer);
    return;
  }
  std::weak_ptr<ZVLTPDownloader> weak = weak_from_this();
  parser->processBuffer(buffer, [weak, buffer, pool = blockBufferPool_] {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace, "LTP Downloader: parser did finish processing buffer with id %d",
          buffer->identifier());
    if (auto self = weak.lock()) {
      self->releaseBuffer(buffer);
    } else {
      pool->releaseBuffer(buffer);
    }
  });
}

void ZVLTPDownloader::setPipelineResetHandler(std::function<void()> handler) {
  std::lock_guard lock(parserMutex_);
  pipelineResetHandler_ = std::move(handler);
}

void ZVLTPDownloader::resetPipeline() {
  std::shared_ptr<ZVLTPParser> parser;
  std::function<void()> handler;
  {
    std::lock_guard lock(parserMutex_);
    parser = parser_;
    handler = pipelineResetHandler_;
  }
  datagramReader_->queue()->sync([&] {
    // With the reader held, the parser's reset waits for what it was given; then nothing moves.
    if (parser) parser->reset();
    if (handler) handler();
    blockBufferPool_->reset();
  });
}

void ZVLTPDownloader::flush() {
  auto parser = this->parser();
  datagramReader_->queue()->sync([&] {
    // Blocks handed on before now come back once the parser has run what it was given.
    if (parser) parser->processingQueue()->sync([] {});
    blockBufferPool_->reset();
  });
}
