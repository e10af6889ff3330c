#include "platform/dispatch/WakeEvent.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

namespace {

class WakeEventTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe(pipe_), 0); }
  void TearDown() override {
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }
  void makeReadable() { ASSERT_EQ(::write(pipe_[1], "x", 1), 1); }

  int pipe_[2] = {-1, -1};
  platform::WakeEvent wake;
};

TEST_F(WakeEventTest, AReadyDescriptorIsReportedWithItsEvents) {
  ASSERT_GE(wake.fd(), 0);
  makeReadable();
  const auto events = wake.waitFor(pipe_[0]);
  ASSERT_TRUE(events);
  EXPECT_TRUE(*events & POLLIN);
}

// A waiter told to stop stops, even with work waiting on its descriptor; once cleared, the
// event no longer stands in the way.
TEST_F(WakeEventTest, ASignalWinsUntilItIsCleared) {
  makeReadable();
  wake.signal();
  wake.signal();
  EXPECT_FALSE(wake.waitFor(pipe_[0]));
  wake.clear();
  EXPECT_TRUE(wake.waitFor(pipe_[0]));
}

TEST_F(WakeEventTest, ASignalFromAnotherThreadEndsAWaitOnAQuietDescriptor) {
  std::thread signaller([this] { wake.signal(); });
  EXPECT_FALSE(wake.waitFor(pipe_[0]));
  signaller.join();
}

}  // namespace
