/*
 * Keeps a list of PID and filter pairs and runs all work on it through filters_, which separates
 * deliveries from changes to the list. Payloads are cut and routed inside a delivery, and stream
 * changes reach the filters the same way, while replaceFilter and reset run exclusively.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemux.h"

#include <algorithm>
#include <optional>

#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/ByteReader.h"

ZVDemux::ZVDemux()
    : filters_("com.zelvo.sdk.ltp.demux.output.queue") {}

void ZVDemux::attachFilter(const ZVDemuxOutputFilterPtr& filter) {
  if (filter) replaceFilter(filter->pid(), filter);
}

void ZVDemux::detachFilter(const ZVDemuxOutputFilterPtr& filter) {
  if (filter) replaceFilter(filter->pid(), nullptr);
}

void ZVDemux::replaceFilter(uint16_t pid, const ZVDemuxOutputFilterPtr& filter) {
  filters_.update([&](Filters& filters) {
    // Erasing first keeps at most one entry per PID, which lets lookup stop at the first match.
    std::erase_if(filters, [&](const auto& entry) { return entry.first == pid; });
    if (filter) filters.emplace_back(pid, filter);
  });
}

ZVDemuxOutputFilterPtr ZVDemux::filterForPID(uint16_t pid) const {
  // The copied shared pointer keeps the filter alive for the caller even if it is detached right
  // after.
  ZVDemuxOutputFilterPtr found;
  filters_.deliver([&](const Filters& filters) {
    for (const auto& [key, filter] : filters) {
      if (key == pid) found = filter;
    }
  });
  return found;
}

// The raw pointer is owned by the list, so it must not be kept beyond the delivery.
ZVDemuxOutputFilter* ZVDemux::lookup(const Filters& filters, uint16_t pid) {
  for (const auto& [key, filter] : filters) {
    if (key == pid) return filter.get();
  }
  return nullptr;
}

void ZVDemux::processPayload(const uint8_t* payload, uint64_t length) {
  if (length == 0 || payload == nullptr) return;
  filters_.deliver([&](const Filters& filters) {
    platform::ByteReader reader(platform::ByteView(payload, length));
    // A payload of 1328 bytes yields seven packets (1316 bytes) and leaves 12, which count as one
    // drop below.
    while (const std::optional<platform::ByteView> bytes = reader.readBytes(kZVTSPacketSize)) {
      const ZVTSPacket packet(bytes->data(), kZVTSPacketSize);
      if (!ZVTSParser::checkSyncByte(packet)) {
        ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace, "Demux: sync byte expected");
        droppedPackets_.fetch_add(1, std::memory_order_relaxed);
        // Reading goes on 188 bytes further; there is no search for the next sync byte.
        continue;
      }
      if (ZVDemuxOutputFilter* filter = lookup(filters, ZVTSParser::packetIdentifier(packet))) filter->processTSPacket(packet);
    }
    if (!reader.atEnd()) {
      ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "Demux: dropping %lu bytes short of a packet",
            static_cast<unsigned long>(reader.remaining()));
      droppedPackets_.fetch_add(1, std::memory_order_relaxed);
    }
  });
}

void ZVDemux::streamWithProgramNumber(uint8_t programNumber, ZVLTPStreamChange didChange) {
  filters_.deliver([&](const Filters& filters) {
    // A loss is not tied to one PID, so every filter hears of it; other changes go only to the
    // video filter of the program.
    if (didChange & ZVLTPStreamChangeDropped) {
      for (const auto& entry : filters) entry.second->handleSegmentBoundary(didChange);
      return;
    }
    if (ZVDemuxOutputFilter* filter = lookup(filters, pidFromLTPProgramNumber(programNumber))) {
      filter->handleSegmentBoundary(didChange);
    }
  });
}

void ZVDemux::reset() {
  filters_.exclusive([](const Filters& filters) {
    for (const auto& entry : filters) entry.second->reset();
  });
}
