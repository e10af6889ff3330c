/*
 * Collects usage events in memory and appends them in batches to a local file as JSON lines.
 * start() checks the secret and the services, then sets up a repeating timer on a serial queue;
 * until it succeeds, trackEvent() drops what it is given. The timer, flush() and the destructor
 * all write through flushLocked(), which expects the mutex to be held.
 */
#include "platform/desktop/LocalUsageReportClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/SystemLog.h"

namespace platform {

namespace fs = std::filesystem;

LocalUsageReportClient::LocalUsageReportClient(fs::path file)
    : file_(std::move(file)), queue_(DispatchQueue::createSerial("com.zelvo.usage-reports")) {}

LocalUsageReportClient::~LocalUsageReportClient() {
  std::shared_ptr<DispatchTimer> timer;
  {
    std::lock_guard lock(mutex_);
    timer = timer_;
  }
  // Unlocked: a tick already running takes the lock, and cancel() waits for it to end, after
  // which no tick can reach this object.
  if (timer) timer->cancel();
  // The mutex is free again here, and the last batch is written with the timer out of the way.
  std::lock_guard lock(mutex_);
  flushLocked();
}

fs::path LocalUsageReportClient::defaultFile(const std::string& program) {
  return FileManager::userDirectory(UserDirectory::Logs) / "zelvo" / (program + "-usage.jsonl");
}

bool LocalUsageReportClient::isWellFormedSecret(const std::string& secret) {
  if (secret.size() != 36) return false;
  for (size_t i = 0; i < secret.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // The cast matters because isxdigit() is undefined for negative values, which a plain char may
    // hold.
    if (dash ? secret[i] != '-' : !std::isxdigit(static_cast<unsigned char>(secret[i]))) return false;
  }
  return true;
}

void LocalUsageReportClient::setTransmissionInterval(double seconds) {
  std::lock_guard lock(mutex_);
  // start() reads the interval once, so a value set later does not change a running timer. Zero
  // and negative values leave the old one in place.
  if (seconds > 0) interval_ = seconds;
}

void LocalUsageReportClient::start(const std::string& appSecret, const std::vector<UsageReportService>& services) {
  std::lock_guard lock(mutex_);
  if (started_) return;
  // A refused call leaves started_ false, so a later call with a good secret can still start the
  // client.
  if (!isWellFormedSecret(appSecret)) {
    SystemLog::console("usage reports are off: no well-formed app secret is configured");
    return;
  }
  if (std::find(services.begin(), services.end(), UsageReportService::UsageEvents) == services.end()) return;
  started_ = true;
  timer_ = DispatchTimer::create(queue_);
  // Capturing `this` bare relies on the destructor cancelling the timer before the members go
  // away.
  timer_->setHandler([this] {
    std::lock_guard lock(mutex_);
    flushLocked();
  });
  const auto interval = secondsToDuration(interval_);
  timer_->schedule(interval, interval);
  timer_->resume();
}

bool LocalUsageReportClient::isStarted() const {
  std::lock_guard lock(mutex_);
  return started_;
}

void LocalUsageReportClient::trackEvent(const std::string& name, const std::optional<UsageEventProperties>& properties) {
  std::lock_guard lock(mutex_);
  if (!started_ || name.empty()) return;
  Dictionary event;
  event.set("event", name);
  event.set("time", std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
  if (properties) {
    Dictionary props;
    for (const auto& [key, value] : *properties) props.set(key, value);
    event.set("properties", std::move(props));
  }
  waiting_.emplace_back(std::move(event));
}

void LocalUsageReportClient::flush() {
  std::lock_guard lock(mutex_);
  flushLocked();
}

void LocalUsageReportClient::flushLocked() {
  if (waiting_.empty()) return;
  std::string text;
  for (const Value& event : waiting_) {
    // An event that has no JSON form is left out and the rest of the batch goes on.
    if (auto line = event.toJSON()) text += *line + "\n";
  }
  waiting_.clear();
  // The call returns an error, or null on success, hence the negation.
  bool written = !FileManager::createPrivateDirectory(file_.parent_path());
  struct stat st {};
  // Checked before appending, with the batch counted in: 1,048,000 bytes on disk plus 600 waiting
  // exceed 1,048,576, so the old file is moved aside first.
  if (written && ::stat(file_.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) + text.size() > kMaxFileSize) {
    fs::path previous = file_;
    previous += ".1";
    std::error_code ec;
    fs::rename(file_, previous, ec);
  }
  const int fd = written ? ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600) : -1;
  // The mode given to open() applies only when the file is created; this sets it on an existing
  // file too.
  written = fd >= 0 && ::fchmod(fd, 0600) == 0;
  // write() may take just part of the text, so it goes on from `done`. An interrupted call is
  // repeated, and any other failure ends the loop.
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written) SystemLog::console("usage events could not be written to " + file_.string());
}

}  // namespace platform
