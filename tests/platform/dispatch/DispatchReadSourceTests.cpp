/*
 * Runs DispatchReadSource over real pipes and checks that its handler keeps running on the given
 * queue while bytes remain, that cancel() ends the events, and that the cancel handler runs once,
 * also for a source that is merely released. Where handlers record into an Events object they do
 * so under its mutex, while the test thread sleeps in waitFor() until the record shows what it
 * expects.
 */
#include "platform/dispatch/DispatchReadSource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

using platform::DispatchQueue;
using platform::DispatchReadSource;

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    // A descriptor stays at -1 if pipe() failed, and is then skipped.
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  void write(const std::string& text) { ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size())); }
};

struct Events {
  std::mutex mutex;
  std::condition_variable changed;
  std::string read;
  std::vector<uint64_t> available;
  int cancels = 0;
  bool onQueue = true;
  template <class P>
  bool waitFor(P predicate) {
    // The predicate runs with the mutex held, so it reads the fields directly and must not lock
    // again.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), predicate);
  }
};

TEST(DispatchReadSourceTest, EachReadableMomentRunsTheHandlerOnTheQueueUntilTheDataIsTaken) {
  Pipe pipe;
  auto queue = DispatchQueue::createSerial("read.source.test");
  Events events;
  auto source = DispatchReadSource::create(
      pipe.fds[0], queue,
      [&](uint64_t available) {
        char byte = 0;
        ASSERT_EQ(::read(pipe.fds[0], &byte, 1), 1);  // one byte per event: the source fires again
        std::lock_guard lock(events.mutex);
        // Sticky: a single event off the queue leaves it false for good.
        events.onQueue = events.onQueue && queue->isCurrent();
        events.available.push_back(available);
        events.read.push_back(byte);
        events.changed.notify_all();
      },
      [&] {
        std::lock_guard lock(events.mutex);
        ++events.cancels;
        events.changed.notify_all();
      });
  ASSERT_NE(source, nullptr);
  pipe.write("abc");  // before resume: held until then
  source->resume();
  ASSERT_TRUE(events.waitFor([&] { return events.read.size() == 3; }));
  EXPECT_EQ(events.read, "abc");
  // All three bytes were in the pipe before resume(), so the first event reports 3.
  EXPECT_EQ(events.available.front(), 3u);
  EXPECT_TRUE(events.onQueue);

  source->cancel();
  EXPECT_TRUE(source->isCancelled());
  // Makes the pipe readable again after the cancel; the empty sync() below would flush out a late
  // event.
  pipe.write("d");
  ASSERT_TRUE(events.waitFor([&] { return events.cancels == 1; }));
  queue->sync([] {});
  // Neither a second cancel nor the release may run the cancel handler again.
  source->cancel();
  source.reset();
  queue->sync([] {});
  std::lock_guard lock(events.mutex);
  EXPECT_EQ(events.read, "abc");  // nothing after the cancel returned
  EXPECT_EQ(events.cancels, 1);
}

TEST(DispatchReadSourceTest, CancelFromTheHandlerEndsTheEventsAndRunsTheCancelHandlerOnce) {
  Pipe pipe;
  auto queue = DispatchQueue::createSerial("read.source.test");
  Events events;
  // Declared ahead of create() so that the handler can reach its own source. It leaves the byte
  // unread, so only the cancel ends the events.
  std::shared_ptr<DispatchReadSource> source;
  source = DispatchReadSource::create(
      pipe.fds[0], queue, [&](uint64_t) { source->cancel(); },
      [&] {
        std::lock_guard lock(events.mutex);
        ++events.cancels;
        events.changed.notify_all();
      });
  source->resume();
  pipe.write("x");
  ASSERT_TRUE(events.waitFor([&] { return events.cancels == 1; }));
  source.reset();
}

TEST(DispatchReadSourceTest, ANeverResumedSourceStillRunsItsCancelHandler) {
  Pipe pipe;
  auto queue = DispatchQueue::createSerial("read.source.test");
  std::atomic<int> cancels{0};
  EXPECT_EQ(DispatchReadSource::create(-1, queue, nullptr, nullptr), nullptr);
  auto source = DispatchReadSource::create(pipe.fds[0], queue, [](uint64_t) {}, [&] { ++cancels; });
  source.reset();
  // Lets the queue finish what the release put on it before the count is read.
  queue->sync([] {});
  EXPECT_EQ(cancels.load(), 1);
}

}  // namespace
