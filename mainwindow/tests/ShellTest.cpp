#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

#include "foundation/AppGlobals.h"
#include "foundation/SiteCookies.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/Form1.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/HintPanel.h"
#include "mainwindow/StaffTools.h"
#include "mainwindow/Shell.h"
#include "study/StudyState.h"
#include "net/Cookies.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"
#include "voice/TitleSplash.h"
#include "voice/XaudioPlayerThread.h"

using namespace vizu;

namespace {

// ---- the title by navigation state ----

TEST(ShellTitle, LatencyShowsBlanksUpToTheLimits) {
  const std::string blanks(8, ' ');
  struct TCase {
    int32_t latency;
    std::string text;
  } cases[] = {{500, blanks}, {-1000, blanks}, {0, blanks}, {501, "Latency501ms"}, {-1001, "Connecting"}};
  for (const TCase& c : cases) EXPECT_EQ(LatencyText(c.latency), c.text) << c.latency;
}

TEST(ShellTitle, TitleFollowsTheNavigationState) {
  auto with = [](auto change) {
    TTitleInputs in;
    in.UiTitle = "Base";
    change(in);
    return NavigationTitle(in);
  };
  struct TCase {
    const char* name;
    TTitle title;
    std::string text;
    bool reconnecting = false;
  } cases[] = {
      {"base", with([](TTitleInputs&) {}), "Base"},
      {"english edition", with([](TTitleInputs& in) { in.ClientStyle = 7; }), "Mivo Language Learning Platform"},
      {"course over base", with([](TTitleInputs& in) { in.CourseTitle = "Course"; }), "Course"},
      {"home page over course", with([](TTitleInputs& in) {
         in.CourseTitle = "Course";
         in.HomePageTitle = "Home";
       }),
       "Home"},
      {"edition 8 has none", with([](TTitleInputs& in) { in.ClientStyle = 8; }), ""},
      {"school", with([](TTitleInputs& in) {
         in.ClientStyle = 11;
         in.SchoolTitle = "School";
       }),
       "School"},
      {"Tessel", with([](TTitleInputs& in) { in.EditionCode = "Tessel"; }), rtl::Gbk("镶格教室")},
      {"book page", with([](TTitleInputs& in) {
         in.NavigationState = 1;
         in.BookPageTitle = "mivoBooks";
       }),
       "Books"},
      {"book page of no title", with([](TTitleInputs& in) {
         in.NavigationState = 1;
         in.BookPageTitle = "mivomivo";
       }),
       "Base"},
      {"help page", with([](TTitleInputs& in) {
         in.NavigationState = 6;
         in.HelpPageTitle = "mivoHelp";
       }),
       "Help"},
      {"lessons with homework", with([](TTitleInputs& in) {
         in.NavigationState = 3;
         in.ListName = "List";
         in.HomeworkTitle = "Work";
       }),
       "List       Work      "},
      {"room", with([](TTitleInputs& in) {
         in.NavigationState = 4;
         in.RoomName = "Room";
         in.RoomId = "42";
         in.Latency = 700;
       }),
       "Room  (ID: 42)Latency700ms"},
      {"quote entity", with([](TTitleInputs& in) { in.CourseTitle = "Tom&#39;s &#39;"; }), "Tom's '"},
      {"offline", with([](TTitleInputs& in) { in.OfflineMode = true; }), "Base  " + rtl::Gbk("(脱机使用)")},
      {"offline on the lessons", with([](TTitleInputs& in) {
         in.NavigationState = 3;
         in.ListName = "List";
         in.OfflineMode = true;
       }),
       "List       " + rtl::Gbk("(脱机使用)")},
      {"offline without a title", with([](TTitleInputs& in) {
         in.ClientStyle = 8;
         in.OfflineMode = true;
       }),
       rtl::Gbk("(脱机使用)")},
      {"cache progress on the book page", with([](TTitleInputs& in) {
         in.NavigationState = 1;
         in.CacheProgressText = " 50%";
       }),
       "Base 50%"},
      {"reconnecting", with([](TTitleInputs& in) {
         in.ReconnectFrame = 3;
         in.ReconnectText = "Lost";
         in.OfflineMode = true;
       }),
       "Lost...", true},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.title.Text, c.text) << c.name;
    EXPECT_EQ(c.title.Reconnecting, c.reconnecting) << c.name;
  }
}

TEST(ShellTitle, ATooWideTitleIsCutAtItsLastUnderscoreOrKeepsTheLabel) {
  EXPECT_EQ(FitTitle("a_b_c", true, "old"), "a_b_c");
  EXPECT_EQ(FitTitle("a_b_c", false, "old"), "a_b");
  EXPECT_EQ(FitTitle("abc", false, "old"), "old");
}

TEST(ShellHint, MakerStepsTwentyOneAndTwentyTwoShowStepThirteen) {
  EXPECT_EQ(HintText(21), HintText(13));
  EXPECT_EQ(HintText(22), HintText(13));
  EXPECT_EQ(HintText(13), rtl::Gbk("请在中间空白处填入一段文字。"));
  EXPECT_EQ(HintText(12), rtl::Gbk("正在清除空白录音，请稍候。"));
  EXPECT_EQ(HintText(23), "");
}

// A window of its own beside the main window covers none of its controls: the first
// side with room for all of it, else the roomiest side with the window shrunk to it,
// and the corner of the work area when the main window leaves no room at all.
TEST(ShellWindow, AWindowBesideTheMainOneTakesTheFirstSideWithRoom) {
  const QSize memo(400, 200);
  struct TCase {
    QRect area, window, placed;
  };
  for (const TCase& c : std::vector<TCase>{
           {{0, 0, 1920, 1080}, {448, 100, 1024, 726}, {448, 826, 400, 200}},  // below
           {{0, 0, 1920, 1000}, {0, 100, 1024, 800}, {1024, 100, 400, 200}},   // right
           {{0, 0, 1500, 1000}, {450, 100, 1024, 800}, {50, 100, 400, 200}},   // left
           {{0, 0, 1300, 1000}, {138, 250, 1024, 726}, {138, 50, 400, 200}},   // above
           {{0, 0, 1280, 1024}, {128, 134, 1024, 726}, {128, 860, 400, 164}},  // the walk's screen: shrunk below
           {{0, 0, 1280, 1024}, {1000, 0, 280, 1024}, {600, 0, 400, 200}},     // left, kept on the area
           {{0, 0, 1024, 768}, {0, 0, 1024, 768}, {0, 568, 400, 200}},         // no room: the corner
       })
    EXPECT_EQ(BesideWindow(c.area, c.window, memo), c.placed) << c.window.x() << ',' << c.window.y();
}

// ---- the window ----

class TFakeScreen : public IScreenInfo {
 public:
  QRect Screen() override { return screen; }
  QRect WorkArea() override { return workArea; }
  QRect screen{0, 0, 1920, 1080};
  QRect workArea{0, 0, 1920, 1050};
};

// The real date: cookies are judged by it, and the manual clock stands in the past.
class TRealDate : public rtl::IClock {
 public:
  rtl::TDateTime Now() override { return rtl::IClock::Default().Now(); }
};

class Shell : public ::testing::Test {
 protected:
  Shell() {
    root = folder.Path() + "/";
    program.AppRootPath = root;
    rtl::ForceDirectories(root + "lib");
    rtl::ForceDirectories(root + "temp");
    net::SetCookieFilePath(root + "cookies.txt");
    form = std::make_unique<TForm1>();
  }
  ~Shell() override {
    form.reset();
    services.Drain();
    net::SetCookieFilePath("");
  }

  // The Qt application first: its services are then replaced by the manual ones.
  struct TQtApplication {
    TQtApplication() { vcl::Application().Initialize(); }
  } application;
  standin::TTempFolder folder;
  std::string root;
  rtl::TInstalledCopy<TProgramState> program;
  rtl::TInstalledCopy<TUserSettings> user;
  rtl::TInstalledCopy<TStudyState> study;
  rtl::TManualServices services;
  TFakeScreen screen;
  rtl::TInstallScope<IScreenInfo> screenScope{screen};
  std::unique_ptr<TForm1> form;
};

TEST_F(Shell, AScreenOfTenTwentyFourPixelsAlwaysGetsTheWorkArea) {
  screen.screen = QRect(0, 0, 1024, 768);
  screen.workArea = QRect(0, 0, 1024, 740);
  form->ScreenResize();
  EXPECT_TRUE(form->Chrome().Maximised);
  EXPECT_EQ(form->geometry(), QRect(0, 0, 1024, 740));
  EXPECT_EQ(form->Work_Panel->size(), QSize(1024, 740));
  // The full-screen button cannot make it smaller: the layout maximises again.
  form->Chrome().VekButtonFull->Click();
  EXPECT_TRUE(form->Chrome().Maximised);
  EXPECT_EQ(form->geometry(), QRect(0, 0, 1024, 740));
}

// The staff's "quib" shows the debug lines in a window of their own beside the main
// window: none of its controls lies under them.
TEST_F(Shell, TheDebugLinesComeUpBesideTheWindow) {
  form->ScreenResize();
  services.InputAnswers.push_back({true, "quib"});
  form->Staff().PBCheatMouseDown(true, Qt::ShiftModifier, Qt::RightButton);
  ASSERT_TRUE(form->Memo1->isVisible());
  EXPECT_TRUE(form->Memo1->isWindow());
  EXPECT_EQ(form->Memo1->geometry(), BesideWindow(screen.workArea, form->frameGeometry(), QSize(400, 200)));
  EXPECT_FALSE(form->Memo1->geometry().intersects(form->frameGeometry()));
  form->AddDebugLine("a line");
  EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("a line"));
}

TEST_F(Shell, DesignSizeCentredThenFullScreenAndBack) {
  form->ScreenResize();
  const QRect design((1920 - 1024) / 2, (1080 - (726 + 30)) / 2, 1024, 726);
  EXPECT_EQ(form->geometry(), design);
  EXPECT_FALSE(form->Chrome().Maximised);

  // A double-click on the title bar is the full-screen button.
  form->Chrome().PaintBox_Top->OnDblClick(form->Chrome().PaintBox_Top);
  EXPECT_TRUE(form->Chrome().Maximised);
  EXPECT_EQ(form->geometry(), QRect(0, 0, 1920, 1050));
  EXPECT_EQ(form->Chrome().Panel_Top->width(), 1920);
  EXPECT_EQ(form->Chrome().Left_Panel->height(), 1050 - 60);
  EXPECT_EQ(form->Panel_Main->x(), (1920 - form->Panel_Main->width()) / 2);
  for (QWidget* panel : {form->Panel_1, form->Panel_Word})
    EXPECT_EQ(panel->mapTo(form.get(), QPoint(0, 0)).x(), form->Panel_Main->x() + 205);
  // The operation bar goes down with the lesson page.
  EXPECT_EQ(form->Panel_Operation_Bottom->geometry().bottom() + 1, 1050 - 60);

  form->Chrome().VekButtonFull->Click();
  EXPECT_FALSE(form->Chrome().Maximised);
  EXPECT_EQ(form->geometry(), design);
  EXPECT_EQ(form->Chrome().Panel_Top->width(), 1024);

  // Dragged away, maximised and restored: back where it was dragged to.
  form->move(100, 50);
  form->Chrome().VekButtonFull->Click();
  form->Chrome().VekButtonFull->Click();
  EXPECT_EQ(form->geometry(), QRect(100, 50, 1024, 726));
}

// Screens the design size does not fit, by height or under a desktop's panel: the
// window lies wholly on the work area at start, in full screen and back from it, and
// the log-in window too. The title bar is never under a panel or above the screen.
TEST_F(Shell, TheWindowStaysOnTheWorkAreaOfEveryScreen) {
  struct TCase {
    const char* what;
    QRect screen, workArea;
    bool maximised;  // the design size does not fit: the work area is the window
  };
  for (const TCase& c : std::vector<TCase>{
           {"1280x720, no panel", {0, 0, 1280, 720}, {0, 0, 1280, 720}, true},
           // QT_SCALE_FACTOR=1.5 makes the window see a 1280x720 screen, here with a
           // panel at its bottom
           {"1920x1080 at 150%", {0, 0, 1280, 720}, {0, 0, 1280, 693}, true},
           {"1366x768 under a 32-pixel top panel", {0, 0, 1366, 768}, {0, 32, 1366, 736}, false},
           {"1366x768 under a 50-pixel top panel", {0, 0, 1366, 768}, {0, 50, 1366, 718}, true},
           {"1920x1080 under a 32-pixel top panel", {0, 0, 1920, 1080}, {0, 32, 1920, 1048}, false},
       }) {
    SCOPED_TRACE(c.what);
    screen.screen = c.screen;
    screen.workArea = c.workArea;
    form.reset();
    services.Drain();
    form = std::make_unique<TForm1>();
    TForm1* window = form.get();
    window->ScreenResize();
    const QRect first = window->geometry();
    EXPECT_TRUE(c.workArea.contains(first)) << first.x() << ',' << first.y() << ' ' << first.width() << 'x' << first.height();
    EXPECT_EQ(window->Chrome().Maximised, c.maximised);
    EXPECT_EQ(first.size(), c.maximised ? c.workArea.size() : QSize(1024, 726));
    window->Chrome().VekButtonFull->Click();
    EXPECT_EQ(window->geometry(), c.workArea);
    window->Chrome().VekButtonFull->Click();
    EXPECT_EQ(window->geometry(), first);
    // The log-in window, as large as its picture, on the work area too.
    const std::string picture = root + "lib/school_login.png";
    ASSERT_TRUE(QImage(440, 420, QImage::Format_RGB32).save(QString::fromStdString(picture)));
    ASSERT_TRUE(window->Chrome().Image_LogIn->LoadPicture(picture));
    window->Account().ShowLoginPanel(true);
    EXPECT_TRUE(c.workArea.contains(window->geometry()))
        << window->geometry().x() << ',' << window->geometry().y();
  }
}

// The full-screen button clicked where it shows: the title bar's controls stand at the
// grown bar's places before anything paints, so the first picture of the bigger window
// is a whole title bar (the bar places them as it paints, and a paint that moved them
// left their new places blank on the screen until a second one).
// The log-in panel is the whole window while it is up, as large as its picture from the
// window's corner; a school's own picture, which may replace it, is another size.
TEST_F(Shell, TheLogInWindowTakesItsPicturesSize) {
  const std::string picture = root + "lib/school_login.png";
  ASSERT_TRUE(QImage(320, 240, QImage::Format_RGB32).save(QString::fromStdString(picture)));
  ASSERT_TRUE(form->Chrome().Image_LogIn->LoadPicture(picture));
  form->Account().ShowLoginPanel(true);
  ASSERT_TRUE(form->Panel_LogIn->isVisibleTo(form.get()));
  EXPECT_EQ(form->Panel_LogIn->geometry(), QRect(0, 0, 320, 240));
  EXPECT_EQ(form->size(), QSize(320, 240));
}

TEST_F(Shell, FullScreenLaysOutTheTitleBarBeforeItPaints) {
  form->ScreenResize();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QWidget* full = form->Chrome().VekButtonFull;
  const QPoint at = full->mapTo(form.get(), full->rect().center());
  ASSERT_EQ(form->childAt(at), full);
  QTest::mouseClick(full, Qt::LeftButton, Qt::NoModifier, full->mapFrom(form.get(), at));
  ASSERT_EQ(form->width(), 1920);
  const QList<QWidget*> title = {form->Chrome().Vek_mini_M, form->Chrome().VekButtonFull, form->Chrome().Vek_Exit_M, form->Chrome().Label_Name,
                                 form->Account().Label_LogOut, form->Account().PaintBoxLogInIcon};
  QList<QRect> placed;
  for (QWidget* control : title) placed.push_back(control->geometry());
  // The window buttons are in the grown part, clear of the design width.
  EXPECT_GT(form->Chrome().Vek_mini_M->x(), TForm1::kDesignWidth);
  // What the bar's own paint would do now moves nothing.
  form->Chrome().PaintBox_TopPaint();
  for (qsizetype k = 0; k < title.size(); ++k)
    EXPECT_EQ(title[k]->geometry(), placed[k]) << title[k]->objectName().toStdString();
}

TEST_F(Shell, TitleLabelCentredAndKeptWhenTooWideWithoutUnderscore) {
  form->Chrome().PaintBox_TopPaint();
  const QString base = form->Chrome().Label_Name->text();
  EXPECT_EQ(vcl::FromQString(base), GetUiText(2, rtl::Gbk("米沃英语学习平台")));
  EXPECT_EQ(form->Chrome().Label_Name->x(), std::max((1024 - form->Chrome().Label_Name->width()) / 2 - 50, 150));
  form->Chrome().CourseTitle = std::string(300, 'W');
  form->Chrome().PaintBox_TopPaint();
  EXPECT_EQ(form->Chrome().Label_Name->text(), base);
  form->Chrome().CourseTitle = "Course_" + std::string(300, 'W');
  form->Chrome().PaintBox_TopPaint();
  EXPECT_EQ(form->Chrome().Label_Name->text(), "Course");
}

TEST_F(Shell, LessonTableColumnsFollowTheHeader) {
  form->Chrome().PaintBox_BookList_Top->resize(900, 40);
  form->Chrome().PaintBox_BookList_TopPaint();
  QTableWidget* table = form->Lists().DrawGrid_BookList;
  EXPECT_EQ(table->width(), 900 - 18);
  const int widths[] = {70, 900 - 18 - 470, 90, 90, 90, 130};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(table->columnWidth(c), widths[c]) << c;
  EXPECT_EQ(form->Lists().VekScrollbar1->pos(), QPoint(table->x() + table->width(), table->y()));
}

// ---- the navigation bar ----

TEST_F(Shell, NavigationBarEnablesScrollsAndRemembersThePanel) {
  TRealDate realDate;
  rtl::TInstallScope<rtl::IClock> clockScope{realDate};
  form->Chrome().NavigationState = 1;
  form->Chrome().PaintBox_LeftPaint();
  EXPECT_FALSE(form->Chrome().VekButton_Panel_Book->Enabled());
  EXPECT_TRUE(form->Chrome().VekButton_Home->Enabled());
  EXPECT_FALSE(form->Chrome().VekButton_Panel_Room->Visible());
  EXPECT_EQ(GetSiteCookie("PanelID"), "1");
  EXPECT_EQ(form->Chrome().PanelIdCookie, 1);
  // Every button fits a tall bar: no scroll buttons.
  EXPECT_FALSE(form->Chrome().VekButton_Panel_Down->Visible());

  // A low window: the scroll buttons come, up disabled at offset 0.
  form->Chrome().Left_Panel->resize(61, 300);
  form->Chrome().PaintBox_LeftPaint();
  ASSERT_TRUE(form->Chrome().VekButton_Panel_Down->Visible());
  EXPECT_TRUE(form->Chrome().VekButton_Panel_Up->Visible());
  EXPECT_FALSE(form->Chrome().VekButton_Panel_Up->Enabled());
  EXPECT_TRUE(form->Chrome().VekButton_Panel_Down->Enabled());
  EXPECT_EQ(form->Chrome().VekButton_Home->x(), 0);
  form->Chrome().VekButton_Panel_Down->Click();
  EXPECT_EQ(form->Chrome().NavScrollOffset, 1);
  EXPECT_EQ(form->Chrome().VekButton_Home->x(), 500);
  EXPECT_EQ(form->Chrome().VekButton_Panel_Pels->pos(), QPoint(0, 0));
  EXPECT_TRUE(form->Chrome().VekButton_Panel_Up->Enabled());
  form->Chrome().VekButton_Panel_Up->Click();
  form->Chrome().VekButton_Panel_Up->Click();
  EXPECT_EQ(form->Chrome().NavScrollOffset, 0);
}

// The maker's button is not on the bar until staff call it up; then it stands under
// the last button shown, clear of the lit one above it, and the staff's other buttons
// under it.
TEST_F(Shell, TheMakersButtonComesOnlyWhenCalledAndStandsBelowTheOthers) {
  TRealDate realDate;
  rtl::TInstallScope<rtl::IClock> clockScope{realDate};
  form->Chrome().LessonPanelAvailable = true;
  form->Chrome().NavigationState = 3;
  form->Chrome().PaintBox_LeftPaint();
  EXPECT_FALSE(form->Chrome().VekButton_Panel_Maker->Visible());
  form->Chrome().VekButton_Panel_Maker->show();
  form->Chrome().PaintBox_LeftPaint();
  ASSERT_FALSE(form->Chrome().VekButton_Panel_Room->Visible());
  const QRect lesson = form->Chrome().VekButton_Panel_Lesson->geometry();
  EXPECT_EQ(form->Chrome().VekButton_Panel_Maker->pos(), QPoint(0, lesson.bottom() + 1));
  // The test whiteboards' buttons, which the same word brings, stand below it.
  form->Staff().Buttonde->show();
  form->Staff().Buttonder->show();
  form->Chrome().PaintBox_LeftPaint();
  EXPECT_EQ(form->Staff().Buttonde->pos(), QPoint(0, form->Chrome().VekButton_Panel_Maker->geometry().bottom() + 1));
  EXPECT_EQ(form->Staff().Buttonder->pos(), QPoint(0, form->Staff().Buttonde->geometry().bottom() + 1));
}

// ---- the start splash ----

class Splash : public Shell {
 protected:
  // The title file as the build writes it: a picture area and then the sound.
  void WriteTitle(size_t soundSize) {
    std::string bytes(888, '\0');
    rtl::PutI32(bytes.data() + 72, 888);
    rtl::PutI32(bytes.data() + 76, 100);
    rtl::PutI32(bytes.data() + 80, 988);
    rtl::PutI32(bytes.data() + 84, static_cast<int32_t>(soundSize));
    bytes += std::string(100, 'p') + std::string(soundSize, 's');
    ASSERT_TRUE(rtl::WriteFileBytes(root + "lib/DefaultTitle.mivo", bytes));
  }
  TXaudioPlayerThread conversion;
};

TEST_F(Splash, AStartWithABookListHasNoSplashAndCanClose) {
  ASSERT_TRUE(rtl::WriteFileBytes(root + "lib/CurrentList.mivo", "list"));
  WriteTitle(1000);
  EXPECT_FALSE(form->Chrome().Vek_Exit_M->Enabled());
  form->Chrome().FormShow();
  EXPECT_EQ(form->Chrome().TitleSplash, nullptr);
  EXPECT_FALSE(form->Panel1->isVisibleTo(form.get()));
  EXPECT_TRUE(form->Chrome().Vek_Exit_M->Enabled());
}

TEST_F(Splash, AShortTitleSoundEndsTheSplashAfterASecond) {
  WriteTitle(2999);
  form->Chrome().FormShow();
  ASSERT_NE(form->Chrome().TitleSplash, nullptr);
  EXPECT_TRUE(form->Panel1->isVisibleTo(form.get()));
  EXPECT_TRUE(rtl::FileExists(root + "temp/A$.mivo"));
  services.Advance(999);
  EXPECT_FALSE(form->Chrome().Vek_Exit_M->Enabled());
  services.Advance(1);
  EXPECT_TRUE(form->Chrome().Vek_Exit_M->Enabled());
  EXPECT_TRUE(form->Chrome().Timer9.Enabled());
  EXPECT_EQ(form->Panel1->Tag, 1);

  // The player may have written the sound again: the timer removes it and stops.
  ASSERT_TRUE(rtl::WriteFileBytes(root + "temp/A$.mivo", "held"));
  services.Advance(100);
  EXPECT_FALSE(rtl::FileExists(root + "temp/A$.mivo"));
  EXPECT_FALSE(form->Chrome().Timer9.Enabled());
}

// ---- the hint panel ----

TEST_F(Shell, HintShowsNothingBelowTheMakerStepsOrWhenSwitchedOff) {
  study.HintKind = 5;
  form->Hint().DisplayHint();
  EXPECT_FALSE(form->Hint().Panel_Hint->isVisibleTo(form.get()));
  study.HintKind = 13;
  user.ShowHints = false;
  form->Hint().DisplayHint();
  EXPECT_FALSE(form->Hint().Panel_Hint->isVisibleTo(form.get()));
  EXPECT_FALSE(form->Hint().Timer10.Enabled());
  EXPECT_EQ(study.HintKind, 13);
}

TEST_F(Shell, HintSlidesInAndStaysTwentySeconds) {
  study.HintKind = 21;
  form->Hint().DisplayHint();
  ASSERT_TRUE(form->Hint().Panel_Hint->isVisibleTo(form.get()));
  EXPECT_EQ(form->Hint().Panel_Hint->pos(), QPoint(1024 - 267, 726 - 10));
  EXPECT_EQ(form->Hint().Panel_HintIcon->x(), -5000);
  services.Advance(400);
  EXPECT_LT(form->Hint().Panel_Hint->y(), 726 - 10);
  EXPECT_FALSE(form->Hint().Timer10.Enabled());
  services.Advance(2000);
  EXPECT_EQ(form->Hint().Panel_Hint->geometry(), QRect(1024 - 267, 726 - 138, 257, 105));
  EXPECT_TRUE(form->Hint().Timer10.Enabled());
  EXPECT_FALSE(form->Hint().TimerHintSlide.Enabled());

  // A second call while it is up only repaints and restarts the twenty seconds.
  services.Advance(15000);
  study.HintKind = 22;
  form->Hint().DisplayHint();
  EXPECT_EQ(form->Hint().Panel_Hint->geometry(), QRect(1024 - 267, 726 - 138, 257, 105));
  services.Advance(19999);
  EXPECT_TRUE(form->Hint().Panel_Hint->isVisibleTo(form.get()));
  services.Advance(1);
  EXPECT_FALSE(form->Hint().Panel_Hint->isVisibleTo(form.get()));
}

TEST_F(Shell, ClosingTheHintWithItsBoxCheckedSwitchesHintsOff) {
  study.HintKind = 14;
  form->Hint().DisplayHint();
  form->Hint().CheckBox_Hint->setChecked(true);
  form->Hint().VekButton_Hint_Cancel->Click();
  EXPECT_FALSE(form->Hint().Panel_Hint->isVisibleTo(form.get()));
  EXPECT_FALSE(form->Hint().Timer10.Enabled());
  EXPECT_FALSE(user.ShowHints);
}

}  // namespace
