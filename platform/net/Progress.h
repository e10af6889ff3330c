#pragma once
// The progress of one piece of work in units (bytes of a transfer), in the manner of NSProgress:
// total and completed counts, the fraction done, and handlers for cancel, pause and resume.
// Thread-safe; fraction observers run on the thread that changed a count, outside the lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class Progress : public std::enable_shared_from_this<Progress> {
 public:
  // The total of a transfer whose size is not known yet.
  static constexpr int64_t kUnknownUnitCount = -1;
  using Observer = std::function<void(const std::shared_ptr<Progress>&)>;
  using Token = uint64_t;

  static std::shared_ptr<Progress> create(int64_t totalUnitCount = kUnknownUnitCount);

  int64_t totalUnitCount() const;
  void setTotalUnitCount(int64_t count);
  int64_t completedUnitCount() const;
  void setCompletedUnitCount(int64_t count);
  // completed / total, 0 while the total is not positive.
  double fractionCompleted() const;

  bool isCancellable() const;
  void setCancellable(bool cancellable);
  bool isPausable() const;
  void setPausable(bool pausable);
  void setCancellationHandler(std::function<void()> handler);
  void setPausingHandler(std::function<void()> handler);
  void setResumingHandler(std::function<void()> handler);
  bool isCancelled() const;
  bool isPaused() const;
  void cancel();
  void pause();
  void resume();

  // Called after each change of fractionCompleted.
  Token addFractionObserver(Observer observer);
  void removeFractionObserver(Token token);

 private:
  explicit Progress(int64_t total) : total_(total) {}
  void changeCounts(int64_t total, int64_t completed);
  static double fraction(int64_t total, int64_t completed);

  mutable std::mutex mutex_;
  int64_t total_;
  int64_t completed_ = 0;
  bool cancellable_ = false;
  bool pausable_ = false;
  bool cancelled_ = false;
  bool paused_ = false;
  std::function<void()> cancellationHandler_;
  std::function<void()> pausingHandler_;
  std::function<void()> resumingHandler_;
  std::vector<std::pair<Token, std::shared_ptr<Observer>>> observers_;
  Token nextToken_ = 1;
};

}  // namespace platform
