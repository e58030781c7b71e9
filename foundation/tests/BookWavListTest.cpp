/*
 * Checks how a saved list of media paths is loaded and tidied, how a book's content folder is
 * found on mounted media or in the installed copy, and how header fields are read from a title
 * file. The cases that need files build a small tree in a temporary folder, run the code against
 * it and compare the paths or values it reports.
 */
#include <gtest/gtest.h>

#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"

using namespace vizu;

TEST(BookWavList, LoadTidiesDuplicatesAndMissingFiles) {
  standin::TTempFolder folder;
  std::string root = folder.Path() + "/";
  rtl::ForceDirectories(root + "Download");
  rtl::WriteFileBytes(root + "a.mivo", "");
  rtl::WriteFileBytes(root + "b.mivo", "");
  rtl::WriteFileBytes(root + "Download/x.mivo", "");
  std::string list = root + "a.mivo\r\n" + root + "a.mivo\r\n" + "C:\\old\\x.mivo\r\n" + "C:\\old\\gone.mivo\r\n" +
                     "E:\\DATA\\y.mivo\r\n" + root + "b.mivo\r\n";
  // The path list begins at offset 2155: 2151 filler bytes, then four more. The explicit length 4
  // keeps the zero bytes, at which a plain C string would end.
  std::string file = std::string(2151, '\0') + std::string("\x63\0\0\0", 4) + list;
  rtl::WriteFileBytes(root + "user.ini", file);

  TWavFileNamesList l;
  ASSERT_TRUE(l.LoadFromFile(root + "user.ini", root));
  // Six stored entries become four: the repeated a.mivo appears once, the old x.mivo is replaced
  // by the copy in Download, gone.mivo has no copy and goes, and the E:\DATA path stays although
  // no such file was made here.
  std::vector<std::string> want = {root + "a.mivo", root + "Download/x.mivo", "E:\\DATA\\y.mivo", root + "b.mivo"};
  EXPECT_EQ(l.Names().Lines(), want);
  EXPECT_EQ(l.Count, 4);
}

TEST(BookWavList, LaterCopyOfADuplicateStays) {
  TWavFileNamesList l;
  for (const char* p : {"C:\\a.mivo", "D:\\b.mivo", "C:\\a.mivo"}) l.Add(p);
  l.RemoveDuplicates();
  EXPECT_EQ(l.Names().Lines(), (std::vector<std::string>{"D:\\b.mivo", "C:\\a.mivo"}));
}

TEST(BookWavList, ContentMediaAreFoundByVolumeNameElseTheInstalledCopy) {
  standin::TTempFolder folder;
  std::string root = folder.Path() + "/";
  rtl::ForceDirectories(root + "media/user/BOOK1/Data");
  rtl::ForceDirectories(root + "media/user/book2");
  TCDDirClass cd;
  cd.MediaRoots = {root + "media"};
  cd.SetBookDisc("Book", ": [BOOK1]");
  ASSERT_TRUE(cd.LocateContent(root));
  EXPECT_EQ(cd.Drive, 'D');
  EXPECT_EQ(cd.DataFolder, root + "media/user/BOOK1/Data/");
  EXPECT_TRUE(cd.IsContentPresent(root));
  EXPECT_TRUE(cd.IsContentPath(cd.DataFolder + "lesson.mivo"));
  EXPECT_TRUE(cd.IsContentPath("E:\\data\\lesson.mivo"));

  TCDDirClass lower;
  lower.MediaRoots = cd.MediaRoots;
  lower.SetBookDisc("Book", ": [book1]");
  ASSERT_TRUE(lower.LocateContent(root));
  EXPECT_EQ(lower.Drive, 1);  // no volume named book1: the installed copy
  EXPECT_EQ(lower.DataFolder, root + "lib/book1/Data/");

  // Labels are GBK text, volume and folder names the system's bytes (誠 is D5 5C in GBK).
  rtl::ForceDirectories(root + "media/user/誠书/Data");
  TCDDirClass chinese;
  chinese.MediaRoots = cd.MediaRoots;
  chinese.SetBookDisc("Book", ": [" + rtl::Gbk("誠书") + "]");
  ASSERT_TRUE(chinese.LocateContent(root));
  EXPECT_EQ(chinese.DataFolder, root + "media/user/誠书/Data/");
  EXPECT_TRUE(chinese.IsContentPresent(root));
  // The second GBK byte of 誠 is 5C, the ASCII backslash, and here it ends the label. Taken for a
  // path separator, it would damage the folder name.
  chinese.SetBookDisc("Book", ": [" + rtl::Gbk("誠") + "]");
  ASSERT_TRUE(chinese.LocateContent(root));
  EXPECT_EQ(chinese.DataFolder, root + "lib/誠/Data/");

  // A label from a link cannot lead the installed copy out of the program folder.
  TCDDirClass evil;
  evil.MediaRoots = {};
  evil.SetBookDisc("x", ": [../../etc]");
  evil.LocateContent(root);
  EXPECT_EQ(evil.ContentRoot, root + "lib/etc");
  TCDDirClass shortRoot;
  shortRoot.ContentRoot = "/mnt/abc";
  EXPECT_FALSE(shortRoot.IsContentPath("/mnt/abc/Data/x.mivo"));
}

TEST(BookWavList, DiscPromptAnswersCancel) {
  rtl::TManualServices s;
  TCDDirClass cd;
  cd.SetBookDisc(rtl::Gbk("新概念"), ": [X]");
  s.BoxAnswers.push_back(rtl::mrCancel);
  // True means the user cancelled, not that a disc was found; OK gives false.
  EXPECT_TRUE(cd.PromptForDisc());
  s.BoxAnswers.push_back(rtl::mrOk);
  EXPECT_FALSE(cd.PromptForDisc());
  ASSERT_EQ(s.Boxes.size(), 2u);
  EXPECT_EQ(s.Boxes[0].Caption, rtl::Gbk("找光盘失败"));
  EXPECT_EQ(rtl::GbkToUtf8(s.Boxes[0].Text),
            "在所有光驱中都未找到《新概念》的光盘 !\r\r请将《新概念》的光盘放入光驱。然后按“确定”，或者“取消”。");
}

TEST(BookWavList, TitleHeaderFields) {
  standin::TTempFolder folder;
  std::string root = folder.Path() + "/";
  std::string h(888, '\0');
  h[72] = 10;
  h[84] = 7;
  rtl::WriteFileBytes(root + "defaulttitle.mivo", h + "tail");
  ASSERT_TRUE(ReadTitleHeader(root + "defaulttitle.mivo"));
  EXPECT_EQ(TitleHeaderField(72), 10);
  EXPECT_EQ(TitleHeaderField(84), 7);
  EXPECT_FALSE(ReadTitleHeader(root + "missing.mivo"));
  // The failed read clears what the earlier one left: offset 72 gave 10 above and gives 0 now.
  EXPECT_EQ(TitleHeaderField(72), 0);
}
