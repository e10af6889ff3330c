#pragma once
// A crash and usage report client as a program uses it: a transmission interval, a start with the
// app's secret and the services wanted, and named events with optional string properties. Events
// are fire-and-forget. Any thread.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class UsageReportService { UsageEvents, CrashReports };

using UsageEventProperties = std::map<std::string, std::string>;

class UsageReportClient {
 public:
  virtual ~UsageReportClient() = default;
  virtual void setTransmissionInterval(double seconds) = 0;
  virtual void start(const std::string& appSecret, const std::vector<UsageReportService>& services) = 0;
  virtual void trackEvent(const std::string& name, const std::optional<UsageEventProperties>& properties = std::nullopt) = 0;
  // Hands over the events still waiting, before the program ends.
  virtual void flush() {}
};

}  // namespace platform
