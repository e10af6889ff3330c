// The analytics fetcher's states: one fetch at a time, ready again after a failed or empty fetch,
// and after a restore ready or, for a single-fetch camera, consumed for good.

#include <gtest/gtest.h>

#include <deque>

#include "ZelvoSDK/classes/Camera/ZVCameraAnalyticsFetcher.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

// Runs the fetcher without a camera. The send callback notes each identifier and parks the
// completion, so a command stays unanswered until the test calls answer, and the states in between
// can be checked.
class AnalyticsFetcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fetcher = ZVCameraAnalyticsFetcher::create(
        [this](std::shared_ptr<ZVCommand> command, ZVCommandCompletionBlock completion) {
          sent.push_back(std::string(command->identifier()));
          pending.push_back(std::move(completion));
        },
        [this] { return analyticsReady; });
  }
  // Answers the oldest command sent.
  void answer(platform::Value data, platform::ErrorPtr error = nullptr) {
    ASSERT_FALSE(pending.empty());
    // Taken off the queue before it runs, so a completion that sends another command finds the
    // queue already in order.
    auto completion = std::move(pending.front());
    pending.pop_front();
    completion(ZVCommandResponse::commandResponseWithData(std::move(data), std::move(error)));
  }
  struct Result {
    int calls = 0;
    platform::ErrorPtr error;
    std::optional<platform::Bytes> data;
  };
  // Keeps a reference to the result, which must therefore outlive the completion.
  ZVCameraAnalyticsFetcher::FetchCompletion recorder(Result& result) {
    return [&result](platform::ErrorPtr error, std::optional<platform::Bytes> data) {
      ++result.calls;
      result.error = std::move(error);
      result.data = std::move(data);
    };
  }

  // Read through a callback that captures the fixture, so a test can still change it after SetUp
  // has built the fetcher. With 1 the fetcher can be used again after a restore; with 2 it ends as
  // Consumed.
  platform::Value analyticsReady = 1;
  std::vector<std::string> sent;
  std::deque<ZVCommandCompletionBlock> pending;
  std::shared_ptr<ZVCameraAnalyticsFetcher> fetcher;
};

TEST_F(AnalyticsFetcherTest, AFetchDeliversTheFileAndWaitsForARestore) {
  Result first;
  fetcher->fetchWithCompletionBlock(recorder(first));
  EXPECT_EQ(fetcher->state(), ZVCameraAnalyticsFetcher::Fetching);
  Result meanwhile;
  fetcher->fetchWithCompletionBlock(recorder(meanwhile));
  ASSERT_EQ(meanwhile.calls, 1);
  EXPECT_TRUE(meanwhile.error->is(ZVSDKErrorDomain, ZVSDKErrorCodeDeviceAnalyticsNotReady));
  // The second fetch was refused at once and sent nothing.
  EXPECT_EQ(sent.size(), 1u);

  answer(platform::Bytes{7, 8});
  ASSERT_EQ(first.calls, 1);
  EXPECT_FALSE(first.error);
  EXPECT_EQ(first.data, (platform::Bytes{7, 8}));
  // Delivering the file doesn't end the fetch; only a restore does.
  EXPECT_EQ(fetcher->state(), ZVCameraAnalyticsFetcher::Fetching);

  fetcher->restoreFetchingByClearingAnalytics(true);
  EXPECT_EQ(sent, (std::vector<std::string>{std::string(kZVCameraCommand_AnalyticsFileGet),
                                            std::string(kZVCameraCommand_AnalyticsFileClear)}));
  // The clear command is sent but not answered yet, so the fetcher still counts as busy.
  EXPECT_EQ(fetcher->state(), ZVCameraAnalyticsFetcher::Fetching);
  // A failed clear is ignored.
  answer({}, ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, std::string("gone")));
  EXPECT_EQ(fetcher->state(), ZVCameraAnalyticsFetcher::Ready);
}

TEST_F(AnalyticsFetcherTest, AFailedOrEmptyFetchIsReadyAgain) {
  Result failed;
  fetcher->fetchWithCompletionBlock(recorder(failed));
  answer({}, ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, std::string("gone")));
  EXPECT_TRUE(failed.error);
  EXPECT_FALSE(failed.data);
  EXPECT_EQ(fetcher->state(), ZVCameraAnalyticsFetcher::Ready);

  Result empty;
  fetcher->fetchWithCompletionBlock(recorder(empty));
  // An answer with neither data nor error: the completion still runs, and no restore is needed
  // before the next fetch.
  answer({});
  EXPECT_EQ(empty.calls, 1);
  EXPECT_FALSE(empty.data);
  EXPECT_EQ(fetcher->state(), ZVCameraAnalyticsFetcher::Ready);
}

TEST_F(AnalyticsFetcherTest, ASingleFetchCameraIsConsumedAfterTheRestore) {
  analyticsReady = 2;
  Result first;
  fetcher->fetchWithCompletionBlock(recorder(first));
  answer(platform::Bytes{1});
  // Without clearing, no command goes out and the state changes at once.
  fetcher->restoreFetchingByClearingAnalytics(false);
  EXPECT_EQ(fetcher->state(), ZVCameraAnalyticsFetcher::Consumed);
  Result later;
  fetcher->fetchWithCompletionBlock(recorder(later));
  EXPECT_TRUE(later.error->is(ZVSDKErrorDomain, ZVSDKErrorCodeDeviceAnalyticsNotReady));
  // Still only the first fetch's command: neither the restore nor the refused fetch sent one.
  EXPECT_EQ(sent.size(), 1u);
}

}  // namespace
