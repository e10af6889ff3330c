#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemux.h"

#include <algorithm>
#include <optional>

#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/ByteReader.h"

ZVDemux::ZVDemux()
    : outputQueue_(platform::DispatchQueue::createConcurrent("com.zelvo.sdk.ltp.demux.output.queue")),
      filters_(std::make_shared<const Filters>()) {}

void ZVDemux::attachFilter(const ZVDemuxOutputFilterPtr& filter) {
  if (filter) replaceFilter(filter->pid(), filter);
}

void ZVDemux::detachFilter(const ZVDemuxOutputFilterPtr& filter) {
  if (filter) replaceFilter(filter->pid(), nullptr);
}

void ZVDemux::replaceFilter(uint16_t pid, const ZVDemuxOutputFilterPtr& filter) {
  outputQueue_->syncBarrier([&] {
    auto next = std::make_shared<Filters>(*filters_);
    std::erase_if(*next, [&](const auto& entry) { return entry.first == pid; });
    if (filter) next->emplace_back(pid, filter);
    filters_ = std::move(next);
  });
}

ZVDemuxOutputFilterPtr ZVDemux::filterForPID(uint16_t pid) const {
  ZVDemuxOutputFilterPtr found;
  outputQueue_->sync([&] {
    for (const auto& [key, filter] : *filters_) {
      if (key == pid) found = filter;
    }
  });
  return found;
}

ZVDemuxOutputFilter* ZVDemux::lookup(uint16_t pid) const {
  for (const auto& [key, filter] : *filters_) {
    if (key == pid) return filter.get();
  }
  return nullptr;
}

void ZVDemux::processPayload(const uint8_t* payload, uint64_t length) {
  if (length == 0 || payload == nullptr) return;
  struct Work {
    ZVDemux* demux;
    const uint8_t* payload;
    uint64_t length;
  } work{this, payload, length};
  outputQueue_->sync([w = &work] {
    platform::ByteReader reader(platform::ByteView(w->payload, w->length));
    while (const std::optional<platform::ByteView> bytes = reader.readBytes(kZVTSPacketSize)) {
      const ZVTSPacket packet(bytes->data(), kZVTSPacketSize);
      if (!ZVTSParser::checkSyncByte(packet)) {
        ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace, "Demux: sync byte expected");
        w->demux->droppedPackets_.fetch_add(1, std::memory_order_relaxed);
        continue;
      }
      if (ZVDemuxOutputFilter* filter = w->demux->lookup(ZVTSParser::packetIdentifier(packet))) filter->processTSPacket(packet);
    }
    if (!reader.atEnd()) {
      ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "Demux: dropping %lu bytes short of a packet",
            static_cast<unsigned long>(reader.remaining()));
      w->demux->droppedPackets_.fetch_add(1, std::memory_order_relaxed);
    }
  });
}

void ZVDemux::streamWithProgramNumber(uint8_t programNumber, ZVLTPStreamChange didChange) {
  struct Notice {
    ZVDemux* demux;
    uint8_t programNumber;
    ZVLTPStreamChange change;
  } notice{this, programNumber, didChange};
  outputQueue_->sync([n = &notice] {
    if (n->change & ZVLTPStreamChangeDropped) {
      for (const auto& entry : *n->demux->filters_) entry.second->handleSegmentBoundary(n->change);
      return;
    }
    if (ZVDemuxOutputFilter* filter = n->demux->lookup(pidFromLTPProgramNumber(n->programNumber))) {
      filter->handleSegmentBoundary(n->change);
    }
  });
}

void ZVDemux::reset() {
  outputQueue_->syncBarrier([this] {
    for (const auto& entry : *filters_) entry.second->reset();
  });
}
