/*
 * Exercises the file-level helpers on real movies: overwriting the stored tags in place, and
 * comparing the format of two files. The fixture plants a tag atom with a chosen number of slots
 * in an ffmpeg movie; the tests update it by path and then open the file again to see what was
 * stored. The slot count is the capacity, and an update never changes the file size. The helpers
 * share a static access flag, which the failure test switches off and must put back for later
 * updates to work.
 */
#include <gtest/gtest.h>

#include <thread>

#include "QuickTimeTestSupport.h"
#include "ZelvoMetadata/support/MovieFixtures.h"
#include "zelvo-lib-quicktime64/QuickTime64FileUtilities.h"
#include "zelvo-lib-quicktime64/QuickTimeReader.h"

using namespace MovaraQuickTime64Atom;
using namespace testsupport;

namespace {

// Builds the tagged movies and reads their tags back. A skip in SetUp also keeps the test body
// from running.
class QuickTime64FileUtilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  }
  // An ffmpeg movie whose user data holds a tag atom of `slots` slots with `tags`.
  std::filesystem::path TaggedMovie(uint32_t slots, std::vector<uint32_t> tags, bool largeSize = false) {
    auto path = folder_ / "tagged.mp4";
    // EXPECT is used here because ASSERT needs a function returning void, and this one returns the
    // path. Inside the lambda below ASSERT is possible, but it leaves only the lambda.
    EXPECT_TRUE(MakeTestMovie(path, false));
    EXPECT_TRUE(RewriteMovieAtom(path, [&](MovieAtom& movie) {
      // The payload is the tag count followed by every slot, unused ones as 0. Three slots with
      // the tag 100 give the words 1, 100, 0, 0.
      std::vector<uint8_t> payload = BigEndian32(static_cast<uint32_t>(tags.size()));
      for (uint32_t i = 0; i < slots; ++i) payload = Concat({payload, BigEndian32(i < tags.size() ? tags[i] : 0)});
      // The atom is obtained by parsing a throwaway moov, which lets it carry more slots than its
      // count says.
      auto bytes = Concat({AtomBytes("moov", Concat({movie.MovieHeader()->Serialized(),
                                                    AtomBytes("udta", AtomBytes("TPMK", payload))}))});
      MovieAtom withTags;
      ASSERT_EQ(withTags.Read(bytes), 0u);
      // A movie without user data gets an empty atom first, as there would be nothing to append
      // to.
      if (!movie.UserData()) {
        UserDataAtom empty;
        movie.SetUserDataAtom(&empty);
      }
      // The parsed atom belongs to withTags, which ends with this lambda, so a clone is handed to
      // the movie.
      auto atom = withTags.UserData()->TagoraTagAtom()->Clone();
      atom->SetIs64BitSize(largeSize);
      movie.UserData()->AppendChild(std::move(atom));
    }));
    return path;
  }
  static std::vector<uint32_t> StoredTags(const std::filesystem::path& path, uint32_t* count = nullptr) {
    QuickTimeReader<SyncFileReader> reader;
    EXPECT_EQ(reader.Open(path.string()), 0u);
    auto* atom = reader.GetMovieAtom().UserData()->TagoraTagAtom();
    if (count) *count = atom->Count();
    // The tags are copied out because the atom belongs to the reader, which is destroyed on
    // return.
    std::vector<uint32_t> slots = atom->Tags();
    return slots;
  }
  TemporaryFolder folder_;
};

TEST_F(QuickTime64FileUtilitiesTest, UpdateTagoraTagsRewritesOnlyCountAndSlots) {
  auto path = TaggedMovie(3, {100});
  auto before = ReadFileBytes(path);
  // Five tags meet three slots: the smallest three are kept in ascending order, so 1, 300 and 500
  // stay while 7000 and 9000 are dropped.
  ASSERT_EQ(QuickTime64FileUtilities::UpdateTagoraTags(path.string(), {9000, 500, 7000, 300, 1}), 0u);
  auto after = ReadFileBytes(path);
  ASSERT_EQ(after.size(), before.size());
  size_t changed = 0;
  for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
  // Four bytes of count and 3 * 4 bytes of slots make 16. Fewer may differ, since a byte can be
  // rewritten with its old value.
  EXPECT_LE(changed, 16u);  // the count and three slots
  uint32_t count = 0;
  EXPECT_EQ(StoredTags(path, &count), (std::vector<uint32_t>{1, 300, 500}));
  EXPECT_EQ(count, 3u);

  ASSERT_EQ(QuickTime64FileUtilities::UpdateTagoraTags(path.string(), {}), 0u);
  EXPECT_TRUE(StoredTags(path, &count).empty());
  EXPECT_EQ(count, 0u);
  QuickTimeReader<SyncFileReader> reader;
  ASSERT_EQ(reader.Open(path.string()), 0u);
  uint64_t countOffset = 0, tagsOffset = 0;
  ASSERT_EQ(reader.GetOffsetToTagoraTags(&countOffset, &tagsOffset), 0u);
  EXPECT_EQ(tagsOffset, countOffset + 4);
  auto bytes = ReadFileBytes(path);
  // Clearing the tags also zeroes all three slots, 12 bytes, so no old tag lingers behind the
  // count of 0.
  for (uint64_t i = tagsOffset; i < tagsOffset + 12; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST_F(QuickTime64FileUtilitiesTest, UpdateTagoraTagsInAnAtomOfTheLargeSizeForm) {
  auto path = TaggedMovie(2, {5}, true);
  QuickTimeReader<SyncFileReader> reader;
  ASSERT_EQ(reader.Open(path.string()), 0u);
  uint64_t countOffset = 0, tagsOffset = 0;
  ASSERT_EQ(reader.GetOffsetToTagoraTags(&countOffset, &tagsOffset), 0u);
  auto* atom = reader.GetMovieAtom().UserData()->TagoraTagAtom();
  // The atom's position is relative to moov. The large form has a 16-byte header: a 32-bit size,
  // the type and a 64-bit size; assuming the usual 8 bytes would put the count inside the header.
  EXPECT_EQ(countOffset, reader.MoovAtomOffset() + atom->Position() + 16);
  EXPECT_EQ(tagsOffset, countOffset + 4);
  reader.Close();
  ASSERT_EQ(QuickTime64FileUtilities::UpdateTagoraTags(path.string(), {30, 20, 10}), 0u);
  uint32_t count = 0;
  EXPECT_EQ(StoredTags(path, &count), (std::vector<uint32_t>{10, 20}));
  EXPECT_EQ(count, 2u);
}

TEST_F(QuickTime64FileUtilitiesTest, ConcurrentTagUpdatesNeverInterleave) {
  auto path = TaggedMovie(4, {});
  // The sets differ in length and share no tag, so a mixture of two updates, such as 5, 6, 3, 4,
  // would match neither. Which set wins depends on the thread that finishes last.
  std::set<uint32_t> a{1, 2, 3, 4}, b{5, 6};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      for (int j = 0; j < 5; ++j) EXPECT_EQ(QuickTime64FileUtilities::UpdateTagoraTags(path.string(), i % 2 ? a : b), 0u);
    });
  for (auto& t : threads) t.join();
  uint32_t count = 0;
  auto tags = StoredTags(path, &count);
  EXPECT_TRUE(tags == std::vector<uint32_t>(a.begin(), a.end()) || tags == std::vector<uint32_t>(b.begin(), b.end()));
}

TEST_F(QuickTime64FileUtilitiesTest, UpdateTagoraTagsFailures) {
  auto plain = folder_ / "plain.mp4";
  ASSERT_TRUE(MakeTestMovie(plain, false));
  // This movie has no tag atom, and the update reports that instead of adding one.
  EXPECT_EQ(QuickTime64FileUtilities::UpdateTagoraTags(plain.string(), {1}), kAtomNotApplicable | kReadSide);
  EXPECT_EQ(QuickTime64FileUtilities::UpdateTagoraTags((folder_ / "none.mp4").string(), {1}), FileIO::kCannotOpen | kReadSide);
  auto path = TaggedMovie(3, {100});
  // The flag is static and outlives this test. EXPECT does not leave the function on failure, so
  // the line restoring it is always reached.
  QuickTime64FileUtilities::haveFileAccessLock = false;
  EXPECT_EQ(QuickTime64FileUtilities::UpdateTagoraTags(path.string(), {1}), kAtomWrongState);
  QuickTime64FileUtilities::haveFileAccessLock = true;
  // The refused update must have left the stored tag as it was.
  EXPECT_EQ(StoredTags(path), std::vector<uint32_t>{100});
  THREAD_POOL_LIB_LOCK lock;
  EXPECT_TRUE(InitializeQuickTime64FileUtilitiesLock(&lock));
  pthread_mutex_destroy(&lock);
  EXPECT_FALSE(InitializeQuickTime64FileUtilitiesLock(nullptr));
}

TEST_F(QuickTime64FileUtilitiesTest, SimilarFilesAgreeOnFormatNotLength) {
  // The sine source has no end of its own; -shortest stops the sound with the video.
  auto make = [&](const std::string& name, const std::string& input, const std::string& extra) {
    auto path = folder_ / name;
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i " + input +
                          " -f lavfi -i sine=sample_rate=48000 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " + extra + " '" +
                          path.string() + "'";
    int status = 0;
    RunCommand(command, &status);
    EXPECT_EQ(status, 0) << command;
    return path.string();
  };
  // The time scale is fixed explicitly so that each later file differs from this one in a chosen
  // property only.
  auto a = make("a.mp4", "testsrc=size=64x48:rate=30:duration=1", "-video_track_timescale 90000");
  auto longer = make("b.mp4", "testsrc=size=64x48:rate=30:duration=2", "-video_track_timescale 90000");
  auto slower = make("c.mp4", "testsrc=size=64x48:rate=25:duration=1", "-video_track_timescale 90000");
  auto larger = make("d.mp4", "testsrc=size=96x48:rate=30:duration=1", "-video_track_timescale 90000");
  auto otherScale = make("e.mp4", "testsrc=size=64x48:rate=30:duration=1", "-video_track_timescale 30000");
  auto silent = (folder_ / "f.mp4").string();
  ASSERT_TRUE(MakeTestMovie(silent, false, "-video_track_timescale 90000"));
  EXPECT_TRUE(QuickTime64FileUtilities::FilesAreSimilar(a, longer, 1));
  // A different frame rate still counts as similar as long as the time scale agrees.
  EXPECT_TRUE(QuickTime64FileUtilities::FilesAreSimilar(a, slower, 1));
  EXPECT_FALSE(QuickTime64FileUtilities::FilesAreSimilar(a, larger, 1));
  EXPECT_FALSE(QuickTime64FileUtilities::FilesAreSimilar(a, otherScale, 1));
  EXPECT_FALSE(QuickTime64FileUtilities::FilesAreSimilar(a, silent, 1));
  // The same pair passes above with 1 as the last argument, so that argument alone decides here.
  EXPECT_FALSE(QuickTime64FileUtilities::FilesAreSimilar(a, longer, 2));
  EXPECT_FALSE(QuickTime64FileUtilities::FilesAreSimilar(a, (folder_ / "none.mp4").string(), 1));
}

}  // namespace
