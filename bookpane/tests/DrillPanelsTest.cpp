// Panels 1 and 2 as the learner uses them, in a pane made as the host makes it: the
// text columns painted with the item being heard, clicks and the text's menu that play
// a sentence or take it to follow-reading, the progress timers, the refresh of the
// buttons from the drill's switches, leaving a panel, and the bars' skin rules.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <optional>

#include "Drill.h"
#include "DrillPanels.h"
#include "PaneChrome.h"
#include "PaneDrillFixture.h"
#include "PaneLogin.h"
#include "PaneVoice.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/TextLayout.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "study/StudyRules.h"
#include "rtl/Paths.h"
#include "vcl/Controls.h"

namespace {

using bookpane::TDrill;
using vizu::StudyState;
using vizu::TVekButton;

class DrillPanels : public bookpane_test::TPaneDrillTest {
 protected:
  void SetUp() override {
    TPaneDrillTest::SetUp();
    if (HasFatalFailure()) return;
    NameFirstItems();
    Click("VekButton_1_T");
  }
  uint8_t Mode() {
    uint8_t m = 0;
    book_->Enter([&] { m = StudyState().StudyMode; });
    return m;
  }
  uint8_t Step() {
    uint8_t m = 0;
    book_->Enter([&] { m = StudyState().PlayState; });
    return m;
  }
  template <class T = QWidget>
  T* Find(const char* name) {
    return book_->Chrome().Find<T>(name);
  }
  void Click(const char* name) {
    auto* b = Find<TVekButton>(name);
    ASSERT_TRUE(b && b->OnClick) << name;
    b->OnClick(b);
  }
  vcl::TPaintBox& English() { return *Find<vcl::TPaintBox>("PbEnglish_1"); }
  int32_t SentenceStart(int n) {
    int32_t start = 0;
    book_->Enter([&] { start = vizu::LessonSentence(n)->Start; });
    return start;
  }
  // A point inside the first English item of sentence n, in the box.
  QPoint PointOn(int n) {
    QPoint p;
    book_->Enter([&] {
      for (int32_t k = 1; k <= vizu::LayerItemCount(1); ++k)
        if (const vizu::TTextItem* it = vizu::TextItem(1, k); it->Start == vizu::LessonSentence(n)->Start) {
          p = QPoint(it->Left + 2, it->Top + 2 - StudyState().LayerScrollY[0]);
          return;
        }
    });
    return p;
  }
  // A point of the box that no English item covers.
  QPoint BlankPoint() {
    QPoint p(-1, -1);
    book_->Enter([&] {
      for (int y = 0; y < English().height() && p.x() < 0; y += 3)
        for (int x = 0; x < English().width() && p.x() < 0; x += 3) {
          bool covered = false;
          for (int32_t k = 1; k <= vizu::LayerItemCount(1) && !covered; ++k) {
            const vizu::TTextItem* it = vizu::TextItem(1, k);
            covered = x >= it->Left && x < it->Right && y >= it->Top && y < it->Bottom;
          }
          if (!covered) p = QPoint(x, y);
        }
    });
    return p;
  }
  void MouseDown(vcl::TPaintBox& box, Qt::MouseButton button, QPoint p, Qt::KeyboardModifiers shift = {}) {
    box.OnMouseDown(&box, button, shift, p.x(), p.y());
  }
  // Pixels of a colour (0xRRGGBB) in a rectangle of a box's picture.
  static int CountColour(vcl::TPaintBox& box, QRect area, QRgb colour) {
    const QImage& image = box.Image();
    int n = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
      for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == colour) ++n;
    return n;
  }
  QRect ItemRect(int n) {
    QRect r;
    book_->Enter([&] {
      for (int32_t k = 1; k <= vizu::LayerItemCount(1); ++k)
        if (const vizu::TTextItem* it = vizu::TextItem(1, k); it->Start == vizu::LessonSentence(n)->Start) {
          const int top = it->Top - StudyState().LayerScrollY[0];
          r = r.united(QRect(QPoint(it->Left, top), QPoint(it->Right, it->Bottom - StudyState().LayerScrollY[0])));
        }
    });
    return r;
  }
};

constexpr QRgb kRed = 0xDF2F2F;  // the highlight, 3092447 as the system writes it

TEST_F(DrillPanels, AClickOnASentencePlaysItInTheHighlightAndTimer1FollowsThePlayerOn) {
  TDrill& d = book_->Drill();
  ASSERT_EQ(Mode(), 1);
  ASSERT_FALSE(Find("Panel_1")->isHidden());
  MouseDown(English(), Qt::LeftButton, PointOn(2));
  EXPECT_EQ(d.ItemStart, SentenceStart(2));
  EXPECT_EQ(d.RangeStart, SentenceStart(2));
  EXPECT_EQ(d.Running, 1);
  EXPECT_TRUE(d.Timer1Enabled());
  EXPECT_EQ(bookpane::PaneVoice().Owner(), book_) << "the player plays the clicked range for this pane";
  EXPECT_FALSE(Find<TVekButton>("Vek_Play_1")->ActiveLight());
  EXPECT_TRUE(Find("Vek_Stop_1")->isEnabled());

  // The sentence being heard is the one in red.
  book_->Enter([&] { book_->Panels().PbEnglish_1Paint(); });
  EXPECT_GT(CountColour(English(), ItemRect(2), kRed), 0);
  EXPECT_EQ(CountColour(English(), ItemRect(1), kRed), 0);

  // Once the player is past the item's end, the next sentence takes the highlight.
  book_->Enter([&] {
    d.PlayPos = SentenceStart(3);
    d.ItemEnd = d.PlayPos;
  });
  services_.Advance(50);
  services_.Drain();
  EXPECT_EQ(d.ItemStart, SentenceStart(3));
  book_->Enter([&] { book_->Panels().PbEnglish_1Paint(); });
  EXPECT_GT(CountColour(English(), ItemRect(3), kRed), 0);
  EXPECT_EQ(CountColour(English(), ItemRect(2), kRed), 0);
}

TEST_F(DrillPanels, TheTextsMenuAndAShiftClickPlayOrFollowTheSentenceUnderThePoint) {
  enum TWay { kMenuPlay, kMenuFollow, kShiftClick };
  struct TCase {
    const char* name;
    TWay way;
    bool onSentence;
    bool practised;
    int panel;          // the panel open after
    bool plays;         // Timer1 follows a range played from the sentence
    bool follows;       // follow-reading runs on sentence 2
  } cases[] = {
      {"play", kMenuPlay, true, true, 1, true, false},
      {"play outside every sentence", kMenuPlay, false, true, 1, false, false},
      {"follow", kMenuFollow, true, true, 2, false, true},
      {"follow a sentence never studied", kMenuFollow, true, false, 1, false, false},
      {"shift-click", kShiftClick, true, true, 2, false, true},
  };
  TDrill& d = book_->Drill();
  QMenu* menu = book_->Chrome().PopupMenu_Right();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Click("VekButton_1_T");
    book_->Enter([&] {
      vizu::StudyRecordState().SentenceEntries[1].FirstItem1 = c.practised ? 1 : 0;
      if (c.practised) {
        for (int32_t k = 1; k <= vizu::LayerItemCount(1); ++k)
          if (vizu::TextItem(1, k)->Start == vizu::LessonSentence(2)->Start) {
            vizu::StudyRecordState().SentenceEntries[1].FirstItem1 = static_cast<int16_t>(k);
            break;
          }
      }
    });
    ASSERT_EQ(Mode(), 1);
    const QPoint p = c.onSentence ? PointOn(2) : BlankPoint();
    ASSERT_GE(p.x(), 0);
    if (c.way == kShiftClick) {
      MouseDown(English(), Qt::LeftButton, p, Qt::ShiftModifier);
    } else {
      MouseDown(English(), Qt::RightButton, p);
      EXPECT_EQ(book_->Chrome().PopupMenuRightTag, p.x() * 6000 + p.y());
      EXPECT_TRUE(menu->isVisible());
      menu->hide();
      menu->findChild<QAction*>(c.way == kMenuPlay ? "Pop_Play" : "Pop_Follow")->trigger();
    }
    EXPECT_EQ(Mode(), c.panel);
    EXPECT_EQ(d.Timer1Enabled(), c.plays);
    if (c.plays) {
      EXPECT_EQ(d.PlayPos, SentenceStart(2));
    }
    if (!c.onSentence) {
      EXPECT_EQ(d.ItemStart, -1) << "nothing under the point: nothing plays";
    }
    if (c.follows) {
      EXPECT_FALSE(Find("Panel_2")->isHidden());
      EXPECT_EQ(d.FollowCursor, 2);
      EXPECT_EQ(d.CurrentSentence, 2);
      EXPECT_EQ(d.Running, 1);
      EXPECT_EQ(d.ItemStart, SentenceStart(2));
    }
  }
}

TEST_F(DrillPanels, RefreshSetsTheButtonsOfPanels1And2FromTheSwitches) {
  struct TCase {
    uint8_t running, english, chinese, text3, loop, leadIn, songMusic;
  } cases[] = {
      {0, 1, 1, 0, 0, 0, 1}, {1, 1, 0, 0, 1, 1, 1}, {0, 1, 0, 1, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 1}};
  TDrill& d = book_->Drill();
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.running) << int(c.english) << int(c.chinese) << int(c.text3)
                                    << int(c.loop) << int(c.leadIn));
    book_->Enter([&] {
      d.Running = c.running;
      d.Switches.ShowEnglish = c.english;
      d.Switches.ShowChinese = c.chinese;
      d.Switches.ShowText3 = c.text3;
      d.Switches.LoopPlay = c.loop;
      d.Switches.LeadIn = c.leadIn;
      d.Switches.SongMusic = c.songMusic;
      d.RefreshPanel(1);
      d.RefreshPanel(2);
    });
    EXPECT_EQ(Find<TVekButton>("Vek_Play_1")->ActiveLight(), !c.running);
    EXPECT_EQ(Find<TVekButton>("Vek_Circle_1")->ActiveLight(), c.loop != 0);
    EXPECT_EQ(Find<TVekButton>("Vek_English_1")->ActiveLight(), c.english != 0);
    EXPECT_EQ(!Find("ImgScbSep_1")->isHidden(), c.english && (c.chinese || c.text3))
        << "the line between the columns stands only between two";
    EXPECT_EQ(Find("Vek_Stop_2")->isEnabled(), c.running != 0);
    EXPECT_EQ(!Find("Vek_Next_2")->isHidden(), c.running != 0);
    EXPECT_EQ(Find("Vek_RecLead_2")->isEnabled(), !c.running);
    EXPECT_EQ(Find<TVekButton>("Vek_Start_2")->ActiveLight(), !c.running);
    EXPECT_EQ(d.Switches.SongMusic, c.leadIn ? 0 : c.songMusic) << "the lead-in turns the music off";
    EXPECT_EQ(Find<TVekButton>("Vek_SongMusic_2")->ActiveLight(), c.leadIn ? false : c.songMusic != 0);
  }
}

TEST_F(DrillPanels, TheSecondColumnShowsOneTextAtATimeAndStaysBlankWithNone) {
  TDrill& d = book_->Drill();
  struct TStep {
    const char* button;
    uint8_t chinese, text3, text4;
  } steps[] = {{"VekCCC1_1", 0, 1, 0}, {"VekCCC2_1", 0, 0, 1}, {"Vek_Chinese_1", 1, 0, 0}, {"Vek_Chinese_1", 0, 0, 0}};
  book_->Enter([&] { d.Switches.ShowChinese = 1; });
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.button);
    Click(step.button);
    EXPECT_EQ(d.Switches.ShowChinese, step.chinese);
    EXPECT_EQ(d.Switches.ShowText3, step.text3);
    EXPECT_EQ(d.Switches.ShowText4, step.text4);
  }
  auto& box = *Find<vcl::TPaintBox>("PbChinese_1");
  auto inked = [&] {
    book_->Enter([&] { book_->Panels().PbChinese_1Paint(); });
    return box.width() * box.height() - CountColour(box, box.rect(), 0xFFFFFF);
  };
  EXPECT_EQ(inked(), 0) << "no column chosen: the box stays blank";
  Click("Vek_Chinese_1");
  EXPECT_GT(inked(), 0);
}

TEST_F(DrillPanels, LeavingAPanelKeepsItsTextSwitchesStopsItsTimerAndPutsThePanelsAway) {
  TDrill& d = book_->Drill();
  MouseDown(English(), Qt::LeftButton, PointOn(2));
  ASSERT_TRUE(d.Timer1Enabled());
  bool chinese = false;
  book_->Enter([&] {
    chinese = bookpane::LessonHasChinese();
    auto& saved = vizu::UserSettings().SavedLayersByMode;
    saved[vizu::SavedEnglishLayerAt(1)] = 1;
    saved[vizu::SavedChineseLayerAt(1)] = 0;
    d.Switches.ShowEnglish = 0;
    d.Switches.ShowChinese = 1;
    d.LeaveDrillPanel();
  });
  const auto& saved = book_->State().UserSettings.SavedLayersByMode;
  EXPECT_EQ(saved[vizu::SavedEnglishLayerAt(1)], 0);
  EXPECT_EQ(saved[vizu::SavedChineseLayerAt(1)], chinese ? 1 : 0);
  EXPECT_FALSE(d.Timer1Enabled());
  EXPECT_TRUE(Find("Panel_1")->isHidden());
  EXPECT_TRUE(Find("VekButton_1_T")->isEnabled());
  EXPECT_TRUE(Find<TVekButton>("VekButton_1_T")->ActiveLight());
  // Opened again, the panel shows what it was left with.
  Click("VekButton_1_T");
  EXPECT_EQ(d.Switches.ShowEnglish, chinese ? 0 : 1);
  EXPECT_FALSE(Find("VekButton_1_T")->isEnabled());
}

TEST_F(DrillPanels, PanelTwosSentenceIsMarkedInBlueAsFarAsThePlayerCame) {
  Click("VekButton_2_T");
  ASSERT_EQ(Mode(), 2);
  EXPECT_EQ(Find<QLabel>("MemoHint_2")->text(), QString::fromUtf8("请点击“开始”按钮。"));
  Click("Vek_Start_2");
  TDrill& d = book_->Drill();
  ASSERT_EQ(d.Running, 1);
  ASSERT_TRUE(d.Timer2Enabled());
  // Played block by block until the player has come some way into the sentence.
  for (int n = 0; n < 5000 && book_->Panels().SpokenPosition() <= 0; ++n) {
    services_.Advance(10);
    if (auto out = audio::VirtualAudio().LastOutput(); out && !out->Closed()) out->Step(1);
    services_.Drain();
  }
  const int32_t spoken = book_->Panels().SpokenPosition();
  ASSERT_GT(spoken, 0);
  ASSERT_LT(spoken, d.ItemEnd - d.ItemStart) << "the sentence is still playing";
  auto& box = *Find<vcl::TPaintBox>("PbSentenDisp_2");
  const QRect all = box.rect();
  book_->Enter([&] { book_->Panels().PbSentenDisp_2Paint(); });
  EXPECT_GT(CountColour(box, all, 0x0000FF), 0) << "the part heard so far";
  EXPECT_GT(CountColour(box, all, 0xFF3030), 0) << "the rest of the sentence";
  book_->Enter([&] {
    d.Switches.ShowEnglish = 0;
    d.Switches.ShowChinese = 0;
    book_->Panels().PbSentenDisp_2Paint();
  });
  EXPECT_EQ(CountColour(box, all, 0x0000FF) + CountColour(box, all, 0xFF3030), 0);
}

TEST_F(DrillPanels, TheBottomBarCentresItsButtonsAndKeepsTheZoomGroupOutOfSight) {
  struct TCase {
    int barWidth;
    int leftWidth;
    bool hints;
  } cases[] = {{600, 65, true}, {550, 40, false}, {470, 0, false}};
  auto* bar = Find("Panel_Operation_Bottom_1");
  auto* left = Find<vcl::TPaintBox>("PaintBox_Bottom_1_Left");
  auto* zoomIn = Find("VekButton_Scale_In_1");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.barWidth);
    zoomIn->setToolTip(QString());
    Find("Panel_Full")->show();
    Find("VekButton_FullScreen_1")->hide();
    bar->resize(c.barWidth, bar->height());
    book_->Enter([&] { book_->Panels().PaintBox_Bottom_1_LeftPaint(*left); });
    EXPECT_EQ(left->width(), c.leftWidth);
    EXPECT_EQ(Find("Image_Operation_Bottom_1")->x(), c.leftWidth) << "the strip of buttons stands in the middle";
    EXPECT_TRUE(Find("Panel_Full")->isHidden());
    EXPECT_FALSE(Find("VekButton_FullScreen_1")->isHidden());
    EXPECT_EQ(zoomIn->toolTip(), c.hints ? QString::fromUtf8("放大") : QString());
  }
}

// The two boxes of a bottom bar carry its strip picture from the bar's left end to the
// strip of buttons and on from there to its right end; panel 2's buttons stand on the
// bar itself, so its two boxes meet and the picture runs the bar's whole width.
TEST_F(DrillPanels, TheBottomBarsPictureRunsFromEndToEndOfEveryBar) {
  struct TCase {
    const char* bar;
    const char* left;
    const char* right;
    int gap;  // the strip of buttons between the two boxes
  } const cases[] = {{"Panel_Operation_Bottom_1", "PaintBox_Bottom_1_Left", "PaintBox_Bottom_1_Right", 470},
                     {"Panel_Operation_Bottom_2", "PaintBox1", "PaintBox2", 0}};
  // The program's own skin picture: the test's pane folder has none.
  auto* picture = Find<vcl::TImage>("Image_Operation_B");
  ASSERT_NE(picture, nullptr);
  picture->LoadPicture(rtl::ExecutableFolder() + "lib/Images/frame/pane_bottom.png");
  ASSERT_FALSE(picture->Picture().Empty());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.bar);
    QWidget* bar = Find(c.bar);
    auto* left = Find<vcl::TPaintBox>(c.left);
    auto* right = Find<vcl::TPaintBox>(c.right);
    ASSERT_TRUE(bar && left && right);
    for (int width : {960, 700}) {
      bar->resize(width, bar->height());
      // Only the left box is painted: a right box of no size is never painted.
      book_->Enter([&] { book_->Panels().PaintBox_Bottom_1_LeftPaint(*left); });
      EXPECT_EQ(left->geometry(), QRect(0, 0, (width - 470) / 2, left->height()));
      EXPECT_EQ(right->geometry(), QRect(left->width() + c.gap, 0, width - left->width() - c.gap, left->height()));
      // Each box is the picture's middle from end to end: none of its own white shows.
      for (vcl::TPaintBox* box : {left, right}) {
        book_->Enter([&] { book_->Panels().PaintBox_Bottom_1_LeftPaint(*box); });
        const QImage& image = box->Image();
        int bare = 0;
        for (int x = 0; x < image.width(); ++x) bare += image.pixel(x, image.height() / 2) == qRgb(255, 255, 255);
        EXPECT_EQ(bare, 0) << box->objectName().toStdString();
      }
    }
  }
}

TEST_F(DrillPanels, TheStudyViewsFullButtonFillsThePaneAndGivesTheBoundsBack) {
  QWidget* op = Find("Panel_OP");
  ASSERT_NE(op, nullptr);
  op->setGeometry(50, 30, 300, 200);
  Click("VekButton_Full");
  EXPECT_EQ(op->geometry(), op->parentWidget()->rect());
  EXPECT_TRUE(Find<TVekButton>("VekButton_Full")->ActiveLight());
  Click("VekButton_Full");
  EXPECT_EQ(op->geometry(), QRect(50, 30, 300, 200));
  EXPECT_FALSE(Find<TVekButton>("VekButton_Full")->ActiveLight());
}

TEST_F(DrillPanels, LeavingADrillForTheUploadsStopsItAndAsksForALogInFirst) {
  TDrill& d = book_->Drill();
  MouseDown(English(), Qt::LeftButton, PointOn(2));
  ASSERT_TRUE(d.Timer1Enabled());
  book_->Enter([&] { book_->Panels().Vek_Update_6Click(); });
  EXPECT_EQ(d.Running, 0);
  EXPECT_EQ(d.Stopped, 1);
  EXPECT_EQ(Step(), 10);
  EXPECT_FALSE(d.Timer1Enabled());
  ASSERT_TRUE(services_.RunUntil([&] { return !book_->Login().Requesting(); }));
  EXPECT_TRUE(book_->Login().PanelVisible());
}

// The slider under panel 2 stands at the sentence follow-reading is on; moved while a
// drill runs it takes follow-reading there, moved while none runs it only moves the
// follow-reading cursor (to the sentence before it, which Next steps from).
TEST_F(DrillPanels, TheFollowSliderStandsAtTheSentenceAndMovingItTakesFollowReadingThere) {
  TDrill& d = book_->Drill();
  int32_t count = 0;
  book_->Enter([&] { count = vizu::LessonState().BokInfos->GetLesson(1).SentenceCount; });
  ASSERT_GE(count, 5);
  Click("VekButton_2_T");
  ASSERT_EQ(Mode(), 2);
  auto* slider = Find<vizu::TVekScrollbar>("VekScrollbar_CurFollowSent");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->Min(), 1);
  EXPECT_EQ(slider->Max(), count);
  EXPECT_EQ(slider->Position(), d.FollowCursor);
  Click("Vek_Start_2");
  EXPECT_EQ(slider->Position(), d.CurrentSentence);
  EXPECT_EQ(slider->Tag, 0);

  slider->SetPosition(3);
  EXPECT_EQ(d.CurrentSentence, 3);
  EXPECT_EQ(d.FollowCursor, 3);
  EXPECT_EQ(slider->Position(), 3);
  EXPECT_EQ(slider->Tag, 0);
  // Next moves the slider along without the slider starting the sentence again.
  int plays = 0;
  auto play = d.Voice.PlayBookRange;
  d.Voice.PlayBookRange = [&](int32_t a, int32_t b) {
    ++plays;
    if (play) play(a, b);
  };
  Click("Vek_Next_2");
  EXPECT_EQ(d.CurrentSentence, 4);
  EXPECT_EQ(slider->Position(), 4);
  EXPECT_EQ(plays, 1);
  d.Voice.PlayBookRange = play;

  Click("Vek_Stop_2");
  ASSERT_EQ(d.Running, 0);
  slider->SetPosition(2);
  EXPECT_EQ(d.FollowCursor, 1);
  EXPECT_EQ(d.CurrentSentence, 4);
}

// The lesson's points and average score show in the study view's score bar as soon as
// the drill books them.
TEST_F(DrillPanels, TheScoreBarShowsThePointsAndTheAverageTheDrillBooks) {
  TDrill& d = book_->Drill();
  auto* points = Find<QLabel>("LblScore_CurBok");
  auto* average = Find<QLabel>("LblScore_Record");
  ASSERT_TRUE(points && average);
  EXPECT_EQ(Find<QLabel>("Label_CurScore")->text(), QString::fromUtf8("本段积分："));
  book_->Enter([&] {
    auto& block = vizu::LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex);
    block.MaxPoints = 500;
    block.Points = 40;
    vizu::StudyRecordState().SentenceEntries[0].Score = 90;
    vizu::StudyRecordState().SentenceEntries[1].Score = 60;
    d.AddStudyPoints(1);
    const int32_t weight = vizu::LessonProgressStep(vizu::LessonState().BokInfos->GetLesson(1).SentenceCount);
    EXPECT_EQ(points->text(), QString::number(40 + weight) + "/500");
    d.UpdateAverageScore();
    const int32_t sentences = vizu::LessonState().BokInfos->GetLesson(1).SentenceCount;
    EXPECT_EQ(average->text(), QString::fromUtf8("录音平均得分：") + QString::number(150 / sentences));
  });
}

// Singing a song along, Timer1 follows the accompaniment through the text: the music's
// bytes stand for the lesson audio's, and each sentence the music reaches is counted.
// Homework reading ends each item on its own.
TEST_F(DrillPanels, Timer1FollowsTheSongsMusicThroughTheTextAndHomeworkReadingItemByItem) {
  TDrill& d = book_->Drill();
  int32_t played = 0;
  std::vector<int32_t> ends;
  d.Voice.GetPlayPosition = [&] { return played; };
  d.Voice.SetPlayEnd = [&](int32_t end) { ends.push_back(end); };
  d.Voice.PlayBookRange = [](int32_t, int32_t) {};
  d.Voice.StartRecordSegment = [](int32_t, int32_t) {};
  vizu::TLessonRecord saved;
  int32_t audioStart = 0, audioLength = 0, musicLength = 0, second = 0, third = 0;
  book_->Enter([&] {
    vizu::TLessonRecord& lesson = vizu::LessonState().BokInfos->GetLesson(1);
    saved = lesson;
    audioStart = lesson.AudioStart;
    audioLength = lesson.AudioLength;
    lesson.Flags = lesson.AudioStart + 1000;
    lesson.PageFlags = musicLength = lesson.AudioLength / 2;
    second = vizu::LessonSentence(2)->Start;
    third = vizu::LessonSentence(3)->Start;
    vizu::StudyState().StudyMode = 8;
  });
  // The music's bytes that bring the lesson audio to offset.
  auto musicAt = [&](int32_t offset) {
    return static_cast<int32_t>((static_cast<int64_t>(offset - audioStart) * musicLength + audioLength - 1) / audioLength);
  };
  book_->Enter([&] { d.ImgStart_8Click(); });
  EXPECT_EQ(Step(), 7);
  EXPECT_TRUE(d.Timer1Enabled());
  services_.Advance(50);
  EXPECT_EQ(d.CurrentSentence, 1);
  played = musicAt(second);
  services_.Advance(50);
  EXPECT_EQ(d.ItemStart, second);
  EXPECT_EQ(d.CurrentSentence, 2);
  played = musicAt(third);
  services_.Advance(50);
  EXPECT_EQ(d.ItemStart, third);
  EXPECT_EQ(d.CurrentSentence, 3);
  EXPECT_TRUE(ends.empty()) << "the song plays on through its items";
  book_->Enter([&] { d.ImgStop_8Click(); });
  EXPECT_FALSE(d.Timer1Enabled());

  // Homework reading: the player's end moves to each item's end as it comes.
  book_->Enter([&] {
    vizu::LessonState().BokInfos->GetLesson(1) = saved;
    vizu::StudyState().StudyMode = 13;
  });
  d.PlayPos = audioStart;
  d.ItemStart = -1;
  d.ItemEnd = 0;
  played = second - audioStart;
  d.SetTimer1(true);
  services_.Advance(50);
  d.SetTimer1(false);
  EXPECT_EQ(d.ItemStart, second);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], d.ItemEnd);
}

}  // namespace
