#include "ListsTestFolder.h"

#include "book/BokInfos.h"
#include "authoring/BookWriter.h"
#include "book/BookFile.h"
#include "book/ClientSettings.h"
#include "book/ContentPackage.h"
#include "book/LessonState.h"
#include "foundation/MachineIdentity.h"
#include "foundation/SiteCookies.h"
#include "foundation/UrlOpener.h"
#include "study/StudyState.h"
#include "net/Cookies.h"
#include "net/Http.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Services.h"
#include "testing/ManualServices.h"
#include "testing/StandInServer.h"

using namespace vizu;

namespace {

// The manual services' clock stands in January 2026, while the cookie file judges
// expiry by the real clock: cookies set here must outlive the real date.
constexpr int32_t kLongDays = 36500;

// Gives a test its own cookie file, program state and client settings on top of the list folder.
// Lesson state and the English flag of the study state are not covered by the installed copies
// below, so SetUp and TearDown set them by hand.
class ClientSettingsTest : public ListsFolderTest {
 protected:
  void SetUp() override {
    ListsFolderTest::SetUp();
    net::SetCookieFilePath(root + "cookies.txt");
    // ReadClientStyle turns this flag on for language 1. Cleared here, it cannot leak from one
    // test into another that expects it to be off.
    StudyState().EnglishUi = false;
  }
  void TearDown() override {
    net::SetCookieFilePath("");
    LessonState().Reset();
    ListsFolderTest::TearDown();
  }
  // The test's own program state and client settings, as at start.
  rtl::TInstalledCopy<TProgramState> program_;
  rtl::TInstalledCopy<TClientSettings> client_;
  rtl::TManualServices services_;
};

// A one-lesson book whose info record names it and carries its version time.
std::string OneLessonBook(int32_t lessonId, const std::string& name, double version) {
  // The result is a playable wave with the book data behind it. The wave header carries the sample
  // length, so it is built from the same buffer that is written right after it, and WriteBookData
  // must come last. The id, name and version given here are the values that ReadDownloadedBookInfo
  // is expected to return.
  TBookContent book;
  book.Samples.assign(2000, '\0');
  rtl::PutShortString(reinterpret_cast<char*>(book.Info.Bytes.data()) + 4, 188, name);
  book.Info.SetVersionTime(version);
  book.Lessons.emplace_back();
  book.Lessons.back().Entry.LessonId = lessonId;
  rtl::TMemoryStream out;
  out.Write(PcmWaveHeader(book.SampleRate, static_cast<uint32_t>(book.Samples.size())));
  out.Write(book.Samples);
  EXPECT_TRUE(WriteBookData(out, book));
  return out.Data();
}

// A pane takes the three keys from the first three lines in their order only, and
// reads no language file.
TEST_F(ClientSettingsTest, APaneReadsTheClientStyleLinesInOrder) {
  struct Case {
    const char* text;
    int32_t style, group;
    bool hex;
  } cases[] = {
      {"[ClientGroupID]4\r\n[ClientStyle]2\r\n", 0, 0, false},
      {"[ClientStyle]2\r\n[clientgroupid]x\r\n[ClientHexDowload]1\r\n", 2, 0, true},
      {"[ClientStyle]7\r\n[ClientHexDowload]1\r\n", 7, 0, false},
      {"[ClientStyle]5\r\n[ClientGroupID]9\r\n[ClientHexDowload]2\r\n[ClientLanguage]1\r\n", 5, 9, false},
  };
  // This file exists so that the empty UiTextList checked after the loop means something: the last
  // row names language 1, and reading it would have filled the list.
  Put("lib/Language1.ini", "English\r\n");
  ProgramState().Rules = TContentRules::BookPane;
  for (const Case& c : cases) {
    Put("lib/ClientStyle.ini", c.text);
    ReadClientStyle();
    EXPECT_EQ(ClientSettings().ClientStyle, c.style) << c.text;
    EXPECT_EQ(ClientSettings().ClientGroupId, c.group) << c.text;
    EXPECT_EQ(ClientSettings().ClientHexDownload, c.hex) << c.text;
  }
  ProgramState().Rules = TContentRules::Program;
  EXPECT_TRUE(ProgramState().UiTextList.Empty());
  // The program finds its keys on any line.
  Put("lib/ClientStyle.ini", cases[0].text);
  ReadClientStyle();
  EXPECT_EQ(ClientSettings().ClientStyle, 2);
}

TEST_F(ClientSettingsTest, ClientStyleAndLanguageFile) {
  // The style key appears twice, as 11 and then as 3, and 3 is the result. The language value "x"
  // is no number and counts as 0, which selects Language0.ini.
  Put("lib/ClientStyle.ini",
      "[clientstyle]11\r\nno key here 5\r\n[ClientHexDowload]1\r\n[ClientAgent]agent x\r\n"
      "[ClientLanguage]x\r\n[ClientStyle]3\r\n");
  Put("lib/Language0.ini", "zero\r\none\r\n");
  ReadClientStyle();
  EXPECT_EQ(ClientSettings().ClientStyle, 3);
  EXPECT_TRUE(ClientSettings().ClientHexDownload);
  EXPECT_EQ(ClientSettings().ClientAgent, "agent x");
  EXPECT_EQ(ClientSettings().ClientLanguage, 0);
  EXPECT_EQ(ProgramState().UiTextList, (rtl::TStringList{"zero", "one"}));
  EXPECT_FALSE(ClientSettings().EnglishInterface || StudyState().EnglishUi);

  // This text has no style key, so the earlier 3 must fall back to 0: a read starts from defaults
  // and does not keep values from the file before. Language 1 also switches on the three English
  // flags.
  Put("lib/ClientStyle.ini", "[ClientLanguage]1\r\n[ClientHexDowload]2\r\n");
  Put("lib/Language1.ini", "English\r\n");
  ReadClientStyle();
  EXPECT_EQ(ClientSettings().ClientStyle, 0);
  EXPECT_FALSE(ClientSettings().ClientHexDownload);
  EXPECT_EQ(ProgramState().UiTextList, (rtl::TStringList{"English"}));
  EXPECT_TRUE(ClientSettings().EnglishInterface && ClientSettings().EnglishClassroom && StudyState().EnglishUi);

  // There is no Language7.ini, so the list ends up empty and does not keep the English text of the
  // previous read.
  Put("lib/ClientStyle.ini", "[ClientLanguage]7\r\n");
  ReadClientStyle();
  EXPECT_TRUE(ProgramState().UiTextList.Empty());

  // Without the file the language stays and its file is not read again.
  rtl::DeleteFile(root + "lib/ClientStyle.ini");
  // A marker value: if ReadClientStyle touched the list at all, "kept" would be gone. The language
  // number 7 is left over from the read above.
  ProgramState().UiTextList = {"kept"};
  ReadClientStyle();
  EXPECT_EQ(ClientSettings().ClientLanguage, 7);
  EXPECT_EQ(ProgramState().UiTextList, (rtl::TStringList{"kept"}));
}

TEST_F(ClientSettingsTest, SchoolSettingsAndPageAddresses) {
  ProgramState().ClientServiceUrl = "http://client.test/";
  ReadSchoolSettings();
  EXPECT_EQ(ClientSettings().BookPageUrl, "http://client.test/Book/");
  EXPECT_EQ(ClientSettings().RoomPageUrl, "http://client.test/Room/");
  EXPECT_EQ(ClientSettings().HelpPageUrl, "http://client.test/help/");

  // The style stays 11 for this read and the next, so the school file is what makes the
  // difference: without it the book address stays plain, with id S42 it gains "?schoolid=S42". The
  // help address stays plain in both.
  ClientSettings().ClientStyle = 11;
  ReadSchoolSettings();  // no school file: no school id either
  EXPECT_EQ(ClientSettings().BookPageUrl, "http://client.test/Book/");

  Put("lib/School.ini",
      "[School_Title]" + rtl::Gbk("实验中学") + "\r\n[school_id]S42\r\n[School_Home]http://school.test/\r\n"
      "[School_HeadImage]logo.gif\r\n[School_LoginImage]..\\..\\login.png\r\n[Other]x\r\n");
  Put("lib/logo.gif", "\xFF\xD8\xFF\xE0jpeg");
  Put("lib/login.png", "\x89PNG\r\n\x1A\n");
  // Picture names are adjusted on the way in. logo.gif holds JPEG bytes and becomes logo.jpg,
  // while "..\..\login.png" loses its folders and is looked up in lib.
  ReadSchoolSettings();
  EXPECT_EQ(ClientSettings().SchoolTitle, rtl::Gbk("实验中学"));
  EXPECT_EQ(ClientSettings().SchoolId, "S42");
  EXPECT_EQ(ClientSettings().SchoolHome, "http://school.test/");
  EXPECT_EQ(ClientSettings().SchoolHeadImage, "logo.jpg");
  EXPECT_EQ(ClientSettings().SchoolLoginImage, "login.png");
  EXPECT_EQ(ClientSettings().BookPageUrl, "http://client.test/Book/?schoolid=S42");
  EXPECT_EQ(ClientSettings().RoomPageUrl, "http://client.test/Room/?schoolid=S42");
  EXPECT_EQ(ClientSettings().HelpPageUrl, "http://client.test/help/");

  // For this style the teacher site's address replaces the service address that the page addresses
  // were built from.
  ClientSettings().ClientStyle = 10;
  ClientSettings().TeacherSiteUrl = "http://teachers.test/";
  ApplyEditionSiteBase();
  EXPECT_EQ(ProgramState().ClientServiceUrl, "http://teachers.test/");
}

TEST_F(ClientSettingsTest, PictureExtensionsFollowTheContent) {
  Put("lib/logo.gif", "\xFF\xD8\xFF\xE0 jpeg");
  Put("lib/logo", "\xFF\xD8\xFF\xE0 jpeg");
  Put("lib/pic.PNG", "\x89PNG\r\n\x1A\n");
  Put("lib/pic.bmp", "BM......");
  Put("lib/odd.bmp", "GIF89a");
  // The type is judged by the first bytes of the file, and the last three letters of the name are
  // made to match. A name without a dot gets the letters appended, so "logo" becomes "logojpg".
  // "pic.PNG" already matches when case is ignored and stays as it is. GIF content and a missing
  // file both give an empty name, and folder parts are dropped.
  struct Case {
    std::string name, expected;
  } cases[] = {
      {"logo.gif", "logo.jpg"}, {"logo", "logojpg"},  {"pic.PNG", "pic.PNG"},
      {"pic.bmp", "pic.bmp"},   {"odd.bmp", ""},      {"none.jpg", ""},
      {"../lib/logo.gif", "logo.jpg"},
  };
  for (const auto& c : cases) {
    // Starting from a non-empty value proves that a failed match clears the output and does not
    // merely leave it alone.
    std::string name = "stale";
    MatchImageExtension(c.name, name);
    EXPECT_EQ(name, c.expected) << c.name;
  }
  // The renamed picture is a copy, so the file under its old name is still there for the next row
  // or the next start.
  EXPECT_EQ(Get("lib/logo.jpg"), Get("lib/logo.gif"));
  EXPECT_TRUE(rtl::FileExists(root + "lib/logojpg"));
}

TEST_F(ClientSettingsTest, DownloadedBookInfoAndOpeningDownloadedFiles) {
  // The two high bytes hold letters and the low 16 bits a number. This id therefore spells "EN"
  // and 12, which gives the file name EN0012a.mivo with the number padded to four digits.
  const int32_t id = ('E' << 24) | ('N' << 16) | 12;
  Put("Download/book.mivo", OneLessonBook(id, rtl::Gbk("课本"), 45000.5));
  TBookListRecord record;
  // The result 2 stands for a book file that was read; the package and the list further down both
  // give 0.
  ASSERT_EQ(ReadDownloadedBookInfo(record, root + "Download/book.mivo"), 2);
  EXPECT_EQ(record.BookId, id);
  EXPECT_EQ(record.Name, rtl::Gbk("课本"));
  EXPECT_EQ(record.Version, 45000.5);
  EXPECT_EQ(record.FileSize, rtl::FileSize(root + "Download/book.mivo") / 1024);
  EXPECT_EQ(record.FileName, "EN0012a.mivo");
  EXPECT_EQ(record.Reserved238, 1);

  // Id bytes that spell a folder never leave the download folder.
  Put("Download/odd.mivo", OneLessonBook(('.' << 24) | ('/' << 16) | 7, "x", 0));
  // The letters here would be "." and "/". They are left out of the name, so just the padded
  // number 7 and the suffix remain.
  ASSERT_EQ(ReadDownloadedBookInfo(record, root + "Download/odd.mivo"), 2);
  EXPECT_EQ(record.FileName, "0007a.mivo");

  // A package whose own book data does not read is refused, never taken for a list.
  Put("Download/package.mivo", std::string(100, 'x') + std::string(10, '*') + std::string(2000, 'y'));
  EXPECT_EQ(ReadDownloadedBookInfo(record, root + "Download/package.mivo"), 0);
  Put("Download/list.mivo", "<FileType>Mivo_List\r\n<File_LessonID>4\r\n");
  EXPECT_EQ(ReadDownloadedBookInfo(record, root + "Download/list.mivo"), 0);

  // The same list opens further down by its plain path, so it is the prefix that gets this one
  // refused. This refusal, the missing file and the book file are all silent; the package is the
  // one that shows a box.
  EXPECT_FALSE(OpenDownloadedFile(0, 1, "MIVO://" + root + "Download/list.mivo"));
  EXPECT_FALSE(OpenDownloadedFile(0, 0, root + "Download/missing.mivo"));
  EXPECT_FALSE(OpenDownloadedFile(0, 1, root + "Download/book.mivo"));
  EXPECT_TRUE(services_.Boxes.empty());
  EXPECT_FALSE(OpenDownloadedFile(0, 1, root + "Download/package.mivo"));
  ASSERT_EQ(services_.Boxes.size(), 1u);
  EXPECT_EQ(services_.Boxes[0].Text, BadPackageText());
  EXPECT_TRUE(ClientSettings().OpenedListPath.empty());
  // The refusals before this left OpenedListPath empty. A success sets it and loads the list's
  // records into the global book list.
  ASSERT_TRUE(OpenDownloadedFile(0, 1, root + "Download/list.mivo"));
  EXPECT_EQ(ClientSettings().OpenedListPath, root + "Download/list.mivo");
  EXPECT_EQ(BookListState().OpenBookList.Records.at(0).BookId, 4);
}

// A pane takes in a book file from the local disk: copied into the download folder
// under the name its id spells, its lessons registered, its record put in my list.
// Opened again, only the list is read.
TEST_F(ClientSettingsTest, APaneOpensALocalBookFile) {
  // The bytes 0x45 and 0x4E are "E" and "N", and the low half is 1, hence EN0001a.mivo whatever
  // the file on the desktop is called.
  const int32_t id = 0x454E0001;
  Put("Desktop/book.mivo", OneLessonBook(id, rtl::Gbk("课本"), 45000.5));
  InitLessonDirectory();
  EXPECT_FALSE(OpenDownloadedFile(0, 1, root + "Desktop/book.mivo"));  // the program opens no book file here
  ASSERT_TRUE(OpenLocalBookFile(0, 1, root + "Desktop/book.mivo"));
  EXPECT_EQ(Get("Download/EN0001a.mivo"), Get("Desktop/book.mivo"));
  EXPECT_EQ(BookWavState().WavFileNames.Names(), (rtl::TStringList{root + "Download/EN0001a.mivo"}));
  const int32_t lesson = LessonState().BokInfos->FindLesson(id);
  ASSERT_GT(lesson, 0);
  // The index points into WavFileNames, where the copy in the download folder is the first entry.
  EXPECT_EQ(LessonState().BokInfos->GetLesson(lesson).BookFileIndex, 0);
  EXPECT_EQ(ClientSettings().OpenedListPath, root + "Lib/MyList.mivo");
  ASSERT_TRUE(ReadBookListFile(root + "Lib/MyList.mivo"));
  ASSERT_EQ(BookListState().OpenBookList.Records.size(), 1u);
  EXPECT_EQ(BookListState().OpenBookList.Records[0].FileName, "EN0001a.mivo");
  EXPECT_EQ(BookListState().OpenBookList.Header.Title, rtl::Gbk("我的列表"));

  const int32_t lessons = LessonState().BokInfos->Count;
  ASSERT_TRUE(OpenLocalBookFile(0, 1, root + "Desktop/book.mivo"));
  EXPECT_EQ(LessonState().BokInfos->Count, lessons);
  EXPECT_EQ(BookWavState().WavFileNames.Count, 1);
  // The list is read from disk again, so the count tells what the second opening left in the file,
  // not what was still in memory.
  ASSERT_TRUE(ReadBookListFile(root + "Lib/MyList.mivo"));
  EXPECT_EQ(BookListState().OpenBookList.Records.size(), 1u);
}

TEST_F(ClientSettingsTest, BookLibraryRegistersDownloadsAndTakesOverTheCookieLogin) {
  // Of these three names one.mivo alone can be registered: gone.mivo has no file, and the third
  // leads out of the download folder.
  Put("Lib/DefaultList.mivo",
      "<FileType>Mivo_List\r\n<File_LessonID>1\r\n<File_FileName>one.mivo\r\n"
      "<File_LessonID>2\r\n<File_FileName>gone.mivo\r\n<File_LessonID>3\r\n<File_FileName>..\\lib\\Default.mivo\r\n");
  Put("Download/one.mivo", OneLessonBook(1, "one", 1));
  Put("Download/two.mivo", OneLessonBook(2, "two", 1));
  // two.mivo is new, ONE.MIVO is a duplicate because names are compared without case, and the last
  // line points outside the folder. The list file is used up by the call and deleted.
  Put("Download/FileNameList.mivo", "two.mivo\r\nONE.MIVO\r\n../../etc/passwd\r\n");
  Put("lib/Default.mivo", "not in the download folder");
  SetSiteCookie("MivoClient_UserName", "learner", kLongDays);
  SetSiteCookie("MivoClient_UserID", "42", kLongDays);
  SetSiteCookie("MivoClient_UserPass", "code", kLongDays);

  // Registered beforehand, this file must keep its place at the front and appear once. It holds no
  // book, so the lesson of one.mivo still becomes lesson 1.
  BookWavState().WavFileNames.Add(root + "lib/Default.mivo");
  InitLessonDirectory();
  InitBookLibrary();
  EXPECT_EQ(BookWavState().WavFileNames.Names(),
            (rtl::TStringList{root + "lib/Default.mivo", root + "Download/one.mivo", root + "Download/two.mivo"}));
  EXPECT_FALSE(rtl::FileExists(root + "Download/FileNameList.mivo"));
  EXPECT_EQ(LessonState().BokInfos->FindLesson(1), 1);
  EXPECT_EQ(LessonState().BokInfos->FindLesson(2), 2);
  EXPECT_EQ(ProgramState().LoginAccount.UserName, "learner");
  EXPECT_EQ(ProgramState().LoginAccount.UserID, 42);
  EXPECT_EQ(ProgramState().LoginAccount.Code, "code");
  EXPECT_EQ(ProgramState().LoginAccount.CpuId, GetCpuId().substr(0, 39));
  EXPECT_EQ(GetSiteCookie("MivoClient_UserName"), "");
  EXPECT_EQ(GetSiteCookie("MivoClient_UserID"), "");

  // Without a usable id nothing is taken over and the cookies stay.
  SetSiteCookie("MivoClient_UserName", "learner", kLongDays);
  SetSiteCookie("MivoClient_UserID", "abc", kLongDays);
  // This second call replaces the account taken over above: "abc" is no number, so the id falls
  // back to 0 and the machine id to "__".
  InitBookLibrary();
  EXPECT_EQ(ProgramState().LoginAccount.UserID, 0);
  EXPECT_EQ(ProgramState().LoginAccount.CpuId, "__");
  EXPECT_EQ(GetSiteCookie("MivoClient_UserName"), "learner");

  // A pane takes a name of at most 25 characters and leaves the page its log-in.
  ProgramState().Rules = TContentRules::BookPane;
  SetSiteCookie("MivoClient_UserName", std::string(30, 'n'), kLongDays);
  SetSiteCookie("MivoClient_UserID", "42", kLongDays);
  InitBookLibrary();
  ProgramState().Rules = TContentRules::Program;
  EXPECT_EQ(ProgramState().LoginAccount.UserName, std::string(25, 'n'));
  EXPECT_EQ(ProgramState().LoginAccount.UserID, 42);
  EXPECT_EQ(GetSiteCookie("MivoClient_UserID"), "42");
}

TEST_F(ClientSettingsTest, TokenHandOffReachesThePageWithEveryValueWhole) {
  standin::TStandInServer server;
  server.On("/user/token_login.jsp", standin::TReply{});
  ProgramState().SiteRootUrl = server.Url("");
  // Pages write these cookies; stored escaped, they read back with "&" and "=".
  ASSERT_TRUE(net::SetUrlCookie(ProgramState().SiteRootUrl, "TokenID", "t1%26url%3Dhttp://evil"));
  ASSERT_TRUE(net::SetUrlCookie(ProgramState().SiteRootUrl, "TokenStr", "x%26url%3Dhttp://evil"));
  SetSiteCookie("UserNickName", rtl::Gbk("小") + " Ming", kLongDays);
  SetSiteCookie("UserName", "li", kLongDays);
  ClientSettings().ThirdClient = "qq&url=x";
  ProgramState().LoginAccount.UserID = 42;
  ClientSettings().ClientLanguage = 1;
  ClientSettings().SchoolId = "S9#&url=y";
  // Stands in for the browser. It records the address and also fetches it, so the test can compare
  // what really went over the wire.
  struct TFetchingOpener : IUrlOpener {
    std::vector<std::string> opened;
    bool OpenUrl(const std::string& url) override {
      opened.push_back(url);
      net::THttpRequest request;
      request.Url = url;
      EXPECT_EQ(net::HttpPerform(request, {}).Stage, net::THttpStage::Done);
      return true;
    }
  } opener;
  rtl::TInstallScope<IUrlOpener> useOpener(opener);
  std::vector<std::string>& opened = opener.opened;

  OpenTokenLoginPage("view&x=1", "http://a/b?c=d#e");
  ASSERT_EQ(opened.size(), 1u);
  // The request list is read after this wait; asking for its first entry earlier could find it
  // empty.
  ASSERT_TRUE(server.WaitForRequests(1));
  const standin::TRequest request = server.Requests().at(0);
  EXPECT_EQ(request.Path, "/user/token_login.jsp");
  // In the values "&", "#", "?" and the space are escaped, while "=", ":" and "/" stay. The
  // nickname goes out as its GBK bytes, D0 A1 for the one Chinese character.
  EXPECT_EQ(request.Query,
            "tokenID=t1%26url=http://evil&thirdclient=qq%26url=x&tokenStr=x%26url=http://evil"
            "&userNickName=%D0%A1%20Ming&userName=li&userID=42"
            "&CurVersion=9.00094&lang=1&SchoolID=S9%23%26url=y&action=view%26x=1&url=http://a/b%3Fc=d%23e");

  // Only web addresses reach the opener.
  ProgramState().SiteRootUrl = "file:///etc";
  // The count stays at 1 because a file address is dropped before the opener is called.
  OpenTokenLoginPage("a", "b");
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
