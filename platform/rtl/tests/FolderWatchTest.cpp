/*
 * Checks a folder watch against real changes on disk, and the test for whether a file has a single
 * name. Each change runs in a fresh temporary folder: the watch starts, harmless looks must leave
 * it quiet, then one change must end the quiet for good. The link test matters to the watch
 * because a file with a second name can be changed without the watched folder hearing of it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "rtl/FolderWatch.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/TempFolder.h"

using namespace rtl;

// Every way a folder's entries or a file in it can change ends the watch's quiet, and
// the quiet stays ended; reading, listing and looking at the folder leave it quiet.
TEST(FolderWatch, EveryChangeInTheFolderEndsItsQuiet) {
  // Overwrites one byte, so the file's name and size stay the same and only the write itself can
  // be noticed.
  const auto writeInPlace = [](const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    const bool ok = fd >= 0 && ::pwrite(fd, "B", 1, 0) == 1;
    if (fd >= 0) ::close(fd);
    return ok;
  };
  // Sets both times to one second after the epoch, so the change moves them backwards.
  const auto setTimes = [](const std::string& path) {
    const timespec then[2] = {{1, 0}, {1, 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), then, 0) == 0;
  };
  // Each change reports whether it worked, so a failed file operation is not mistaken for a change
  // the watch missed.
  const struct {
    const char* name;
    std::function<bool(const std::string& folder, const std::string& elsewhere)> change;
  } cases[] = {
      {"a file made", [](auto& f, auto&) { return WriteFileBytes(f + "/new.mivox", "x"); }},
      {"a file removed", [](auto& f, auto&) { return DeleteFile(f + "/book.mivo"); }},
      {"a file renamed", [](auto& f, auto&) { return RenameFile(f + "/book.mivo", f + "/lesson.mivo"); }},
      {"a file renamed in over the book",
       [](auto& f, auto& e) { return WriteFileBytes(e + "/other", "y") && RenameFile(e + "/other", f + "/book.mivo"); }},
      {"a file renamed out", [](auto& f, auto& e) { return RenameFile(f + "/book.mivo", e + "/book.mivo"); }},
      {"the book written in place", [&](auto& f, auto&) { return writeInPlace(f + "/book.mivo"); }},
      {"the book cut short", [](auto& f, auto&) { return ::truncate((f + "/book.mivo").c_str(), 1) == 0; }},
      {"the book's times set back", [&](auto& f, auto&) { return setTimes(f + "/book.mivo"); }},
      {"the book's rights changed", [](auto& f, auto&) { return ::chmod((f + "/book.mivo").c_str(), 0600) == 0; }},
      {"the folder's times set back", [&](auto& f, auto&) { return setTimes(f); }},
      {"the folder moved away", [](auto& f, auto& e) { return ::rename(f.c_str(), (e + "/moved").c_str()) == 0; }},
      {"the folder removed",
       [](auto& f, auto&) { return DeleteFile(f + "/book.mivo") && ::rmdir(f.c_str()) == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standin::TTempFolder dir;
    // Elsewhere lies outside the watched folder but under the same temporary one, as rename cannot
    // cross file systems.
    const std::string folder = dir.Path() + "/Shelf", elsewhere = dir.Path() + "/Elsewhere";
    ASSERT_TRUE(ForceDirectories(folder) && ForceDirectories(elsewhere));
    ASSERT_TRUE(WriteFileBytes(folder + "/book.mivo", "A book"));
    TFolderWatch watch;
    ASSERT_TRUE(watch.Watch(folder + "/")) << "the temporary folder's file system is not watched (inotify)";
    EXPECT_EQ(watch.Folder(), folder + "/");
    // These looks come after the watch has started, so any of them that counted as a change would
    // show in the next check.
    std::string bytes;
    TFileStamp stamp;
    ASSERT_TRUE(ReadFileBytes(folder + "/book.mivo", bytes));
    ASSERT_TRUE(GetFileStamp(folder, stamp));
    ASSERT_EQ(ListFolder(folder).size(), 1u);
    // Asked twice, because asking must not end the quiet either.
    EXPECT_TRUE(watch.Quiet());
    EXPECT_TRUE(watch.Quiet());
    ASSERT_TRUE(c.change(folder, elsewhere));
    // The second call shows that the first did not use up the change and turn quiet again.
    EXPECT_FALSE(watch.Quiet());
    EXPECT_FALSE(watch.Quiet());
    // A watch whose quiet has ended no longer names a folder.
    EXPECT_EQ(watch.Folder(), "");
  }
}

// Only a file with one name is heard whole by a watch on its folder: a link to it, or
// the file behind another name, changes it unheard.
TEST(FolderWatch, AFileHasOneNameOnlyWithoutLinks) {
  standin::TTempFolder dir;
  const std::string f = dir.Path() + "/";
  ASSERT_TRUE(WriteFileBytes(f + "alone.mivo", "x"));
  ASSERT_TRUE(WriteFileBytes(f + "linked.mivo", "x"));
  // A hard link makes both names equal owners of one file, so "linked.mivo" fails although it was
  // there first.
  ASSERT_EQ(::link((f + "linked.mivo").c_str(), (f + "other-name").c_str()), 0);
  // Here the symbolic link is the name refused; its target "alone.mivo" still passes, since such a
  // link adds no name to the file itself.
  ASSERT_EQ(::symlink((f + "alone.mivo").c_str(), (f + "symbolic.mivo").c_str()), 0);
  ASSERT_TRUE(ForceDirectories(f + "folder.mivo"));
  EXPECT_TRUE(FileHasOneName(f + "alone.mivo"));
  EXPECT_TRUE(FileHasOneName(f + "ALONE.MIVO"));  // as the program spells paths
  EXPECT_FALSE(FileHasOneName(f + "linked.mivo"));
  EXPECT_FALSE(FileHasOneName(f + "symbolic.mivo"));
  EXPECT_FALSE(FileHasOneName(f + "folder.mivo"));
  EXPECT_FALSE(FileHasOneName(f + "missing.mivo"));
}
