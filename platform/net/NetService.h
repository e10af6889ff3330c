#pragma once
// A resolved DNS-SD service as a plain record: the data of its TXT record and the socket
// addresses it resolved to, each as the bytes of a sockaddr. There is no resolver behind it; a
// browser that finds services fills it in. Also decodes TXT record data into its key-to-value
// pairs, checking every length against the data. A value type; any thread.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace platform {

class NetService {
 public:
  using TXTRecord = std::map<std::string, Bytes, std::less<>>;

  NetService() = default;
  NetService(Bytes txtRecordData, std::vector<Bytes> addresses)
      : txtRecordData_(std::move(txtRecordData)), addresses_(std::move(addresses)) {}

  const Bytes& TXTRecordData() const { return txtRecordData_; }
  const std::vector<Bytes>& addresses() const { return addresses_; }

  // The pairs of TXT record data: a run of strings, each a length byte and that many bytes of
  // "key=value" ("key" alone has an empty value). A string without a key is skipped, and a key
  // that comes again keeps its first value. None when a string runs past the end of the data.
  static std::optional<TXTRecord> dictionaryFromTXTRecordData(ByteView data);

 private:
  Bytes txtRecordData_;
  std::vector<Bytes> addresses_;
};

}  // namespace platform
