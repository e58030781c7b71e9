// The book area of two classroom frames in a class on the stand-in servers: the
// teacher ann on podium 1 switches what the class sees with her bars, buttons,
// shortcuts and book browser; the student bob follows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTextList>
#include <QToolButton>
#include <algorithm>

#include "BookBrowserStandIn.h"
#include "FrameClass.h"
#include "classframe/ChatFrame.h"
#include "classui/BlackBoard.h"
#include "classui/Phonice.h"
#include "classui/RichEditLinks.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include "transport/WavePlayClass.h"

using namespace vizu;
using standin::TextReply;

namespace {

// A frame as the main window holds one, with its book browser.
struct TBookUser : classtest::TFrameUser {
  TBookUser(classtest::TClassUser& User, classtest::TStandInClass& Class) : TFrameUser(User, Class) {
    frame.resize(1000, 700);
    frame.AttachBookBrowser(browser);
  }
  classtest::TBookBrowserStandIn* browser = new classtest::TBookBrowserStandIn;
};

class ChatFrameBook : public classtest::TFrameClass<TBookUser> {
 protected:
  // The lesson the main window reports open on ann's side, as bob gets it.
  void OpenLesson() {
    this->AnnOpensALesson();
    ASSERT_TRUE(services.RunUntil([&] { return !bob.books.empty() && bob.books.back().BookID == 41; }));
  }

  // How many states ann's frame sent the room.
  size_t StatesSent() {
    const auto sent = room.Room.Sent(ann.user.Id);
    return static_cast<size_t>(
        std::count_if(sent.begin(), sent.end(), [](auto m) { return m.GetValue("MAC") == "ConBook"; }));
  }
  // bob has the view ann sent last.
  bool BobSees(int32_t Web, int32_t Language) {
    return services.RunUntil([&] { return bob.frame.WebVisible == Web && bob.frame.LanguageID == Language; });
  }
};

}  // namespace

// The podium teacher gets the tool bar and the language button and draws with the
// first pen; the student's bars are one pixel and show nothing, and he draws with none.
TEST_F(ChatFrameBook, TheBarsBelongToThePodiumTeacher) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& a = ann.frame;
  TFrame_Chat_Client& b = bob.frame;
  a.ShowBookPanel();
  b.UpdateBookBars();
  EXPECT_EQ(a.Panel_Book_Top->height(), 40);
  EXPECT_EQ(a.OwnBoardSlot, 1);
  EXPECT_EQ(a.BlackBoard->OwnPen(), 1);
  for (QWidget* w : {static_cast<QWidget*>(a.VekImageButton_Plans), static_cast<QWidget*>(a.VekButton_Book_Tool_3),
                     static_cast<QWidget*>(a.VekButton_lang), static_cast<QWidget*>(a.VekButton_Play)})
    EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
  EXPECT_TRUE(a.VekImageButton_Back->isHidden()) << "a board button without the board";
  EXPECT_EQ(a.VekButton_Book_Tool_3->x(), a.PaintBox_Room_Center_Top->width() - a.VekButton_Book_Tool_2->width() - 25 -
                                              a.VekButton_Book_Tool_3->width() - 25);
  EXPECT_EQ(a.Panel_Book_Bottom->height(), 40);
  EXPECT_EQ(a.VekButton_lang->x(), a.Panel_Book_Bottom->width() - a.VekButton_lang->width() - 15);

  EXPECT_EQ(b.Panel_Book_Top->height(), 1);
  EXPECT_EQ(b.Panel_Book_Bottom->height(), 1);
  EXPECT_EQ(b.OwnBoardSlot, 0);
  EXPECT_EQ(b.BlackBoard->OwnPen(), 0);
  EXPECT_TRUE(b.VekButton_Book_Tool_3->isHidden());
  EXPECT_TRUE(b.VekButton_lang->isHidden());

  // On the board the teacher's arrows, text and clear buttons come, and the language
  // button goes.
  a.WebVisible = 2;
  a.UpdateBookBars();
  EXPECT_FALSE(a.VekImageButton_Back->isHidden());
  EXPECT_EQ(a.VekImageButton_Clear->x(), 165);
  EXPECT_TRUE(a.VekButton_lang->isHidden());
  EXPECT_EQ(a.Panel_Book_Bottom->height(), 1);
}

// The language, exercise and hide buttons need an open textbook; with one they switch
// the class's text, the exercise and hidden modes going out as 0, and 4 cycles to 1.
TEST_F(ChatFrameBook, TheLanguageButtonsSwitchTheClassText) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& a = ann.frame;
  const size_t before = StatesSent();
  a.VekButton_lang->Click();
  a.VekButton_ExClick();
  a.VekButton_HideClick();
  EXPECT_EQ(Shown(rtl::Gbk("请先打开课文，再打开课文同步。")), 1);
  EXPECT_EQ(services.Boxes.size(), 1u) << "the exercise and hide buttons say nothing";
  EXPECT_EQ(a.LanguageID, 1);
  EXPECT_EQ(StatesSent(), before);

  ASSERT_NO_FATAL_FAILURE(OpenLesson());
  a.VekButton_lang->Click();
  EXPECT_EQ(a.LanguageID, 2);
  EXPECT_TRUE(BobSees(0, 2));
  a.VekButton_ExClick();
  EXPECT_EQ(a.LanguageID, 3);
  EXPECT_TRUE(BobSees(0, 0));
  a.VekButton_lang->Click();
  a.VekButton_HideClick();
  EXPECT_EQ(a.LanguageID, 5);
  a.LanguageID = 4;
  a.VekButton_lang->Click();
  EXPECT_EQ(a.LanguageID, 1);
  EXPECT_TRUE(BobSees(0, 1));
  EXPECT_EQ(bob.books.back().LanguageID, 1);

  a.VekButton_WebClick();
  EXPECT_TRUE(BobSees(1, 1));
  EXPECT_FALSE(bob.frame.Panel_Book_Web->isHidden());
  EXPECT_TRUE(bob.frame.Panel_Book_Client->isHidden());
}

// "同步课文" and the textbook tool need an open textbook and a teacher; the tool stops
// a running desktop share before the class goes back to the textbook.
TEST_F(ChatFrameBook, TheTextbookShortcutsNeedATextbookAndATeacher) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& a = ann.frame;
  const size_t before = StatesSent();
  a.N6Click();
  EXPECT_EQ(Shown(rtl::Gbk("课文未打开，无法同步。\r\n请先到书库中找到你要讲的教材，并打开相应的课文。")), 1);
  EXPECT_EQ(StatesSent(), before);
  a.VekButton_Book_Tool_2Click();
  EXPECT_EQ(Shown(rtl::Gbk("请先打开课文，再打开课文同步。")), 1);
  EXPECT_EQ(ann.links, std::vector<std::string>{"http://?PanelID=1"});

  // A student's press turns his lesson sync off and shares nothing.
  bob.frame.LessonSyncOn = true;
  services.Boxes.clear();
  bob.frame.VekButton_Book_Tool_2Click();
  EXPECT_FALSE(bob.frame.LessonSyncOn);
  EXPECT_TRUE(services.Boxes.empty());
  EXPECT_TRUE(bob.links.empty());

  ASSERT_NO_FATAL_FAILURE(OpenLesson());
  PressShare(a);
  ASSERT_TRUE(ann.client().Video.IsScreenSharing());
  ASSERT_TRUE(BobSees(3, 1));
  a.VekButton_Book_Tool_2Click();
  EXPECT_FALSE(ann.client().Video.IsScreenSharing());
  EXPECT_FALSE(a.ShareButtonDown);
  EXPECT_TRUE(a.Panel_Book_ShareScreen->isHidden());
  EXPECT_EQ(a.WebVisible, 0);
  EXPECT_EQ(a.LanguageID, 1);
  EXPECT_TRUE(BobSees(0, 1));
  EXPECT_FALSE(bob.frame.Panel_Book_Client->isHidden());

  a.N7Click();
  EXPECT_TRUE(BobSees(1, 1));
  a.N6Click();
  EXPECT_TRUE(BobSees(0, 1));
}

// The teacher's click on a link in the book browser takes the class along; a page
// that goes elsewhere by itself does not. Her link to an office document puts its
// pages on the board for everyone.
TEST_F(ChatFrameBook, TheTeachersBrowserLeadsTheClass) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& a = ann.frame;
  a.VekButton_WebClick();
  ASSERT_TRUE(BobSees(1, 1));
  EXPECT_TRUE(ann.browser->Ask("http://site/lesson2.htm", true));
  EXPECT_EQ(a.SentLinkUrl, "http://site/lesson2.htm");
  ASSERT_TRUE(services.RunUntil([&] { return bob.frame.LinkUrl == "http://site/lesson2.htm"; }));
  EXPECT_EQ(bob.browser->Loaded.back(), "http://site/lesson2.htm");
  EXPECT_TRUE(ann.browser->Ask("http://ads.example/pop.htm", false));
  EXPECT_EQ(a.SentLinkUrl, "http://site/lesson2.htm") << "a page's own navigation was shared";
  EXPECT_TRUE(bob.browser->Ask("http://site/other.htm", true));
  EXPECT_TRUE(bob.frame.SentLinkUrl.empty()) << "a student's click was shared";

  room.Web.Server().On("/For_Office_Reader/GetFileContent/",
                       TextReply("1\r\n2\r\nhttp://pages/d1.jpg\r\nhttp://pages/d2.jpg\r\n"));
  a.ProductSiteUrl = "http://www.mivo.example/";
  a.LessonSyncOn = true;
  EXPECT_FALSE(ann.browser->Ask("http://www.mivo.example/12", true));
  EXPECT_EQ(a.WebVisible, 2);
  ASSERT_TRUE(services.RunUntil([&] { return a.CoursePages.PageCount == 2; }));
  EXPECT_TRUE(services.RunUntil([&] { return bob.frame.WebVisible == 2 && bob.frame.PageUrl == "http://pages/d1.jpg"; }));
  // Without the lesson sync the same link is a page like any other.
  a.LessonSyncOn = false;
  EXPECT_TRUE(ann.browser->Ask("http://www.mivo.example/13", false));
}

// A saved course page opens from the course folder and loads; a quiz page asked for
// while it is the pane's own link is stopped; other local files stay shut.
TEST_F(ChatFrameBook, SavedCoursePagesLoadFromTheCourseFolderOnly) {
  TFrame_Chat_Client& b = bob.frame;
  b.LocalCourseFolder = "/course/";
  EXPECT_FALSE(bob.browser->Ask("mivo://<UrlWorkDir>/p1.mht#2", true));
  ASSERT_EQ(bob.browser->Loaded, std::vector<std::string>{"file:///course/p1.mht#2"});
  EXPECT_TRUE(bob.browser->Ask("file:///course/p1.mht#2", false));
  EXPECT_FALSE(bob.browser->Ask("file:///etc/passwd", false));
  EXPECT_FALSE(bob.browser->Ask("mivo://<UrlWorkDir>/../etc/passwd#1", true));

  EXPECT_FALSE(bob.browser->Ask("mivo://<UrlWorkDir>/quesquiz_aspx.mht#1", true));
  EXPECT_FALSE(bob.browser->Ask("file:///course/quesquiz_aspx.mht#1", false)) << "the quiz page was asked for again";
}

// The send box's look shows in its bar; the bar's buttons set the look of the
// selection, or of what is typed next.
TEST_F(ChatFrameBook, TheChatBarFollowsAndSetsTheSendBoxLook) {
  TFrame_Chat_Client& f = bob.frame;
  ASSERT_TRUE(f.InitClient());
  TRichEdit_Links& box = *f.SendBoxEdit();
  box.insertPlainText("plain ");
  f.BoldButton->click();
  f.UnderlineButton->click();
  box.insertPlainText("loud");
  EXPECT_EQ(box.textCursor().charFormat().fontWeight(), QFont::Bold) << "the next typed text is not bold";
  EXPECT_TRUE(box.textCursor().charFormat().fontUnderline());

  box.SetCaret(2);
  EXPECT_FALSE(f.BoldButton->isChecked());
  EXPECT_FALSE(f.UnderlineButton->isChecked());
  box.SetCaret(9);
  EXPECT_TRUE(f.BoldButton->isChecked());
  EXPECT_TRUE(f.UnderlineButton->isChecked());

  struct Size {
    const char* typed;
    int size;
  } sizes[] = {{"0", 10}, {"abc", 10}, {"3", 5}, {"45", 30}, {"14", 14}};
  for (const Size& s : sizes) {
    f.FontSize->setText(s.typed);
    f.FontSizeChange();
    EXPECT_EQ(static_cast<int>(f.CurrText().fontPointSize()), s.size) << s.typed;
    EXPECT_EQ(f.FontSize->text().toStdString(), std::to_string(s.size)) << s.typed;
  }

  f.CenterAlign->click();
  EXPECT_EQ(box.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  f.BulletsButton->click();
  EXPECT_NE(box.textCursor().currentList(), nullptr);
  box.SetCaret(0);
  f.SelectionChange(&box);
  EXPECT_TRUE(f.CenterAlign->isChecked());
  EXPECT_TRUE(f.BulletsButton->isChecked());

  f.Insert_Phonice->click();
  EXPECT_FALSE(f.Frame_Phonice1->isHidden());
  f.DoPhoneticKey("close");
  EXPECT_TRUE(f.Frame_Phonice1->isHidden());
  EXPECT_FALSE(f.Insert_Phonice->isChecked());
}

// The teacher's web-link tool takes the class to the page she types; each address
// stands once in the menu's history, newest first, and an entry there shares it again.
// The student has no tool.
TEST_F(ChatFrameBook, ASharedPageStandsOnceInTheHistoryAndIsSharedAgainFromIt) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& a = ann.frame;
  for (const char* page : {"http://pages/one.htm", "http://pages/two.htm", "http://pages/one.htm"}) {
    services.InputAnswers.push_back({true, page});
    a.VekButton_Book_Tool_3->Click();
    EXPECT_EQ(ann.browser->Loaded.back(), page);
  }
  EXPECT_EQ(Shown(rtl::Gbk("请输入网页链接：      ")), 3);
  EXPECT_EQ(a.ShareHistoryUrls, (std::vector<std::string>{"http://pages/one.htm", "http://pages/two.htm"}));
  EXPECT_TRUE(a.LessonSyncOn);
  ASSERT_TRUE(BobSees(1, a.LanguageID));

  a.PopupMenu_SharePopup();
  const QList<QAction*> items = a.Pop_ShareHistory->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text().toStdString(), " (http://pages/one.htm)");
  items[1]->trigger();
  EXPECT_EQ(ann.browser->Loaded.back(), "http://pages/two.htm");
  EXPECT_EQ(a.ShareHistoryUrls.front(), "http://pages/two.htm");
  EXPECT_EQ(a.ShareHistoryUrls.size(), 2u);

  // A cancelled clearing keeps the history.
  services.BoxAnswers = {rtl::mrCancel, rtl::mrOk};
  a.Pop_btn_ShareHistory_ClearClick();
  EXPECT_EQ(a.ShareHistoryUrls.size(), 2u);
  a.Pop_btn_ShareHistory_ClearClick();
  EXPECT_TRUE(a.ShareHistoryUrls.empty());

  const size_t loaded = bob.browser->Loaded.size();
  services.InputAnswers.push_back({true, "http://pages/bob.htm"});
  bob.frame.VekButton_Book_Tool_3Click();
  EXPECT_EQ(bob.browser->Loaded.size(), loaded);
  EXPECT_EQ(services.InputAnswers.size(), 1u) << "the student was asked for a page";
}

namespace {

// The picture in the file part of an upload's body.
QImage UploadedPicture(const standin::TRequest& Request) {
  const std::string& body = Request.Body;
  const size_t start = body.find("\r\n\r\n", body.find("filename="));
  const size_t end = body.rfind("\r\n--");
  if (start == std::string::npos || end == std::string::npos || end < start) return {};
  return QImage::fromData(QByteArray::fromStdString(body.substr(start + 4, end - start - 4)), "JPG");
}

}  // namespace

// A picture file or the web pane's look is uploaded as a JPEG and becomes the class's
// board page, the web pane at least 900 pixels wide; the upload's reply is read from
// its "http" on.
TEST_F(ChatFrameBook, PicturesAndTheWebPaneGoToTheBoardAsUploadedPages) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& a = ann.frame;
  auto& web = room.Web.Server();
  a.Endpoints.FileServiceUrl = web.Url("/");
  web.On("/Tool/Client/Upload/", {TextReply("OK:http://pages/up1.jpg\r\n"), TextReply("OK:http://pages/up2.jpg"),
                                  TextReply("OK:http://pages/up3.jpg"), TextReply("refused")});
  auto uploads = [&] {
    std::vector<standin::TRequest> found;
    for (const auto& r : web.Requests())
      if (r.Path == "/Tool/Client/Upload/") found.push_back(r);
    return found;
  };

  a.Panel_Book_Web->resize(600, 400);
  a.SpeedButton_WebToBoardClick();
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_EQ(UploadedPicture(uploads()[0]).size(), QSize(900, 600));
  EXPECT_EQ(a.PageUrl, "http://pages/up1.jpg");
  EXPECT_EQ(a.WebVisible, 2);
  ASSERT_TRUE(services.RunUntil([&] { return bob.frame.PageUrl == "http://pages/up1.jpg"; }));

  a.Panel_Book_Web->resize(1200, 800);
  a.SpeedButton_WebToBoardClick();
  ASSERT_EQ(uploads().size(), 2u);
  EXPECT_EQ(UploadedPicture(uploads()[1]).size(), QSize(1200, 800));
  a.Panel_Book_Web->resize(9, 400);
  a.SpeedButton_WebToBoardClick();
  EXPECT_EQ(uploads().size(), 2u) << "a pane 9 pixels wide was uploaded";

  standin::TTempFolder folder;
  const std::string png = folder.Path() + "/p.png", gif = folder.Path() + "/p.gif";
  QImage picture(30, 20, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  ASSERT_TRUE(picture.save(QString::fromStdString(png)));
  ASSERT_TRUE(picture.save(QString::fromStdString(gif), "PNG"));
  std::string chosen;
  a.ChoosePictureFile = [&](const std::string& Filter, std::string& File) {
    EXPECT_EQ(Filter, rtl::Gbk("图片文件(*.jpg;*.bmp;*.png)|*.jpg;*.bmp;*.png"));
    File = chosen;
    return true;
  };
  chosen = gif;
  a.Pop_btn_ShareFIleClick();
  EXPECT_EQ(uploads().size(), 2u) << "a picture of another kind was uploaded";
  chosen = png;
  a.Pop_btn_ShareFIleClick();
  ASSERT_EQ(uploads().size(), 3u);
  const QImage sent = UploadedPicture(uploads()[2]);
  EXPECT_EQ(sent.size(), QSize(30, 20));
  EXPECT_GT(qGray(sent.pixel(5, 5)), 240) << "a see-through picture did not lie on white";
  EXPECT_EQ(a.PageUrl, "http://pages/up3.jpg");

  a.Pop_btn_ShareFIleClick();
  EXPECT_EQ(Shown(rtl::Gbk("上传失败")), 1);
  EXPECT_EQ(a.PageUrl, "http://pages/up3.jpg") << "a failed upload changed the board";
}

// The course-file chooser's answer: a file's pages go on the board, a recording's link
// to the window, a web address is shared as the web-link tool shares it. A page put on
// the board while the class was on the lesson brings the board's buttons at once.
TEST_F(ChatFrameBook, TheCourseFileChooserLoadsAFileFollowsALinkOrSharesAPage) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& a = ann.frame;
  room.Web.Server().On("/For_Office_Reader/GetFileContent/", TextReply("1\r\n1\r\nhttp://pages/doc.jpg\r\n"));
  struct Choice {
    int32_t result;
    std::string link;
  };
  std::vector<Choice> choices = {{7, ""}, {-1, "http://rec/RecordVideo?RecordID=3"}, {0, "http://pages/web.htm"}};
  int32_t asked = 0;
  a.SelectCourseFile = [&](int32_t Room, std::string& Link) {
    EXPECT_EQ(Room, a.Client->OwnUser.GroupId);
    const Choice c = choices[static_cast<size_t>(asked++)];
    Link = c.link;
    return c.result;
  };
  // The class is on the lesson: the board takes the bars over once its page comes.
  a.LessonSyncOn = true;
  a.WebVisible = 0;
  a.UpdateBookPanel();
  ASSERT_TRUE(a.VekImageButton_Back->isHidden());
  a.VekButton_Book_Tool_4->Click();
  EXPECT_TRUE(a.LessonSyncOn);
  ASSERT_TRUE(services.RunUntil([&] { return a.PageUrl == "http://pages/doc.jpg"; }));
  EXPECT_EQ(a.WebVisible, 2);
  EXPECT_FALSE(a.VekImageButton_Back->isHidden()) << "the page buttons";
  EXPECT_TRUE(a.VekButton_lang->isHidden()) << "no language button over a board";
  a.VekButton_Book_Tool_4->Click();
  EXPECT_EQ(ann.links, std::vector<std::string>{"http://rec/RecordVideo?RecordID=3"});
  services.InputAnswers.push_back({true, "http://pages/web.htm"});
  a.VekButton_Book_Tool_4->Click();
  EXPECT_EQ(ann.browser->Loaded.back(), "http://pages/web.htm");
  EXPECT_EQ(a.WebVisible, 1);

  bob.frame.SelectCourseFile = a.SelectCourseFile;
  bob.frame.VekButton_Book_Tool_4Click();
  EXPECT_EQ(asked, 3) << "the student was offered course files";
}
