// Files replaced whole: the bytes go beside the target and take its place only when
// every one of them went in; a failed write (here a file size limit, the same EFBIG
// a full disk's ENOSPC is to write(2)) leaves the old file as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/FileSizeLimit.h"
#include "testing/TempFolder.h"

using namespace rtl;

namespace {

class ReplacingFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(WriteFileBytes(target, old)); }
  // The old file, and nothing left beside it unless a replacement is under way.
  void ExpectOldFileWhole(const char* what, bool writing = false) {
    std::string now;
    ASSERT_TRUE(ReadFileBytes(target, now)) << what;
    EXPECT_TRUE(now == old) << what;
    EXPECT_EQ(FileExists(target + ".part"), writing) << what;
  }
  standin::TTempFolder folder;
  const std::string target = folder.Path() + "/book.mivo";
  const std::string old = std::string(3000, 'o');
};

TEST_F(ReplacingFile, AFailedWriteKeepsTheOldFileAndSaysWhy) {
  const std::string big(10000, 'n');
  ASSERT_TRUE(WriteFileBytes(folder.Path() + "/source", big));
  standin::TFileSizeLimit full(4096);
  std::string error;
  EXPECT_FALSE(ReplaceFileBytes(target, big, 0644, &error));
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  ExpectOldFileWhole("whole bytes");

  error.clear();
  EXPECT_FALSE(ReplaceFileWithCopy(target, folder.Path() + "/source", &error));
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  ExpectOldFileWhole("a copy");

  {
    TReplacingFile file(target);
    EXPECT_EQ(file.Write(std::string(3000, 'a')), 3000);
    EXPECT_LT(file.Write(std::string(3000, 'b')), 3000);
    EXPECT_FALSE(file.Ok());
    EXPECT_EQ(file.Write(std::string(10, 'c')), 0);  // nothing more after a failure
    file.SetPosition(0);
    EXPECT_EQ(file.Write("x"), 0);
    EXPECT_FALSE(file.Commit());
    EXPECT_NE(file.Error().find("cannot write"), std::string::npos) << file.Error();
  }
  ExpectOldFileWhole("pieces");
}

TEST_F(ReplacingFile, PiecesWrittenAndPatchedReplaceTheFileOnlyOnCommit) {
  {
    TReplacingFile dropped(target);
    dropped.Write("never");
  }
  ExpectOldFileWhole("dropped without a commit");

  TReplacingFile file(target);
  file.Write(std::string("head----body"));
  file.SetPosition(4);
  file.Write("HEAD");
  file.SetPosition(file.Size());
  file.Write("tail");
  EXPECT_EQ(file.Position(), 16);
  ExpectOldFileWhole("before the commit", true);
  ASSERT_TRUE(file.Commit()) << file.Error();
  std::string now;
  ASSERT_TRUE(ReadFileBytes(target, now));
  EXPECT_EQ(now, "headHEADbodytail");
  EXPECT_FALSE(FileExists(target + ".part"));

  std::string error;
  EXPECT_FALSE(ReplaceFileWithCopy(target, folder.Path() + "/missing", &error));
  EXPECT_EQ(error, "cannot open " + folder.Path() + "/missing");
  EXPECT_TRUE(ReplaceFileWithCopy(folder.Path() + "/copy", target));
  ASSERT_TRUE(ReadFileBytes(folder.Path() + "/copy", now));
  EXPECT_EQ(now, "headHEADbodytail");
}

}  // namespace

// A file opened for reading as a plain file answers as FileExists would: a pipe or
// a folder is not opened (nor waited on), and the stamp the open took is the file's.
TEST(FileStream, OpenedAsAPlainFileOpensPlainFilesAlone) {
  standin::TTempFolder folder;
  const std::string file = folder.Path() + "/Book.mivo", pipe = folder.Path() + "/pipe.mivo";
  ASSERT_TRUE(WriteFileBytes(file, "bytes"));
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A writer holds the pipe open, so a reader that wrongly opens it is not left waiting.
  const int writer = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(TFileStream::TryOpen(pipe, TFileMode::OpenReadFile), nullptr);
  EXPECT_EQ(TFileStream::TryOpen(folder.Path(), TFileMode::OpenReadFile), nullptr);
  ::close(writer);

  auto opened = TFileStream::TryOpen(folder.Path() + "/BOOK.MIVO", TFileMode::OpenReadFile);
  ASSERT_NE(opened, nullptr);
  TFileStamp stamp;
  ASSERT_TRUE(GetFileStamp(file, stamp));
  EXPECT_EQ(opened->OpenedStamp(), stamp);
  char bytes[5] = {};
  EXPECT_EQ(opened->Read(bytes, 5), 5);
  EXPECT_EQ(std::string(bytes, 5), "bytes");
}

// Pages made ahead of a read keep what they hold: the ends shared with other objects
// and the whole pages between them alike.
TEST(FileStream, PagesMadeForAReadKeepTheirBytes) {
  std::vector<char> memory(5 * 4096 + 100);
  for (size_t k = 0; k < memory.size(); ++k) memory[k] = static_cast<char>(k * 7 + 1);
  const std::vector<char> before = memory;
  rtl::MakePagesForWrite(memory.data() + 50, memory.size() - 50);
  EXPECT_EQ(memory, before);
}

// A view reads the file where it lies: a write into it shows at once, a file grown or
// cut short since is stale, and the pages another program cut off read as zeros
// instead of ending the program with a bus error.
TEST(FileView, ReadsTheFileInPlaceAndAPageCutOffAsZeros) {
  standin::TTempFolder folder;
  const std::string path = folder.Path() + "/Book.mivo";
  std::string bytes(3 * 4096 + 100, '\0');
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(1 + k % 251);
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  auto file = TFileStream::TryOpen(path, TFileMode::OpenRead);
  ASSERT_NE(file, nullptr);
  TFileView view;
  ASSERT_TRUE(view.Open(*file, 2 * 4096 + 10));  // less than the file holds
  ASSERT_EQ(view.Size(), 2 * 4096 + 10);
  EXPECT_EQ(std::string(view.Data(), 2 * 4096 + 10), bytes.substr(0, 2 * 4096 + 10));
  EXPECT_FALSE(view.Stale(*file));

  auto writer = TFileStream::TryOpen(path, TFileMode::OpenReadWrite);
  ASSERT_NE(writer, nullptr);
  writer->SetPosition(5000);
  ASSERT_EQ(writer->Write("new", 3), 3);
  EXPECT_EQ(std::string(view.Data() + 5000, 3), "new");
  EXPECT_FALSE(view.Stale(*file));

  writer->SetSize(4096 + 10);
  EXPECT_TRUE(view.Stale(*file));
  EXPECT_EQ(view.Data()[4096 + 5], bytes[4096 + 5]);
  EXPECT_EQ(view.Data()[2 * 4096 + 5], 0);  // past the cut, a page of its own
  EXPECT_TRUE(view.Stale(*file));
  ASSERT_TRUE(view.Open(*file, 1 << 20));
  EXPECT_EQ(view.Size(), 4096 + 10);

  writer->SetSize(4 * 4096);
  EXPECT_TRUE(view.Stale(*file));
  ASSERT_TRUE(view.Open(*file, 1 << 20));
  EXPECT_EQ(view.Size(), 4 * 4096);
  writer->SetSize(0);
  EXPECT_FALSE(view.Open(*file, 1 << 20));  // an empty file has nothing to map
  EXPECT_EQ(view.Data(), nullptr);
}

// Every maker of files makes them this user's alone inside a folder made private, at
// any depth and over a file that was there readable by others; beside it, files keep
// the ordinary mode.
TEST(FileStream, FilesMadeInAPrivateFolderAreTheUsersAlone) {
  standin::TTempFolder root;
  const mode_t oldMask = ::umask(022);
  const std::string own = root.Path() + "/own/", open = root.Path() + "/open/";
  ASSERT_TRUE(MakePrivateFolder(own));
  ASSERT_TRUE(ForceDirectories(own + "User") && ForceDirectories(open));
  ASSERT_TRUE(WriteFileBytes(open + "source", "bytes"));
  const int before = ::open((own + "User/before").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(before, 0);
  ::close(before);
  auto mode = [](const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000u;
  };
  const std::vector<std::function<bool(const std::string&)>> makers = {
      [](const std::string& p) { return WriteFileBytes(p, "bytes"); },
      [&](const std::string& p) { return CopyFile(open + "source", p, false); },
      [](const std::string& p) { return ReplaceFileBytes(p, "bytes"); },
      [&](const std::string& p) { return ReplaceFileWithCopy(p, open + "source"); },
      [](const std::string& p) { return TFileStream::TryOpen(p, TFileMode::Create) != nullptr; },
  };
  for (size_t k = 0; k < makers.size(); ++k) {
    SCOPED_TRACE(k);
    for (const std::string& name :
         std::vector<std::string>{"made" + std::to_string(k), "User/made" + std::to_string(k), "User/before"}) {
      ASSERT_TRUE(makers[k](own + name)) << name;
      EXPECT_EQ(mode(own + name), 0600u) << name;
      ::chmod((own + "User/before").c_str(), 0644);
    }
    ASSERT_TRUE(makers[k](open + "made" + std::to_string(k)));
    EXPECT_EQ(mode(open + "made" + std::to_string(k)), 0644u);
  }
  ::umask(oldMask);
}
