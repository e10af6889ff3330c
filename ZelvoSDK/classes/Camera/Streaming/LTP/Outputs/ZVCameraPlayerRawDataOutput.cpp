/*
 * Hooks an output into the player's parser and passes what the parser delivers straight on to a
 * delegate. Attaching registers the output and keeps a weak reference to the parser; detaching
 * unregisters through that reference and not through the player it is given. The mutex guards only
 * the two weak references, so it is not held during calls to the parser or the delegate.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerRawDataOutput.h"

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPParser.h"

std::shared_ptr<ZVCameraPlayerRawDataOutput> ZVCameraPlayerRawDataOutput::create() {
  return std::shared_ptr<ZVCameraPlayerRawDataOutput>(new ZVCameraPlayerRawDataOutput());
}

void ZVCameraPlayerRawDataOutput::attachToPlayer(ZVCameraPlayerPipeline& player) {
  auto parser = player.parser();
  if (parser) parser->attachOutput(shared_from_this());
  std::lock_guard lock(mutex_);
  parser_ = parser;
}

void ZVCameraPlayerRawDataOutput::detachFromPlayer(ZVCameraPlayerPipeline&) {
  std::shared_ptr<ZVLTPParser> parser;
  {
    // Read and cleared under one lock, so a second detach finds no parser and does nothing.
    std::lock_guard lock(mutex_);
    parser = parser_.lock();
    parser_.reset();
  }
  if (parser) parser->detachOutput(shared_from_this());
}

void ZVCameraPlayerRawDataOutput::processPayload(const uint8_t* payload, uint64_t length) {
  if (auto delegate = this->delegate()) delegate->output(*this, payload, length);
}

void ZVCameraPlayerRawDataOutput::streamWithProgramNumber(uint8_t, ZVLTPStreamChange didChange) {
  // The change is a set of bits; changes without the dropped bit are not passed on.
  if ((didChange & ZVLTPStreamChangeDropped) == 0) return;
  if (auto delegate = this->delegate()) delegate->outputDidDropData(*this);
}

std::shared_ptr<ZVCameraPlayerRawDataOutputDelegate> ZVCameraPlayerRawDataOutput::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void ZVCameraPlayerRawDataOutput::setDelegate(std::weak_ptr<ZVCameraPlayerRawDataOutputDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<ZVLTPParser> ZVCameraPlayerRawDataOutput::parser() const {
  std::lock_guard lock(mutex_);
  return parser_.lock();
}
