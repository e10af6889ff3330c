/*
 * Reads the rotation from each well-formed packet into an atomic; a packet that is rejected or
 * whose payload is not two bytes leaves the last value standing.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/Filters/ZVDemuxVideoRotationFilter.h"

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemux.h"
#include "platform/foundation/ByteReader.h"

ZVDemuxVideoRotationFilter::ZVDemuxVideoRotationFilter() : pid_(kZVRotationPID) {}

void ZVDemuxVideoRotationFilter::processTSPacket(ZVTSPacket packet) {
  const uint8_t* payload = nullptr;
  uint64_t size = 0;
  if (!ZVTSParser::parseTSPacket(packet, &payload, &size, nullptr, nullptr) || size != 2) return;
  // The size check makes this read certain to succeed: bytes 01 0E give 270.
  const uint16_t value = *platform::ByteReader(platform::ByteView(payload, size)).readU16BE();
  rotation_.store(isVideoFrameRotationValid(value) ? value : 0);
}
