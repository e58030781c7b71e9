// Book lists fetched by id, favourites and search, and "mivo://" course links, on the
// main window over a throw-away program folder with stand-in services.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeWidget>

#include "mainwindow/AccountPanel.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/BookShelf.h"
#include "mainwindow/LinkDispatcher.h"
#include "mainwindow/ClassroomHost.h"
#include "LessonWindow.h"
#include "mainwindow/LessonPanels.h"
#include "PackageFixtures.h"
#include "RecordedOpener.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "classframe/ChatFrame.h"
#include "foundation/BookWavList.h"
#include "foundation/HttpThreads.h"
#include "foundation/SiteCookies.h"
#include "foundation/UrlOpener.h"
#include "foundation/VekButton.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/WindowChrome.h"
#include "study/BookRequests.h"
#include "rtl/Gbk.h"
#include "rtl/Random.h"
#include "rtl/Streams.h"
#include "testing/StandInServer.h"
#include "vcl/QtText.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu::lessontest {
namespace {

// Expected texts are written here in UTF-8 while the program's own strings hold GBK bytes, so a
// literal with Chinese in it has to pass through this before it is compared.
std::string G(const char* utf8) { return rtl::Gbk(utf8); }

// The rules behind the list code that need no window. The id in a file name is padded to four
// digits but not cut to them: 7 becomes List0007, 12345 stays whole.
TEST(BookListRules, NamesProgressAndPages) {
  EXPECT_EQ(BookListFilePath("/p/", 7), "/p/Temp/List0007.mivo");
  EXPECT_EQ(BookListFilePath("/p/", 123), "/p/Temp/List0123.mivo");
  EXPECT_EQ(BookListFilePath("/p/", 12345), "/p/Temp/List12345.mivo");
  EXPECT_EQ(BookListRequestUrl("http://h/l.asp", 7, 3),
            "http://h/l.asp?ListID=7&DefaultProductID=3&VersionID=1&CurVersion=9.000940");

  // With a total, number is what is still to come: 200 with 199 left is 1%, and 1000 with 333 left
  // is 66.7%, cut to 66%. With a total of 0, number is the bytes received, negated. Exactly
  // 1048576 bytes still reads as 1024.00KB; 2097152 reads as 2.00MB.
  struct TProgress {
    int32_t total, number;
    const char* text;
  } progress[] = {
      {200, 199, "Loading... 1%"},         {200, 0, "Loading... 100%"},  {1000, 333, "Loading... 66%"},
      {0, -1048576, "Loading... 1024.00KB"}, {0, -2097152, "Loading... 2.00MB"}, {0, -512, "Loading... 0.50KB"},
  };
  for (const auto& p : progress) EXPECT_EQ(ListProgressText(p.total, p.number), p.text) << p.total << " " << p.number;

  // After the last page the search starts over at page 1. A reply that reports no pages at all
  // also leads to page 1, so the next request has a valid page number.
  struct TPage {
    int32_t totalPages, pageNo, next;
  } pages[] = {{3, 1, 2}, {3, 3, 1}, {0, 0, 1}, {1, 1, 1}};
  for (const auto& p : pages) EXPECT_EQ(NextSearchPage(p.totalPages, p.pageNo), p.next);

  // A list named by the classroom lands bare under Temp/.
  struct TName {
    // Only what follows the last slash or backslash of the address is used, and its extension
    // becomes .mivo. An address that leaves no usable name, such as one ending in "..", gives an
    // empty path, which the caller has to treat as no file.
    const char *address, *path;
  } names[] = {
      {"http://h/books/List0042.xml", "/p/Temp/List0042.mivo"},
      {"http://h/a\\..\\..\\evil.mivo", "/p/Temp/evil.mivo"},
      {"http://h/list/..", ""},
      {"", ""},
  };
  for (const auto& n : names) EXPECT_EQ(ClassListFilePath("/p/", n.address), n.path) << n.address;

  // The ".." steps are resolved before the comparison, and the folder has to match as a whole
  // name: /pq/lib/a shares the letters of /p but lies outside it. Letter case counts, and an empty
  // folder holds nothing.
  struct TInside {
    const char *path, *folder;
    bool inside;
  } inside[] = {
      {"/p/lib/List1.mivo", "/p/", true},      {"/P/Lib/List1.mivo", "/p", false},
      {"/p/lib/../../etc/passwd", "/p/", false}, {"/pq/lib/a", "/p/", false},
      {"/p/lib/a", "", false},
  };
  for (const auto& i : inside) EXPECT_EQ(IsInsideFolder(i.path, i.folder), i.inside) << i.path;
}

// A book is added when its BookInfoFile line arrives, so the fields before that line only wait.
// Traced: 11 is added, 12 is dropped for want of that line, 0 is refused as an id, 13 goes on top,
// and the second 11 replaces the first and moves to the top. That leaves 11, 13 with the name A2.
TEST(BookListRules, SearchReplyListsCompleteBooksNewestFirst) {
  rtl::TStringList reply;
  reply.SetText(
      "<BookID>11\r\n<BookName>A\r\n<BookType>1\r\n<BookVersion>1\r\n<BookCurVersion>1\r\n<BookInfoFile>http://h/a\r\n"
      // No BookInfoFile: its values wait and are overwritten by the next book's.
      "<BookID>12\r\n<BookName>B\r\n<BookType>1\r\n<BookVersion>1\r\n<BookCurVersion>1\r\n"
      "<BookID>0\r\n<BookName>Z\r\n<BookInfoFile>http://h/z\r\n"
      "<BookID>13\r\n<BookName>C\r\n<BookType>1\r\n<BookVersion>1\r\n<BookCurVersion>1\r\n<BookInfoFile>http://h/c\r\n"
      "<BookID>11\r\n<BookName>A2\r\n<BookType>1\r\n<BookVersion>1\r\n<BookCurVersion>1\r\n<BookInfoFile>http://h/a2\r\n"
      "<TotalCount>4\r\n<TotalPage>2\r\n<CurPageNo>1\r\n<RecordNo>9\r\n");
  TBookListClass results(200);
  // An entry from an earlier search; it has to be gone after the reply is read, which the count of
  // 2 below shows.
  results.AddBook("old", "x", 99);
  TBookRequestState state;
  ReadSearchReply(reply, results, state);
  ASSERT_EQ(results.Count, 2);
  EXPECT_EQ(results.Ids, (std::vector<int32_t>{11, 13}));
  EXPECT_EQ(results.Names[0], "A2");
  EXPECT_EQ(results.Paths[0], "http://h/a2");
  EXPECT_EQ(results.Paths[1], "http://h/c");
  // The totals are the service's own figures, taken over as sent: 4 here although two books were
  // kept.
  EXPECT_EQ(state.SearchTotalCount, 4);
  EXPECT_EQ(state.SearchTotalPages, 2);
  EXPECT_EQ(state.SearchPageNo, 1);
}

class BookListsTest : public LessonWindowTest {
 protected:
  void SetUp() override {
    LessonWindowTest::SetUp();
    BookRequestState().Reset();
    conv = std::make_unique<TXaudioPlayerThread>();
    // Takes the place of the button's own handler, so a test can count presses of the download
    // button without a download starting.
    form->Lists().VekButton_Download->OnClick = [this](QObject*) { ++downloadsPressed; };
    // The category path that follows every list comes from the stand-in too.
    savedClientUrl = ProgramState().ClientServiceUrl;
    ProgramState().ClientServiceUrl = server.Url("/");
  }
  void TearDown() override {
    ProgramState().ClientServiceUrl = savedClientUrl;
    // The order matters. With the server stopped, the transfers still open come to an end, and the
    // loop runs until no transfer thread lives. Only then do the converter and the window go, so a
    // late completion does not call into a form that is already destroyed.
    server.Stop();
    services().RunUntil([] { return THttpThread::LiveThreads() == 0; });
    conv.reset();
    BookRequestState().Reset();
    LessonWindowTest::TearDown();
  }

  // The version is what a course link compares with the book on disk to tell whether that book is
  // current.
  struct TLesson {
    int32_t id;
    const char* file;
    rtl::TDateTime version;
  };
  // The bytes of a binary book list.
  std::string ListBytes(int32_t listId, const std::vector<TLesson>& lessons, const std::string& cover = {}) {
    // WriteBookListFile writes the global open list, so this borrows it: the list in use is set
    // aside, a made-up one is filled in and written to a scratch file, and the old one is put back
    // before returning. A test can therefore build further replies while a list is open without
    // disturbing it.
    const TOpenBookList saved = BookListState().OpenBookList;
    TOpenBookList& list = BookListState().OpenBookList;
    list = TOpenBookList{};
    list.Header.FileType = "Mivo_List";
    list.Header.ListId = listId;
    list.Header.Title = "Book " + std::to_string(listId);
    for (const TLesson& l : lessons) {
      TBookListRecord r;
      r.BookId = l.id;
      r.Name = "Lesson " + std::to_string(l.id);
      r.FileName = l.file;
      r.Version = l.version;
      list.Records.push_back(r);
    }
    // The header carries the count separately from the records, so the two have to be kept equal
    // by hand.
    list.Header.RecordCount = static_cast<int32_t>(lessons.size());
    list.Cover = cover;
    const std::string scratch = folder.Path("scratch.mivo");
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function has to return the bytes.
    EXPECT_TRUE(WriteBookListFile(scratch));
    std::string bytes;
    rtl::ReadFileBytes(scratch, bytes);
    rtl::DeleteFile(scratch);
    BookListState().OpenBookList = saved;
    return bytes;
  }
  // Creates the folders on the way to the file first, so a test can name a path below lib,
  // Download or Mybook without preparing it.
  void Put(const std::string& name, const std::string& bytes) {
    rtl::ForceDirectories(rtl::ExtractFilePath(folder.Path(name)));
    ASSERT_TRUE(rtl::WriteFileBytes(folder.Path(name), bytes));
  }
  // This also holds at once when no conversion was started, so a caller has to check the converted
  // file as well.
  bool WaitConverted() { return services().RunUntil([&] { return conv->ConvertBusy == 0; }); }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& b : services().Boxes) texts.push_back(b.Text);
    return texts;
  }

  standin::TStandInServer server;
  std::unique_ptr<TXaudioPlayerThread> conv;
  // Addresses still waiting in the browser queue for the book page's browser. Those meant for
  // other browsers are left out, so a test can compare the whole result.
  std::vector<std::string> BookPageUrls() {
    std::vector<std::string> urls;
    for (auto& r : form->Web().BrowserQueue.Waiting())
      if (r.Browser == form->Web().WebBrowser_Book_UI) urls.push_back(r.Url);
    return urls;
  }
  int downloadsPressed = 0;
  std::string savedClientUrl;
};

// ---- the category panel, kept for the form though never shown ----

TEST_F(BookListsTest, CategoryNodesShowWhetherTheyAreOpenAndTheTreeIsNudgedByRandomSteps) {
  QTreeWidget& tree = *form->Lists().TreeView_TypeList;
  auto* node = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Readers")});
  new QTreeWidgetItem(node, QStringList{QStringLiteral("Level 1")});
  // Opened first because a new node is closed, so both passes really change its state. The picture
  // index has to follow, 1 for open and 0 for closed, and be the same whether or not the node is
  // selected.
  for (const auto& [open, index] : std::vector<std::pair<bool, int>>{{true, 1}, {false, 0}}) {
    node->setExpanded(open);
    EXPECT_EQ(node->data(0, TBookLists::kTypeListImageIndexRole).toInt(), index) << open;
    EXPECT_EQ(node->data(0, TBookLists::kTypeListSelectedIndexRole).toInt(), index) << open;
  }

  // The lowest draw steps back, the highest forward: across first, then down.
  struct TEnds : rtl::IRandomSource {
    // Two fixed draws handed out in turn, the lowest possible and then the highest. The click uses
    // the first for the horizontal bar and the second for the vertical one, so 5 becomes 4 across
    // and 6 down.
    uint32_t draws[2] = {0, 0xFFFFFFFFu};
    int next = 0;
    uint32_t Next32() override { return draws[next++ % 2]; }
  } ends;
  rtl::TInstallScope<rtl::IRandomSource> useEnds(ends);
  // Starting in the middle of the range leaves room for a step either way; at 0 or 10 one of the
  // steps would be held back by the end of the bar.
  for (QScrollBar* bar : {tree.horizontalScrollBar(), tree.verticalScrollBar()}) {
    bar->setRange(0, 10);
    bar->setValue(5);
  }
  form->Lists().Buttegwegon1Click();
  EXPECT_EQ(tree.horizontalScrollBar()->value(), 4);
  EXPECT_EQ(tree.verticalScrollBar()->value(), 6);
}

// ---- book list files ----

TEST_F(BookListsTest, AListFetchedByIdIsKeptUnderTempShownAndFollowedByTheBookPage) {
  server.On("/list.asp", standin::TextReply(ListBytes(7, {{101, "Book.mivo", 1}, {102, "Book.mivo", 1}})));
  // Raised by hand so that the wait below has a flag to see fall. Were it still false, the wait
  // could end before the reply has been taken in.
  BookRequestState().ListLoading = true;
  form->Lists().RequestBookList(7, server.Url("/list.asp"));
  ASSERT_TRUE(services().RunUntil([] { return !BookRequestState().ListLoading; }));

  // The list's category path is asked for next, on its own time: only the list's requests count.
  std::vector<std::string> listQueries;
  for (const standin::TRequest& r : server.Requests())
    if (r.Path == "/list.asp") listQueries.push_back(r.Query);
  EXPECT_EQ(listQueries, (std::vector<std::string>{"ListID=7&DefaultProductID=0&VersionID=1&CurVersion=9.000940"}));
  EXPECT_TRUE(rtl::FileExists(folder.Path("Temp/List0007.mivo")));
  EXPECT_EQ(BookRequestState().PendingListId, 7);
  EXPECT_EQ(BookListState().LessonRowCount, 2);
  EXPECT_EQ(BookListState().OpenBookList.Header.ListId, 7);
  EXPECT_EQ(form->Chrome().NavigationState, 3);
  EXPECT_TRUE(services().Boxes.empty());
  EXPECT_EQ(BookPageUrls(), (std::vector<std::string>{ProgramState().ClientServiceUrl + "book/7/index.aspx"}));
}

// A JPEG of w x h, red above and blue below.
std::string TwoToneJpeg(int w, int h) {
  // Two plain halves let a test tell from one pixel in each whether the picture is shown whole and
  // the right way up.
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::red);
  for (int y = h / 2; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(0, 0, 255));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 95);
  return bytes.toStdString();
}

// JPEG does not keep colours exactly and scaling may shift them further, so each channel may be
// off by up to 39.
bool Near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// The list's cover stands whole left of the table, in line with its top, and goes with
// the table and with a list that has none; a cover picture fetched on its own takes its place.
TEST_F(BookListsTest, TheListsCoverStandsBesideTheTable) {
  // Each list id gets an address of its own, so a reply registered earlier cannot answer for a
  // later list. An ASSERT inside the lambda leaves only the lambda; the test goes on, marked as
  // failed.
  auto take = [&](int32_t id, const std::string& cover) {
    const std::string path = "/list" + std::to_string(id) + ".asp";
    server.On(path, standin::TextReply(ListBytes(id, {{101, "Book.mivo", 1}}, cover)));
    BookRequestState().ListLoading = true;
    form->Lists().RequestBookList(id, server.Url(path));
    ASSERT_TRUE(services().RunUntil([] { return !BookRequestState().ListLoading; }));
  };
  take(7, TwoToneJpeg(180, 240));
  vcl::TImage& cover = *form->Lists().Image_title_M;
  QWidget& table = *form->Panel_BookList;
  ASSERT_TRUE(table.isVisibleTo(form.get()));
  ASSERT_TRUE(cover.isVisibleTo(form.get()));
  // 180 x 240 scaled by two thirds, which keeps the proportions.
  EXPECT_EQ(cover.size(), QSize(120, 160));
  EXPECT_EQ(cover.parentWidget(), table.parentWidget());
  EXPECT_EQ(cover.y(), table.y());
  EXPECT_LT(cover.geometry().right(), table.x());
  EXPECT_GE(cover.x(), form->Chrome().Left_Panel->geometry().right());
  const QImage shown = cover.grab().toImage();
  // One point in the upper half and one in the lower: a cover cut off instead of scaled down would
  // not show red at 20 and blue at 140.
  EXPECT_TRUE(Near(shown.pixelColor(60, 20), Qt::red));
  EXPECT_TRUE(Near(shown.pixelColor(60, 140), Qt::blue));
  table.hide();
  EXPECT_FALSE(cover.isVisibleTo(form.get()));
  table.show();
  EXPECT_TRUE(cover.isVisibleTo(form.get()));

  // A cover fetched on its own: a wide one is shown whole; a failed fetch changes nothing.
  server.On("/cover.jpg", standin::TextReply(TwoToneJpeg(240, 120)));
  // The stream and the flag live in this call while the transfer writes to the one and its
  // completion sets the other. The call therefore waits for done, which is set after HeadpicDowned
  // has read the picture.
  auto fetch = [&](const std::string& path) {
    rtl::TMemoryStream picture;
    bool done = false;
    auto* transfer = new TDownloadHttpThread(
        server.Url(path), &picture,
        [&](THttpThread* t) {
          form->Lists().HeadpicDowned(t, picture.Data());
          done = true;
        },
        false, false, "", "", true);
    transfer->Start();
    ASSERT_TRUE(services().RunUntil([&] { return done; }));
  };
  fetch("/cover.jpg");
  // The width is again 120, so the 240 x 120 picture is halved to 60 high; the top edge stays in
  // line with the table.
  EXPECT_EQ(cover.size(), QSize(120, 60));
  EXPECT_EQ(cover.y(), table.y());
  fetch("/gone.jpg");  // not found
  EXPECT_EQ(cover.size(), QSize(120, 60));
  EXPECT_TRUE(cover.isVisibleTo(form.get()));

  take(8, "");
  EXPECT_FALSE(cover.isVisibleTo(form.get()));
}

// The footer's "看看上传的声音" opens, through the token log-in, the list's own page of the
// recordings uploaded for it.
TEST_F(BookListsTest, TheFootersViewUploadsOpensTheListsUploadPage) {
  server.On("/list.asp", standin::TextReply(ListBytes(7, {{101, "Book.mivo", 1}})));
  BookRequestState().ListLoading = true;
  form->Lists().RequestBookList(7, server.Url("/list.asp"));
  ASSERT_TRUE(services().RunUntil([] { return !BookRequestState().ListLoading; }));
  // Installed before the click, so the address is recorded here and no browser is started.
  TRecordedOpener opener;
  rtl::TInstallScope<IUrlOpener> scope(opener);
  QLabel* link = form->Label_ViewUpload;
  const QPoint at(4, link->height() / 2);
  // A click is a press followed by a release. As in Qt's own events, the release names the left
  // button as its cause but no longer lists it among the buttons held down.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent click(type, QPointF(at), link->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(link, &click);
  }
  ASSERT_EQ(opener.Opened.size(), 1u);
  // The page address carries a query of its own, so it has to travel escaped as one value. Left as
  // it is, its "&ProductID=" would be read as a parameter of the log-in address.
  const std::string page = BookListState().OpenBookList.ServiceUrls[2] + "?MainProductID=7&ProductID=" +
                           std::to_string(AccountState().DefaultProductId);
  EXPECT_NE(opener.Opened[0].find("&url=" + UrlEscape(page)), std::string::npos) << opener.Opened[0];
}

// The list's category path: its labels in a row over the list, each opening its page
// of the client site; an address of the reply that leads off the site opens nothing.
TEST_F(BookListsTest, TheCategoryPathFollowsTheListAndItsLabelsOpenTheirSitePages) {
  server.On("/list.asp", standin::TextReply(ListBytes(7, {{101, "Book.mivo", 1}})));
  server.On("/book/path/", standin::TextReply("[Readers]book/list.aspx?c=1\r\nno label\r\n[Level 1]book/c2/\r\n"
                                              "[Away]http://evil.example/x\r\n[Up]book/../../x\r\n"
                                              "[Host]//evil.example/x\r\n"));
  form->Lists().RequestBookList(7, server.Url("/list.asp"));
  // Six lines are kept, the one without a label included, so a line's number stays its place in
  // the reply.
  ASSERT_TRUE(services().RunUntil([&] { return form->Web().BookPathLinks.Count() == 6; }));
  bool asked = false;
  for (const standin::TRequest& r : server.Requests()) asked |= r.Path == "/book/path/" && r.Query == "ID=7";
  EXPECT_TRUE(asked);

  // Boxes reach a pixel past the label on either side, labels stand 22 pixels apart.
  std::vector<int> lines, starts, ends;
  for (int x = 0, last = -1; x < 2000; ++x) {
    const int line = form->Web().BookPathLinkAt(x, 20);
    if (line != last && line >= 0) {
      lines.push_back(line);
      starts.push_back(x);
    }
    if (line != last && last >= 0) ends.push_back(x - 1);
    last = line;
  }
  ASSERT_EQ(lines, (std::vector<int>{0, 2, 3, 4, 5}));
  EXPECT_EQ(starts[0], 21);
  // The 22 pixels between two labels, less the one pixel by which each box reaches into the gap:
  // 22 - 1 - 1 = 20.
  for (size_t k = 0; k + 1 < starts.size(); ++k) EXPECT_EQ(starts[k + 1] - ends[k], 20) << k;
  // The boxes cover rows 14 to 30, both included; one row above or below hits nothing.
  for (const auto& [y, line] : std::vector<std::pair<int, int>>{{13, -1}, {14, 0}, {30, 0}, {31, -1}})
    EXPECT_EQ(form->Web().BookPathLinkAt(starts[0], y), line) << y;

  vcl::TPaintBox& top = *form->Chrome().PaintBox_BookList_Top;
  top.OnMouseMove(&top, {}, starts[1], 20);
  EXPECT_EQ(top.cursor().shape(), Qt::PointingHandCursor);
  // Two pixels before the second box lies in the gap between the boxes, so the cursor has to
  // change back.
  top.OnMouseMove(&top, {}, starts[1] - 2, 20);
  EXPECT_EQ(top.cursor().shape(), Qt::ArrowCursor);

  struct TClick {
    size_t label;
    std::string page;  // empty: nothing opens
  } clicks[] = {{3, ""}, {4, ""}, {2, ""}, {1, "book/c2/"}, {0, "book/list.aspx?c=1"}};
  for (const TClick& c : clicks) {
    // Both are put back before each click, so an address in the queue or a state of 1 can come
    // only from this click.
    form->Web().BrowserQueue.Forget(form->Web().WebBrowser_Book_UI);
    form->Chrome().NavigationState = 3;
    top.OnMouseDown(&top, Qt::LeftButton, {}, starts[c.label] + 1, 20);
    if (c.page.empty()) {
      EXPECT_TRUE(BookPageUrls().empty()) << c.label;
      EXPECT_EQ(form->Chrome().NavigationState, 3) << c.label;
    } else {
      ASSERT_FALSE(BookPageUrls().empty()) << c.label;
      EXPECT_EQ(BookPageUrls().back(), ProgramState().ClientServiceUrl + c.page);
      EXPECT_EQ(form->Chrome().NavigationState, 1);
    }
  }
}

TEST_F(BookListsTest, FailedOrEmptyTransfersSayWhyAndEndTheLoading) {
  struct TCase {
    standin::TReply reply;
    const char* box;
  };
  standin::TReply dropped;
  dropped.DropWithoutReply = true;
  const TCase cases[] = {{standin::TextReply("", 404), "无法连接到网络。"}, {dropped, "无法连接到网络。"}};
  for (const TCase& c : cases) {
    server.On("/list.asp", c.reply);
    // Emptied for each case, so the comparison below also shows that one failure brings exactly
    // one message.
    services().Boxes.clear();
    BookRequestState().ListLoading = true;
    form->Lists().RequestBookList(9, server.Url("/list.asp"));
    ASSERT_TRUE(services().RunUntil([] { return !BookRequestState().ListLoading; }));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{G(c.box)});
  }
  // In batch mode nothing is shown; the row count and the debug button's Tag tell.
  BookRequestState().BatchMode = true;
  services().Boxes.clear();
  // A count left over from an earlier list; the failure has to clear it, since in batch mode no
  // message box tells of it. The address still answers with the last case's dropped connection.
  BookListState().LessonRowCount = 5;
  BookRequestState().ListLoading = true;
  form->Lists().RequestBookList(9, server.Url("/list.asp"));
  ASSERT_TRUE(services().RunUntil([] { return !BookRequestState().ListLoading; }));
  EXPECT_TRUE(services().Boxes.empty());
  EXPECT_EQ(BookListState().LessonRowCount, 0);
  EXPECT_EQ(form->Lesson().Button3->Tag, 20);
}

TEST_F(BookListsTest, OnlyTheLatestListRequestIsTakenIn) {
  standin::TReply slow = standin::TextReply(ListBytes(7, {{101, "Book.mivo", 1}}));
  // Holds back the start of the first reply until the test opens the gate, so the first request is
  // certain to be answered after the second.
  slow.HoldHead = server.NewGate();
  server.On("/slow.asp", slow);
  server.On("/fast.asp", standin::TextReply(ListBytes(8, {{201, "Other.mivo", 1}, {202, "Other.mivo", 1}})));
  form->Lists().RequestBookList(7, server.Url("/slow.asp"));
  // Makes sure the first request has reached the server before the second is sent; otherwise the
  // order of the two would be left to chance.
  ASSERT_TRUE(server.WaitForRequests(1));
  form->Lists().RequestBookList(8, server.Url("/fast.asp"));
  ASSERT_TRUE(services().RunUntil([] { return BookListState().OpenBookList.Header.ListId == 8; }));
  slow.HoldHead->Open();
  // The late reply has to be finished and its queued completion run before the checks. Without the
  // drain they could pass merely because the old list had not been handled yet.
  ASSERT_TRUE(services().RunUntil([] { return THttpThread::LiveThreads() == 0; }));
  services().Drain();
  EXPECT_EQ(BookListState().OpenBookList.Header.ListId, 8);
  EXPECT_EQ(BookListState().LessonRowCount, 2);
  EXPECT_EQ(BookPageUrls(), (std::vector<std::string>{ProgramState().ClientServiceUrl + "book/8/index.aspx"}));
}

// A refresh whose reply fails, never comes or stops short leaves the list that was
// there; one that arrives whole replaces it. Nothing of the transfers stays beside it.
TEST_F(BookListsTest, ARefreshReplacesTheListOnlyWithAWholeReply) {
  const std::string path = BookListFilePath(ProgramState().AppRootPath, 7);
  // Sends one refresh and returns what the list's file holds afterwards. It waits for the threads
  // to end, not for a new list, because the failing replies bring none.
  auto fetch = [&](const standin::TReply& reply) {
    server.On("/list.asp", reply);
    form->Lists().RequestBookList(7, server.Url("/list.asp"));
    EXPECT_TRUE(services().RunUntil([] { return THttpThread::LiveThreads() == 0; }));
    services().Drain();
    std::string bytes;
    rtl::ReadFileBytes(path, bytes);
    return bytes;
  };
  const std::string first = ListBytes(7, {{101, "Book.mivo", 1}});
  ASSERT_EQ(fetch(standin::TextReply(first)), first);

  const std::string second = ListBytes(7, {{101, "Book.mivo", 1}, {102, "Book.mivo", 1}});
  standin::TReply dropped;
  dropped.DropWithoutReply = true;
  standin::TReply cut = standin::TextReply(second);
  // Announces 100 bytes more than are sent, so the transfer ends short although every byte of a
  // complete list has arrived. The announced length is the only sign that something is wanting.
  cut.ContentLength = static_cast<int64_t>(second.size()) + 100;
  const std::pair<const char*, standin::TReply> failures[] = {
      {"not found", standin::TextReply("", 404)}, {"no reply", dropped}, {"cut short", cut}};
  for (const auto& [what, reply] : failures) EXPECT_EQ(fetch(reply), first) << what;
  EXPECT_EQ(fetch(standin::TextReply(second)), second);
  // The list's own file has to be the single entry in its folder, so a partial file left by one of
  // the failed transfers would show here.
  EXPECT_EQ(rtl::ListFolder(rtl::ExtractFilePath(path)), std::vector<std::string>{rtl::ExtractFileName(path)});
}

TEST_F(BookListsTest, APackageArrivingInsteadOfAListIsOpenedAsALesson) {
  // A book file in PCM stands for the package: it is not a list, so it is converted and entered.
  std::string error;
  ASSERT_TRUE(WriteBookFile(folder.Path("served.mivo"), fixtures::SampleBook(), &error)) << error;
  std::string bytes;
  rtl::ReadFileBytes(folder.Path("served.mivo"), bytes);
  server.On("/list.asp", standin::TextReply(bytes));
  BookRequestState().ListLoading = true;
  form->Lists().RequestBookList(12345, server.Url("/list.asp"));
  ASSERT_TRUE(services().RunUntil([] { return !BookRequestState().ListLoading; }));
  const std::string kept = folder.Path("Temp/List12345.mivo");
  EXPECT_TRUE(rtl::FileExists(kept));
  EXPECT_FALSE(rtl::FileExists(kept + "a"));
  std::string last;
  ASSERT_TRUE(BookWavState().WavFileNames.GetName(BookWavState().WavFileNames.LastIndex(), last));
  EXPECT_TRUE(rtl::SamePath(last, kept));
  // Lessons count from 1, so Count is also the index of the last lesson in the directory.
  EXPECT_EQ(StudyState().CurLessonIndex, LessonState().BokInfos->Count);
  EXPECT_EQ(BookListState().LastOpenedBooks.Names[0], G("米沃英语学习平台"));
  EXPECT_TRUE(services().Boxes.empty());
}

TEST_F(BookListsTest, ARequestedLessonWhoseBookIsHereIsEnteredByTimer12WithoutADownload) {
  // AddBook returns the directory index of the book's first lesson, 101; lesson 102 is therefore
  // first + 1.
  const int32_t first = AddBook("Book.mivo", fixtures::SampleBook());
  server.On("/list.asp", standin::TextReply(ListBytes(7, {{101, "Book.mivo", 1}, {102, "Book.mivo", 1}})));
  BookRequestState().RequestedLessonId = 102;
  form->Lists().RequestBookList(7, server.Url("/list.asp"));
  ASSERT_TRUE(services().RunUntil([] { return BookListState().OpenBookList.Header.ListId == 7; }));
  // Taking in the list only notes the lesson to enter and clears the request. The entry itself
  // waits for the timer, which runs when the clock is advanced below.
  EXPECT_EQ(BookRequestState().PendingLessonIndex, first + 1);
  EXPECT_EQ(BookRequestState().RequestedLessonId, 0);
  services().Advance(500);
  EXPECT_EQ(StudyState().CurLessonIndex, first + 1);
  EXPECT_EQ(BookRequestState().PendingLessonIndex, 0);
  EXPECT_EQ(downloadsPressed, 0);

  // Absent, it is selected alone and downloaded; the request waits for it.
  server.On("/list.asp", standin::TextReply(ListBytes(7, {{101, "Book.mivo", 1}, {555, "New.mivo", 1}})));
  BookRequestState().RequestedLessonId = 555;
  form->Lists().RequestBookList(7, server.Url("/list.asp"));
  // Waits for the button press and not for list id 7, because that id is still set from the first
  // reply and the wait would end at once.
  ASSERT_TRUE(services().RunUntil([&] { return downloadsPressed == 1; }));
  // RequestedRow counts from 1 and LessonRows from 0, so row 2 is LessonRows[1].
  EXPECT_EQ(BookRequestState().RequestedRow, 2);
  EXPECT_EQ(BookRequestState().RequestedLessonId, 555);
  EXPECT_EQ(BookListState().LessonRows[0].Selected, 0);
  EXPECT_EQ(BookListState().LessonRows[1].Selected, 1);
}

TEST_F(BookListsTest, ALinksListTransferShowsItsProgressInThePanelCaption) {
  const std::string bytes = ListBytes(7, {{101, "Book.mivo", 1}});
  standin::TReply reply;
  auto gate = server.NewGate();
  // The first byte goes out at once and the rest waits for the gate, which holds the transfer
  // midway long enough for its caption to be read.
  reply.Pieces = {{bytes.substr(0, 1), nullptr}, {bytes.substr(1), gate}};
  // The length gives the progress text its total; with a total of 0, ListProgressText gives a byte
  // count in place of a percentage.
  reply.ContentLength = static_cast<int64_t>(bytes.size());
  server.On("/list.asp", reply);
  ASSERT_TRUE(form->Lists().StartListTransfer(server.Url("/list.asp"), folder.Path("Temp/List0007.mivo"), true));
  const QString first = QStringLiteral("Loading... %1%").arg(1);
  ASSERT_TRUE(services().RunUntil([&] { return form->Lists().Label_BookListCaption->text() == first; }));
  gate->Open();
  ASSERT_TRUE(services().RunUntil([] { return BookListState().OpenBookList.Header.ListId == 7; }));
  EXPECT_EQ(form->Lists().Label_BookListCaption->text(), QStringLiteral("Loading... 100%"));
}

// ---- favourites and search ----

TEST_F(BookListsTest, SearchPagesThroughTheServiceAndPastTheLastPageStartsOver) {
  BookListState().UserServiceRootUrl = "http://127.0.0.1:" + std::to_string(server.Port());
  const std::string path = "/Mivo_ForProduct/search_productlist.asp";
  // The reply says it is page 2 of 2, although the first search named no page. The next-page
  // button therefore wraps round and asks for PageNo=1.
  server.On(path, standin::TextReply(
                      "<BookID>11\r\n<BookName>A\r\n<BookType>1\r\n<BookVersion>1\r\n<BookCurVersion>1\r\n"
                      "<BookInfoFile>http://h/a\r\n<BookID>12\r\n<BookName>B\r\n<BookType>1\r\n<BookVersion>1\r\n"
                      "<BookCurVersion>1\r\n<BookInfoFile>http://h/b\r\n<TotalCount>2\r\n<TotalPage>2\r\n<CurPageNo>2\r\n"));
  form->Edit_Search->setText(vcl::ToQString(G("英语")));
  form->Shelf().VekButton_SearchClick();
  ASSERT_TRUE(services().RunUntil([] { return BookListState().SearchResults.Count == 2; }));
  // The keyword is escaped byte by byte from its GBK form, two bytes to a character, not from
  // UTF-8.
  EXPECT_EQ(server.Requests()[0].Query, "VersionID=1&KeyWord=%D3%A2%D3%EF&CurVersion=9.000940");
  EXPECT_FALSE(form->Shelf().VekButton_NextPage->isHidden());
  EXPECT_FALSE(form->Shelf().Panel_MyFavorite->isHidden());
  // Newest first, no date in search mode, and every entry can be kept.
  EXPECT_EQ(form->Shelf().MyFavoriteCellText(1, 1), "B");
  EXPECT_EQ(form->Shelf().MyFavoriteCellText(2, 1), "");
  EXPECT_EQ(form->Shelf().MyFavoriteCellText(3, 1), G("收藏"));

  form->Shelf().VekButton_NextPageClick();
  ASSERT_TRUE(server.WaitForRequests(2));
  EXPECT_EQ(server.Requests()[1].Query, "VersionID=1&KeyWord=%D3%A2%D3%EF&CurVersion=9.000940&PageNo=1");

  // The hint text is no keyword.
  form->Edit_Search->setText(vcl::ToQString(G("请输入关键词")));
  form->Shelf().VekButton_SearchClick();
  // Gives a request sent by mistake the time to arrive; the count of 2 then shows that none was
  // made.
  services().RunUntil([] { return THttpThread::LiveThreads() == 0; });
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(BookListsTest, FavouritesAreSavedAtOnceFromTheTableAndThePanel) {
  const std::string file = folder.Path("Mybook/MyFaveriteBook.mivo");
  // Reads the file afresh each time, so the ids returned are those on disk and not the list held
  // in memory.
  auto saved = [&] {
    TBookListClass read;
    read.LoadFromFile(file);
    return read.Ids;
  };
  // From the book table's bottom bar: on disk before the program could end.
  BookListState().OpenBookList.Header.ListId = 7;
  BookListState().OpenBookList.Header.Title = "Book 7";
  BookListState().LastOpenedListPath = folder.Path("Temp/List0007.mivo");
  form->Shelf().VekButton_AddToMyFavoriteClick();
  EXPECT_EQ(saved(), std::vector<int32_t>{7});

  // From the latest books: "收藏" keeps it, and the link goes once it is a favourite.
  BookListState().LastOpenedBooks.AddBook("Book 8", "http://h/8", 8);
  form->Shelf().VekButton_MyLatestClick();
  EXPECT_EQ(form->Shelf().MyFavoriteCellText(3, 1), G("收藏"));
  form->Shelf().DrawGrid_MyFavoriteSelectCell(3, 1);
  // The newest favourite goes on top, so book 7 moves to row 2, which is the row deleted below.
  EXPECT_EQ(saved(), (std::vector<int32_t>{8, 7}));
  EXPECT_EQ(form->Shelf().MyFavoriteCellText(3, 1), "");

  // The favourites show "删除", which removes and saves.
  form->Shelf().VekButton_MyFavoriteClick();
  EXPECT_EQ(form->Shelf().MyFavoriteCellText(3, 2), G("删除"));
  form->Shelf().DrawGrid_MyFavoriteSelectCell(3, 2);
  EXPECT_EQ(saved(), std::vector<int32_t>{8});
}

TEST_F(BookListsTest, AnEntryOpensFromDiskOrIsFetchedFromItsService) {
  Put("Mybook/List0031.mivo", ListBytes(31, {{101, "Book.mivo", 1}}));
  server.On("/l.asp", standin::TextReply(ListBytes(32, {{101, "Book.mivo", 1}, {102, "Book.mivo", 1}})));
  TBookListClass& latest = BookListState().LastOpenedBooks;
  // Added first and so shown second: each addition goes on top, which puts the list on disk in row
  // 1 and the served one in row 2.
  latest.AddBook("served", server.Url("/l.asp"), 32);
  latest.AddBook("on disk", folder.Path("Mybook/List0031.mivo"), 31);
  form->Shelf().VekButton_MyLatestClick();
  // setCurrentCell takes the row first, unlike MyFavoriteCellText and
  // DrawGrid_MyFavoriteSelectCell, which take the column first.
  form->Shelf().DrawGrid_MyFavorite->setCurrentCell(1, 1);
  form->Shelf().DrawGrid_MyFavoriteDblClick();
  EXPECT_EQ(BookListState().OpenBookList.Header.ListId, 31);
  EXPECT_TRUE(form->Shelf().Panel_MyFavorite->isHidden());

  form->Shelf().VekButton_MyLatestClick();
  form->Shelf().DrawGrid_MyFavorite->setCurrentCell(2, 1);
  form->Shelf().DrawGrid_MyFavoriteDblClick();
  // The list on disk was open as soon as the double click returned; this one has to come over the
  // network first, so the loop must run.
  ASSERT_TRUE(services().RunUntil([] { return BookListState().OpenBookList.Header.ListId == 32; }));
  EXPECT_TRUE(rtl::FileExists(folder.Path("Temp/List0032.mivo")));
}

// ---- course links ----

TEST_F(BookListsTest, ACourseLinkOpensItsListAndTheLessonItNames) {
  const int32_t first = AddBook("Book.mivo", fixtures::SampleBook());
  // Taken from the book itself, so that lesson 101 is listed with exactly the version on disk and
  // counts as current, while 102 is listed with a later one and has to be downloaded.
  const rtl::TDateTime version = fixtures::SampleBook().Info.VersionTime();
  Put("lib/List0009.mivo", ListBytes(9, {{101, "Book.mivo", version}, {102, "Book.mivo", version + 1}}));
  // The escaped part reads <workdir>lib/List0009.mivo, where <workdir> stands for the program
  // folder, so the link leads to the list written above.
  auto link = [](const char* query) { return std::string("mivo://%3Cworkdir%3Elib%2FList0009.mivo") + query; };
  // handled tells whether the link's list was opened, not whether its lesson was found: lesson 999
  // is missing from the list, yet the link counts as handled. A list that does not exist or lies
  // outside the program folder is not handled.
  struct TCase {
    std::string link;
    bool handled;
    int32_t entered;  // 0: none
    int downloads;
    int32_t waiting;  // the request left for the table once the lesson's book is in
  } cases[] = {
      {link(""), true, 0, 0, 0},                       // no lesson named: the list only
      {link("?CONTENTID=101"), true, first, 0, 0},     // here and current: entered
      {link("?CONTENTID=102"), true, 0, 1, 102},       // here but older than listed: downloaded
      {link("?CONTENTID=999"), true, 0, 0, 0},         // not on the list
      {"mivo://%3Cworkdir%3Elib%2FList0404.mivo", false, 0, 0, 0},
      {"mivo://%3Cworkdir%3E..%2Foutside%2FList0009.mivo", false, 0, 0, 0},
  };
  // A real list outside the program folder, so the last case is turned down for where the file
  // lies and not because it is missing.
  Put("../outside/List0009.mivo", ListBytes(9, {{101, "Book.mivo", version}}));
  for (const TCase& c : cases) {
    StudyState().CurLessonIndex = 0;
    downloadsPressed = 0;
    EXPECT_EQ(form->Lists().OpenLocalCourseLink(c.link), c.handled) << c.link;
    EXPECT_EQ(StudyState().CurLessonIndex, c.entered) << c.link;
    EXPECT_EQ(downloadsPressed, c.downloads) << c.link;
    EXPECT_EQ(BookRequestState().RequestedLessonId, c.waiting) << c.link;
    // The download case leaves 102 waiting here; without the reset the next link would start with
    // that request still open.
    BookRequestState().RequestedLessonId = 0;
    // However it ends, the next link may open a book.
    EXPECT_EQ(conv->ConvertBusy2, 0) << c.link;
  }
  // This file lies beside the test's folder and not in it, so it is removed by hand.
  rtl::DeleteFile(folder.Path("../outside/List0009.mivo"));
}

TEST_F(BookListsTest, ALessonWhoseAudioWaitsInDownloadIsConvertedAndItsPackagesTooWhenAbsent) {
  const fixtures::TPackageParts parts = fixtures::MakeContentPackage(fixtures::SampleBook());
  // The list names Pack.mivo, while what lies in Download is the package Pack.mivm. The two are
  // matched by the name without its extension, and the converted book is written beside the
  // package.
  Put("Download/Pack.mivm", parts.Bytes());
  Put("lib/List0009.mivo", ListBytes(9, {{102, "Pack.mivo", fixtures::SampleBook().Info.VersionTime()}}));
  ASSERT_TRUE(form->Lists().OpenLocalCourseLink("mivo://%3Cworkdir%3Elib%2FList0009.mivo?CONTENTID=102"));
  EXPECT_EQ(BookRequestState().RequestedRow, 1);
  ASSERT_TRUE(WaitConverted());
  EXPECT_TRUE(rtl::FileExists(folder.Path("Download/Pack.mivo")));
  // Once the book is converted, the row has to point at a real lesson. This is checked first
  // because the comparison at the end would also hold with both sides at 0.
  EXPECT_GT(BookListState().LessonRows[0].DirIndex, 0);
  // Converted, the lesson the link named is entered.
  services().Advance(500);
  EXPECT_EQ(StudyState().CurLessonIndex, BookListState().LessonRows[0].DirIndex);
}

TEST_F(BookListsTest, APackageInLibForAnAbsentRowIsConvertedAndTheNamedLessonEnteredAfter) {
  const fixtures::TPackageParts parts = fixtures::MakeContentPackage(fixtures::SampleBook());
  // Unlike a package in Download, one found in lib is converted into Temp, as the file checked
  // below shows.
  Put("lib/Pack.miva", parts.Bytes());
  Put("lib/List0009.mivo", ListBytes(9, {{102, "Pack.mivo", fixtures::SampleBook().Info.VersionTime()}}));
  ASSERT_TRUE(form->Lists().OpenLocalCourseLink("mivo://%3Cworkdir%3Elib%2FList0009.mivo?CONTENTID=102"));
  // State 255 is "not here": the package is taken.
  EXPECT_EQ(BookListState().LessonRows[0].State, 9);
  // The link call returns while the conversion is still to finish, so the lesson cannot have been
  // entered yet.
  EXPECT_EQ(StudyState().CurLessonIndex, 0);
  ASSERT_TRUE(WaitConverted());
  EXPECT_TRUE(rtl::FileExists(folder.Path("Temp/Pack.mivo")));
  services().Advance(50);
  EXPECT_EQ(StudyState().CurLessonIndex, BookListState().LessonRows[0].DirIndex);
  // Needed beside the comparison above, which would also hold if the row had no lesson and none
  // had been entered, 0 on both sides.
  EXPECT_GT(StudyState().CurLessonIndex, 0);
  // The timer that waits for the conversion has to stop once the lesson is entered, or it would go
  // on firing with nothing left to wait for.
  EXPECT_FALSE(form->Lists().TimerConversionWait.Enabled());
}

TEST_F(BookListsTest, TheClassroomOpensOnlyWebAddressesInTheBrowser) {
  struct TOpener : IUrlOpener {
    bool OpenUrl(const std::string& url) override {
      Urls.push_back(url);
      return true;
    }
    std::vector<std::string> Urls;
  } opener;
  rtl::TInstallScope<IUrlOpener> scope(opener);
  for (const char* text : {"http://a.example/x", "file:///etc/passwd", "HTTPS://b.example", "javascript:alert(1)"})
    form->Classroom().HandleClassroomRequest(1, text);
  EXPECT_EQ(opener.Urls, (std::vector<std::string>{"http://a.example/x", "HTTPS://b.example"}));
  EXPECT_TRUE(form->Classroom().ClassroomAudioRequest(2));
}

// The classroom frame's account requests reach the account: the log-in panel, the learner's
// space and the profile page.
TEST_F(BookListsTest, TheClassroomsAccountRequestsReachTheAccount) {
  TRecordedOpener opener;
  rtl::TInstallScope<IUrlOpener> scope(opener);
  struct TCase {
    int kind;
    const char* action;  // the account page opened; null: the log-in panel shown
  };
  // Kinds 4 and 5 open an account page; 2 and 9 bring up the log-in panel.
  for (const TCase& c : {TCase{2, nullptr}, TCase{4, "&Action=MySpace"}, TCase{5, "&Action=EditProfile"}, TCase{9, nullptr}}) {
    SCOPED_TRACE(c.kind);
    // Both are reset for each kind, so a page opened or a panel shown by the case before cannot
    // pass for this one's result.
    opener.Opened.clear();
    form->Panel_LogIn->hide();
    // Raised on the frame itself and not on the form's handler, so the connection between the two
    // is tested as well.
    form->Classroom().Frame_Chat_Client1->OnFrameEvent(c.kind, "");
    if (c.action) {
      ASSERT_EQ(opener.Opened.size(), 1u);
      EXPECT_TRUE(opener.Opened[0].ends_with(c.action)) << opener.Opened[0];
      EXPECT_TRUE(form->Panel_LogIn->isHidden());
    } else {
      EXPECT_TRUE(opener.Opened.empty());
      EXPECT_FALSE(form->Panel_LogIn->isHidden());
    }
  }
}

TEST_F(BookListsTest, ProductLinksToCourseListsReachTheCourseLinkOpener) {
  Put("lib/List0009.mivo", ListBytes(9, {{101, "Book.mivo", 1}}));
  // Sent through the general link dispatcher and not straight to OpenLocalCourseLink. The list is
  // open when the call returns, and the flag checked below records that it came from a local
  // course.
  form->Links().DispatchLinkAction("mivo://%3Cworkdir%3Elib%2FList0009.mivo");
  EXPECT_EQ(BookListState().OpenBookList.Header.ListId, 9);
  EXPECT_TRUE(form->Lists().LessonListFromLocalCourse);
}

}  // namespace
}  // namespace vizu::lessontest
