#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <filesystem>
#include <functional>

#include "ReaderWindow.h"
#include "mainwindow/HintPanel.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/WordDrill.h"
#include "book/FormActor.h"
#include "book/WordRecords.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

using LayoutTest = ReaderWindowTest;

// The size buttons step the text size one quarter at a time between 2 and 40, and the
// panes are laid out again for each size; reset gives 4.
TEST_F(LayoutTest, SizeButtonsStayWithin2And40AndResetGives4) {
  EnterDefaultBook();
  auto& s = StudyState();
  for (int k = 0; k < 10; ++k) form->OpBar().VekButton_Scale_Out->Click();
  EXPECT_EQ(s.PageZoom, 2);
  EXPECT_EQ(s.TextFontHeight, 2 * 19 / 4);
  for (int k = 0; k < 50; ++k) form->OpBar().VekButton_Scale_In->Click();
  EXPECT_EQ(s.PageZoom, 40);
  EXPECT_EQ(form->Reading().PbEnglish_1->width(), 40 * 300 / 4);
  form->OpBar().VekButton_Scale_Reset->Click();
  EXPECT_EQ(s.PageZoom, 4);
  EXPECT_EQ(form->Reading().PbEnglish_1->width(), 4 * 300 / 4);
  EXPECT_EQ(form->Reading().ImgScbSep_1->x(), 4 * 315 / 4);
  EXPECT_TRUE(form->OpBar().VekButton_Scale_In->isVisibleTo(form.get()));
}

// Content narrower than its pane is centred without a sideways bar; wider content gets
// the bar, whose place survives a layout with the same range and starts over with a
// new one. The sentence pages are 700 wide and never show a scroll bar.
TEST_F(LayoutTest, PanesAreCentredOrScrolledSideways) {
  EnterDefaultBook();
  auto& s = StudyState();
  const int outer = form->Reading().Panel_1_->width();
  const int page = LessonState().PageWidth.Size;
  form->OpBar().SetTextSize(4);
  int w = page * 4 / 4;
  ASSERT_LT(w, outer);
  EXPECT_FALSE(form->OpBar().Panel_Operation_Scroll_->isVisibleTo(form.get()));
  EXPECT_EQ(form->Reading().Panel_1__->width(), (outer + w) / 2);
  EXPECT_EQ(form->Reading().Panel_1__->x(), outer - (outer + w) / 2);

  form->OpBar().SetTextSize(8);
  w = page * 8 / 4;
  ASSERT_GT(w, outer);
  EXPECT_TRUE(form->OpBar().Panel_Operation_Scroll_->isVisibleTo(form.get()));
  EXPECT_EQ(form->OpBar().VekScrollbar_Operation_->Max(), w - outer);
  EXPECT_EQ(form->Reading().Panel_1__->x(), 0);
  form->OpBar().VekScrollbar_Operation_->SetPosition(100);
  EXPECT_EQ(form->Reading().Panel_1__->x(), -100);
  form->OpBar().LayoutStudyPanes();  // a window resize keeps the range
  EXPECT_EQ(form->OpBar().VekScrollbar_Operation_->Position(), 100);
  form->OpBar().SetTextSize(9);
  EXPECT_EQ(form->OpBar().VekScrollbar_Operation_->Position(), 0);
  EXPECT_EQ(form->Reading().Panel_1__->x(), 0);

  s.StudyMode = 2;
  form->OpBar().VekScrollbar_Operation->show();
  form->OpBar().LayoutStudyPanes();
  EXPECT_FALSE(form->OpBar().VekScrollbar_Operation->isVisibleTo(form.get()));
  EXPECT_FALSE(form->OpBar().Panel_Operation_Scroll_->isVisibleTo(form.get()));
}

// Whole-text reading's text follows the text size: laid out again at the new width,
// centred in its viewport or scrolled sideways in it.
TEST_F(LayoutTest, WholeTextFollowsTheTextSize) {
  WithSkinPictures();
  EnterDefaultBook();
  StudyState().CurLessonIndex += 1;  // the study lesson, which opens every mode
  form->EnterMode(0);
  form->show();
  for (int mode : {7, 8}) {
    SCOPED_TRACE(mode);
    (mode == 7 ? form->Lesson().VekButton_7_T : form->Lesson().VekButton_8_T)->Click();
    ASSERT_EQ(StudyState().StudyMode, mode);
    QWidget* box = mode == 7 ? static_cast<QWidget*>(form->WholeText().PBDisplay_7) : form->WholeText().PbDisplay_8;
    QWidget* inner = mode == 7 ? form->WholeText().Panel_7__ : form->WholeText().Panel_8__;
    const int outer = inner->parentWidget()->width();
    form->OpBar().SetTextSize(4);
    const int page = LessonState().PageWidth.Size;
    ASSERT_LT(page, outer);
    EXPECT_EQ(box->width(), page);
    EXPECT_EQ(inner->x(), outer - (outer + page) / 2);
    EXPECT_FALSE(form->OpBar().Panel_Operation_Scroll_->isVisibleTo(form.get()));
    form->OpBar().SetTextSize(8);
    EXPECT_EQ(box->width(), page * 2);
    EXPECT_TRUE(form->OpBar().Panel_Operation_Scroll_->isVisibleTo(form.get()));
    EXPECT_EQ(form->OpBar().VekScrollbar_Operation_->Max(), page * 2 - outer);
    form->OpBar().SetTextSize(4);
  }
}

// The recording threshold dialog stands over the lesson as the lesson stood: the
// text-size column stays beside it, where the home page showed through while it was up.
TEST_F(LayoutTest, TheThresholdDialogLeavesTheLessonAsItStood) {
  WithSkinPictures();
  EnterDefaultBook();
  form->show();
  form->OpBar().LayoutStudyPanes();
  QWidget* column = form->OpBar().Panel_Scale;
  ASSERT_TRUE(column->isVisible());
  bool shownWhileUp = false;
  vcl::AnswerNextDialog([&](QDialog& dialog) {
    shownWhileUp = column->isVisible();
    dialog.reject();
  });
  form->OpBar().VekImageButton_RecordConfig->Click();
  EXPECT_EQ(vcl::PendingDialogAnswers(), 0u);
  EXPECT_TRUE(shownWhileUp);
  EXPECT_TRUE(column->isVisible());
  EXPECT_EQ(StudyState().StudyMode, 1);
}

// A taller window (full screen) gives the reader panes the height gained; the mode's
// buttons stay at the bottom, above the operation bar.
TEST_F(LayoutTest, ReaderPanesTakeTheWindowsHeight) {
  EnterDefaultBook();
  const int before = form->Reading().PbEnglish_1->height();
  form->Work_Panel->resize(form->Work_Panel->width(), TForm1::kDesignHeight + 200);
  form->OpBar().SetTextSize(StudyState().PageZoom);
  const int pageHeight = TForm1::kDesignHeight + 200 - TForm1::kTitleBarHeight;
  const int panelHeight = pageHeight - form->Panel_Operation_Bottom->height();
  EXPECT_EQ(form->Panel_1->height(), panelHeight);
  EXPECT_EQ(form->Reading().Vek_Play_1->y(), panelHeight - 64);
  EXPECT_EQ(form->Reading().Panel_1_->height(), panelHeight - 68);
  EXPECT_EQ(form->Reading().PbEnglish_1->height(), before + 200);
  EXPECT_EQ(form->Reading().PbChinese_1->height(), before + 200);
}

// Full screen lays the lesson pages out over the whole work area: the page between the
// navigation bar and the text-size buttons' column, the study area, its bar and its
// right column to the page's right end, the web panels over what the bar leaves; the
// button back gives the design size's layout again.
TEST_F(LayoutTest, FullScreenLaysThePagesOutOverTheWholeScreen) {
  TWideScreen wide;
  rtl::TInstallScope<IScreenInfo> screenScope{wide};
  EnterDefaultBook();
  form->show();
  form->ScreenResize();
  auto onForm = [&](QWidget* w) { return QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size()); };
  constexpr int nav = TForm1::kNavigationBarWidth, top = TForm1::kTitleBarHeight;
  auto expectLaidOut = [&](int w, int h) {
    const QRect page(nav, top, w - 2 * nav, h - top);
    EXPECT_EQ(onForm(form->Panel_Main), page);
    const QRect study = onForm(form->Panel_Operation);
    EXPECT_EQ(study.right(), page.right());
    for (QWidget* edge : {form->Panel_Operation_Right, form->Panel_Operation_Bottom, form->Panel_Right})
      EXPECT_EQ(onForm(edge).right(), page.right()) << edge->objectName().toStdString();
    // The mode's panel reaches the page's scroll bar, which lies against the column.
    EXPECT_EQ(onForm(form->Panel_1).right() + 1, onForm(form->OpBar().VekScrollbar_Operation).left());
    EXPECT_EQ(onForm(form->OpBar().VekScrollbar_Operation).right() + 1, onForm(form->Panel_Operation_Right).left());
    for (QWidget* pane : {form->Panel_Main_Op, form->Panel_HomeWork})
      EXPECT_EQ(pane->width(), study.width()) << pane->objectName().toStdString();
    const QRect column(page.right() + 1, top, nav, h - top);
    for (QWidget* b : {form->OpBar().VekButton_Scale_In, form->OpBar().VekButton_Scale_Out, form->OpBar().VekButton_Scale_Reset}) {
      EXPECT_TRUE(b->isVisible());
      EXPECT_TRUE(column.contains(onForm(b))) << b->objectName().toStdString();
    }
    for (QWidget* web : {form->Panel_Home, form->Web().Panel_Book, form->Web().Panel_Class, form->Web().Panel_Help, form->Web().Panel_Pels})
      EXPECT_EQ(onForm(web), QRect(nav, top, w - nav, h - top)) << web->objectName().toStdString();
  };
  {
    SCOPED_TRACE("design size");
    expectLaidOut(TForm1::kDesignWidth, TForm1::kDesignHeight);
  }
  form->Chrome().VekButtonFull->Click();
  ASSERT_EQ(form->size(), QSize(1920, 1050));
  {
    SCOPED_TRACE("full screen");
    expectLaidOut(1920, 1050);
  }
  form->Chrome().VekButtonFull->Click();
  ASSERT_EQ(form->size(), QSize(TForm1::kDesignWidth, TForm1::kDesignHeight));
  {
    SCOPED_TRACE("restored");
    expectLaidOut(TForm1::kDesignWidth, TForm1::kDesignHeight);
  }
}

// The mouse reaches the operation bar, the right column and their pop-ups in both
// modes and after a switch: what lies under a control's centre is that control, and the
// mode's panel leaves the bar and the column free.
TEST_F(LayoutTest, BarColumnAndPopupsAreOnTopOfTheModesPanel) {
  EnterDefaultBook();
  form->show();
  auto under = [&](QWidget* w) { return form->childAt(w->mapTo(form.get(), w->rect().center())); };
  auto onForm = [&](QWidget* w) { return QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size()); };
  auto expectReachable = [&](QWidget* parent) {
    int seen = 0;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      auto* b = dynamic_cast<TVekImageButton*>(child);
      if (!b || !b->isVisible()) continue;
      ++seen;
      EXPECT_EQ(under(b), b) << b->objectName().toStdString() << " under "
                             << (under(b) ? under(b)->objectName().toStdString() : "nothing");
    }
    EXPECT_GT(seen, 0) << parent->objectName().toStdString();
  };
  struct TStep {
    const char* what;
    std::function<void()> enter;
    QWidget* panel;
  };
  for (const TStep& step : {TStep{"continuous play", [] {}, form->Panel_1},
                            TStep{"follow-reading", [&] { form->Reading().Image_2HClick(); }, form->Panel_2},
                            TStep{"back to continuous play", [&] { form->Reading().Image_1HClick(); }, form->Panel_1}}) {
    SCOPED_TRACE(step.what);
    step.enter();
    ASSERT_TRUE(step.panel->isVisible());
    EXPECT_FALSE(onForm(step.panel).intersects(onForm(form->Panel_Operation_Right)));
    EXPECT_FALSE(onForm(step.panel).intersects(onForm(form->Panel_Operation_Bottom)));
    expectReachable(form->Panel_Operation_Bottom);
    expectReachable(form->Panel_Operation_Right);
    for (auto [tab, popup] : {std::pair{form->Lesson().VekImageButton_T_1, form->Panel_Operation_Right_1},
                              std::pair{form->Lesson().VekImageButton_T_2, form->Panel_Operation_Right_2}}) {
      tab->OnMouseEnter(tab);
      expectReachable(popup);
      popup->hide();
    }
    form->OpBar().VekImageButton_Config->OnMouseEnter(form->OpBar().VekImageButton_Config);
    expectReachable(form->OpBar().Panel_Operation_Config);
    form->OpBar().Panel_Operation_Config->hide();
  }
}

// A screen no larger than the window's design size: the window takes its whole work area.
class TSmallScreen : public IScreenInfo {
 public:
  explicit TSmallScreen(QSize size) : size_(size) {}
  QRect Screen() override { return {QPoint(0, 0), size_}; }
  QRect WorkArea() override { return {QPoint(0, 0), size_}; }

 private:
  QSize size_;
};

// Every control of the drills' and pages' panels lies inside its panel, so none is cut
// off or lies under the operation bar or the right column; the bar's buttons clear its
// score lines and each other, the title clears the search box. At the design size and
// on the smallest screens the window takes: at 800x600 whole-text reading's buttons ran
// past the panel, the word drill's over its settings, the bar's under the score lines,
// the title under the search box, and whole-text reading's text was cut at the panel's
// edge.
TEST_F(LayoutTest, TheModesControlsLieInsideTheirPanels) {
  WithSkinPictures();
  ImportDefaultWordBook();
  EnterDefaultBook();
  StudyState().CurLessonIndex += 1;  // the study lesson, which opens every mode
  form->EnterMode(0);
  form->show();
  auto onForm = [&](QWidget* w) { return QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size()); };
  auto where = [](const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
  };
  struct TTab {
    int mode;
    std::function<void()> enter;
    QWidget* panel;
  };
  const TTab tabs[] = {
      {1, [&] { form->Reading().Image_1HClick(); }, form->Panel_1},
      {2, [&] { form->Lesson().VekButton_2_T->Click(); }, form->Panel_2},
      {3, [&] { form->Lesson().VekButton_3_T->Click(); }, form->Panel_3},
      {4, [&] { form->Lesson().VekButton_4_T->Click(); }, form->Panel_4},
      {5, [&] { form->Lesson().VekButton_5_T->Click(); }, form->Panel_5},
      {6,
       [&] {
         vcl::AnswerNextDialog([](QDialog& dialog) {
           auto& roles = static_cast<TFormActor&>(dialog);
           roles.CheckListBox_Act->item(0)->setCheckState(Qt::Checked);
           roles.Vek_Act_OkClick();
         });
         form->Lesson().VekButton_6_T->Click();
       },
       form->Panel_6},
      {7, [&] { form->Lesson().VekButton_7_T->Click(); }, form->Panel_7},
      {8, [&] { form->Lesson().VekButton_8_T->Click(); }, form->Panel_8},
      {9, [&] { form->Lesson().VekButton_9_T->Click(); }, form->Panel_9},
      {10, [&] { form->Lesson().VekButton_10_T->Click(); }, form->Panel_10},
      {11, [&] { form->WordDrill().VekButton_11_TClick(); }, form->Panel_Word},
  };
  auto expectInside = [&] {
    for (const TTab& tab : tabs) {
      SCOPED_TRACE(tab.mode);
      tab.enter();
      ASSERT_EQ(StudyState().StudyMode, tab.mode);
      ASSERT_TRUE(tab.panel->isVisible());
      // Continuous play's panes scroll sideways in their page, under its own column.
      if (tab.mode != 1) {
        const QRect panel = onForm(tab.panel);
        std::vector<QWidget*> buttons;
        for (QWidget* child : tab.panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
          if (!child->isVisible() || child->size().isEmpty()) continue;
          const QRect r = onForm(child);
          // A button's face reaches into no other button.
          if (dynamic_cast<TVekButton*>(child)) {
            for (QWidget* other : buttons)
              EXPECT_FALSE(r.intersects(onForm(other)))
                  << child->objectName().toStdString() << " over " << other->objectName().toStdString();
            buttons.push_back(child);
          }
          const std::string name = child->objectName().toStdString();
          EXPECT_TRUE(panel.contains(r)) << name << " at " << where(r);
          EXPECT_FALSE(r.intersects(onForm(form->Panel_Operation_Bottom))) << name << " under the bar";
          EXPECT_FALSE(r.intersects(onForm(form->Panel_Operation_Right))) << name << " under the column";
        }
      }
      // Whole-text reading's text lies in its viewport: on a screen too narrow for it, it
      // scrolls sideways from its left end to its right one and ends above the bar.
      if (tab.mode == 7 || tab.mode == 8) {
        QWidget* box = tab.mode == 7 ? static_cast<QWidget*>(form->WholeText().PBDisplay_7) : form->WholeText().PbDisplay_8;
        const QRect seen = onForm(tab.mode == 7 ? form->WholeText().Panel_7_ : form->WholeText().Panel_8_);
        TVekScrollbar& bar = *form->OpBar().VekScrollbar_Operation_;
        if (box->width() <= seen.width()) {
          EXPECT_TRUE(seen.contains(onForm(box))) << where(onForm(box)) << " in " << where(seen);
        } else {
          ASSERT_TRUE(bar.isVisible());
          EXPECT_TRUE(seen.contains(onForm(&bar)));
          EXPECT_LT(onForm(box).bottom(), onForm(&bar).top());
          bar.SetPosition(bar.Max());
          EXPECT_EQ(onForm(box).right(), seen.right());
          bar.SetPosition(0);
          EXPECT_EQ(onForm(box).left(), seen.left());
        }
      }
      // The word drill's controls, the word and its buttons, keep clear of each other.
      if (tab.mode == 11) {
        std::vector<QWidget*> shown;
        for (QWidget* child : form->Panel_Word->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
          if (child->isVisible() && !qobject_cast<QComboBox*>(child)) shown.push_back(child);
        for (size_t i = 0; i < shown.size(); ++i)
          for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(onForm(shown[i]).intersects(onForm(shown[j])))
                << shown[i]->objectName().toStdString() << " at " << where(onForm(shown[i])) << " over "
                << shown[j]->objectName().toStdString() << " at " << where(onForm(shown[j]));
      }
      // Nothing on the bar over anything else on it.
      std::vector<QWidget*> onBar;
      for (QWidget* child : form->Panel_Operation_Bottom->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible()) onBar.push_back(child);
      for (size_t i = 0; i < onBar.size(); ++i) {
        EXPECT_TRUE(form->Panel_Operation_Bottom->rect().contains(onBar[i]->geometry())) << onBar[i]->objectName().toStdString();
        for (size_t j = i + 1; j < onBar.size(); ++j)
          EXPECT_FALSE(onBar[i]->geometry().intersects(onBar[j]->geometry()))
              << onBar[i]->objectName().toStdString() << " over " << onBar[j]->objectName().toStdString();
      }
    }
    // The bar's settings pop-up lies clear of the right column, its buttons in reach.
    form->OpBar().ShowConfigPopup();
    EXPECT_FALSE(onForm(form->OpBar().Panel_Operation_Config).intersects(onForm(form->Panel_Operation_Right)))
        << where(onForm(form->OpBar().Panel_Operation_Config));
    form->OpBar().Panel_Operation_Config->hide();
    EXPECT_FALSE(onForm(form->Chrome().Label_Name).intersects(onForm(form->Edit_Search)))
        << form->Chrome().Label_Name->text().toStdString() << " at " << where(onForm(form->Chrome().Label_Name));
  };
  {
    SCOPED_TRACE("design size");
    expectInside();
  }
  for (const QSize screen : {QSize(800, 600), QSize(1024, 768)}) {
    SCOPED_TRACE(std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
    TSmallScreen small(screen);
    rtl::TInstallScope<IScreenInfo> screenScope{small};
    form->ScreenResize();
    ASSERT_EQ(form->size(), screen);
    expectInside();
  }
}

// In every mode each shown control that takes a press draws itself and lies inside the
// window: the list button, the sideways bar of the study panes and follow-reading's
// sentence slider once took presses where nothing showed, and so did the close crosses
// of the hint panel and the dictionary. Follow-reading's score
// line lies above the model's chart, the slider beside the sentence.
TEST_F(LayoutTest, EveryControlThatTakesAPressDrawsItselfInsideTheWindow) {
  WithSkinPictures();
  ImportDefaultWordBook();
  EnterDefaultBook();
  StudyState().CurLessonIndex += 1;
  form->EnterMode(0);
  form->show();
  auto onForm = [&](QWidget* w) { return QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size()); };
  const struct {
    int mode;
    std::function<void()> enter;
  } modes[] = {
      {1, [&] { form->Reading().Image_1HClick(); }},
      {2, [&] { form->Lesson().VekButton_2_T->Click(); }},
      {3, [&] { form->Lesson().VekButton_3_T->Click(); }},
      {7, [&] { form->Lesson().VekButton_7_T->Click(); }},
      {11, [&] { form->WordDrill().VekButton_11_TClick(); }},
      // The hint panel and the dictionary, each with its close cross, over the drill.
      {11,
       [&] {
         form->Hint().Panel_Hint->move(form->width() - form->Hint().Panel_Hint->width() - 10, 100);
         form->Hint().Panel_Hint->show();
         form->Hint().Panel_Hint->raise();
         form->Panel_Dict->move(100, 100);
         form->Panel_Dict->show();
         form->Panel_Dict->raise();
       }},
  };
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    m.enter();
    ASSERT_EQ(StudyState().StudyMode, m.mode);
    int controls = 0;
    for (QWidget* child : form->findChildren<QWidget*>()) {
      auto* control = dynamic_cast<vcl::TGraphicControl*>(child);
      if (!control || !control->isVisible() || !control->isEnabled() || !control->Clickable() ||
          control->window() != form.get())
        continue;
      // The floating dictionary waits off the window until it is called.
      if (!form->rect().intersects(onForm(control))) continue;
      ++controls;
      const std::string name = control->objectName().toStdString();
      EXPECT_TRUE(control->Painted()) << name;
      EXPECT_TRUE(form->rect().contains(onForm(control))) << name;
    }
    EXPECT_GT(controls, 10);
  }
  form->Hint().Panel_Hint->hide();
  form->Panel_Dict->move(2000, 2000);
  // The sideways bar shows once a page is wider than its pane; it has its parts before.
  EXPECT_TRUE(form->OpBar().VekScrollbar_Operation_->Painted());

  form->Lesson().VekButton_2_T->Click();
  TReadingModes& r = form->Reading();
  EXPECT_FALSE(onForm(r.LblScore_2).intersects(onForm(r.WavChart1_2)));
  EXPECT_FALSE(onForm(r.MemoHint_2).intersects(onForm(r.LblScore_2)));
  ASSERT_TRUE(r.VekScrollbar_CurFollowSent->isVisible());
  EXPECT_TRUE(onForm(form->Panel_2).contains(onForm(r.VekScrollbar_CurFollowSent)));
  EXPECT_FALSE(onForm(r.VekScrollbar_CurFollowSent).intersects(onForm(r.PbSentenDisp_2)));
  EXPECT_GT(r.VekScrollbar_CurFollowSent->height(), r.VekScrollbar_CurFollowSent->width());
  const QPoint slider = r.VekScrollbar_CurFollowSent->mapTo(form.get(), r.VekScrollbar_CurFollowSent->rect().center());
  EXPECT_EQ(form->childAt(slider), r.VekScrollbar_CurFollowSent);
}

// The role and the noise window show every button with its face and caption, inside
// the window: a button without its face would show the window's ground. (The program
// keeps one window for both, made at its first use: here one of its own.)
TEST_F(LayoutTest, TheRoleAndNoiseWindowsButtonsHaveFacesAndCaptions) {
  WithSkinPictures();
  TFormActor window;
  window.show();
  int shown = 0;
  for (QWidget* panel : {window.Panel_Act, window.Panel_Noise, window.Panel_NoiseDown}) {
    SCOPED_TRACE(shown++);
    panel->show();
    panel->raise();
    const QImage shot = window.grab().toImage();
    const QColor ground = shot.pixelColor(1, 1);
    int buttons = 0;
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      auto* b = dynamic_cast<TVekButton*>(child);
      if (!b) continue;
      ++buttons;
      EXPECT_TRUE(b->ShowCaption());
      EXPECT_FALSE(b->Caption().empty());
      const QRect r(b->mapTo(&window, QPoint(0, 0)), b->size());
      ASSERT_TRUE(window.rect().contains(r));
      int onGround = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) onGround += shot.pixelColor(x, y) == ground;
      EXPECT_LT(onGround, r.width() * r.height() / 2) << b->Caption();
    }
    EXPECT_GT(buttons, 0);
  }
}

// A captioned button sits its caption in the middle of its face, also after it is
// resized with a new caption; an option whose caption stands beside its tick keeps
// the place it was given.
TEST_F(LayoutTest, CaptionsAreCentredOnTheirButtons) {
  EnterDefaultBook();
  StudyState().CurLessonIndex += 1;  // the study lesson, which opens every mode
  form->EnterMode(0);
  form->show();
  auto expectCentred = [](TVekButton* b) {
    const vcl::TSize s = b->GetCaptionSize();
    EXPECT_EQ(b->CaptionPositionx(), (b->width() - s.cx) / 2) << b->objectName().toStdString();
    EXPECT_EQ(b->CaptionPositiony(), (b->height() - s.cy) / 2) << b->objectName().toStdString();
  };
  form->Lesson().VekButton_2_T->Click();
  ASSERT_TRUE(form->Reading().Vek_Compare_2->isVisible());
  EXPECT_EQ(form->Reading().Vek_Compare_2->CaptionPositionx(), 22);
  EXPECT_EQ(form->Reading().Vek_Compare_2->CaptionPositiony(), 9);
  // Mode 3's buttons are made on their own, mode 7's by the window's shared maker.
  form->Lesson().VekButton_3_T->Click();
  ASSERT_TRUE(form->Drills().Vek_UserVoice[3]->isVisible());
  expectCentred(form->Drills().Vek_UserVoice[3]);
  form->Lesson().VekButton_7_T->Click();
  for (TVekButton* b : {form->WholeText().Vek_Start_7, form->WholeText().Vek_RecLead_7}) {
    ASSERT_TRUE(b->isVisible());
    expectCentred(b);
  }
  TVekButton* b = form->WholeText().Vek_Start_7;
  const int before = b->CaptionPositionx();
  b->SetCaption(rtl::Gbk("开始录音并对比"));
  b->grab();  // the new caption is placed when it is drawn
  expectCentred(b);
  // A wider face resizes the button to it.
  const int wider = b->width() + 40;
  b->SetPictureUp(vcl::TPicture(wider, b->height()));
  ASSERT_EQ(b->width(), wider);
  expectCentred(b);
  EXPECT_NE(b->CaptionPositionx(), before);
}

}  // namespace
