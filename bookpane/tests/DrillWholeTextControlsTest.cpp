// The whole-text panels opened from their mode buttons with the lesson text in their
// box, their language buttons, the reading toggles of the reading panels and panel
// 1's repeat count, and the drilled item in the highlight of listening and role play:
// in a pane made as the host makes it, painted where the learner would look.
#include <QLabel>
#include <array>

#include "DrillControls.h"
#include "PaneChrome.h"
#include "PaneDrillFixture.h"
#include "PaneUploads.h"
#include "PracticeSettings.h"
#include "book/PageView.h"
#include "book/TextLayout.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace {

using bookpane::TDrill;
using vizu::StudyState;
using vizu::TVekButton;

constexpr QRgb kRed = 0xDF2F2F;

class WholeTextPanels : public bookpane_test::TPaneDrillTest {
 protected:
  void SetUp() override {
    TPaneDrillTest::SetUp();
    if (HasFatalFailure()) return;
    NameFirstItems();
  }
  template <class Fn>
  void In(Fn&& fn) {
    book_->Enter(fn);
  }
  template <class T = QWidget>
  T* Find(const char* name) {
    T* w = book_->Chrome().Find<T>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Click(const char* name) {
    auto* b = Find<TVekButton>(name);
    ASSERT_TRUE(b && b->OnClick) << name;
    b->OnClick(b);
  }
  uint8_t Mode() {
    uint8_t m = 0;
    In([&] { m = StudyState().StudyMode; });
    return m;
  }
  // Pixels of a colour (0xRRGGBB), or of ink (dark) when colour is 0, in an area of the box.
  static int Count(vcl::TPaintBox& box, QRgb colour, QRect area = {}) {
    const QImage& image = box.Image();
    if (area.isNull()) area = image.rect();
    int n = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
      for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
        const QRgb p = image.pixel(x, y) & 0xFFFFFF;
        if (colour ? p == colour : (qRed(p) < 0x60 && qGreen(p) < 0x60 && qBlue(p) < 0x60)) ++n;
      }
    return n;
  }
  // Sentence n's English items as the box shows them.
  QRect SentenceRect(int32_t n) {
    QRect r;
    In([&] {
      const int32_t start = vizu::LessonSentence(n)->Start;
      for (int32_t k = 1; k <= vizu::LayerItemCount(1); ++k)
        if (const vizu::TTextItem* it = vizu::TextItem(1, k); it->Start == start) {
          const int32_t top = it->Top - StudyState().LayerScrollY[0];
          r = r.united(QRect(QPoint(it->Left, top), QPoint(it->Right, it->Bottom - StudyState().LayerScrollY[0])));
        }
    });
    return r;
  }
};

// Panel 7 opens with the lesson text in its box; a run shows its sentence in the
// highlight; the language buttons show one column or none (the box goes); panel 8
// opens in its place with its own box inked.
TEST_F(WholeTextPanels, TheModeButtonsOpenPanelsSevenAndEightWithTheTextInTheirBoxAndOneColumnAtATime) {
  TDrill& d = book_->Drill();
  auto* reading = Find<vcl::TPaintBox>("PBDisplay_7");
  ASSERT_NE(reading, nullptr);
  Click("VekButton_7_T");
  ASSERT_EQ(Mode(), 7);
  EXPECT_FALSE(Find("Panel_7")->isHidden());
  EXPECT_FALSE(Find("VekButton_7_T")->isEnabled());
  In([&] {
    d.Switches.ShowEnglish = 1;
    d.Switches.ShowChinese = 0;
    book_->Controls().PbDisplay_3Paint(7);
  });
  EXPECT_GT(Count(*reading, 0), 0) << "the lesson text is drawn in the panel's box";
  EXPECT_EQ(Count(*reading, kRed), 0);

  Click("Vek_Start_7");
  ASSERT_EQ(d.Running, 1);
  EXPECT_FALSE(Find("Vek_Start_7")->isEnabled());
  EXPECT_TRUE(Find("Vek_Stop_7")->isEnabled());
  In([&] { book_->Controls().PbDisplay_3Paint(7); });
  EXPECT_GT(Count(*reading, kRed, SentenceRect(1)), 0) << "the sentence read is in the highlight";
  Click("Vek_Stop_7");
  EXPECT_EQ(d.Running, 0);
  EXPECT_TRUE(Find("Vek_Start_7")->isEnabled());

  const struct {
    const char* button;
    uint8_t english, chinese;
    bool boxShown;
  } steps[] = {{"Vek_Chinese_7", 0, 1, true}, {"Vek_Chinese_7", 0, 0, false}, {"Vek_English_7", 1, 0, true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.button);
    Click(s.button);
    EXPECT_EQ(d.Switches.ShowEnglish, s.english);
    EXPECT_EQ(d.Switches.ShowChinese, s.chinese);
    EXPECT_EQ(!reading->isHidden(), s.boxShown);
  }

  Click("VekButton_8_T");
  ASSERT_EQ(Mode(), 8);
  EXPECT_TRUE(Find("Panel_7")->isHidden());
  EXPECT_FALSE(Find("Panel_8")->isHidden());
  auto* reciting = Find<vcl::TPaintBox>("PbDisplay_8");
  In([&] {
    d.Switches.ShowEnglish = 1;
    d.Switches.ShowChinese = 0;
    book_->PbDisplay_8Paint();
  });
  EXPECT_GT(Count(*reciting, 0), 0);
}

// A click on a sentence of panel 7's text starts reading along there; a click between
// the words starts nothing.
TEST_F(WholeTextPanels, AClickOnASentenceOfPanelSevensTextStartsReadingThere) {
  TDrill& d = book_->Drill();
  Click("VekButton_7_T");
  ASSERT_EQ(Mode(), 7);
  In([&] {
    d.Switches.ShowEnglish = 1;
    d.Switches.ShowChinese = 0;
    book_->Controls().PbDisplay_3Paint(7);
  });
  auto* reading = Find<vcl::TPaintBox>("PBDisplay_7");
  reading->OnMouseDown(reading, Qt::LeftButton, Qt::NoModifier, reading->width() - 1, 0);
  EXPECT_EQ(d.Running, 0);
  const QRect third = SentenceRect(3);
  ASSERT_FALSE(third.isNull());
  reading->OnMouseDown(reading, Qt::LeftButton, Qt::NoModifier, third.left() + 2, third.top() + 2);
  EXPECT_EQ(d.Running, 1);
  EXPECT_EQ(d.CurrentSentence, 3);
  EXPECT_TRUE(d.Timer7Enabled());
  EXPECT_FALSE(Find("Vek_Start_7")->isEnabled()) << "the panel shows the run";
  In([&] { book_->Controls().PbDisplay_3Paint(7); });
  EXPECT_GT(Count(*reading, kRed, SentenceRect(3)), 0);
}

// Picking in either panel and either language: the clicked item's sentence, or the
// first after it that can be read; the panel's uploaded mark goes. A click of another
// button, or while a sentence is under way, starts nothing.
TEST_F(WholeTextPanels, APickedSentenceIsTheFirstReadableFromTheClickAndNothingStartsWhileOneRuns) {
  TDrill& d = book_->Drill();
  int32_t sentences = 0;
  In([&] { sentences = vizu::LessonState().BokInfos->GetLesson(1).SentenceCount; });
  ASSERT_GE(sentences, 4);
  const struct {
    int panel;
    uint8_t chinese;
    int32_t clicked;
    bool unreadable;  // the clicked sentence has no study entry
    Qt::MouseButton button;
    bool runningBefore;
    int32_t started;  // 0: nothing starts
  } clicks[] = {
      {7, 0, 2, false, Qt::LeftButton, false, 2},
      {7, 1, 3, false, Qt::LeftButton, false, 3},
      {8, 1, 2, false, Qt::LeftButton, false, 2},
      {8, 0, 3, true, Qt::LeftButton, false, 4},
      {7, 0, 3, false, Qt::RightButton, false, 0},
      {8, 0, 3, false, Qt::LeftButton, true, 0},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(testing::Message() << "panel " << c.panel << " chinese " << int{c.chinese} << " sentence "
                                    << c.clicked);
    Click(c.panel == 7 ? "VekButton_7_T" : "VekButton_8_T");
    ASSERT_EQ(Mode(), c.panel);
    auto* box = Find<vcl::TPaintBox>(c.panel == 7 ? "PBDisplay_7" : "PbDisplay_8");
    QRect at;
    int16_t firstItem = 0;
    In([&] {
      d.Switches.ShowEnglish = !c.chinese;
      d.Switches.ShowChinese = c.chinese;
      book_->Uploads().UploadedFlags = {1, 1, 1};
      // The Chinese layer scrolled by a line of its own: a click is read in its layer.
      StudyState().LayerScrollY[0] = 0;
      StudyState().LayerScrollY[1] = c.chinese ? 24 : 0;
      // The clicked sentence's items in the layer shown.
      const int layer = c.chinese ? 2 : 1;
      const int32_t start = vizu::LessonSentence(c.clicked)->Start;
      for (int32_t k = 1; k <= vizu::LayerItemCount(layer); ++k)
        if (const vizu::TTextItem* it = vizu::TextItem(layer, k); it->Start == start && !it->Text.empty() && at.isNull())
          at = QRect(QPoint(it->Left, it->Top - StudyState().LayerScrollY[static_cast<size_t>(layer - 1)]),
                     QPoint(it->Right - 1, it->Bottom - 1 - StudyState().LayerScrollY[static_cast<size_t>(layer - 1)]));
      // The entry is packed: read and written by value.
      vizu::TSentenceEntry& entry = vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(c.clicked - 1)];
      firstItem = entry.FirstItem1;
      if (c.unreadable) entry.FirstItem1 = 0;
      d.Running = c.runningBefore;
    });
    ASSERT_FALSE(at.isNull()) << "the sentence has items in that layer";
    d.CurrentSentence = 1;
    box->OnMouseDown(box, c.button, Qt::NoModifier, at.center().x(), at.center().y());
    EXPECT_EQ(d.Running, c.started || c.runningBefore ? 1 : 0);
    EXPECT_EQ(d.CurrentSentence, c.started ? c.started : 1);
    if (c.started) {
      EXPECT_EQ(book_->Uploads().UploadedFlags, (std::array<uint8_t, 3>{1, c.panel == 7 ? uint8_t{0} : uint8_t{1},
                                                                         c.panel == 8 ? uint8_t{0} : uint8_t{1}}));
    } else {
      EXPECT_EQ(book_->Uploads().UploadedFlags, (std::array<uint8_t, 3>{1, 1, 1}));
    }
    In([&] {
      vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(c.clicked - 1)].FirstItem1 = firstItem;
      d.Running = 0;
    });
    Click(c.panel == 7 ? "Vek_Stop_7" : "Vek_Stop_8");
  }
}

// The play pictures under follow-reading's charts show their pressed face while held.
TEST_F(WholeTextPanels, AChartsPlayPictureShowsItsPressedFaceWhileHeld) {
  for (const char* name : {"ImgZoomPlay1U_2", "ImgZoomPlay2U_2"}) {
    SCOPED_TRACE(name);
    auto* play = Find<vcl::TImage>(name);
    ASSERT_TRUE(play && play->OnMouseDown && play->OnMouseUp);
    const QImage up = play->Picture().Image();
    ASSERT_FALSE(up.isNull());
    play->OnMouseDown(play, Qt::LeftButton, Qt::NoModifier, 2, 2);
    EXPECT_NE(play->Picture().Image(), up);
    play->OnMouseUp(play, Qt::LeftButton, Qt::NoModifier, 2, 2);
    EXPECT_EQ(play->Picture().Image(), up);
  }
}

// Each reading panel's mode and ring buttons flip the learner's setting, the drill
// takes it and the panel's lights follow; the ring of recitation has no light to show.
TEST_F(WholeTextPanels, TheReadingTogglesFlipTheirSettingTheDrillsCopyAndTheLights) {
  TDrill& d = book_->Drill();
  using U = vizu::TUserSettings;
  const struct {
    const char* button;
    uint8_t U::* setting;  // the pane's own settings
    const uint8_t* drill;  // nullptr: the drill reads the setting
    bool lit;              // the button's light shows the switch
  } toggles[] = {
      {"Vek_Reading_Mode_1", &U::ReadingMode1, &d.Switches.ReadingMode1, true},
      {"Vek_Reading_Ring_1", &U::ReadingRing1, &d.Switches.ReadingRing1, true},
      {"Vek_Reading_Mode_2", &U::ReadingMode2, &d.Switches.ReadingMode2, true},
      {"Vek_Reading_Ring_2", &U::ReadingRing2, &d.Switches.ReadingRing2, true},
      {"Vek_Reading_Mode_6", &U::ReadingMode6, &d.Switches.ReadingMode6, true},
      {"Vek_Reading_Ring_6", &U::ReadingRing6, &d.Switches.ReadingRing6, true},
      {"Vek_Reading_Mode_7", &U::ReadingMode7, &d.Switches.ReadingMode7, true},
      {"Vek_Reading_Ring_7", &U::ReadingRing7, &d.Switches.ReadingRing7, true},
      {"Vek_Reading_Mode_8", &U::ReadingMode8, &d.Switches.ReadingMode8, true},
      {"Vek_Reading_Ring_8", &U::ReadingRing8, nullptr, false},
  };
  for (const auto& t : toggles) {
    SCOPED_TRACE(t.button);
    for (uint8_t want : {1, 0}) {
      Click(t.button);
      uint8_t setting = 0, drill = 0;
      In([&] {
        setting = vizu::UserSettings().*t.setting;
        drill = t.drill ? *t.drill : want;
      });
      EXPECT_EQ(setting, want);
      EXPECT_EQ(drill, want);
      if (t.lit) {
        EXPECT_EQ(Find<TVekButton>(t.button)->ActiveLight(), want != 0);
      }
    }
  }

  // Panel 1's mode ends a play with the sentence heard, or lets it run to the range's end.
  std::vector<int32_t> ends;
  d.Voice.SetPlayEnd = [&](int32_t end) { ends.push_back(end); };
  In([&] {
    d.ItemEnd = 5000;
    d.RangeEnd = 90000;
  });
  Click("Vek_Reading_Mode_1");
  Click("Vek_Reading_Mode_1");
  EXPECT_EQ(ends, (std::vector<int32_t>{5000, 90000}));

  // Panel 2's mode stops the sentence under way.
  In([&] {
    StudyState().StudyMode = 2;
    StudyState().PlayState = 1;
    d.Running = 1;
    d.SetTimer2(true);
    d.Labels.MemoHint_2 = "x";
  });
  Click("Vek_Reading_Mode_2");
  EXPECT_EQ(d.Running, 0);
  EXPECT_FALSE(d.Timer2Enabled());
  In([&] { EXPECT_EQ(StudyState().PlayState, 10); });
  EXPECT_TRUE(Find<QLabel>("MemoHint_2")->text().isEmpty());
}

// The repeat count: the left end lowers it, the right end raises it, never below 1 or
// above 9, and a count of 0 is painted (and heard) as 1.
TEST_F(WholeTextPanels, TheRepeatCountStaysWithinOneToNine) {
  TDrill& d = book_->Drill();
  bookpane::TDrillControls& c = book_->Controls();
  const struct {
    uint8_t before;
    int x;
    uint8_t after;
  } clicks[] = {{1, 3, 1}, {1, 20, 2}, {2, 10, 2}, {2, 5, 1}, {9, 18, 9}, {0, 10, 1}};
  for (const auto& k : clicks) {
    SCOPED_TRACE(testing::Message() << int{k.before} << " at " << k.x);
    uint8_t times = 0, painted = 0;
    In([&] {
      vizu::UserSettings().RepeatTimes = k.before;
      c.PaintBox_Reading_Count_1MouseDown(k.x);
      times = vizu::UserSettings().RepeatTimes;
      c.PaintBox_Reading_Count_1Paint();
      painted = vizu::UserSettings().RepeatTimes;
    });
    // The drill may read the count before the box is painted again.
    EXPECT_EQ(times, k.after);
    EXPECT_EQ(d.Switches.ReadingCount1, k.after);
    EXPECT_EQ(painted, k.after);
  }
}

// Listening: the sentence the learner picked right turns red in the text and goes
// back to black with the next question.
TEST_F(WholeTextPanels, ListeningShowsTheSentencePickedRightInRedUntilTheNextQuestion) {
  TDrill& d = book_->Drill();
  Click("VekButton_3_T");
  ASSERT_EQ(Mode(), 3);
  In([&] {
    d.Switches.ShowEnglish = 1;
    d.Switches.ShowChinese = 0;
  });
  Click("Vek_Start_3");
  ASSERT_EQ(d.Running, 1);
  auto* box = Find<vcl::TPaintBox>("PbDisplay_3");
  const QRect sentence = SentenceRect(d.CurrentSentence);
  ASSERT_FALSE(sentence.isNull());
  In([&] { book_->Controls().PbDisplay_3Paint(); });
  EXPECT_EQ(Count(*box, kRed), 0) << "nothing is red before the answer";
  box->OnMouseDown(box, Qt::LeftButton, Qt::NoModifier, sentence.left() + 2, sentence.top() + 2);
  EXPECT_EQ(vcl::FromQString(Find<QLabel>("LblHint_3")->text()), rtl::Gbk("正确"));
  In([&] { book_->Controls().PbDisplay_3Paint(); });
  EXPECT_GT(Count(*box, kRed, sentence), 0);
  In([&] {
    d.NextDrillQuestion();
    book_->Controls().PbDisplay_3Paint();
  });
  EXPECT_EQ(Count(*box, kRed), 0);
}

// Role play's Timer3 marks the English text as far as the lesson has played, and as
// far as the learner's line has been taken or played back; a new line has its rate
// measured.
TEST_F(WholeTextPanels, RolePlaysTimerMarksTheTextAsFarAsTheVoiceCame) {
  TDrill& d = book_->Drill();
  std::vector<int32_t> marked;
  int32_t start = 0, length = 0;
  In([&] {
    start = vizu::LessonSentence(2)->Start;
    length = vizu::LessonSentence(2)->Length;
  });
  d.Voice.GetPlayPosition = [] { return 400; };
  d.Voice.RecordedLength = [] { return 900; };
  d.DrawProgress = [&](int32_t position) { marked.push_back(position); };
  int measured = 0;
  d.MeasureReadingItem = [&](int32_t) {
    ++measured;
    return 33;
  };
  const struct {
    uint8_t step;
    int32_t playPos, itemStart;
    int32_t mark;  // -1: nothing marked
  } ticks[] = {
      {4, start, start, start + 400},   // the lesson plays on inside the line
      {0, start, start, start + 400},
      {2, 0, start, start + 900},       // the learner's line is taken
      {5, 0, start, start + 400},       // and played back
      {2, 0, -1, -1},                   // no line current
  };
  for (const auto& t : ticks) {
    SCOPED_TRACE(testing::Message() << "step " << int{t.step});
    marked.clear();
    In([&] {
      StudyState().StudyMode = 6;
      StudyState().PlayState = t.step;
      StudyState().RoleMask = 0;
      d.PlayPos = t.playPos;
      d.ItemStart = t.itemStart;
      d.ItemEnd = start + length + 100000;
      d.Timer3Timer();
    });
    EXPECT_EQ(marked, t.mark < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{t.mark});
  }
  EXPECT_EQ(measured, 0);
  // Near the line's end the next line becomes current and is measured.
  In([&] {
    StudyState().PlayState = 4;
    d.PlayPos = start;
    d.ItemStart = -1;
    d.Timer3Timer();
  });
  EXPECT_EQ(d.ItemStart, start);
  EXPECT_EQ(measured, 1);
  EXPECT_EQ(d.ReadingRate, 33);
}

// The voice thresholds over a drill: the run stops and waits with no panel of its own
// while the thresholds are set, and the panel is open again afterwards.
TEST_F(WholeTextPanels, TheThresholdsStopTheDrillAndGiveItsPanelBack) {
  TDrill& d = book_->Drill();
  Click("VekButton_1_T");
  ASSERT_EQ(Mode(), 1);
  In([&] {
    d.Running = 1;
    d.SetTimer1(true);
  });
  uint8_t during = 99, step = 0;
  bool timer = true;
  rtl::Services().CallAfter([&] {
    during = StudyState().StudyMode;
    step = StudyState().PlayState;
    timer = d.Timer1Enabled();
    book_->Practice().Button("Door_VekCancel")->Click();
  });
  In([&] { book_->Vek_Set_TClick(); });
  EXPECT_EQ(during, 0);
  EXPECT_EQ(step, 9);
  EXPECT_FALSE(timer);
  EXPECT_EQ(d.Running, 0);
  EXPECT_EQ(Mode(), 1);
  EXPECT_FALSE(Find("Panel_1")->isHidden());
}

}  // namespace
