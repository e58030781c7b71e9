/*
 * Checks how books on the learner's own disk are reached through the lessons tab and, offline,
 * through a page the program writes itself. The windowed tests share the folder and recent list
 * prepared in the fixture, then click real buttons or call a browser's navigation handler
 * directly. A redirect is judged by the request left waiting in the browser queue, not by a loaded
 * page. Going offline therefore has to come before the navigation under test. The last test needs
 * no window and checks the link parser by itself.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <algorithm>
#include <filesystem>

#include "mainwindow/AccountPanel.h"
#include "LessonWindow.h"
#include "mainwindow/LessonPanels.h"
#include "book/ClientSettings.h"
#include "foundation/BookWavList.h"
#include "foundation/VekButton.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/LocalBooks.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/WindowChrome.h"
#include "rtl/Gbk.h"
#include "rtl/Streams.h"
#include "vcl/QtText.h"

using namespace vizu;

namespace {

// A program folder with the bundled book and the offline page, a recent book of the
// learner's own and a recent entry whose file is gone.
class OfflineRoad : public lessontest::LessonWindowTest {
 protected:
  void SetUp() override {
    LessonWindowTest::SetUp();
    std::filesystem::create_directories(folder.Path("lib"));
    // copy_file without options throws if the source is missing or the target exists, so a missing
    // bundled file fails in set-up.
    for (const char* file : {"lib/Default.mivo", "lib/offline.html"})
      std::filesystem::copy_file(rtl::ExecutableFolder() + file, folder.Path(file));
    ownBook = GetBookWavFileName(folder.AddBook("mine.mivo", fixtures::SampleBook()));
    TBookListClass& recent = BookListState().LastOpenedBooks;
    // Nothing creates gone.mivo. Two recent entries plus the bundled book would make three, so the
    // list test's count of 2 shows that this one is dropped.
    recent.AddBook(rtl::Gbk("旧书"), folder.Path("gone.mivo"), 8);
    recent.AddBook(rtl::Gbk("我的图书"), ownBook, 7);
  }
  std::string ownBook;
};

TEST_F(OfflineRoad, TheLessonsTabListsTheBooksHereDefaultFirstAndOpensThem) {
  form->Chrome().VekButton_Panel_Lesson->Click();
  ASSERT_TRUE(form->Web().Panel_LocalBooks->isVisibleTo(form.get()));
  // No mode pop-up stays open over the page.
  EXPECT_TRUE(form->Panel_Operation_Right_1->isHidden());
  EXPECT_TRUE(form->Panel_Operation_Right_2->isHidden());
  QListWidget& list = *form->Web().ListBox_LocalBooks;
  // Fatal on purpose: item() returns null past the end, and the next lines dereference rows 0 and
  // 1.
  ASSERT_EQ(list.count(), 2);
  EXPECT_TRUE(list.item(0)->text().startsWith(vcl::ToQString(rtl::Gbk("米沃自带图书"))));
  EXPECT_TRUE(list.item(1)->text().startsWith(vcl::ToQString(rtl::Gbk("我的图书"))));

  list.setCurrentRow(1);
  form->Web().VekButton_OpenLocalBook->Click();
  ASSERT_TRUE(LessonIsOpen());
  EXPECT_FALSE(form->Web().Panel_LocalBooks->isVisibleTo(form.get()));
  EXPECT_EQ(form->Chrome().NavigationState, 3);

  // With a lesson open the tab shows the lesson, not the list.
  form->Chrome().VekButton_Home->Click();
  form->Chrome().VekButton_Panel_Lesson->Click();
  EXPECT_FALSE(form->Web().Panel_LocalBooks->isVisibleTo(form.get()));
}

TEST_F(OfflineRoad, OfflineTheWebPanelsShowOurPageWhoseLinksOpenTheBooksHere) {
  TWebBrowserWithUI* book = form->Web().WebBrowser_Book_UI;
  const std::string site = "http://book.mivo.example/Book/";
  bool cancel = false;
  book->OnBeforeNavigate(site, true, cancel);
  EXPECT_FALSE(cancel) << "online the page itself loads";

  form->Account().Vek_Offline->Click();
  for (TWebBrowserWithUI* browser : {form->Web().WebBrowser_Home_UI, book}) {
    // Reset for each browser, or a true left by the previous call would hide a handler that no
    // longer cancels.
    cancel = false;
    browser->OnBeforeNavigate(site, true, cancel);
    EXPECT_TRUE(cancel);
    const auto& waiting = form->Web().BrowserQueue.Waiting();
    EXPECT_NE(std::find(waiting.begin(), waiting.end(), TBrowserQueue::TRequest{browser, form->Web().OfflinePageUrl()}),
              waiting.end());
  }
  std::string page;
  ASSERT_TRUE(rtl::ReadFileBytes(folder.Path("temp/offline.html"), page));
  EXPECT_NE(page.find("此页面需要连接网络。"), std::string::npos);
  // Each search text joins the link's number to its title, so a right title under a wrong number
  // is not found.
  const size_t bundled = page.find("?LocalBook=0\">米沃自带图书"), own = page.find("?LocalBook=1\">我的图书");
  // These checks must stay beside the order check: npos is the largest size_t, so a missing second
  // link would still pass EXPECT_LT.
  EXPECT_NE(bundled, std::string::npos);
  EXPECT_NE(own, std::string::npos);
  EXPECT_LT(bundled, own);

  // The page's link, followed in the browser, opens the book.
  cancel = false;
  book->OnBeforeNavigate(form->Web().OfflinePageUrl() + "?LocalBook=0", true, cancel);
  EXPECT_TRUE(cancel);
  services().Drain();
  ASSERT_TRUE(LessonIsOpen());
  EXPECT_EQ(form->Chrome().NavigationState, 3);
}

// Leaving a lesson opened offline brings up the class page, our offline page, which
// loads with the first pages and is drawn under the home page meanwhile: it shows at
// once, not blank while the engine first draws it.
TEST_F(OfflineRoad, LeavingALessonBringsUpTheClassPageDrawnMeanwhile) {
  // Set before going offline, because the request expected below carries this address.
  ClientSettings().RoomPageUrl = "http://client.test/Room/";
  form->Account().Vek_Offline->Click();
  // It loads with the first pages, not after them.
  const auto& waiting = form->Web().BrowserQueue.Waiting();
  EXPECT_NE(std::find(waiting.begin(), waiting.end(),
                      TBrowserQueue::TRequest{form->Web().WebBrowser_Class_UI, ClientSettings().RoomPageUrl}),
            waiting.end());
  // childAt gives the deepest visible widget at the point, hence the ancestor test. geometry() is
  // relative to the panel's parent, so this suits panels placed directly in Work_Panel.
  auto inFront = [&](QWidget* panel) {
    QWidget* at = form->Work_Panel->childAt(panel->geometry().center());
    return at == panel || panel->isAncestorOf(at);
  };
  for (TWebBrowserWithUI* browser : {form->Web().WebBrowser_Book_UI, form->Web().WebBrowser_Class_UI}) {
    // isVisibleTo ignores overlap: a covered browser still counts as visible. Together the two
    // checks mean shown, but underneath.
    EXPECT_TRUE(browser->isVisibleTo(form.get())) << browser->objectName().toStdString();
    EXPECT_FALSE(inFront(browser->parentWidget())) << browser->objectName().toStdString();
  }
  form->Chrome().VekButton_Panel_Lesson->Click();
  form->Web().VekButton_OpenLocalBook->Click();
  ASSERT_TRUE(LessonIsOpen());
  EXPECT_TRUE(form->Web().WebBrowser_Class_UI->isVisibleTo(form.get()));

  form->Lesson().Vek_List_T->Click();
  EXPECT_FALSE(LessonIsOpen());
  EXPECT_EQ(form->Chrome().NavigationState, 2);
  EXPECT_TRUE(inFront(form->Web().Panel_Class));
  EXPECT_TRUE(form->Web().WebBrowser_Class_UI->isVisibleTo(form.get()));
}

// A result of -1 means the address is no book link: the number is absent, negative or not numeric,
// or the address is another file or a web page. "File:" matches "file:", so the scheme's case does
// not matter.
TEST(OfflineRoadLinks, OnlyOurOfflinePageOpensABookByItsPlace) {
  const std::string page = "file:///opt/vizu/Temp/offline.html";
  const struct {
    std::string url;
    int book;
  } cases[] = {
      {page + "?LocalBook=1", 1},
      {"File:///opt/vizu/Temp/offline.html?LocalBook=0", 0},
      {page, -1},
      {page + "?LocalBook=-1", -1},
      {page + "?LocalBook=x", -1},
      {"file:///opt/vizu/Temp/other.html?LocalBook=0", -1},
      {"http://book.mivo.example/Temp/offline.html?LocalBook=0", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalBookLink(c.url, page), c.book) << c.url;
}

}  // namespace
