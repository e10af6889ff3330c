#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/Filters/ZVDemuxVideoRotationFilter.h"

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemux.h"

ZVDemuxVideoRotationFilter::ZVDemuxVideoRotationFilter() : pid_(kZVRotationPID) {}

void ZVDemuxVideoRotationFilter::processTSPacket(ZVTSPacket packet) {
  const uint8_t* payload = nullptr;
  uint64_t size = 0;
  if (!ZVTSParser::parseTSPacket(packet, &payload, &size, nullptr, nullptr) || size != 2) return;
  const uint16_t value = static_cast<uint16_t>((payload[0] << 8) | payload[1]);
  rotation_.store(isVideoFrameRotationValid(value) ? value : 0);
}
