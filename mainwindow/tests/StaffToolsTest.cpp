/*
 * Runs the staff commands of the lesson window end to end: command words, disk and phone project
 * building, batch publishing, and lessons exported as movies, courseware, homework items and plain
 * files. A test fills the shared BookListState, StudyState or BookRequestState by hand, queues
 * answers for the boxes the tool will open, and calls the tool through form->Staff(). It then
 * reads back what the tool left: files in the temporary folder, requests recorded by the local
 * server, box texts or the memo. Answers and server replies must be in place before the call,
 * since the tool asks for them while it runs. Tests on a lesson enter it through OpenLesson first,
 * and several wait for THttpThread::LiveThreads to reach zero before they end.
 */
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QListWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <cstring>

#include "mainwindow/BookLists.h"
#include "mainwindow/BookShelf.h"
#include "LessonWindow.h"
#include "TransferTestSupport.h"
#include "foundation/VekButton.h"
#include "study/BookRequests.h"
#include "rtl/Gbk.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"
#include "testing/StandInServer.h"
#include <QBuffer>
#include <QImage>

#include "authoring/BookWriter.h"
#include "classui/BlackBoardFrame.h"
#include "book/BookFile.h"
#include "authoring_tools/ItemPublishing.h"
#include "authoring_tools/PhoneProject.h"
#include "authoring_tools/Swf.h"
#include "book/LessonSections.h"
#include "book/PagePanes.h"
#include "book/TextLayout.h"
#include "com/Com.h"
#include "foundation/HttpThreads.h"
#include "mainwindow/StaffTools.h"
#include "mainwindow/ReadingModes.h"
#include "vcl/Dialogs.h"
#include "testing/BuildPaths.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

// Adds a local HTTP server and the registration of the MP3 encoder to the lesson window's fixture.
// Tests point the service root addresses at server.Url, so the tools' requests end in
// server.Requests(), where path, query and body can be checked.
class StaffToolsTest : public LessonWindowTest {
 protected:
  // The default book's first lesson entered, with the MP3 encoder the exports use.
  int32_t OpenDefaultLesson() { return OpenLesson(AddBook(defaultBook)); }
  // Makes the lesson at index the current one and hands the index back, so a caller can look the
  // lesson up again later. The encoder is registered in a file of the test's own folder. The check
  // is an EXPECT because a gtest ASSERT returns without a value and cannot stand in a function
  // that returns one.
  int32_t OpenLesson(int32_t index) {
    com::SetRegistrationFile(folder.Root() + "classes");
    EXPECT_EQ(com::RegisterServer(standin::BuildPath("QORMP3_LIBRARY")), com::S_OK);
    // EnterMode is given no lesson: the choice goes through CurLessonIndex, so it is set first.
    StudyState().CurLessonIndex = index;
    form->EnterMode(0);
    return index;
  }
  // Undoes the process-wide changes before the base class takes the window down: the registration
  // file goes back to none, the server stops, and the request state is reset so that
  // DiskMakingMode or BatchMode switched on by one test does not reach the next.
  void TearDown() override {
    com::SetRegistrationFile("");
    server.Stop();
    BookRequestState().Reset();
    LessonWindowTest::TearDown();
  }
  standin::TStandInServer server;
};

TEST_F(StaffToolsTest, CommandWordsComeOnlyFromAShiftDoubleClickOfTheRightButton) {
  struct Gesture {
    bool doubleClick;
    Qt::KeyboardModifiers shift;
    Qt::MouseButton button;
  };
  // Each gesture misses just one of the three conditions: the double click, the right button, or
  // Shift.
  for (const Gesture& g : {Gesture{false, Qt::ShiftModifier, Qt::RightButton},
                           Gesture{true, Qt::ShiftModifier, Qt::LeftButton},
                           Gesture{true, Qt::NoModifier, Qt::RightButton}}) {
    // The word is queued although no box should ask for it. If a gesture were accepted by mistake,
    // the box would take the word and switch on DiskMakingMode, which the check after the loop
    // would see.
    services().InputAnswers.push_back({true, "quorbix"});
    form->Staff().PBCheatMouseDown(g.doubleClick, g.shift, g.button);
    // An answer nobody took would otherwise stay in the queue and be given to a later box.
    services().InputAnswers.clear();
  }
  EXPECT_FALSE(BookRequestState().DiskMakingMode);

  // Words are compared exactly; a cancelled box does nothing.
  for (const auto& [confirmed, word] : std::vector<std::pair<bool, std::string>>{
           {false, "quorbix"}, {true, "Quorbix"}, {true, "quorbix"}, {true, "tromp"}, {true, "quib"}}) {
    services().InputAnswers.push_back({confirmed, word});
    form->Staff().PBCheatMouseDown(true, Qt::ShiftModifier, Qt::RightButton);
    // At this point the cancelled box and the word in the wrong case have both been tried, so the
    // mode must still be off. The confirmed "quorbix" that follows is what may turn it on.
    if (word == "Quorbix") {
      EXPECT_FALSE(BookRequestState().DiskMakingMode);
    }
  }
  // The words add up: the flag set by an earlier word still holds after the later ones were
  // entered.
  EXPECT_TRUE(BookRequestState().DiskMakingMode);
  EXPECT_TRUE(BookRequestState().BatchMode);
  EXPECT_TRUE(StudyState().DebugMode);
  EXPECT_FALSE(form->Memo1->isHidden());
  // isHidden is asked rather than isVisible, because Qt calls a child visible only when its
  // ancestors are shown too.
  for (QWidget* button : std::initializer_list<QWidget*>{form->Staff().Image_Flash1, form->Staff().VekButton_GetOffLine, form->Staff().Button4, form->Staff().Button_sed})
    EXPECT_FALSE(button->isHidden()) << button->objectName().toStdString();
}

// The debug mode's buttons are buttons to see, their captions on the program's faces,
// not bare text on the window's ground.
TEST_F(StaffToolsTest, TheTwoTestWhiteboardsReplayTheFirstOnTheSecond) {
  WithSkinPictures();
  EXPECT_TRUE(form->Staff().Buttonde->isHidden());
  services().InputAnswers.push_back({true, "quib"});
  form->Staff().PBCheatMouseDown(true, Qt::ShiftModifier, Qt::RightButton);
  ASSERT_FALSE(form->Staff().Buttonde->isHidden());
  ASSERT_FALSE(form->Staff().Buttonder->isHidden());
  EXPECT_EQ(form->Staff().Buttonde->Caption(), rtl::Gbk("创建黑板"));
  EXPECT_EQ(form->Staff().Buttonder->Caption(), rtl::Gbk("销毁黑板"));
  TStaffTools& staff = form->Staff();
  // The width is compared as well as the presence of a face, so a picture made for another button
  // size fails here too.
  for (TVekButton* button : {staff.Image_Flash1, staff.VekButton_GetOffLine, staff.Button4, staff.Button_sed, staff.Buttonde, staff.Buttonder}) {
    EXPECT_FALSE(button->PictureUp().Empty()) << button->objectName().toStdString();
    EXPECT_EQ(button->PictureUp().Width(), button->width()) << button->objectName().toStdString();
  }

  form->Staff().Buttonde->Click();
  form->Staff().Buttonde->Click();  // a second press while they stand adds none
  // Counts the boards by the prefix of their object names among the form's children, so it shows
  // what really exists at that moment and not what the tool remembers.
  auto boards = [this] { return form->findChildren<QWidget*>(QRegularExpression("^FFrame_BlackBoard_")).size(); };
  ASSERT_EQ(boards(), 2);
  // The boards are found by name as plain widgets. dynamic_cast gives null for a missing widget or
  // one of another class, and the ASSERT below stops the test before either pointer is used.
  auto* a = dynamic_cast<TFrame_BlackBoard*>(form->findChild<QWidget*>("FFrame_BlackBoard_a"));
  auto* b = dynamic_cast<TFrame_BlackBoard*>(form->findChild<QWidget*>("FFrame_BlackBoard_b"));
  ASSERT_TRUE(a && b);
  // The second board starts at y 400, right where the first one's 400 rows end, so they do not
  // overlap. Drawing is possible on the first alone; the second shows the replay.
  EXPECT_EQ(a->geometry(), QRect(0, 0, 400, 400));
  EXPECT_EQ(b->geometry(), QRect(0, 400, 400, 400));
  EXPECT_TRUE(a->Editable);
  EXPECT_FALSE(b->Editable);
  a->PaintBox1->grab();  // the first paint makes the board's tool

  a->ToolButtons[1]->click();  // the line
  // Builds a mouse event as Qt delivers it: a move names no button of its own and tells only which
  // are held, while a release names the left button with none held any more. sendEvent is
  // synchronous, so the board has handled the event when the lambda returns.
  auto pointer = [a](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, a->PaintBox1->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(a->PaintBox1, &e);
  };
  pointer(QEvent::MouseButtonPress, {20, 30}, Qt::LeftButton);
  services().Advance(50);
  pointer(QEvent::MouseMove, {220, 130}, Qt::LeftButton);
  pointer(QEvent::MouseButtonRelease, {220, 130}, Qt::NoButton);
  // Gives the replay 30 steps of 50 ms, 1500 ms of the manual clock, to carry the line over to the
  // second board.
  for (int k = 0; k < 30; ++k) services().Advance(50);
  ASSERT_TRUE(b->Tool);
  // The replayed line is the first object under the second board's root, and its first child holds
  // the end point relative to the start. Drawn from (20, 30) to (220, 130), that is 220 - 20 = 200
  // across and 130 - 30 = 100 down.
  const TBlackBoard_Object* line = b->Tool->Root->FirstChild;
  ASSERT_TRUE(line);
  EXPECT_EQ(line->Type, kBbLine);
  EXPECT_EQ(line->FirstChild->X, 200);
  EXPECT_EQ(line->FirstChild->Y, 100);

  // No event loop runs between this click and the count, so the boards must have left the form's
  // children by the time Click returns.
  form->Staff().Buttonder->Click();
  EXPECT_EQ(boards(), 0);
  form->Staff().Buttonde->Click();  // and can be made again
  EXPECT_EQ(boards(), 2);
}

TEST_F(StaffToolsTest, ClassDiskIsBuiltForTheWholeCourseIdOfTheAddress) {
  const std::string download = folder.Root() + "Download/";
  // Both installer scripts are copied into the download folder under their template names. The
  // finished disk has them with the class put in, so MivoDisk7_V.nsi becomes
  // MivoDisk7_Class_12345_V.nsi.
  for (const char* name : {"MivoDisk7_V.nsi", "MivoDisk7_X.nsi"})
    ASSERT_TRUE(rtl::CopyFile(standin::BuildPath("VIZU_DISK_TEMPLATES") + "/" + name, download + name, false));
  // The page written here is expected again as BookList/start.htm on the finished disk.
  ASSERT_TRUE(rtl::ForceDirectories(download + "Mivo_/BookList"));
  ASSERT_TRUE(rtl::WriteFileBytes(download + "Mivo_/BookList/start.htm", "<html></html>"));
  BookListState().DiskServiceRootUrl = server.Url("");
  server.On("/disk/cname.aspx", standin::TextReply(rtl::Gbk("英语课\r\n")));
  vizu_test::TStepServices waiting;

  // The address spells the parameter CourseID while the request below carries courseid=12345, so
  // the name is matched without regard to case and the number is taken whole.
  waiting.InputAnswers.push_back({true, "http://disk.example/class/start.aspx?CourseID=12345"});
  form->Staff().MakeClassDisk();
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Query, "courseid=12345");
  const std::string disk = download + "Mivo_Class_12345/";
  rtl::TStringList info;
  ASSERT_TRUE(info.LoadFromFile(disk + "info.ini"));
  // The course name comes from the server's reply, whose line break must be gone, or it would
  // split this line of the file.
  EXPECT_EQ(info[0], rtl::Gbk("\"mivo://<cddir>/BookList/index.mht\" \"米沃 - 英语课\" \": [Mivo_Class_12345]\" "
                              "\"米沃网络英语学习平台 7.0\""));
  for (const char* made : {"MivoDisk7_Class_12345_V.nsi", "MivoDisk7_Class_12345_X.nsi", "BookList/start.htm"})
    EXPECT_TRUE(rtl::FileExists(disk + made)) << made;
  for (const char* sub : {"data", "lib"}) EXPECT_TRUE(rtl::DirectoryExists(disk + sub)) << sub;

  // The parameter is there, but its value does not begin with a digit. That counts as having no
  // course id, and the run ends with a message.
  waiting.InputAnswers.push_back({true, "http://disk.example/class/start.aspx?courseid=x12"});
  form->Staff().MakeClassDisk();
  ASSERT_EQ(waiting.Boxes.size(), 4u);  // the address, the pages' "ok", the address, the message
  EXPECT_EQ(waiting.Boxes[1].Text, "ok");
  EXPECT_EQ(waiting.Boxes[0].Caption, rtl::Gbk("起始页面地址"));
  EXPECT_EQ(waiting.Boxes.back().Text, rtl::Gbk("链接内没有courseid标示"));
  // Still the one request of the first run: the second address was refused before the server was
  // asked.
  EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace

namespace {

TEST_F(StaffToolsTest, DiskMakingModeBuildsTheChosenRangeAndContinuesAnUnfinishedDisk) {
  const std::string download = folder.Root() + "Download/";
  for (const char* name : {"MivoDisk7_V.nsi", "MivoDisk7_X.nsi"})
    ASSERT_TRUE(rtl::CopyFile(standin::BuildPath("VIZU_DISK_TEMPLATES") + "/" + name, download + name, false));
  // The list is built by hand in two parallel forms, ten records and ten lesson rows, with the
  // same id k at position k - 1. The counts in Header.RecordCount and LessonRowCount are separate
  // fields and have to be set to match.
  TOpenBookList& list = BookListState().OpenBookList;
  list.Header.FileType = "Mivo_List";
  list.Header.ListId = 42;
  list.Header.Title = "Readers";
  for (int k = 1; k <= 10; ++k) {
    TBookListRecord r;
    r.BookId = k;
    r.FileName = "Book" + std::to_string(k) + ".mivo";
    list.Records.push_back(r);
    TLessonListRow row;
    row.LessonId = k;
    BookListState().LessonRows.push_back(row);
  }
  list.Header.RecordCount = 10;
  BookListState().LessonRowCount = 10;
  rtl::ForceDirectories(folder.Root() + "lib");
  // List numbers are padded to four digits in names, so list 42 gives List0042.mivo here and the
  // folder Mivo_0042 below.
  list.CurrentListPath = folder.Root() + "lib/List0042.mivo";
  ASSERT_TRUE(WriteBookListFile(list.CurrentListPath));
  BookListState().MediaMirrorRootUrl = server.Url("");
  BookRequestState().DiskMakingMode = true;

  vizu_test::TStepServices waiting;
  // The two numbers are the first and last book of the range, counted from 1 and both included.
  waiting.InputAnswers = {{true, "3"}, {true, "5"}};
  waiting.BoxAnswers = {rtl::mrNo, rtl::mrNo};  // no demo disk, not finished yet
  form->Staff().VekButton_GetOffLineClick();
  // A folder name left in DiskBuildFolder is what marks the disk as unfinished. The second run
  // goes on from it and leaves it empty.
  EXPECT_EQ(form->Staff().DiskBuildFolder, download + "Mivo_0042");
  EXPECT_EQ(waiting.Boxes.back().Text, "Continue");
  // Books 3 to 5 are rows 2 to 4 counted from zero. The range shows in the rows' Selected marks,
  // while the open list keeps its ten records.
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(BookListState().LessonRows[static_cast<size_t>(k - 1)].Selected, k >= 3 && k <= 5) << k;
  EXPECT_EQ(BookListState().OpenBookList.Records.size(), 10u);
  EXPECT_TRUE(rtl::FileExists(download + "Mivo_0042/MivoDisk7_Mivo_0042_V.nsi"));

  // The next run goes on in the same folder and may rename the product.
  waiting.InputAnswers = {{true, "6"}, {true, "6"}, {true, "Readers Two"}};
  // This run takes the single book 6 and a new product name. BoxAnswers is not filled again, and
  // the run ends with "OK" where the first ended with "Continue".
  form->Staff().VekButton_GetOffLineClick();
  EXPECT_EQ(form->Staff().DiskBuildFolder, "");
  EXPECT_EQ(waiting.Boxes.back().Text, "OK");
  rtl::TStringList info;
  ASSERT_TRUE(info.LoadFromFile(download + "Mivo_0042/info.ini"));
  EXPECT_NE(info[0].find("Readers Two"), std::string::npos);

  // A range outside the list does nothing.
  const size_t boxes = waiting.Boxes.size();
  // The list has ten books, so 11 is one past its end. No message box follows the two questions,
  // which the count of boxes proves.
  waiting.InputAnswers = {{true, "5"}, {true, "11"}};
  form->Staff().VekButton_GetOffLineClick();
  EXPECT_EQ(waiting.Boxes.size(), boxes + 2);  // the two number boxes only
}

}  // namespace

namespace {

TEST_F(StaffToolsTest, PhoneProjectIsMadeFromTheListAfterThePicturesAreConfirmed) {
  const std::string root = folder.Root();
  ASSERT_TRUE(WritePhoneTemplateProject(root + "PhoneTemplate/KelBook", false));
  TOpenBookList& list = BookListState().OpenBookList;
  list.Header.FileType = "Mivo_List";
  list.Header.ListId = 7;
  list.Header.Title = "Readers";
  for (int id : {11, 12}) {
    TBookListRecord r;
    r.BookId = id;
    r.FileName = "b" + std::to_string(id) + ".mivo";
    list.Records.push_back(r);
  }
  list.Header.RecordCount = 2;
  // The open list is written out and its bytes are read back to serve as the server's reply, so
  // the tool downloads a list in the real file format.
  ASSERT_TRUE(WriteBookListFile(root + "list.mivo"));
  std::string listBytes;
  ASSERT_TRUE(rtl::ReadFileBytes(root + "list.mivo", listBytes));
  server.On("/Mivo_ForProduct/MivoListFile/List0007.mivo", standin::TextReply(listBytes));
  server.On("/Mivo_ForProduct/MivoMediaFile/b11.mivo", standin::TextReply("eleven"));
  server.On("/Mivo_ForProduct/MivoMediaFile/b12.mivo", standin::TextReply("twelve"));
  BookListState().MediaMirrorRootUrl = server.Url("");
  // The project stands beside its template, under the template's name with the padded list number
  // added: KelBook and list 7 give KelBook_0007.
  const std::string project = root + "PhoneTemplate/KelBook_0007/";

  vizu_test::TStepServices waiting;
  // Cancel on the dialog: nothing is copied.
  waiting.BoxAnswers = {rtl::mrNo};
  waiting.InputAnswers = {{true, "7"}, {true, "Readers_Two"}};
  // The answer has to be arranged before the click, because Button4Click returns only after the
  // dialog has been dealt with.
  vcl::AnswerNextDialog([](QDialog& d) { EXPECT_TRUE(vcl::PressButton(d, "Cancel")); });
  form->Staff().Button4Click();
  EXPECT_FALSE(rtl::DirectoryExists(project));

  waiting.BoxAnswers = {rtl::mrNo};
  // The cancelled run used up its answers, so the same two are queued again.
  waiting.InputAnswers = {{true, "7"}, {true, "Readers_Two"}};
  vcl::AnswerNextDialog([](QDialog& d) { EXPECT_TRUE(vcl::PressButton(d, " OK")); });
  form->Staff().Button4Click();
  std::string text;
  ASSERT_TRUE(rtl::ReadFileBytes(project + "src/com/kel/worker/Kel_Bok_Content.java", text));
  EXPECT_NE(text.find("BookID_Assets={11,12}"), std::string::npos);
  ASSERT_TRUE(rtl::ReadFileBytes(project + "res/values/strings.xml", text));
  // The two names differ: the app is called "Readers" in strings.xml, while the list file in the
  // assets carries "Readers_Two" as it was typed.
  EXPECT_NE(text.find("<string name=\"app_name\">Readers</string>"), std::string::npos);
  EXPECT_TRUE(rtl::FileExists(project + "src/com/kel/worker/Kel_Mivo_0007.java"));
  // The books' files are joined in list order with nothing between them: "eleven" for book 11,
  // then "twelve" for book 12.
  ASSERT_TRUE(rtl::ReadFileBytes(project + "assets/workdata.mivo", text));
  EXPECT_EQ(text, "eleventwelve");
  // ReadBookListFile loads into the shared OpenBookList, so the title checked next is the one from
  // the project's file and no longer the one set at the start.
  ASSERT_TRUE(ReadBookListFile(project + "assets/listinfo.mivo"));
  EXPECT_EQ(BookListState().OpenBookList.Header.Title, "Readers_Two");
  EXPECT_TRUE(form->Memo1->toPlainText().endsWith(QString::fromUtf8("完成。")));
}

}  // namespace

namespace {

TEST_F(StaffToolsTest, BatchPublishesTheWordListsOfARangeOfLists) {
  // A word file is put together by hand: a header of 12 bytes, one record of 28 bytes, then the
  // words. The header holds the record count 1, the offset of the words 12 + 28 = 40, and their
  // length, 7 bytes for "apple" with its line break.
  std::string file(12 + 28, '\0');
  const std::string words = "apple\r\n";
  const int32_t header[3] = {1, static_cast<int32_t>(file.size()), static_cast<int32_t>(words.size())};
  std::memcpy(file.data(), header, 12);
  // The record's two numbers come back in the publishing request as UnitID=31 and Number=0.
  const int32_t record[2] = {31, 0};
  std::memcpy(file.data() + 12, record, 8);
  server.On("/Mivo_ForProduct/MivoWordFile/Word0004.mivo", standin::TextReply(file + words));
  // Both services live on the one server. The prefix /user on the second keeps its requests apart
  // from the downloads in the recorded paths.
  BookListState().MediaMirrorRootUrl = server.Url("");
  BookListState().UserServiceRootUrl = server.Url("/user");

  vizu_test::TStepServices paced;
  // The first two answers are the range of lists, 4 to 5.
  paced.InputAnswers = {{true, "4"}, {true, "5"}, {true, "2"}};
  form->Staff().Button_sedClick();
  EXPECT_TRUE(BookRequestState().DiskMakingMode);
  EXPECT_EQ(paced.Boxes.back().Text, "ok");
  // The publishing request may still be under way after the click returns, so the test runs on
  // until the server has seen it.
  ASSERT_TRUE(paced.RunUntil([&] {
    for (const auto& r : server.Requests())
      if (r.Path == "/user/Mivo_ForProduct/Update_Book_Items.asp") return true;
    return false;
  }));
  std::vector<std::string> asked;
  // The query is cut to its first 27 characters, just the length of "BookID=4&UnitID=31&Number=0",
  // so the comparison leaves out the fields after them.
  for (const auto& r : server.Requests()) asked.push_back(r.Path + (r.Query.empty() ? "" : "?" + r.Query.substr(0, 27)));
  // List 5 has no word file: nothing is published for it.
  EXPECT_EQ(asked, (std::vector<std::string>{"/Mivo_ForProduct/MivoWordFile/Word0004.mivo",
                                             "/user/Mivo_ForProduct/Update_Book_Items.asp?BookID=4&UnitID=31&Number=0",
                                             "/Mivo_ForProduct/MivoWordFile/Word0005.mivo",
                                             "/Mivo_ForProduct/MivoWordFile/Word0005.mivo",
                                             "/Mivo_ForProduct/MivoWordFile/Word0005.mivo"}));
  EXPECT_TRUE(form->Memo1->toPlainText().contains(QStringLiteral("Dealing: List0005.mivo")));
}

// A list's run starts on the book list alone, with the memo for its progress.
TEST_F(StaffToolsTest, PublishingAListShowsItsBookListAndTheMemoAlone) {
  // The panels are shown first, so that finding them hidden later proves the call did it and not
  // that they started out hidden.
  for (QWidget* w : {form->Shelf().Panel_MyBooks, form->Shelf().Panel_MyFavorite, form->Lists().Panel_TypeList,
                     static_cast<QWidget*>(form->Shelf().ListBox_DownLoadPath)})
    w->show();
  // With no lesson rows there is nothing to publish, which leaves the arranging of the window as
  // the part under test.
  BookListState().LessonRowCount = 0;
  form->Staff().ProcessListBooks(1);
  EXPECT_FALSE(form->Memo1->isHidden());
  for (QWidget* w : {form->Shelf().Panel_MyBooks, form->Shelf().Panel_MyFavorite, form->Lists().Panel_TypeList,
                     static_cast<QWidget*>(form->Shelf().ListBox_DownLoadPath)})
    EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
}

}  // namespace

namespace {

TEST_F(StaffToolsTest, FlashButtonExportsTheOpenLessonIntoAMovie) {
  OpenDefaultLesson();
  // The texts are laid out before the export because the number of laid-out English items goes
  // into the movie's script; the ASSERT makes sure it is not zero.
  TPaintBoxPane english(*form->Reading().PbEnglish_1), chinese(*form->Reading().PbChinese_1);
  LayoutLessonText(english, 1);
  LayoutLessonText(chinese, 2);
  ASSERT_GT(LayerItemCount(1), 0);
  ResetSwfTemplateRun();
  BookListState().UserServiceRootUrl = server.Url("");
  server.On("/Mivo_ForProduct/Forswf/Newswf.asp", standin::TextReply(BuildSwfTemplate(true)));
  server.On("/Mivo_ForProduct/Forswf/Get_FileHeight.asp", standin::TextReply("640,00\r\n"));
  const std::string swf = folder.Root() + "out/lesson.swf";
  rtl::ForceDirectories(folder.Root() + "out");

  vizu_test::TStepServices waiting;
  // The name is chosen without an extension, and the movie is expected at lesson.swf.
  // QFileDialog::accept is protected, so it is called through the meta-object, and the direct
  // connection runs it at once.
  vcl::AnswerNextDialog([&](QDialog& d) {
    auto& files = static_cast<QFileDialog&>(d);
    files.selectFile(QString::fromStdString(folder.Root() + "out/lesson"));
    QMetaObject::invokeMethod(&files, "accept", Qt::DirectConnection);
  });
  form->Staff().Image_MainFlashClick();
  ASSERT_FALSE(waiting.Boxes.empty());
  EXPECT_EQ(waiting.Boxes.back().Text, rtl::Gbk("保存成功"));
  std::string movie;
  ASSERT_TRUE(rtl::ReadFileBytes(swf, movie));
  // The movie is read through as a whole, so a broken structure after its start also shows up as
  // an Error.
  const TSwfMovie walked = WalkSwf(movie);
  EXPECT_EQ(walked.Error, "");
  for (const char* beside : {"out/lesson.txt", "out/lesson.jpg", "out/lesson.mp3"})
    EXPECT_TRUE(rtl::FileExists(folder.Root() + beside)) << beside;
  rtl::TStringList script;
  ASSERT_TRUE(script.LoadFromFile(folder.Root() + "out/lesson.txt"));
  // The script's first line must give the same count of English items as the layout made above.
  EXPECT_EQ(script[0], "var EngCnt:Number = " + std::to_string(LayerItemCount(1)) + ";");
  EXPECT_TRUE(waiting.RunUntil([] { return THttpThread::LiveThreads() == 0; }));
}

}  // namespace

namespace {

// Dark pixels of a picture in rows [from, to).
int DarkPixels(const QImage& picture, int from, int to) {
  int n = 0;
  // The rows are clamped to the picture, so a caller may name a range that reaches past its edge.
  for (int y = std::max(from, 0); y < std::min(to, picture.height()); ++y)
    for (int x = 0; x < picture.width(); ++x) n += qGray(picture.pixel(x, y)) < 100;
  return n;
}

// A second of tone with one page lesson over it.
TBookContent PageBook(int32_t lessonId, uint8_t pageFlag) {
  // One second of sound is 22050 samples at the rate of 22050, and AudioLength counts samples.
  // Sentences added by the tests have to fit in it: three of 4000 end at 12000.
  TBookContent book;
  book.SampleRate = 22050;
  book.Samples = fixtures::MakeTone(22050, 1000);
  book.Info.SetVersionTime(46000);
  TBookLesson lesson;
  lesson.Entry.LessonId = lessonId;
  lesson.Entry.PageFlag = pageFlag;
  lesson.Entry.AudioLength = static_cast<int32_t>(book.Samples.size());
  book.Lessons.push_back(std::move(lesson));
  return book;
}

// The JPEG streams of a written book's first lesson.
std::vector<std::string> LessonJpegs(TBookFileReader& reader) {
  std::vector<std::string> jpegs;
  // The caller makes sure the reader has an entry before this runs. A table entry that cannot be
  // read ends the list early, which is why callers compare the number of streams with the number
  // they expect. A negative size is taken as zero, since converted to size_t it would ask for a
  // huge string.
  for (int k = 0; k < reader.Entries[0].PictureCount; ++k) {
    TPictureTableEntry e;
    if (!reader.ReadAt(reader.Entries[0].PictureTableOffset + k * kPictureTableEntrySize, &e, sizeof e)) break;
    jpegs.emplace_back(static_cast<size_t>(std::max(e.Size, 0)), '\0');
    if (!reader.ReadAt(e.Offset, jpegs.back().data(), e.Size)) break;
  }
  return jpegs;
}

QImage JpegImage(const std::string& jpeg) {
  return QImage::fromData(reinterpret_cast<const uchar*>(jpeg.data()), static_cast<int>(jpeg.size()));
}

// A page picture as a book holds it: a JPEG of quality 95.
std::string JpegOf(const QImage& image) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 95);
  return jpeg.toStdString();
}

// A pixel plainly of one of the primary colours: its own channel high, the others low,
// as a JPEG keeps a plain area.
::testing::AssertionResult Plainly(const QColor& seen, Qt::GlobalColor colour) {
  const QColor want(colour);
  const int channels[3][2] = {{seen.red(), want.red()}, {seen.green(), want.green()}, {seen.blue(), want.blue()}};
  // A channel the colour wants high must be above 200, and one it wants low must be below 60. A
  // green softened by the JPEG to (10, 240, 20) passes, while a mixed value such as 128 fails on
  // either side.
  for (const auto& [got, wanted] : channels)
    if (wanted > 128 ? got <= 200 : got >= 60)
      return ::testing::AssertionFailure() << seen.name().toStdString() << " is not plainly " << want.name().toStdString();
  return ::testing::AssertionSuccess();
}

// The courseware entry has no exercise records, so the question texts go onto its
// page pictures: each picture shows the page from where the ones above it end, and
// a text that belongs to a question stays off.
TEST_F(StaffToolsTest, CoursewarePagePicturesCarryTheQuestionTexts) {
  TBookContent book = PageBook(5, 2);
  TBookLesson& lesson = book.Lessons[0];
  lesson.Entry.Flags = lesson.Entry.PageFlags = -1;
  TSentenceRecord sentence{};
  sentence.Length = 4000;
  lesson.Sentences = {sentence};
  lesson.Strings = rtl::TStringList{"One.", "", "WWWW"};
  // Page y 30 (first picture), 60 (first, but a question's), 170 (second picture, at 70).
  for (int16_t top : {30, 60, 170}) {
    // The three items differ in y alone: text 2 is "WWWW", counted from zero, at x 10 with a font
    // height of 20.
    TExerciseItem item;
    PokeI16(item.Bytes.data(), TExerciseItem::kTextIndex, 2);
    PokeI16(item.Bytes.data(), TExerciseItem::kX, 10);
    PokeI16(item.Bytes.data(), TExerciseItem::kY, top);
    PokeI16(item.Bytes.data(), TExerciseItem::kFontHeight, 20);
    const TWordBox piece{1, 4, 0, 0, 80, 20};
    std::memcpy(item.Bytes.data() + TExerciseItem::PieceAt(1), &piece, sizeof piece);
    lesson.Items.push_back(item);
  }
  // Member 1 of the question is item 2, the one at y 60, which makes that text the question's own.
  TExerciseGroup question;
  question.Bytes[4] = static_cast<uint8_t>(-8);
  question.SetMember(1, 2);
  lesson.Groups = {question};
  // Both pages are plain white and 100 rows high, so dark pixels found later can come only from
  // the texts drawn on them.
  lesson.Pictures = {TBookPicture{0, fixtures::MakeSolidJpeg(200, 100, 255)},
                     TBookPicture{0, fixtures::MakeSolidJpeg(200, 100, 255)}};
  OpenLesson(AddBook("Pages.mivo", book));

  std::string package;
  ASSERT_TRUE(form->Staff().ExportCoursewareItem(0, 0, package));
  TBookFileReader reader;
  ASSERT_TRUE(reader.Open(folder.Path("Temp_Pages.mivo")));
  ASSERT_EQ(reader.Entries.size(), 1u);
  ASSERT_EQ(reader.Entries[0].PictureCount, 2);
  const std::vector<std::string> jpegs = LessonJpegs(reader);
  ASSERT_EQ(jpegs.size(), 2u);
  const std::vector<QImage> pages{JpegImage(jpegs[0]), JpegImage(jpegs[1])};
  // The first text fills rows 30 to 50. The empty ranges stop a few rows short of the texts,
  // because JPEG compression can smear the edges of letters a little.
  EXPECT_GT(DarkPixels(pages[0], 30, 50), 20);
  EXPECT_EQ(DarkPixels(pages[0], 0, 28), 0);
  EXPECT_EQ(DarkPixels(pages[0], 55, 100), 0);  // the question's own text
  EXPECT_EQ(DarkPixels(pages[1], 0, 65), 0);
  EXPECT_GT(DarkPixels(pages[1], 70, 90), 20);
}

// The first value of a JPEG's first quantisation table: 13 for the standard
// luminance table at quality 60, 6 at 80.
int FirstQuantValue(const std::string& jpeg) {
  // The marker FF DB is followed by two bytes of length and one that names the table, which puts
  // the first value five bytes after the marker's start. The loop's limit keeps that byte inside
  // the string.
  for (size_t i = 0; i + 5 < jpeg.size(); ++i)
    if (static_cast<uint8_t>(jpeg[i]) == 0xFF && static_cast<uint8_t>(jpeg[i + 1]) == 0xDB)
      return static_cast<uint8_t>(jpeg[i + 5]);
  return -1;
}

// A section cut from the page picture is published as the page shows it: its rows
// of the page as the one page picture, and each sentence picture drawn anew, once
// however many sentences show it.
TEST_F(StaffToolsTest, ASectionsCoursewareEntryIsThePageItShowsWithItsSentencePicturesOnce) {
  TBookContent book = PageBook(6, 1);
  TBookLesson& lesson = book.Lessons[0];
  lesson.Strings = rtl::TStringList{"One.", "Two.", "Three."};
  std::vector<TSentenceExtra> seen(3);
  for (int16_t n = 0; n < 3; ++n) {
    // The sentences stand at page y 210, 230 and 250, all inside the section's rows 200 to 300.
    // Picture numbers count from 1 and the page itself is 1, so the sentence pictures are 2 and 3.
    TSentenceRecord sentence{};
    sentence.Start = 4000 * n;
    sentence.Length = 4000;
    sentence.EnglishTextIndex = n;
    sentence.PageY = static_cast<int16_t>(210 + 20 * n);
    sentence.PictureNumber = n < 2 ? 2 : 3;  // the first two share theirs
    lesson.Sentences.push_back(sentence);
    PokeI16(seen[static_cast<size_t>(n)].Bytes.data(), 0, 1);
  }
  // The page: red down to y 200, green to 250, blue below; section 1 covers 200 to 300.
  QImage page(550, 400, QImage::Format_RGB32);
  page.fill(Qt::blue);
  for (auto [top, colour] : {std::pair{0, Qt::red}, std::pair{200, Qt::green}})
    for (int y = top; y < top + (top == 0 ? 200 : 50); ++y)
      for (int x = 0; x < 550; ++x) page.setPixel(x, y, QColor(colour).rgb());
  lesson.Pictures = {TBookPicture{0, JpegOf(page)}, TBookPicture{0, fixtures::MakeSolidJpeg(40, 30, 40)},
                     TBookPicture{0, fixtures::MakeSolidJpeg(20, 20, 220)}};
  // The section begins at y 200 and is 550 wide and 100 high, the size the published page picture
  // must have.
  TLessonSection section;
  PokeI16(section.Bytes.data(), 2, 200);
  PokeI16(section.Bytes.data(), 4, 550);
  PokeI16(section.Bytes.data(), 6, 100);
  section.Bytes[14] = 1;  // cut from the page pictures
  section.Bytes[25] = 1;
  lesson.Extras = TExtrasWriter().Seen(seen).Sepa({section}).Npwd(550).Data();
  OpenLesson(AddBook("Section.mivo", book));
  // The section is put on show first, since the export publishes the page as it is shown.
  ShowLessonSection(1);

  std::string package;
  ASSERT_TRUE(form->Staff().ExportCoursewareItem(0, 200, package));
  TBookFileReader reader;
  ASSERT_TRUE(reader.Open(folder.Path("Temp_Section.mivo")));
  ASSERT_EQ(reader.Entries.size(), 1u);
  const TLessonEntry& entry = reader.Entries[0];
  EXPECT_EQ(entry.PageFlag, 1);
  // One page picture and two sentence pictures: the one shared by the first two sentences is not
  // stored twice.
  ASSERT_EQ(entry.PictureCount, 3);
  const std::vector<std::string> jpegs = LessonJpegs(reader);
  ASSERT_EQ(jpegs.size(), 3u);
  std::vector<QImage> pictures;
  for (const std::string& jpeg : jpegs) {
    pictures.push_back(JpegImage(jpeg));
    ASSERT_FALSE(pictures.back().isNull());
    // The value 13 means quality 60. The page went in at quality 95, so its picture must have been
    // encoded anew and not copied.
    EXPECT_EQ(FirstQuantValue(jpeg), 13);
  }
  EXPECT_EQ(pictures[0].size(), QSize(550, 100));
  // Row 20 of the cut is page row 220, in the green, and row 80 is page row 280, in the blue. A
  // cut begun at the top of the page would show red here.
  EXPECT_TRUE(Plainly(pictures[0].pixelColor(275, 20), Qt::green));
  EXPECT_TRUE(Plainly(pictures[0].pixelColor(275, 80), Qt::blue));
  EXPECT_EQ(pictures[1].size(), QSize(40, 30));
  EXPECT_EQ(pictures[2].size(), QSize(20, 20));
  // The third picture was made with grey 220 and the second with 40, so a light pixel shows that
  // the two were not swapped.
  EXPECT_GT(qGray(pictures[2].pixel(10, 10)), 200);
  ASSERT_EQ(entry.SentenceCount, 3);
  for (int n = 0; n < 3; ++n) {
    TSentenceRecord r{};
    ASSERT_TRUE(reader.ReadAt(entry.SentencesOffset + n * kSentenceRecordSize, &r, sizeof r));
    EXPECT_EQ(r.PictureNumber, n < 2 ? 2 : 3) << n;
  }
}

// A homework item is published as the page shows its region: the rows of the page
// pictures under it (page y 200 to 300 across two pictures of 550 x 250, red over
// blue) as its one page picture, at the page's own size.
TEST_F(StaffToolsTest, AHomeworkItemsPackageIsTheRowsOfThePageItsRegionCovers) {
  TBookContent book = PageBook(8, 2);
  TBookLesson& lesson = book.Lessons[0];
  lesson.Entry.Flags = lesson.Entry.PageFlags = -1;
  lesson.Strings = rtl::TStringList{"Say it."};
  // The sentence's PageY 200 and LineHeight 100 give the region its rows, 200 to 300.
  TSentenceRecord sentence{};
  sentence.Length = 4000;
  sentence.PageY = 200;
  sentence.LineHeight = 100;
  lesson.Sentences = {sentence};
  TExerciseGroup answer;  // the recording's answer item, beside its sentence
  PokeI16(answer.Bytes.data(), TExerciseGroup::kY, 220);
  PokeI16(answer.Bytes.data(), TExerciseGroup::kFieldWidth, 100);
  PokeI16(answer.Bytes.data(), TExerciseGroup::kFieldHeight, 20);
  lesson.Groups = {answer};
  std::vector<TSentenceExtra> seen(1);
  PokeI32(seen[0].Bytes.data(), 4, 4);  // a recording
  PokeI16(seen[0].Bytes.data(), 16, 1);
  PokeI16(seen[0].Bytes.data(), 18, 1);
  lesson.Extras = TExtrasWriter().Seen(seen).Npwd(550).Data();
  // Each picture is 250 rows high, so the region runs over the seam: 50 rows come from the first
  // picture and 50 from the second.
  for (Qt::GlobalColor colour : {Qt::red, Qt::blue}) {
    QImage page(550, 250, QImage::Format_RGB32);
    page.fill(colour);
    lesson.Pictures.push_back(TBookPicture{0, JpegOf(page)});
  }
  OpenLesson(AddBook("Items.mivo", book));
  // The page is shown zoomed on purpose, as the published picture must still come out 550 wide.
  StudyState().PageZoom = 8;
  BookListState().MediaMirrorRootUrl = BookListState().UserServiceRootUrl = server.Url("");
  server.On("/Upload_HomeWorkFile.php", standin::TextReply("http://media.example/item\r\n"));
  vizu_test::TStepServices paced;
  form->Staff().PublishLessonItems();

  std::string item;
  // The package is found inside the upload's body by its wave header. "WAVEfmt " stands 8 bytes
  // after the start of such a file, behind the four letters of its type and four bytes of size,
  // hence the step back.
  for (const auto& r : server.Requests())
    if (r.Path == "/Upload_HomeWorkFile.php" && r.Body.find("File8_1.mivo") != std::string::npos)
      item = r.Body.substr(r.Body.find("WAVEfmt ") - 8);
  ASSERT_FALSE(item.empty());
  item.replace(0, 4, "RIFF");  // the item's type stands there
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("item.mivo"), item));
  TBookFileReader reader;
  ASSERT_TRUE(reader.Open(folder.Path("item.mivo")));
  ASSERT_EQ(reader.Entries.size(), 1u);
  EXPECT_EQ(reader.Entries[0].PageFlag, 1);
  const std::vector<std::string> jpegs = LessonJpegs(reader);
  ASSERT_FALSE(jpegs.empty());
  const QImage page = JpegImage(jpegs[0]);
  EXPECT_EQ(page.size(), QSize(550, 100));
  // Row 20 is page row 220, still in the red picture; row 80 is page row 280, which is row 30 of
  // the blue one.
  EXPECT_TRUE(Plainly(page.pixelColor(275, 20), Qt::red));
  EXPECT_TRUE(Plainly(page.pixelColor(275, 80), Qt::blue));
  EXPECT_TRUE(paced.RunUntil([] { return THttpThread::LiveThreads() == 0; }));
}

// A submit's item is published with its own answer key, though its region keeps a
// plain sentence in front of it, which takes the first slot while the region is shown.
TEST_F(StaffToolsTest, APublishedItemKeepsItsOwnAnswerKeyWhenItsRegionRenumbersTheSentences) {
  TBookContent book = PageBook(8, 1);
  TBookLesson& lesson = book.Lessons[0];
  lesson.Entry.Flags = lesson.Entry.PageFlags = -1;
  lesson.Strings = rtl::TStringList{"Answer it.", "Read it.", "yes"};
  // Both sentences lie in the region from y 200 to 300, the submit at 200 and the plain one at
  // 250.
  TSentenceRecord submit{}, plain{};
  submit.Length = plain.Length = 4000;
  submit.PageY = 200;
  submit.LineHeight = 100;
  plain.PageY = 250;
  lesson.Sentences = {submit, plain};
  // The question's key is string 2, "yes", and its kind is 0, the same pair the expected answer
  // string is built from at the end.
  TExerciseGroup question;
  question.Bytes[TExerciseGroup::kKind] = 0;
  PokeI16(question.Bytes.data(), TExerciseGroup::kY, 220);
  PokeI16(question.Bytes.data(), TExerciseGroup::kKeyIndex, 2);
  lesson.Groups = {question};
  std::vector<TSentenceExtra> seen(2);
  PokeI32(seen[0].Bytes.data(), 4, 6);  // a submit of question 1
  PokeI16(seen[0].Bytes.data(), 16, 1);
  PokeI16(seen[0].Bytes.data(), 18, 1);
  lesson.Extras = TExtrasWriter().Seen(seen).Npwd(550).Data();
  lesson.Pictures = {TBookPicture{0, fixtures::MakeSolidJpeg(550, 400, 200)}};
  OpenLesson(AddBook("Key.mivo", book));
  BookListState().MediaMirrorRootUrl = BookListState().UserServiceRootUrl = server.Url("");
  server.On("/Upload_HomeWorkFile.php", standin::TextReply("http://media.example/item\r\n"));
  vizu_test::TStepServices paced;
  form->Staff().PublishLessonItems();
  // The waiting comes before the requests are read, because the HTTP threads may still be sending
  // them.
  EXPECT_TRUE(paced.RunUntil([] { return THttpThread::LiveThreads() == 0; }));

  std::vector<std::string> keys;
  for (const auto& r : server.Requests())
    if (r.Path == "/Mivo_ForProduct/Update_Book_Items.asp") {
      // The 14 skipped characters are "&AnswerString=" itself. The value runs to the next
      // ampersand, or to the end when none follows. It is taken from the raw target, still
      // percent-encoded, and so is compared with an encoded string.
      const size_t at = r.Target.find("&AnswerString=") + 14;
      keys.push_back(r.Target.substr(at, r.Target.find('&', at) - at));
    }
  // Exactly one key is expected: the plain sentence publishes none of its own.
  EXPECT_EQ(keys, std::vector<std::string>{rtl::PercentEncode(ItemAnswerString({{0, "yes"}}))});
}

// A published courseware's cover keeps the first page picture's own size, cut to
// twice as high as wide, with the page's sentences drawn over it: those that play
// when clicked and are not hidden.
TEST_F(StaffToolsTest, ACoursewareCoverIsTheFirstPagePictureWithThePageOverIt) {
  TBookContent book = PageBook(7, 1);
  TBookLesson& lesson = book.Lessons[0];
  // At 200 wide the cover may be 400 high, so the last 100 of the picture's 500 rows are cut off.
  // The grey of 230 is far from what DarkPixels counts.
  lesson.Pictures = {TBookPicture{0, fixtures::MakeSolidJpeg(200, 500, 230)}};
  lesson.Strings = rtl::TStringList{"WWWW"};
  std::vector<TSentenceExtra> seen(3);
  for (int16_t n = 0; n < 3; ++n) {
    TSentenceRecord sentence{};
    sentence.Start = sentence.Length = 4000;
    sentence.PageX = 10;
    sentence.PageY = static_cast<int16_t>(100 * (n + 1));  // 100 shown, 200 hidden, 300 an operation
    sentence.PageFontHeight = 20;
    sentence.EnglishBoxes[0] = TWordBox{1, 4, 0, 0, 120, 24};
    lesson.Sentences.push_back(sentence);
  }
  // The second sentence is marked hidden and the third is made an operation, which leaves the
  // first as the one to be drawn.
  seen[1].Bytes[20] = 1;
  PokeI32(seen[2].Bytes.data(), 4, 5);
  lesson.Extras = TExtrasWriter().Seen(seen).Npwd(550).Data();
  OpenLesson(AddBook("Cover.mivo", book));
  BookListState().FileServiceRootUrl = server.Url("");
  server.On("/Tool/Client/Upload/", standin::TextReply("http://file.example/up/a\r\n"));
  vizu_test::TStepServices waiting;
  std::string package;
  ASSERT_TRUE(form->Staff().ExportCoursewareItem(2, 0, package));
  QImage cover;
  // The cover is taken from the body at FF D8 FF, the first bytes of a JPEG. What the form data
  // adds after the picture does no harm, as decoding ends at the image's own end mark.
  for (const auto& r : server.Requests())
    if (r.Path == "/Tool/Client/Upload/" && r.Body.find("Temp_Cover.jpg") != std::string::npos)
      cover = JpegImage(r.Body.substr(r.Body.find("\xFF\xD8\xFF")));
  ASSERT_FALSE(cover.isNull());
  EXPECT_EQ(cover.size(), QSize(200, 400));
  EXPECT_GT(DarkPixels(cover, 100, 124), 20);
  EXPECT_EQ(DarkPixels(cover, 0, 98), 0);
  // This range takes in rows 200 and 300, where the hidden sentence and the operation would have
  // shown.
  EXPECT_EQ(DarkPixels(cover, 126, 400), 0);
  EXPECT_TRUE(waiting.RunUntil([] { return THttpThread::LiveThreads() == 0; }));
}

TEST_F(StaffToolsTest, CoursewareIsPublishedOnlyWhenCoverAndBookArrived) {
  OpenDefaultLesson();
  BookListState().FileServiceRootUrl = server.Url("");
  BookListState().OpenBookList.Header.ListId = 8;
  BookListState().OpenBookList.Header.Title = "Readers";
  // Counts the publishing requests seen so far; it also serves as the condition to wait on.
  auto published = [&] {
    size_t n = 0;
    for (const auto& r : server.Requests()) n += r.Path == "/Tool/Client/Courseware/publish/";
    return n;
  };

  vizu_test::TStepServices waiting;
  // The upload fails first. The later check for exactly one publishing request in total shows that
  // this attempt published nothing.
  server.On("/Tool/Client/Upload/", standin::TextReply("500 error", 500));
  std::string package;
  EXPECT_FALSE(form->Staff().ExportCoursewareItem(3, 0, package));
  EXPECT_TRUE(form->Memo1->toPlainText().contains(QStringLiteral("Courseware upload failed")));

  // The address stands in the middle of the reply, with a word before it and a line break after
  // it. The query below must hold the address alone.
  server.On("/Tool/Client/Upload/", standin::TextReply("saved http://file.example/up/a\r\n"));
  EXPECT_TRUE(form->Staff().ExportCoursewareItem(3, 0, package));
  ASSERT_TRUE(waiting.RunUntil([&] { return published() == 1; }));
  EXPECT_EQ(published(), 1u);
  // The name is the list's title with the item number in brackets, "Readers (3)", its space
  // encoded as %20. Cover and book got the same reply, so both addresses are equal.
  for (const auto& r : server.Requests()) {
    if (r.Path != "/Tool/Client/Courseware/publish/") continue;
    EXPECT_EQ(r.Query, "name=Readers%20(3)&imgUrl=http%3a%2f%2ffile.example%2fup%2fa&fileUrl=http%3a%2f%2ffile.example%2fup%2fa");
  }
  // The uploaded book is the lesson in MP3 form, and nothing is left behind.
  bool mp3Book = false;
  for (const auto& r : server.Requests())
    if (r.Path == "/Tool/Client/Upload/" && r.Body.find("Temp_Default.mivo") != std::string::npos) mp3Book = true;
  EXPECT_TRUE(mp3Book);
  EXPECT_FALSE(rtl::FileExists(folder.Root() + "Temp_Default.mivoa"));
  EXPECT_TRUE(waiting.RunUntil([] { return THttpThread::LiveThreads() == 0; }));
}

}  // namespace

namespace {

TEST_F(StaffToolsTest, LessonResourcesGoIntoTheListsFolderAsPlainFiles) {
  const int32_t first = OpenDefaultLesson();
  BookListState().OpenBookList.Header.ListId = 8;
  // The title holds a path step on purpose. The folder below is temp/List8Readers, so the dots and
  // the slash must be dropped for the export to stay inside temp.
  BookListState().OpenBookList.Header.Title = "../Readers";
  TLessonListRow row;
  row.LessonId = 501;
  // The single row is number 1 for the export, and its LessonId 501 gives the files their name,
  // File501.
  BookListState().LessonRows = {row};
  form->Staff().ExportLessonToFolder(1);
  const std::string file = folder.Root() + "temp/List8Readers/File501";
  EXPECT_GT(rtl::FileSize(file + ".mp3"), 0);
  // A first picture file must exist exactly when the lesson has pictures, so the test holds for a
  // default book with or without them.
  EXPECT_EQ(rtl::FileExists(file + "_1.jpg"), LessonState().BokInfos->GetLesson(first).PictureCount > 0);
  rtl::TStringList texts;
  ASSERT_TRUE(texts.LoadFromFile(file + ".txt"));
  const int32_t sentences = LessonState().BokInfos->GetLesson(first).SentenceCount;
  ASSERT_GE(texts.Count(), 2 * sentences);
  EXPECT_EQ(texts[0], LessonState().LessonStrings[LessonSentence(1)->EnglishTextIndex]);
  EXPECT_EQ(texts[sentences], LessonState().LessonStrings[LessonSentence(1)->ChineseTextIndex]);
}

}  // namespace
