// The ways into the pane's practice settings: the voice settings menu under the mode
// strip and the recording panel's settings button, whose choosers wait over the pane
// until their buttons hide them; and the recording panel's learner wave chart, fed by
// the pane's message hub from the shared recorder on the stepped virtual card.
#include <QWidget>

#include "OperationPanel.h"
#include "PaneDictFrame.h"
#include "PaneWebSheets.h"
#include "rtl/Gbk.h"
#include "vcl/QtText.h"
#include "PaneFormFixture.h"
#include "PaneLogin.h"
#include "PaneVoiceMenu.h"
#include "PracticeSettings.h"
#include "audio/VirtualAudio.h"
#include "book/BokInfos.h"
#include "book/LessonExtras.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/WavChart.h"
#include "book/WavChartBox.h"
#include "book/OperationPanel.h"
#include "book/PageView.h"
#include "foundation/VekButton.h"
#include "voice/VizuVoiceControl.h"

namespace {

using bookpane::TPaneVoiceMenu;

class PaneSettings : public bookpane_test::TPaneForm {
 protected:
  void SetUp() override {
    audio::VirtualAudio().SetStepped(true);
    TPaneForm::SetUp();
  }
  void TearDown() override {
    TPaneForm::TearDown();
    audio::VirtualAudio().SetStepped(false);
    audio::VirtualAudio().SetInputSource(nullptr);
  }
  TPaneVoiceMenu& Menu() { return Book->VoiceMenu(); }
  bookpane::TPracticeSettings& Practice() { return Book->Practice(); }
  // What the learner does once a chooser waits.
  void WhileWaiting(std::function<void()> clicks) { rtl::Services().CallAfter(std::move(clicks)); }
  // The pointer on menu line `line`, then released there.
  void Choose(int line) {
    Book->Enter([&] { Menu().PaintBox_VoiceMouseMove(3 + line * TPaneVoiceMenu::kLineHeight + 5); });
    Book->Enter([&] { Menu().PaintBox_VoiceMouseUp(); });
  }
};

TEST_F(PaneSettings, TheVoiceMenuSlidesOutItsBarsAndOpensTheChoosersItsLinesName) {
  auto* button = Book->Window()->findChild<vizu::TVekButton*>("VekButton_VoiceSet");
  ASSERT_TRUE(button);
  button->Click();
  QWidget* menu = Menu().Panel_Voice();
  ASSERT_TRUE(menu->isVisible());
  // Under the button, right edges together.
  const QPoint corner = button->mapTo(Book->Window(), QPoint(button->width(), button->height()));
  EXPECT_EQ(menu->geometry().topRight() + QPoint(1, 0), corner);

  // Hovering the level lines slides their bars out to the left, one at a time.
  Book->Enter([&] { Menu().PaintBox_VoiceMouseMove(3 + TPaneVoiceMenu::kNoiseLevel * TPaneVoiceMenu::kLineHeight); });
  EXPECT_TRUE(Menu().Panel_Noice_Control()->isVisible());
  EXPECT_FALSE(Menu().Panel_Speed_Control()->isVisible());
  EXPECT_EQ(Menu().Panel_Noice_Control()->pos(), menu->pos() + QPoint(-160, 25));
  Book->Enter([&] { Menu().PaintBox_VoiceMouseMove(3); });
  EXPECT_TRUE(Menu().Panel_Speed_Control()->isVisible());
  EXPECT_FALSE(Menu().Panel_Noice_Control()->isVisible());
  Book->Enter([&] { Menu().PaintBox_VoiceMouseMove(3 + TPaneVoiceMenu::kUpload * TPaneVoiceMenu::kLineHeight); });
  EXPECT_FALSE(Menu().Panel_Speed_Control()->isVisible());

  // Each chooser line closes the menu and waits on its chooser.
  struct Case {
    int line;
    const char* panel;
    const char* close;
  } const cases[] = {{TPaneVoiceMenu::kChooseNoise, "FACT_Panel_Noise", "FACT_VekButton_Noise"},
                     {TPaneVoiceMenu::kThresholds, "Panel_Door", "Door_VekCancel"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel);
    button->Click();
    bool shown = false;
    WhileWaiting([&] {
      shown = Practice().Panel(c.panel)->isVisible() && !menu->isVisible();
      Practice().Button(c.close)->Click();
    });
    Choose(c.line);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(Practice().Panel(c.panel)->isVisible());
  }

  // Logged out, the upload line brings the log-in panel.
  button->Click();
  Choose(TPaneVoiceMenu::kUpload);
  ASSERT_TRUE(Services.RunUntil([&] { return !Book->Login().Requesting(); }));
  EXPECT_TRUE(Book->Login().PanelVisible());
  EXPECT_FALSE(menu->isVisible());
}

TEST_F(PaneSettings, TheRecordingPanelShowsTheTakeAsItComesInAndItsSettingsButtonOpensTheThresholds) {
  Book->Enter([&] {
    for (int32_t i = vizu::LessonState().BokInfos->Count; i >= 1; --i)
      if (vizu::IsFlagSet(vizu::LessonState().BokInfos->GetLesson(i).PageFlags, 1)) vizu::StudyState().CurLessonIndex = i;
    ASSERT_GT(vizu::StudyState().CurLessonIndex, 0);
    ASSERT_TRUE(Book->EnterCurBok_LoadFile(0));
    vizu::StudyState().StudyMode = 12;
    vizu::OperationPanelState().RecordSegment = vizu::AddRecordSegment();
  });
  bookpane::TOperationPanel& op = Book->Operation();
  Book->Enter([&] { op.PageAction(vizu::kPageClickStartRecording); });
  ASSERT_TRUE(op.Panel_Record()->isVisible());

  Book->Enter([] { vizu::VoiceState().ImmediateRecordStart = 1; });
  audio::VirtualAudio().SetInputSource(audio::MakeToneSource(220, 8000));
  op.VekButton_Record_Start()->Click();
  ASSERT_TRUE(op.LearnerChart().Chart);
  EXPECT_EQ(op.LearnerChart().Chart->BottomMax, op.Chart_Record()->width() / 80);
  auto mic = audio::VirtualAudio().LastInput();
  ASSERT_TRUE(mic);
  for (int n = 0; n < 6; ++n) {
    mic->Step(1);
    Services.Drain();
  }
  // The captured blocks reached the chart, as a loud envelope.
  Book->Enter([&] {
    std::vector<vizu::TChartPoint>* points = vizu::GetWavChartSeries(const_cast<vizu::TWavChartState&>(op.LearnerChart()));
    ASSERT_TRUE(points);
    EXPECT_GT(points->size(), 10u);
    double peak = 0;
    for (const vizu::TChartPoint& p : *points) peak = std::max(peak, p.Y);
    EXPECT_GT(peak, 10);
  });
  op.VekButton_Record_Stop()->Click();

  // The recording panel is left while the thresholds are tried, and open again after.
  // The panel waits over the pane as it was, each channel at 150/255; a test take
  // shows on the panel's own chart.
  Book->Window()->findChild<QWidget*>("Panel1")->hide();  // the cover the first command takes away
  const QImage before = Book->Window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  bool shown = false;
  int panelWhileShown = -1, stateWhileShown = -1;
  size_t doorPoints = 0;
  QImage backdrop;
  WhileWaiting([&] {
    shown = Practice().Panel("Panel_Door")->isVisible();
    Book->Enter([&] {
      panelWhileShown = vizu::StudyState().StudyMode;
      stateWhileShown = vizu::StudyState().PlayState;
    });
    backdrop = Book->Window()->findChild<vcl::TPaintBox*>("PaintBox_FullBack")->Image().convertToFormat(QImage::Format_RGB32);
    Book->Enter([] { vizu::VoiceState().ImmediateRecordStart = 1; });
    Practice().Button("Door_Vek_Test")->Click();
    for (int n = 0; n < 6; ++n) {
      audio::VirtualAudio().LastInput()->Step(1);
      Services.Drain();
    }
    Book->Enter([&] {
      if (auto* points = vizu::GetWavChartSeries(Practice().DoorChart())) doorPoints = points->size();
    });
    Practice().Button("Door_VekCancel")->Click();
  });
  Book->Enter([&] { op.Button_Record_setClick(); });
  EXPECT_TRUE(shown);
  EXPECT_EQ(panelWhileShown, 0);
  EXPECT_EQ(stateWhileShown, 9);
  EXPECT_GT(doorPoints, 10u);
  ASSERT_EQ(backdrop.size(), before.size());
  int bright = 0;
  for (const QPoint p : {QPoint(3, 3), QPoint(before.width() / 2, before.height() / 3), QPoint(before.width() - 30, 60)}) {
    const QRgb was = before.pixel(p), dim = backdrop.pixel(p);
    bright += qRed(was) > 200;
    EXPECT_EQ(qRed(dim), qRed(was) * 150 / 255) << p.x() << "," << p.y();
    EXPECT_EQ(qBlue(dim), qBlue(was) * 150 / 255) << p.x() << "," << p.y();
  }
  EXPECT_GT(bright, 0);
  Book->Enter([&] { EXPECT_EQ(vizu::StudyState().StudyMode, 12); });
}

// The dictionary window's frame: its title cut to whole characters, its close
// button at the strip's right end, the window dragged by the strip.
TEST_F(PaneSettings, TheDictionaryFrameShowsWholeCharactersOfItsTitleClosesAndDrags) {
  // Six pixels a byte: a strip of 100 leaves room below 60.
  const auto six = [](const std::string& t) { return static_cast<int>(t.size()) * 6; };
  struct Case {
    std::string title, shown;
  } const cases[] = {
      {"Oxford", "Oxford"},
      {rtl::Gbk("ab字典词典"), rtl::Gbk("ab字典词")},  // 48 px shown: the next character would reach 60
      {rtl::Gbk("abcdefgh字典"), "abcdefgh"},          // 48 px: half a character would still fit
  };
  for (const Case& c : cases) EXPECT_EQ(bookpane::ShownDictTitle(c.title, 100, six), c.shown) << c.title;

  bookpane::TPaneWebSheets& sheets = Book->Sheets();
  bookpane::TPaneDictFrame& frame = Book->DictFrame();
  Book->Enter([&] { sheets.ShowDictionary(300, 200); });
  sheets.Panel_Dict->move(100, 100);
  sheets.Panel_Dict->show();
  sheets.PaintBox_Dict_T->setToolTip(QString::fromUtf8("mivo 词典 ").repeated(20).mid(5));
  sheets.PaintBox_Dict_T->grab();
  const int stripWidth = sheets.PaintBox_Dict_T->width();
  EXPECT_FALSE(frame.ShownTitle().empty());
  EXPECT_LT(frame.ShownTitle().size(), vcl::FromQString(sheets.PaintBox_Dict_T->toolTip()).size());
  EXPECT_EQ(frame.Button_Dict_Close()->x(), stripWidth - frame.Button_Dict_Close()->width() - 5);

  Book->Enter([&] {
    frame.PaintBox_Dict_TMouseDown(10, 5);
    frame.PaintBox_Dict_TMouseMove(30, 15);
    frame.PaintBox_Dict_TMouseUp();
    frame.PaintBox_Dict_TMouseMove(60, 60);
  });
  EXPECT_EQ(sheets.Panel_Dict->pos(), QPoint(120, 110));
  frame.Button_Dict_Close()->Click();
  EXPECT_TRUE(sheets.Panel_Dict->isHidden());
}

}  // namespace
