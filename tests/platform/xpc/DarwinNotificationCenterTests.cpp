/*
 * Lets several notification centers share one directory and checks who hears a post, how leftover
 * sockets are cleared, and which directories and names are refused. A center that observes has a
 * socket file in the directory, and a post reaches it through that file. post() returns an error,
 * so EXPECT_FALSE on it means success and EXPECT_TRUE a refusal. Handlers run on the main queue,
 * so the tests pump it until the counts they expect are there.
 */
#include "platform/xpc/DarwinNotificationCenter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/TestFolder.h"

using platform::DarwinNotificationCenter;
using platform::DispatchQueue;

namespace {

class DarwinNotificationCenterTest : public ::testing::Test {
 protected:
  // The path doesn't exist at first; a center makes the directory when it is first needed.
  std::filesystem::path directory() const { return folder / "notify"; }
  // Counts deliveries of `name` to `center` on the main queue.
  void observe(DarwinNotificationCenter& center, const std::string& name, int& count) {
    platform::ErrorPtr error;
    // A token of 0 means the observer wasn't added. ASSERT leaves this helper only, so the calling
    // test would go on.
    ASSERT_NE(center.addObserver(name, [&count](const std::string&) { ++count; }, DispatchQueue::main(), &error), 0u)
        << (error ? error->description() : "");
  }
  static bool waitFor(const std::function<bool()>& condition) { return DispatchQueue::runMainUntil(condition); }

  platform::testing::TestFolder folder;
};

TEST_F(DarwinNotificationCenterTest, APostReachesEveryObserverOfTheNameInEveryCenter) {
  DarwinNotificationCenter poster(directory());
  DarwinNotificationCenter observerA(directory());
  DarwinNotificationCenter observerB(directory());
  int a = 0, b = 0, other = 0, self = 0;
  observe(observerA, "cameraEvent", a);
  observe(observerB, "cameraEvent", b);
  observe(observerB, "somethingElse", other);
  observe(poster, "cameraEvent", self);
  ASSERT_FALSE(poster.post("cameraEvent"));
  // The poster's own observer hears the post too, so all three counts are awaited before the next
  // post.
  ASSERT_TRUE(waitFor([&] { return a == 1 && b == 1 && self == 1; }));
  ASSERT_FALSE(poster.post("cameraEvent"));
  ASSERT_TRUE(waitFor([&] { return a == 2 && b == 2 && self == 2; }));
  // Runs anything still queued, so that a stray delivery to `other` would be counted before the
  // check.
  DispatchQueue::drainMain();
  EXPECT_EQ(other, 0);
  struct stat st{};
  ASSERT_EQ(::stat(directory().c_str(), &st), 0);
  // The mask drops the file-type bits; what remains must give access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(DarwinNotificationCenterTest, RemovedObserversAndGoneCentersHearNothing) {
  DarwinNotificationCenter poster(directory());
  int kept = 0, removed = 0;
  auto listening = std::make_unique<DarwinNotificationCenter>(directory());
  observe(*listening, "cameraEvent", kept);
  const auto token = listening->addObserver("cameraEvent", [&](const std::string&) { ++removed; }, DispatchQueue::main());
  listening->removeObserver(token);
  EXPECT_FALSE(poster.post("cameraEvent"));
  // Once `kept` has been reached the post has arrived, which gives the zero in `removed` its
  // meaning.
  ASSERT_TRUE(waitFor([&] { return kept == 1; }));
  DispatchQueue::drainMain();
  EXPECT_EQ(removed, 0);
  listening.reset();
  // The poster is still alive, so an empty directory also shows that a center that merely posts
  // keeps no socket file there.
  EXPECT_TRUE(std::filesystem::is_empty(directory()));  // its socket went with it
  // Having nobody to hear it isn't an error for a post.
  EXPECT_FALSE(poster.post("cameraEvent"));
}

TEST_F(DarwinNotificationCenterTest, SocketsLeftByProcessesThatAreGoneAreCleared) {
  DarwinNotificationCenter poster(directory());
  ASSERT_FALSE(poster.post("warm-up"));  // makes the directory
  const std::string stale = (directory() / "999999-0.notify").string();
  platform::ErrorPtr error;
  { auto socket = platform::UnixSocket::bindDatagram(stale, 0600, &error); }  // bound, then closed: nobody reads
  // Closing a Unix socket doesn't remove its path, so the file is still there for the next post to
  // come across.
  ASSERT_TRUE(std::filesystem::exists(stale));
  // Meeting the dead socket doesn't fail the post; it removes the file and still reports success.
  EXPECT_FALSE(poster.post("cameraEvent"));
  EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST_F(DarwinNotificationCenterTest, ADirectoryThatIsNotSafelyOursIsRefused) {
  std::filesystem::create_directories(folder / "real");
  std::filesystem::create_symlink(folder / "real", folder / "link");
  DarwinNotificationCenter linked(folder / "link");
  platform::ErrorPtr error;
  // The link leads to a directory this user made, yet it is refused for being a link, both when
  // observing and when posting.
  EXPECT_EQ(linked.addObserver("x", [](const std::string&) {}, nullptr, &error), 0u);
  EXPECT_TRUE(error);
  EXPECT_TRUE(linked.post("x"));
  // Giving a directory to another user takes root, so this part runs for root alone.
  if (::getuid() == 0) {
    std::filesystem::create_directories(folder / "theirs");
    ASSERT_EQ(::chown((folder / "theirs").c_str(), 4242, 4242), 0);
    EXPECT_TRUE(DarwinNotificationCenter(folder / "theirs").post("x"));
  }
  // Ours (or root's), but open to others: refused, unless the sticky bit guards it.
  std::filesystem::create_directories(folder / "open");
  ::chmod((folder / "open").c_str(), 0777);
  EXPECT_TRUE(DarwinNotificationCenter(folder / "open").post("x"));
  ::chmod((folder / "open").c_str(), 01777);
  // With the sticky bit, users can't remove or rename each other's entries even though everyone
  // may write, so this is accepted.
  EXPECT_FALSE(DarwinNotificationCenter(folder / "open").post("x"));
  ::chmod((folder / "open").c_str(), 0755);
  // Others can't write here, but being able to read and enter is already enough to refuse it.
  EXPECT_TRUE(DarwinNotificationCenter(folder / "open").post("x"));
}

TEST_F(DarwinNotificationCenterTest, NamesMustBeShortPrintableText) {
  DarwinNotificationCenter center(directory());
  EXPECT_TRUE(center.post(""));
  // The limit lies between 255 and 256 characters: 256 is refused here and 255 accepted below.
  EXPECT_TRUE(center.post(std::string(256, 'a')));
  EXPECT_TRUE(center.post("line\nbreak"));
  EXPECT_FALSE(center.post(std::string(255, 'a')));
}

}  // namespace
