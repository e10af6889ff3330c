/*
 * Exercises the static file helpers against the real file system, with expected results spelled
 * out as paths, permission bits and POSIX codes. Tests that touch files mostly build their tree in
 * a TestFolder, act through FileManager, then check the outcome with stat, modeOf or a second
 * FileManager call. Errors come back in two ways: as a returned pointer where null means success,
 * or through an optional out-parameter beside an empty result. Environment variables and the umask
 * belong to the whole process, so scoped objects set them and put them back.
 */
#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/foundation/TestFolder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScopedEnv;
using platform::testing::TestFolder;

// The ASSERT leaves this helper on a null error, before the pointer is used. It doesn't stop the
// calling test, which carries on with its next line.
void expectPOSIX(const ErrorPtr& error, int code) {
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), kPOSIXErrorDomain);
  EXPECT_EQ(error->code(), code) << error->localizedDescription();
}

TEST(FileManagerTest, UserFoldersFollowXDG) {
  ScopedEnv home("HOME", "/home/probe");
  ScopedEnv docs("XDG_DOCUMENTS_DIR", "/d/docs");
  ScopedEnv cache("XDG_CACHE_HOME", "relative/cache");  // relative values are ignored
  ScopedEnv data("XDG_DATA_HOME", "/d/data");
  // A null value unsets the variable, so Logs has to fall back to a path under HOME. The relative
  // cache path above ends the same way, as /home/probe/.cache.
  ScopedEnv state("XDG_STATE_HOME", nullptr);
  struct Case {
    UserDirectory which;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {UserDirectory::Home, "/home/probe"},
      {UserDirectory::Documents, "/d/docs"},
      {UserDirectory::Caches, "/home/probe/.cache"},
      {UserDirectory::Library, "/d/data"},
      {UserDirectory::ApplicationSupport, "/d/data"},
      {UserDirectory::Logs, "/home/probe/.local/state"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.string());
    EXPECT_EQ(FileManager::userDirectory(c.which), c.expected);
  }
}

TEST(FileManagerTest, TemporaryDirectoryIsPrivateAndStable) {
  const fs::path dir = FileManager::temporaryDirectory();
  EXPECT_EQ(FileManager::temporaryDirectory(), dir);
  ASSERT_TRUE(FileManager::isDirectory(dir));
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(FileManagerTest, CreateAndRemove) {
  TestFolder folder;
  EXPECT_EQ(FileManager::createDirectory(folder / "a/b/c"), nullptr);
  EXPECT_EQ(FileManager::createDirectory(folder / "a/b/c"), nullptr);  // already there is fine
  // With false, the call makes one level and reports what stands in its way: EEXIST for a folder
  // already there, ENOENT for x/y because x is missing. The default call accepts both situations.
  expectPOSIX(FileManager::createDirectory(folder / "a/b/c", false), EEXIST);
  expectPOSIX(FileManager::createDirectory(folder / "x/y", false), ENOENT);
  const fs::path file = folder.write("a/file", "1");
  EXPECT_NE(FileManager::createDirectory(file), nullptr);
  EXPECT_NE(FileManager::createDirectory(file / "below"), nullptr);

  // The link's target doesn't exist, so a removal that followed the link would find nothing.
  // Success here means that the link itself is what gets removed.
  fs::create_symlink(folder / "nowhere", folder / "a/dangling");
  EXPECT_EQ(FileManager::removeItem(folder / "a/dangling"), nullptr);
  EXPECT_EQ(FileManager::removeItem(folder / "a"), nullptr);
  EXPECT_FALSE(FileManager::exists(folder / "a"));
  expectPOSIX(FileManager::removeItem(folder / "a"), ENOENT);
}

TEST(FileManagerTest, SizesAndSubpaths) {
  TestFolder folder;
  folder.write("top.txt", "12345");
  folder.write("sub/inner.bin", "");
  folder.write("sub/deeper/x", "x");

  ErrorPtr error;
  EXPECT_EQ(FileManager::fileSize(folder / "top.txt", &error), 5u);
  EXPECT_EQ(error, nullptr);
  // An empty file gives 0 and a missing one gives nullopt, so callers must test the optional and
  // not the number.
  EXPECT_EQ(FileManager::fileSize(folder / "sub/inner.bin"), 0u);
  EXPECT_EQ(FileManager::fileSize(folder / "absent", &error), std::nullopt);
  expectPOSIX(error, ENOENT);

  // Clears the ENOENT left by fileSize, so that the check after the failing freeSpace call can't
  // pass on an old error.
  error = nullptr;
  auto free = FileManager::freeSpace(folder.path(), &error);
  ASSERT_TRUE(free);
  EXPECT_GT(*free, 0u);
  EXPECT_EQ(FileManager::freeSpace(folder / "absent", &error), std::nullopt);
  expectPOSIX(error, ENOENT);

  // Paths are relative to the folder given, include the folders themselves and come sorted, with a
  // parent ahead of its contents. A missing folder or a plain file gives an empty list and no
  // failure.
  EXPECT_EQ(FileManager::subpaths(folder.path()),
            (std::vector<fs::path>{"sub", "sub/deeper", "sub/deeper/x", "sub/inner.bin", "top.txt"}));
  EXPECT_TRUE(FileManager::subpaths(folder / "absent").empty());
  EXPECT_TRUE(FileManager::subpaths(folder / "top.txt").empty());
}

TEST(FileManagerTest, ReadAndAtomicWrite) {
  TestFolder folder;
  const fs::path file = folder / "out.bin";
  const Bytes data = {0, 1, 2, 255};
  EXPECT_EQ(FileManager::writeFileAtomically(file, data), nullptr);
  EXPECT_EQ(FileManager::readFile(file), data);

  ::chmod(file.c_str(), 0640);
  EXPECT_EQ(FileManager::writeFileAtomically(file, Bytes{}), nullptr);  // replaces, keeps the mode
  EXPECT_EQ(FileManager::readFile(file), Bytes{});
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  ErrorPtr error;
  EXPECT_EQ(FileManager::readFile(folder / "absent", &error), std::nullopt);
  expectPOSIX(error, ENOENT);
  EXPECT_EQ(FileManager::readFile(folder.path(), &error), std::nullopt);
  expectPOSIX(error, EISDIR);

  expectPOSIX(FileManager::writeFileAtomically(folder / "no/such/dir/f", data), ENOENT);
  // createDirectory returns null on success, so ASSERT_FALSE here means that the folder was made.
  ASSERT_FALSE(FileManager::createDirectory(folder / "taken"));
  EXPECT_NE(FileManager::writeFileAtomically(folder / "taken", data), nullptr);  // a folder is in the way
  // A failed write leaves no temporary file behind.
  EXPECT_EQ(FileManager::subpaths(folder.path()), (std::vector<fs::path>{"out.bin", "taken"}));
}

TEST(FileManagerTest, PrivateFoldersAndFilesIgnoreTheUmask) {
  TestFolder folder;
  platform::testing::ScopedUmask mask(022);
  ::mkdir((folder / "kept").c_str(), 0755);
  // Under umask 022 a folder made with mode 0777 would end up 0755, and a file made with 0666
  // would end up 0644. Seeing 0700 on both new levels and 0600 on the file therefore shows that
  // the modes were asked for.
  ASSERT_EQ(FileManager::createPrivateDirectory(folder / "kept" / "a" / "b"), nullptr);
  EXPECT_EQ(platform::testing::modeOf(folder / "kept"), 0755);  // there already: left alone
  EXPECT_EQ(platform::testing::modeOf(folder / "kept" / "a"), 0700);
  EXPECT_EQ(platform::testing::modeOf(folder / "kept" / "a" / "b"), 0700);
  EXPECT_EQ(FileManager::createPrivateDirectory(folder / "kept" / "a"), nullptr);  // exists: fine

  const fs::path file = folder / "kept" / "a" / "secret";
  ASSERT_EQ(FileManager::writeFileAtomically(file, Bytes{1}, 0600), nullptr);
  EXPECT_EQ(platform::testing::modeOf(file), 0600);
  ::chmod(file.c_str(), 0644);
  // An explicit mode wins over that of the file being replaced: 0644 becomes 0600. Without the
  // argument the old mode is kept, as the 0640 case in ReadAndAtomicWrite shows.
  ASSERT_EQ(FileManager::writeFileAtomically(file, Bytes{2}, 0600), nullptr);  // tightened again
  EXPECT_EQ(platform::testing::modeOf(file), 0600);

  folder.write("plain", "x");
  EXPECT_NE(FileManager::createPrivateDirectory(folder / "plain" / "below"), nullptr);
}

}  // namespace
}  // namespace platform
