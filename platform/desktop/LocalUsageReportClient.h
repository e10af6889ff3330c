#pragma once
// The usage report client of this system, as a stand-in with no service behind it: once started
// with a well-formed secret and the usage-event service, it keeps the events it is given and, at
// every transmission interval (on the process clock), appends them to a local file, one JSON
// object per line. The file (0600) and the folders made for it (0700) are private to the user.
// Once the file holds kMaxFileSize bytes it becomes "<file>.1" (replacing the one before) and a
// new file is begun, so the events never fill the disk. The secret is only checked for its form: with no service to send to, it is not
// kept, written out or logged. Crash reports are accepted as a service and not collected. Thread-safe.

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchTimer.h"
#include "platform/desktop/UsageReportClient.h"
#include "platform/foundation/Value.h"

namespace platform {

class LocalUsageReportClient final : public UsageReportClient {
 public:
  static constexpr uint64_t kMaxFileSize = 1u << 20;

  explicit LocalUsageReportClient(std::filesystem::path file);
  ~LocalUsageReportClient() override;  // writes what is still waiting

  // "$XDG_STATE_HOME/zelvo/<program>-usage.jsonl".
  static std::filesystem::path defaultFile(const std::string& program);
  // The 36-character text of a UUID (8-4-4-4-12 hexadecimal digits).
  static bool isWellFormedSecret(const std::string& secret);

  void setTransmissionInterval(double seconds) override;
  void start(const std::string& appSecret, const std::vector<UsageReportService>& services) override;
  void trackEvent(const std::string& name, const std::optional<UsageEventProperties>& properties = std::nullopt) override;

  bool isStarted() const;
  // Writes the waiting events now.
  void flush() override;

 private:
  void flushLocked();

  const std::filesystem::path file_;
  const DispatchQueuePtr queue_;
  mutable std::mutex mutex_;
  double interval_ = 300;
  bool started_ = false;
  std::vector<Value> waiting_;
  std::shared_ptr<DispatchTimer> timer_;
};

}  // namespace platform
