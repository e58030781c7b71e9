/*
 * The tests set the study state or open a lesson, call the window's own handlers or click its
 * buttons, and then check widget positions, visibility, timers and shared state. Much of that
 * state, such as StudyState, UserSettings and WordState, is reached through global accessors, so
 * each test first sets the values it relies on. Tests that need an open lesson call Enter, while
 * the others work on the bare form. Pop-up tests place the real cursor before sending a leave,
 * because what happens next depends on where the cursor is.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTimer>
#include <QtTest/QTest>

#include "LessonWindow.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/ScoreOverlay.h"
#include "book/SentenceExercise.h"
#include "book/FormActor.h"
#include "book/TextLayout.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Streams.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/StudyCharts.h"
#include "mainwindow/WordDrill.h"
#include "mainwindow/ReadingModes.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

class StudyPageTest : public LessonWindowTest {
 protected:
  // The index returned by AddBook must be in CurLessonIndex before EnterMode runs. ASSERT_TRUE
  // requires a void function, and a failure returns from Enter alone, not from the calling test.
  void Enter() {
    StudyState().CurLessonIndex = AddBook(defaultBook);
    form->EnterMode(0);
    ASSERT_TRUE(LessonIsOpen());
  }
};

TEST_F(StudyPageTest, BarButtonsStandAboutTheBarsMiddle) {
  TForm1& f = *form;
  f.Panel_Operation_Bottom->resize(700, f.Panel_Operation_Bottom->height());
  // With the Chinese pair hidden only one language column counts, so English takes the slot at c -
  // 40.
  for (TVekImageButton* b : {f.OpBar().VekImageButton_Chinese, f.OpBar().VekImageButton_Chinese_Off}) b->hide();
  f.OpBar().VekPaintBox_Operation_BottomPaint();
  const int c = 350;
  // Buttons that replace one another share one x, and the slots are 80 apart: with c = 350 they
  // start at 150, 230, 310, 390 and 470.
  const std::vector<std::pair<std::vector<TVekImageButton*>, int>> places = {
      {{f.OpBar().VekImageButton_Play, f.OpBar().VekImageButton_NextSent, f.OpBar().VekImageButton_NextWord, f.OpBar().VekImageButton_Pause}, c - 200},
      {{f.OpBar().VekImageButton_Stop}, c - 120},
      {{f.OpBar().VekImageButton_Chinese, f.OpBar().VekImageButton_Chinese_Off, f.OpBar().VekImageButton_English,
        f.OpBar().VekImageButton_English_Off}, c - 40},
      {{f.OpBar().VekImageButton_Circle, f.OpBar().VekImageButton_Circle_No, f.OpBar().VekImageButton_Replay, f.OpBar().VekImageButton_Handle}, c + 40},
      {{f.OpBar().VekImageButton_Config}, c + 120}};
  for (const auto& [buttons, x] : places)
    for (TVekImageButton* b : buttons) EXPECT_EQ(b->x(), x) << b->objectName().toStdString();
  // Both language buttons shown (both columns): side by side, not one over the other.
  f.OpBar().VekImageButton_Chinese->show();
  // Showing a button moves nothing by itself; the paint handler does the layout, so it has to run
  // again. English then moves from 310 to 270 and Chinese takes 310.
  f.OpBar().VekPaintBox_Operation_BottomPaint();
  EXPECT_EQ(f.OpBar().VekImageButton_English->x(), c - 80);
  EXPECT_EQ(f.OpBar().VekImageButton_Chinese->x(), c - 40);
}

// Puts the cursor over the middle of a widget, or far from the window.
void PointAt(QWidget* w) {
  // The point is in screen coordinates, so the widget must already have its final place when this
  // is called.
  QCursor::setPos(w ? w->mapToGlobal(w->rect().center()) : QPoint(-5000, -5000));
}

TEST_F(StudyPageTest, ModePopupsOpenOverTheirTabAndCloseWhenLeftUnlessTheCursorIsInside) {
  TForm1& f = *form;
  f.show();
  struct TGroup {
    TVekImageButton *tab, *copy;
    QWidget* popup;
    std::vector<int> modes;
  };
  for (const TGroup& g : {TGroup{f.Lesson().VekImageButton_T_1, f.Lesson().VekImageButton_T_1_, f.Panel_Operation_Right_1, {2, 7, 8}},
                          TGroup{f.Lesson().VekImageButton_T_2, f.Lesson().VekImageButton_T_2_, f.Panel_Operation_Right_2, {5, 4, 3, 10}}}) {
    SCOPED_TRACE(g.tab->objectName().toStdString());
    // The mode number is also the index into VekImageButton_T.
    for (int mode : g.modes) EXPECT_EQ(f.Lesson().VekImageButton_T[mode]->parentWidget(), g.popup) << mode;
    g.tab->OnMouseEnter(g.tab);
    EXPECT_FALSE(g.popup->isHidden());
    // Both positions are mapped to the form, because pos() is relative to each widget's own parent
    // and could not be compared directly.
    EXPECT_EQ(g.copy->mapTo(&f, QPoint(0, 0)), g.tab->mapTo(&f, QPoint(0, 0)));
    // What is left, and where the cursor is then: the pop-up stays only with the cursor in it.
    TVekImageButton* inside = f.Lesson().VekImageButton_T[g.modes[0]];
    struct TLeave {
      QWidget* left;
      QWidget* cursorOver;
      bool stays;
    };
    // Moving from the pop-up down to the bottom bar closes it, unlike the configuration pop-up,
    // which stays open over that bar.
    for (const TLeave& c : {TLeave{g.tab, inside, true}, TLeave{g.tab, nullptr, false}, TLeave{inside, inside, true},
                            TLeave{inside, f.Panel_Operation_Bottom, false}, TLeave{g.popup, nullptr, false}}) {
      SCOPED_TRACE(c.left->objectName().toStdString());
      // An earlier case may have closed the pop-up, so each one opens it afresh.
      g.tab->OnMouseEnter(g.tab);
      PointAt(c.cursorOver);
      // Graphic controls have an OnMouseLeave handler that can be called directly. Any other
      // widget gets a Qt Leave event, and sendEvent delivers it before returning, so the check
      // below sees the result.
      if (auto* control = dynamic_cast<vcl::TGraphicControl*>(c.left)) {
        control->OnMouseLeave(control);
      } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(c.left, &leave);
      }
      EXPECT_EQ(g.popup->isHidden(), !c.stays);
    }
  }
}

TEST_F(StudyPageTest, TheConfigPopupSitsOverTheBarsRightHalfAndStaysWhileTheCursorIsOnItOrTheBar) {
  TForm1& f = *form;
  f.show();
  QWidget* popup = f.OpBar().Panel_Operation_Config;
  // The two scroll bars are reached through Charts() but must still be children of this pop-up.
  for (QWidget* w : std::initializer_list<QWidget*>{f.OpBar().VekImageButton_Upload, f.OpBar().VekImageButton_Leading,
                                                    f.OpBar().VekImageButton_Auto_Follow, f.OpBar().VekImageButton_SelectNoise,
                                                    f.OpBar().VekImageButton_RecordConfig, f.Charts().VekScrollbar_Speed_,
                                                    f.Charts().VekScrollbar_Noise_1})
    EXPECT_EQ(w->parentWidget(), popup) << w->objectName().toStdString();
  // A disabled button must not open the pop-up when the cursor enters it.
  f.OpBar().VekImageButton_Config->setEnabled(false);
  f.OpBar().VekImageButton_Config->OnMouseEnter(f.OpBar().VekImageButton_Config);
  EXPECT_TRUE(popup->isHidden());
  f.OpBar().VekImageButton_Config->setEnabled(true);
  f.OpBar().VekImageButton_Config->OnMouseEnter(f.OpBar().VekImageButton_Config);
  ASSERT_FALSE(popup->isHidden());
  // The left edge is at the bar's middle and the bottom edge touches the bar's top, hence the
  // bar's y less the pop-up's height.
  EXPECT_EQ(popup->pos(), QPoint(f.Panel_Operation_Bottom->width() / 2,
                                 f.Panel_Operation_Bottom->y() - popup->height()));
  struct TLeave {
    vcl::TGraphicControl* left;
    QWidget* cursorOver;
    bool stays;
  };
  // The first three cases move between the bar and the pop-up and keep it open; the last two end
  // outside both and close it.
  for (const TLeave& c : {TLeave{f.OpBar().VekImageButton_Config, f.OpBar().VekImageButton_Play, true},
                          TLeave{f.OpBar().VekImageButton_Play, f.OpBar().VekImageButton_Leading, true},
                          TLeave{f.OpBar().VekImageButton_Leading, f.OpBar().VekPaintBox_Operation_Config, true},
                          TLeave{f.OpBar().VekPaintBox_Operation_Config, f.Panel_Operation_Right, false},
                          TLeave{f.OpBar().VekImageButton_Stop, nullptr, false}}) {
    SCOPED_TRACE(c.left->objectName().toStdString());
    f.OpBar().VekImageButton_Config->OnMouseEnter(f.OpBar().VekImageButton_Config);
    PointAt(c.cursorOver);
    c.left->OnMouseLeave(c.left);
    EXPECT_EQ(popup->isHidden(), !c.stays);
  }
}

TEST_F(StudyPageTest, NoiseChoiceStopsPlayAndOpensTheNoiseWindowAndThePopupSliderMixesTheNoise) {
  TForm1& f = *form;
  Enter();
  StudyState().PlayState = 1;
  StudyState().PlayingFlag = true;
  int noiseWindows = 0;
  // The noise window is modal, so Click does not return until it closes. The timer is queued
  // beforehand and fires inside the window's own event loop, where it inspects the window and then
  // rejects it to let Click finish.
  QTimer::singleShot(0, [&] {
    auto* window = dynamic_cast<TFormActor*>(QApplication::activeModalWidget());
    if (window && window->ActorMode == 2 && !window->Panel_Noise->isHidden()) ++noiseWindows;
    if (window) window->reject();
  });
  f.OpBar().VekImageButton_SelectNoise->Click();
  EXPECT_EQ(noiseWindows, 1);
  EXPECT_EQ(StudyState().PlayState, 10);
  EXPECT_FALSE(StudyState().PlayingFlag);

  // Going to 5 first makes the return to 0 a real change of position.
  f.Charts().VekScrollbar_Noise_1->SetPosition(5);
  EXPECT_EQ(Form3->Player->NoiseMixVol(), nv5);
  f.Charts().VekScrollbar_Noise_1->SetPosition(0);
  EXPECT_EQ(Form3->Player->NoiseMixVol(), nv0);
}

// The leading button of the configuration pop-up switches the reading options of the
// mode shown, and does nothing in a mode that has none, the list page's twin included.
TEST_F(StudyPageTest, TheLeadingButtonSwitchesTheShownModesReadingOptionsOnly) {
  TForm1& f = *form;
  Enter();
  f.show();
  auto& u = UserSettings();
  // The options are held by address, so the loop below can tell the switched one from the rest by
  // comparing pointers.
  const std::array<uint8_t*, 5> options = {&u.ReadingMode1, &u.ReadingMode2, &u.ReadingMode6, &u.ReadingMode7,
                                           &u.ReadingMode8};
  const struct {
    int mode;
    uint8_t* switched;  // nullptr: none
  } cases[] = {{1, &u.ReadingMode1}, {2, &u.ReadingMode2}, {6, &u.ReadingMode6}, {7, &u.ReadingMode7},
               {8, &u.ReadingMode8}, {3, nullptr},         {14, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    StudyState().StudyMode = c.mode;
    f.OpBar().ShowConfigPopup();
    // The learner's click where the button shows: it goes to whatever lies there.
    TVekImageButton* leading = f.OpBar().VekImageButton_Leading;
    const QPoint at = leading->mapTo(&f, leading->rect().center());
    QWidget* under = f.childAt(at);
    // If another widget covered the button, childAt would return that one and the click would
    // never reach the button.
    ASSERT_EQ(under, leading);
    std::array<uint8_t, 5> before{};
    // The values are copied before the click. For mode 3 switched is null and matches no option,
    // so all five must come out unchanged.
    for (size_t k = 0; k < options.size(); ++k) before[k] = *options[k];
    QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(&f, at));
    for (size_t k = 0; k < options.size(); ++k)
      EXPECT_EQ(*options[k], options[k] == c.switched ? !before[k] : before[k]) << "option " << k;
  }
}

TEST_F(StudyPageTest, BarButtonsRunTheShownModesHandlerOrNothing) {
  TForm1& f = *form;
  int stops3 = 0;
  // The counter replaces mode 3's stop handler and captures a local by reference, so it may only
  // be called while this test runs.
  f.OpBar().ModeButtons[3].Stop = [&] { ++stops3; };
  StudyState().StudyMode = 3;
  f.OpBar().VekImageButton_Stop->Click();
  StudyState().StudyMode = 9;  // no stop of its own here
  f.OpBar().VekImageButton_Stop->Click();
  f.OpBar().VekImageButton_NextSent->Click();
  EXPECT_EQ(stops3, 1);
  // In modes 2 to 8 the pause button is the stop button.
  StudyState().StudyMode = 3;
  f.OpBar().VekImageButton_Pause->Click();
  EXPECT_EQ(stops3, 2);
}

TEST_F(StudyPageTest, PageScrollBarsFollowTheContentWidth) {
  TForm1& f = *form;
  // Both widgets are children of the form but live on the stack; they are destroyed at the end of
  // the test and detach themselves from the form.
  QWidget panel(&f), inner(&f);
  panel.resize(700, 400);
  struct TCase {
    int mode, content;
    bool noScroll, vertical, horizontal;
  };
  // The mode passed to SetOperationScroll has to match StudyMode for the layout to take effect.
  StudyState().StudyMode = 2;
  for (const TCase& c : {TCase{2, 700, true, false, false}, TCase{2, 700, false, true, false},
                         TCase{2, 900, false, true, true}}) {
    SCOPED_TRACE(c.content);
    f.OpBar().SetOperationScroll(c.content, &panel, c.mode, c.noScroll, nullptr, nullptr, nullptr, &inner);
    // isVisibleTo tells whether the bar would show if the form did, so the form need not be on
    // screen.
    EXPECT_EQ(f.OpBar().Panel_Operation_Scroll->isVisibleTo(&f), c.vertical);
    EXPECT_EQ(f.OpBar().Panel_Operation_Scroll_->isVisibleTo(&f), c.horizontal);
  }
  // The scroll range is the part that does not fit: 900 of content less 700 of panel gives 200.
  // The inner widget keeps the panel's width, not the content's.
  EXPECT_EQ(f.OpBar().VekScrollbar_Operation_->Max(), 200);
  EXPECT_EQ(inner.width(), 700);
  // Another mode's layout leaves the bars alone.
  f.OpBar().SetOperationScroll(700, &panel, 3, true, nullptr, nullptr, nullptr, &inner);
  EXPECT_TRUE(f.OpBar().Panel_Operation_Scroll_->isVisibleTo(&f));
}

TEST_F(StudyPageTest, DrillSelectorsApplyTheirOption) {
  TForm1& f = *form;
  // Option 7 is outside the list and falls back to 2000, the same as option 2.
  for (auto [option, interval] : std::vector<std::pair<int, int>>{{1, 1000}, {2, 2000}, {3, 4000}, {4, 8000}, {7, 2000}})
    EXPECT_EQ(TWordDrill::DrillDelayInterval(option), interval) << option;
  // Rows are 28 high: 4 * 28 + 5 = 117 falls in row 4, which sets option 4's delay of 8000.
  f.WordDrill().DrillSelectorClick(3, 4 * 28 + 5);
  EXPECT_EQ(f.WordDrill().Timer6.Interval(), 8000);
  // 56 is the very first pixel of row 2, which checks the row boundary; row 2 stores order 1.
  f.WordDrill().DrillSelectorClick(2, 2 * 28);
  EXPECT_EQ(WordState().WordDrillOrder, 1);
  // Cleared so that the title click has to write the value again to pass.
  WordState().WordDrillOrder = 0;
  f.WordDrill().DrillSelectorClick(2, 3);  // the title row applies the option again
  EXPECT_EQ(WordState().WordDrillOrder, 1);
}

TEST_F(StudyPageTest, LeavingWithoutALessonDoesNothing) {
  // 3 is only a marker that must survive, since leaving an open lesson would set the state to 10.
  SetPlayState(3);
  form->Lesson().Vek_List_TClick(nullptr);
  EXPECT_EQ(GetPlayState(), 3);
}

TEST_F(StudyPageTest, LeavingStopsEverythingSavesTheSentenceAndResetsPlay) {
  Enter();
  // Kept now because leaving resets CurLessonIndex to 0, and the lesson's record is looked up
  // afterwards.
  const int32_t lesson = StudyState().CurLessonIndex;
  auto& s = StudyState();
  s.StudyCursor = 5;
  s.PlayBasePos = 123456;
  // The timers are started by hand so that leaving has something to stop.
  form->Reading().Timer1.SetEnabled(true);
  form->Score().Timer4.SetEnabled(true);
  form->Lesson().Vek_List_TClick(nullptr);
  EXPECT_EQ(s.CurLessonIndex, 0);
  EXPECT_EQ(s.StudyMode, 0);
  EXPECT_EQ(GetPlayState(), 10);
  EXPECT_FALSE(form->Reading().Timer1.Enabled());
  EXPECT_FALSE(form->Score().Timer4.Enabled());
  EXPECT_TRUE(form->Timer11.Enabled());
  // The sentence cursor, 5, is what gets saved in the lesson's record.
  EXPECT_EQ(LessonState().BokInfos->GetLesson(lesson).Study.NewFlag, 5);
  EXPECT_EQ(s.PlayBasePos, LessonState().BokInfos->GetLesson(lesson).AudioStart);
}

TEST_F(StudyPageTest, LeavingAShownSectionKeepsTheLessonInThePageMode) {
  Enter();
  // With a section shown, the same click only closes the section: it goes back to 0 while the
  // lesson stays open in mode 12.
  StudyState().ShownSection = 2;
  form->Lesson().Vek_List_TClick(nullptr);
  EXPECT_TRUE(LessonIsOpen());
  EXPECT_EQ(StudyState().StudyMode, 12);
  EXPECT_EQ(StudyState().ShownSection, 0);
}

TEST_F(StudyPageTest, ATranslationLayerSwitchedOnSwitchesTheOthersOff) {
  Enter();
  auto& layers = StudyState().ShowLayers;
  // Index 2 is off here, so the click turns it on and clears 1 and 3. Index 0 is not part of the
  // exchange and stays on.
  layers = {1, 1, 0, 1};
  form->Reading().VekCCC1_1Click();
  EXPECT_EQ(layers, (std::array<uint8_t, 4>{1, 0, 1, 0}));
  layers = {1, 1, 1, 1};
  form->Reading().VekCCC2_1Click();  // the third layer goes off, the others stay
  EXPECT_EQ(layers, (std::array<uint8_t, 4>{1, 1, 1, 0}));
}

TEST_F(StudyPageTest, RepeatCountStaysWithinOneToNineOnEveryClick) {
  TForm1& f = *form;
  struct TCase {
    int start, x, clicks, end;
  };
  // A click at x 20 raises the count and one at x 3 lowers it, while x 10 lies between the two and
  // changes nothing: five clicks there leave 4 at 4. A start of 0, below the range, goes up to 1.
  for (const TCase& c :
       {TCase{9, 20, 3, 9}, TCase{1, 3, 2, 1}, TCase{0, 20, 1, 1}, TCase{4, 20, 2, 6}, TCase{4, 10, 5, 4}}) {
    UserSettings().RepeatTimes = static_cast<uint8_t>(c.start);
    for (int k = 0; k < c.clicks; ++k) f.Reading().PaintBox_Reading_Count_1MouseDown(c.x);
    EXPECT_EQ(UserSettings().RepeatTimes, c.end) << c.start << " " << c.x;
  }
}

TEST_F(StudyPageTest, DrillFileIsRewrittenWholeAndAFailedSaveSaysSo) {
  const std::string book = folder.Path("drill.mivo");
  LessonState().CurrentBookFileName = book;
  // The old file is longer than the new one, 12 + 5 * 56 = 292 bytes against 124, so any tail left
  // by writing over it in place would show in the size.
  ASSERT_TRUE(rtl::WriteFileBytes(book + "x", std::string(12 + 5 * 56, '\x7F')));
  auto& table = LessonState().SentenceExercises();
  table.Header.Count = 2;
  // Size counts the records alone, without the 12 bytes of header.
  table.Header.Size = 2 * 56;
  EXPECT_TRUE(SaveSentenceExercises());
  std::string bytes;
  ASSERT_TRUE(rtl::ReadFileBytes(book + "x", bytes));
  EXPECT_EQ(bytes.size(), 12u + 2 * 56);

  // The folder does not exist, so the file cannot be created and the save must return false.
  LessonState().CurrentBookFileName = folder.Path("no such folder/drill.mivo");
  EXPECT_FALSE(SaveSentenceExercises());
}

TEST_F(StudyPageTest, MenuPointDecodesWithTheLayerScroll) {
  Enter();
  TTextItem it;
  it.Start = LessonSentence(2)->Start;
  it.Length = LessonSentence(2)->Length;
  it.Left = 10, it.Top = 300, it.Right = 200, it.Bottom = 320;
  it.Text = "Two";
  PageViewState().TextItems[0] = {it};
  StudyState().LayerScrollY[0] = 24;
  // The tag packs a window point as x * 6000 + y, so y must stay below 6000. Here it is 11 * 6000
  // + 277 = 66277, which unpacks to x 11 and y 277; adding the scroll of 24 gives 301, inside the
  // item's 300 to 320.
  form->Reading().MenuTag = (it.Left + 1) * 6000 + (it.Top + 1 - 24);
  form->Reading().Pop_PlayClick();
  EXPECT_EQ(StudyState().PlayRangeStart, it.Start);
  EXPECT_TRUE(form->Reading().Timer1.Enabled());
  // Playing started Timer1, which must not keep running after the test.
  StopAllPlayback();
}

}  // namespace
