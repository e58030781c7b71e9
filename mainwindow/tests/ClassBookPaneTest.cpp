// The classroom frame's book pane in the main window: what it shows for the lesson
// the class shares, the follower that opens that lesson once it is here, and the
// fetch of a lesson that is not, from the file host.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/BookShelf.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/LessonState.h"
#include "mainwindow/Classroom.h"
#include "rtl/Installed.h"
#include "study/StudyState.h"
#include "LessonWindow.h"
#include "PackageFixtures.h"
#include "classframe/ChatFrame.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/LinkDispatcher.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "rtl/Gbk.h"
#include "testing/StandInServer.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "vcl/Controls.h"
#include "voice/XaudioPlayerThread.h"

using namespace vizu;

namespace {

TBookContent BookWithLessons(int32_t first, int32_t second, int32_t third) {
  TBookContent book = fixtures::SampleBook();
  const int32_t ids[] = {first, second, third};
  for (size_t k = 0; k < book.Lessons.size() && k < 3; ++k) book.Lessons[k].Entry.LessonId = ids[k];
  return book;
}

// Counts the paints a widget gets.
class TPaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return false;
  }
  int Paints = 0;
};

constexpr int32_t kListId = 12;

class ClassBookPane : public lessontest::LessonWindowTest {
 protected:
  void SetUp() override {
    LessonWindowTest::SetUp();
    // The deployment's file host is its media mirror too.
    BookListState().FileServiceRootUrl = BookListState().MediaMirrorRootUrl = files.Url("");
    conversion = std::make_unique<TXaudioPlayerThread>();
    AddBook("Here.mivo", BookWithLessons(101, 102, -5));
    // The open list: lesson 101 is here, 202 is on the file host only.
    TOpenBookList& list = BookListState().OpenBookList;
    list.Header.FileType = "Mivo_List";
    list.Header.ListId = kListId;
    for (const auto& [id, file] : std::vector<std::pair<int32_t, std::string>>{{101, "Here.mivo"}, {202, "Away.mivo"}}) {
      TBookListRecord record;
      record.BookId = id;
      record.Name = rtl::Gbk("第") + std::to_string(id) + rtl::Gbk("课");
      record.Version = 46000.5;
      record.FileSize = 3;
      record.FileName = file;
      list.Records.push_back(record);
    }
    rtl::ForceDirectories(folder.Path("MyBook"));
    const std::string path = folder.Path("MyBook/List12.mivo");
    ASSERT_TRUE(WriteBookListFile(path));
    BuildLessonList(2, path);
    ASSERT_EQ(BookListState().LessonRowCount, 2);
    ASSERT_EQ(BookListState().OpenBookList.Header.ListId, kListId);

    // The learner follows the room's link: the room page is shown (its client is not
    // in yet: the window enters after 90 ticks all the same).
    form->show();
    form->Links().DispatchLinkAction("mivo://client.test/room/GroupInfo.aspx?id=7");
    for (int k = 0; k < 100 && form->Chrome().NavigationState != 4; ++k) {
      services().Advance(10);
      services().Drain();
    }
    ASSERT_EQ(form->Chrome().NavigationState, 4);
    form->Chrome().PnlTool->setGeometry(0, 60, 400, 600);
    form->Chrome().PnlTool->show();
    for (QWidget* panel : {form->Classroom().Frame_Chat_Client1->Panel_Client_Book, form->Classroom().Frame_Chat_Client1->Panel_Book_Client}) {
      panel->setGeometry(0, 0, 400, 600);
      panel->show();
    }
    form->Classroom().PaintBox_Book->installEventFilter(&paints);
    QCoreApplication::processEvents();
    ASSERT_GE(form->Classroom().PaintBox_Book->width(), 300);
    ASSERT_GE(form->Classroom().PaintBox_Book->height(), 500);
  }
  void TearDown() override {
    files.Stop();
    services().RunUntil([] { return THttpThread::LiveThreads() == 0; });
    services().RunUntil([&] { return conversion->ConvertBusy == 0 && conversion->ConvertBusy2 == 0; });
    conversion.reset();
    LessonWindowTest::TearDown();
  }

  // The teacher's lesson, as the frame hands it to the window.
  void ClassShares(int32_t lessonId, int32_t listId, const std::string& file = "") {
    TBookState state;
    state.BookID = lessonId;
    state.BookFileName = file;
    state.ListFileID = listId;
    state.LanguageID = 1;
    form->Classroom().Frame_Chat_Client1->OnConBook(state);
  }
  // The pane painted now: its Tag, and whether anything but white is on it.
  int PaneTag(bool* inked = nullptr) {
    const QImage image = form->Classroom().PaintBox_Book->grab().toImage();
    if (inked) {
      *inked = false;
      for (int y = 0; y < image.height() && !*inked; ++y)
        for (int x = 0; x < image.width(); ++x)
          if (qGray(image.pixel(x, y)) < 128) {
            *inked = true;
            break;
          }
    }
    return static_cast<int>(form->Classroom().PaintBox_Book->Tag);
  }
  static bool InDirectory(int32_t lessonId) {
    for (int32_t i = 1; i <= LessonState().BokInfos->Count; ++i)
      if (LessonState().BokInfos->GetLesson(i).LessonId == lessonId) return true;
    return false;
  }
  void Tick(int times = 1) {
    for (int k = 0; k < times; ++k) {
      services().Advance(100);
      services().Drain();
    }
  }

  standin::TStandInServer files;
  std::unique_ptr<TXaudioPlayerThread> conversion;
  TPaintCounter paints;
  rtl::TInstalledCopy<TBookTableState> table;
};

// The frame that keeps the layer each place told to the class named.
class TBookStateFrame : public TAbsentClassroomFrame {
 public:
  void SendBookState(const TBookState& state) override { Languages.push_back(state.LanguageID); }
  std::vector<int32_t> Languages;
};

// The learner's place goes to the class with the layer it reads: English wherever
// English shows, Chinese where only Chinese does, English where neither does.
TEST(ClassroomBookState, TheLayerToldIsEnglishWhereItShowsElseChinese) {
  rtl::TInstalledCopy<TStudyState> study;
  rtl::TInstalledCopy<TLessonState> lesson;
  rtl::TInstalledCopy<TBookListState> lists;
  lesson.BokInfos = std::make_unique<TBokInfosClass>();
  study.CurLessonIndex = lesson.BokInfos->AddLesson(0);
  TBookStateFrame frame;
  rtl::TInstallScope<IClassroomFrame> frameScope{frame};
  struct TCase {
    uint8_t english, chinese;
  } cases[] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (const TCase& c : cases) {
    study.ShowLayers = {c.english, c.chinese, 0, 0};
    SyncClassroomBook();
  }
  EXPECT_EQ(frame.Languages, (std::vector<int32_t>{1, 1, 2, 1}));
}

TEST_F(ClassBookPane, ShowsNothingWithoutALessonOrForAnotherListAndTheOpenLineForALessonHere) {
  struct TCase {
    int32_t lessonId, listId;
    int tag;
    bool inked;
  } cases[] = {
      {0, kListId, 4, false},        // the class shares no lesson
      {303, kListId, 5, false},      // not in the open list
      {101, kListId, 1, true},       // here, not open: "您没有打开课文", "点击这里打开"
      {101, kListId + 1, 5, false},  // a lesson of another list (the open one is let go)
  };
  for (const TCase& c : cases) {
    ClassShares(c.lessonId, c.listId);
    bool inked = true;
    EXPECT_EQ(PaneTag(&inked), c.tag) << c.lessonId << " in " << c.listId;
    EXPECT_EQ(inked, c.inked) << c.lessonId << " in " << c.listId;
  }
  EXPECT_FALSE(LessonIsOpen());
}

TEST_F(ClassBookPane, TheFollowerOpensTheClassLessonOnceAndDoesNotDrawItAgain) {
  ClassShares(101, kListId);
  Tick();
  ASSERT_TRUE(LessonIsOpen());
  EXPECT_EQ(StudyState().EnteredLessonId, 101);
  EXPECT_EQ(PaneTag(), 0);

  // The learner looks at its own books meanwhile: later ticks leave the open lesson and its window alone.
  form->Shelf().VekButton_MyBook->Click();
  ASSERT_FALSE(form->Shelf().Panel_MyBooks->isHidden());
  QCoreApplication::processEvents();
  const int painted = paints.Paints;
  const int32_t entered = StudyState().EnteredLesson;
  Tick(10);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->Shelf().Panel_MyBooks->isHidden());
  EXPECT_EQ(paints.Paints, painted);
  EXPECT_EQ(StudyState().EnteredLesson, entered);
}

TEST_F(ClassBookPane, ALessonNotHereIsFetchedFromTheFileHostThenShown) {
  const std::string package = fixtures::MakeContentPackage(BookWithLessons(202, 203, -6)).Bytes();
  auto gate = files.NewGate();
  standin::TReply reply;
  reply.Pieces = {{package.substr(0, package.size() / 2), nullptr}, {package.substr(package.size() / 2), gate}};
  files.On("/Mivo_ForProduct/MivoMediaFile/Away.mivo", reply);

  ClassShares(202, kListId, "Away.mivo");
  bool inked = false;
  EXPECT_EQ(PaneTag(&inked), 3);  // "没有下载", "点击这里下载"
  EXPECT_TRUE(inked);
  Tick();
  EXPECT_EQ(PaneTag(&inked), 2);  // "正在下载"
  EXPECT_TRUE(inked);
  Tick(5);
  EXPECT_EQ(PaneTag(), 2);
  EXPECT_FALSE(LessonIsOpen());

  gate->Open();
  ASSERT_TRUE(services().RunUntil([] { return InDirectory(202); }));
  ASSERT_TRUE(services().RunUntil([&] {
    Tick();
    return LessonIsOpen();
  }));
  EXPECT_EQ(StudyState().EnteredLessonId, 202);
  EXPECT_EQ(PaneTag(), 0);
  EXPECT_EQ(files.Requests().size(), 1u);  // one fetch, however many ticks it took
}

TEST_F(ClassBookPane, TheFollowerBringsTheClassLessonBackWhenTheLearnerLeavesIt) {
  ClassShares(101, kListId);
  Tick();
  ASSERT_TRUE(LessonIsOpen());
  // The learner leaves the lesson; the follower brings it back at its next tick.
  form->Lesson().Vek_List_TClick(nullptr);
  ASSERT_FALSE(LessonIsOpen());
  Tick();
  EXPECT_TRUE(LessonIsOpen());
}

}  // namespace

// The pane's scroll bar stands upright at the panel's right edge beside the text, its
// track as long as the pane is high.
TEST_F(ClassBookPane, TheScrollBarStandsAtTheRightEdgeAsHighAsThePane) {
  TVekScrollbar& bar = *form->Classroom().VekScrollbar_Book;
  GiveProgramBarPictures(bar);
  QWidget& panel = *form->Classroom().Frame_Chat_Client1->Panel_Book_Client;
  panel.resize(420, 560);
  QCoreApplication::processEvents();
  bar.show();
  EXPECT_EQ(bar.Kind(), sbVertical);
  EXPECT_GT(bar.width(), 0);
  EXPECT_LT(bar.width(), 30);
  EXPECT_EQ(bar.geometry(), QRect(420 - bar.width(), 0, bar.width(), 560));
  EXPECT_EQ(form->Classroom().PaintBox_Book->geometry().right(), bar.x() - 1) << "the text beside the bar, not under it";
}

namespace {

// Qt's warnings while it lives.
class TQtWarnings {
 public:
  TQtWarnings() { previous_ = qInstallMessageHandler(&Take); }
  ~TQtWarnings() { qInstallMessageHandler(previous_); }
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }

 private:
  static void Take(QtMsgType, const QMessageLogContext&, const QString& text) { Texts().push_back(text.toStdString()); }
  QtMessageHandler previous_ = nullptr;
};

}  // namespace

// The lesson's text, laid out as the pane paints it, sets the scroll bar's range: the
// bar's change asks the pane for a paint to come, and does not start one inside the
// paint under way (which Qt refuses, the text left unpainted).
TEST_F(ClassBookPane, TheTextLaidOutInAPaintMovesTheBarWithoutAPaintInsideThePaint) {
  TQtWarnings warnings;
  TQtWarnings::Texts().clear();
  TVekScrollbar& bar = *form->Classroom().VekScrollbar_Book;
  const int max = bar.Max();
  ClassShares(101, kListId);
  Tick();
  ASSERT_TRUE(LessonIsOpen());
  // The pane as the class shows it, in front, lower and narrower than the lesson's
  // text; painted as the window paints it.
  form->Classroom().Frame_Chat_Client1->Panel_Client_Book->show();
  for (QWidget* w = form->Classroom().PaintBox_Book; w->parentWidget(); w = w->parentWidget()) w->raise();
  QCoreApplication::processEvents();
  ASSERT_FALSE(form->Classroom().PaintBox_Book->visibleRegion().isEmpty());
  const int painted = paints.Paints;
  form->Classroom().PaintBox_Book->update();
  QCoreApplication::processEvents();
  ASSERT_GT(paints.Paints, painted);
  ASSERT_NE(bar.Max(), max) << "the paint laid out no text beyond the pane";
  for (const std::string& text : TQtWarnings::Texts())
    EXPECT_EQ(text.find("Recursive repaint"), std::string::npos) << text;
}
