/*
 * Checks the main window as it stands right after construction, with no lesson opened: where its
 * panels lie, how its timers are set and which names its components carry. The fixture builds a
 * new window for each test on manually driven services, and takes the window down before them.
 */
#include <QLabel>
#include <gtest/gtest.h>

#include <memory>

#include "BookFixtures.h"
#include "mainwindow/Form1.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/HintPanel.h"
#include "mainwindow/ReadingModes.h"
#include "testing/ManualServices.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

class Form1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    services = std::make_unique<rtl::TManualServices>();
    form = std::make_unique<TForm1>();
  }
  // The order matters: the window goes first, then Drain runs what is still queued, and only then
  // do the services go.
  void TearDown() override {
    form.reset();
    services->Drain();
    services.reset();
  }
  fixtures::TFixtureFolder folder;
  std::unique_ptr<rtl::TManualServices> services;
  std::unique_ptr<TForm1> form;
};

TEST_F(Form1Test, DesignGeometry) {
  // The global pointer is set by constructing the window.
  EXPECT_EQ(Form1, form.get());
  EXPECT_EQ(form->size(), QSize(1024, 726));
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form->Work_Panel->geometry(), QRect(0, 0, 1024, 726));
  EXPECT_EQ(form->Chrome().Panel_Top->geometry(), QRect(0, 0, 1024, 60));
  EXPECT_EQ(form->Chrome().Left_Panel->geometry(), QRect(0, 60, 61, 666));
  // The lesson pages are centred between the navigation bar and its mirror.
  const QRect main = form->Panel_Main->geometry();
  EXPECT_EQ(main.left(), (1024 - main.width()) / 2);
  EXPECT_EQ(main.top(), 60);
  // The study panels lie in the operation area, right of the lesson list.
  const QPoint study(main.left() + 205, 60);
  // Positions are mapped to the window because the panels are nested, and their own coordinates
  // count from their parents.
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(form->StudyPanel(k)->mapTo(form.get(), QPoint(0, 0)), study) << k;
  EXPECT_EQ(form->Panel_Word->mapTo(form.get(), QPoint(0, 0)), study);
  EXPECT_EQ(form->Panel_BookList->pos(), QPoint(211, 139));
  // Parked far outside the 1024 by 726 window, so it is out of sight until something moves it in.
  EXPECT_EQ(form->Panel_Dict->pos(), QPoint(2000, 2000));
  EXPECT_EQ(form->Hint().Panel_Hint->size(), QSize(257, 105));
  // The panel is 257 by 105, so these offsets leave 10 pixels free on its right and 33 below it.
  EXPECT_EQ(form->Hint().Panel_Hint->pos(), QPoint(1024 - 267, 726 - 138));
}

TEST_F(Form1Test, TimersWaitForTheirOwners) {
  struct TCase {
    rtl::TTimer* timer;
    int interval;
  };
  for (const TCase& c : {TCase{&form->Timer4, 4000}, {&form->Lesson().Timer8, 50}, {&form->Chrome().Timer9, 100},
                         {&form->Hint().Timer10, 20000}, {&form->Timer11, 1000}, {&form->Timer_Show_Score, 100},
                         {&form->TimerResizeWindow, 500}}) {
    EXPECT_EQ(c.timer->Interval(), c.interval);
  }
  // These must not run before something starts them; for the other timers above only the interval
  // is checked.
  for (rtl::TTimer* timer : {&form->Reading().Timer1, &form->Reading().Timer2, &form->Lesson().Timer8, &form->Hint().Timer10, &form->Timer_Show_Score})
    EXPECT_FALSE(timer->Enabled());
}

// The lookup goes by Qt object name, so renaming a component breaks code that finds it this way.
TEST_F(Form1Test, ComponentsCarryTheirNames) {
  for (const char* name : {"Vek_Exit_M", "VekButton_Home", "Panel_Msg", "WavChart1_2", "DrawGrid_BookList",
                           "VekImageButton_11_T", "Memo1"})
    EXPECT_NE(form->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
}

}  // namespace
