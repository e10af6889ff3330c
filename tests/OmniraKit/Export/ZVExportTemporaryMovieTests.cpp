// The private home of a run's first movie: its own 0700 folder, a name after the output, a new
// folder for every movie, and nothing of it (or of anyone else) left or touched at the end.

#include "OmniraKit/Export/ZVExportTemporaryMovie.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TestTools.h"

namespace {

TEST(ZVExportTemporaryMovie, EachMovieGetsAPrivateFolderAndLeavesNothingOfItsOwn) {
  testsupport::TemporaryFolder base;
  ZVExportTemporaryMovie first, second;
  EXPECT_FALSE(first.path());
  ASSERT_FALSE(first.create(base.path(), "/home/someone/Movies/trip.mov"));
  ASSERT_FALSE(second.create(base.path(), "/home/someone/Movies/trip.mov"));
  const auto movie = *first.path();
  EXPECT_EQ(movie.filename(), "exportTemp_trip.mov");
  EXPECT_EQ(movie.parent_path().parent_path(), base.path());
  EXPECT_NE(movie.parent_path(), second.path()->parent_path());
  struct stat info {};
  ASSERT_EQ(stat(movie.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(movie));  // the writer makes it, in an empty folder

  testsupport::WriteFileBytes(movie, {1});
  first.remove();
  EXPECT_FALSE(std::filesystem::exists(movie.parent_path()));
  EXPECT_FALSE(first.path());

  // A file someone else put into the folder is not deleted, and neither is the folder then.
  const auto folder = second.path()->parent_path();
  testsupport::WriteFileBytes(*second.path(), {2});
  testsupport::WriteFileBytes(folder / "other", {3});
  second.remove();
  EXPECT_FALSE(std::filesystem::exists(folder / "exportTemp_trip.mov"));
  EXPECT_TRUE(std::filesystem::exists(folder / "other"));
}

TEST(ZVExportTemporaryMovie, GoesWithItsOwnerAndAMissingBaseIsAnError) {
  testsupport::TemporaryFolder base;
  std::filesystem::path folder;
  {
    ZVExportTemporaryMovie movie;
    ASSERT_FALSE(movie.create(base.path(), "out.mov"));
    folder = movie.path()->parent_path();
    testsupport::WriteFileBytes(*movie.path(), {1});
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
  ZVExportTemporaryMovie nowhere;
  EXPECT_TRUE(nowhere.create(base.path() / "missing", "out.mov"));
  EXPECT_FALSE(nowhere.path());
}

}  // namespace
