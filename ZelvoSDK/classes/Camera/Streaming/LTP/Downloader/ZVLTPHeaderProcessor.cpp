/*
 * Compares each header with the last accepted one and turns the result into a set of change bits.
 * The stored header and the running payload sum of the current segment are the whole state.
 * Without a previous datagram, only datagram number 0 gives a starting point; after that a header
 * either continues the sequence, opens a segment or shows a gap. A gap inside a segment clears the
 * state, so that the check waits for the next segment start, while a gap found at a segment start
 * takes that datagram as the new reference.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPHeaderProcessor.h"

#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

void ZVLTPHeaderProcessor::reset() {
  lastDatagramHeader_ = ZV_DATAGRAM_EMPTY_HEADER;
  currentSegmentSize_ = 0;
}

void ZVLTPHeaderProcessor::processLTPHeader(const zv_datagram_header_s& cur, ZVLTPStreamChange* streamChange) {
  ZVLTPStreamChange change = ZVLTPStreamChangeNone;
  // A reference to the stored header, not a copy: the logs below must read it before reset() or an
  // assignment overwrites it.
  const zv_datagram_header_s& last = lastDatagramHeader_;
  auto finish = [&] {
    if (streamChange) *streamChange = change;
  };

  if (last.datagram_number == kZVLTPNoPreviousDatagram) {
    // Without a previous datagram, only a segment start is judged; anything else passes on.
    if (cur.datagram_number == 0) {
      change = ZVLTPStreamChangeNewSegment;
      lastDatagramHeader_ = cur;
      currentSegmentSize_ += cur.datagram_payload_size;
    }
    return finish();
  }

  bool drop = false;
  if (cur.segment_number == last.segment_number) {
    if (cur.datagram_number == 0) {
      change = ZVLTPStreamChangeNewSegment;
      currentSegmentSize_ = 0;
    } else if (cur.datagram_number != static_cast<uint16_t>(last.datagram_number + 1)) {
      // With 4 as the last number, 5 continues the segment; 6 means a loss, and so does a repeated
      // 4.
      drop = true;
    }
  } else if (cur.datagram_number != 0) {
    drop = true;
  } else {
    // Versions other than 0 mark the end with flags. Version 0 counts bytes: for a size of 3000,
    // payloads of 1000, 1000 and 1000 reach the end below and leave the sum at 0. A first segment
    // of one datagram skips that step and leaves 3000, hence the second test. A sum of 2000 means
    // the tail was lost.
    const bool complete = cur.version != 0
                              ? (last.end_of_frame_flag || last.end_of_gop_flag)
                              : (currentSegmentSize_ == 0 || currentSegmentSize_ == last.segment_size);
    if (complete) {
      change = ZVLTPStreamChangeNewSegment;
      currentSegmentSize_ = 0;
    } else {
      if (cur.version != 0) {
        ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug,
              "sn old/new %d,%d; old end_of_frame_flag %d; old end_of_gop_flag %d - DISCONTINUITY DETECTED",
              last.segment_number, cur.segment_number, last.end_of_frame_flag, last.end_of_gop_flag);
      } else {
        ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug,
              "sn old/new %d,%d; current segment size %ld; expected segment size %u - DISCONTINUITY DETECTED",
              last.segment_number, cur.segment_number, static_cast<long>(currentSegmentSize_), last.segment_size);
      }
      // The loss lies in the previous segment, so this datagram is kept and reported as 8 | 1 = 9.
      change = ZVLTPStreamChangeDropped | ZVLTPStreamChangeNewSegment;
      lastDatagramHeader_ = cur;
      currentSegmentSize_ = cur.datagram_payload_size;
      return finish();
    }
  }

  if (drop) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "sn old/new %d,%d dn old/new %d,%d - DATAGRAM DROPPED",
          last.segment_number, cur.segment_number, last.datagram_number, cur.datagram_number);
    change = ZVLTPStreamChangeDropped;
    reset();
    return finish();
  }

  currentSegmentSize_ += cur.datagram_payload_size;
  if (cur.version != 0) {
    if (cur.end_of_frame_flag) change = ZVLTPStreamChangeEndOfFrame;
    if (cur.end_of_gop_flag) {
      // The end-of-GOP bit cannot be set yet, so adding works like or-ing: 4 + 2 = 6.
      change += ZVLTPStreamChangeEndOfGOP;
      currentSegmentSize_ = 0;
    }
  } else if (cur.segment_size != 0 && currentSegmentSize_ >= cur.segment_size) {
    change = ZVLTPStreamChangeEndOfFrame | ZVLTPStreamChangeEndOfGOP;
    currentSegmentSize_ = 0;
  }
  lastDatagramHeader_ = cur;
  finish();
}
