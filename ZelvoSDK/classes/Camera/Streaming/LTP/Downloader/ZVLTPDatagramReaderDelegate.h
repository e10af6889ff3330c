#pragma once
// Told by a datagram reader, on the reader's queue, whenever its socket has something to read.

class ZVLTPDatagramReader;

class ZVLTPDatagramReaderDelegate {
 public:
  virtual ~ZVLTPDatagramReaderDelegate() = default;
  virtual void datagramReaderHasBytes(ZVLTPDatagramReader& reader) = 0;
};
