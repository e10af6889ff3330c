#pragma once
// The raw LTP payloads: a parser output that hands its delegate every payload of every program
// as the parser gives it, without a copy, and each notice that data were dropped, synchronously
// on the parser's delivery thread.

#include <memory>
#include <mutex>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPParserOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerRawDataOutputDelegate.h"

class ZVCameraPlayerRawDataOutput final : public ZVCameraPlayerOutput,
                                          public ZVLTPParserOutput,
                                          public std::enable_shared_from_this<ZVCameraPlayerRawDataOutput> {
 public:
  static std::shared_ptr<ZVCameraPlayerRawDataOutput> create();

  void attachToPlayer(ZVCameraPlayerPipeline& player) override;
  void detachFromPlayer(ZVCameraPlayerPipeline& player) override;

  void processPayload(const uint8_t* payload, uint64_t length) override;
  void streamWithProgramNumber(uint8_t programNumber, ZVLTPStreamChange didChange) override;

  std::shared_ptr<ZVCameraPlayerRawDataOutputDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVCameraPlayerRawDataOutputDelegate> delegate);
  std::shared_ptr<ZVLTPParser> parser() const;

 private:
  ZVCameraPlayerRawDataOutput() = default;

  mutable std::mutex mutex_;
  std::weak_ptr<ZVCameraPlayerRawDataOutputDelegate> delegate_;
  std::weak_ptr<ZVLTPParser> parser_;
};
