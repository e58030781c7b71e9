// The pane's lesson sheet: its layout follows the page width and zoom (a narrow page
// stands centred, a wide one scrolls), a layout with nothing to move does nothing,
// the mode strip scrolls its buttons, the book list's content column takes the spare
// width once, the wave charts count as the pane's, and full screen gives everything
// back when its window loses the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QWidget>
#include <fstream>
#include <memory>
#include <string>

#include "Book.h"
#include "PaneChrome.h"
#include "book/LessonState.h"
#include "book/WavChart.h"
#include "book/WavChartBox.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "study/StudyState.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

namespace {

using bookpane::TBook;
using bookpane::TPaneChrome;
using vizu::TVekButton;
using vizu::TVekScrollbar;

class PaneChrome : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vcl::Application().Initialize(); }
  void SetUp() override {
    ASSERT_TRUE(rtl::ForceDirectories(folder() + "LIB"));
    ASSERT_TRUE(rtl::ForceDirectories(folder() + "User"));
    std::ofstream(folder() + "LIB/DefaultTitle.mivo") << "t";
    book_ = std::make_unique<TBook>(folder(), folder());
    host_.resize(800, 600);
    book_->SetParent(&host_);
    book_->SetBounds(0, 0, 800, 600);
  }
  std::string folder() const { return folder_.Path() + "/"; }
  TPaneChrome& Chrome() { return book_->Chrome(); }
  template <class T = QWidget>
  T& W(const char* name) {
    T* w = Chrome().Find<T>(name);
    if (!w) ADD_FAILURE() << name;
    return *w;
  }
  // The mode strip's own arrows: the homework strip has arrows of the same names.
  QWidget& Strip(const char* name) {
    auto* w = W("Panel_Operation_Top").findChild<QWidget*>(QString::fromLatin1(name));
    if (!w) ADD_FAILURE() << name;
    return *w;
  }
  void Layout(int32_t pageWidth, int32_t zoom) {
    book_->Enter([&] {
      vizu::LessonState().PageWidth.Size = pageWidth;
      vizu::StudyState().PageZoom = zoom;
      Chrome().SetOperationPosition();
    });
  }

  standin::TTempFolder folder_;
  rtl::TManualServices services_;
  QWidget host_;
  std::unique_ptr<TBook> book_;
};

TEST_F(PaneChrome, ANarrowPageStandsCentredAndAWideOneScrollsFromItsStart) {
  struct Case {
    int32_t pageWidth, zoom;
  };
  for (const Case& c : {Case{550, 4}, Case{550, 8}, Case{400, 3}, Case{900, 4}}) {
    SCOPED_TRACE(c.pageWidth * 10 + c.zoom);
    Layout(c.pageWidth, c.zoom);
    const int w = c.pageWidth * c.zoom / 4;
    auto& bar = W<TVekScrollbar>("VekScrollbar_1_");
    const int v = W("Panel_1_").width();
    ASSERT_GT(v, 0);
    EXPECT_EQ(W("Panel_1").width(), W("Panel_Operation").width() - 20);
    EXPECT_EQ(W("Panel_1").x(), 15);
    EXPECT_EQ(W("ImgScbSep_1").x(), c.zoom * 315 / 4);
    for (const char* display : {"PbDisplay_3", "PBDisplay_7", "PbDisplay_8", "PbDisplay_9", "PbDisplay_10"})
      EXPECT_EQ(W(display).width(), w) << display;
    if (w <= v) {
      EXPECT_TRUE(bar.isHidden());
      EXPECT_EQ(W("Panel_1__").width(), (v + w) / 2);
      EXPECT_EQ(W("Panel_2__").width(), (W("Panel_2_").width() + w) / 2);
      EXPECT_EQ(W("PbSentenDisp_2").width(), w);
    } else {
      EXPECT_FALSE(bar.isHidden());
      EXPECT_EQ(bar.Max(), w - v);
      EXPECT_EQ(bar.Position(), 0);
      EXPECT_EQ(W("Panel_1__").width(), v);
      EXPECT_EQ(W("Panel_2__").width(), W("Panel_2_").width());
    }
    // The inner panel stands at its viewport's right edge: a page that is wider
    // slides left as the bar moves on.
    EXPECT_EQ(W("Panel_1__").x() + W("Panel_1__").width(), v);
    // The word panel is not zoomed.
    EXPECT_EQ(W("Panel_11__").width(), (W("Panel_11_").width() + c.pageWidth) / 2);
  }
}

TEST_F(PaneChrome, ALayoutWithNothingToMoveDoesNothingAndNoneRunsInsideAnother) {
  Layout(550, 8);
  auto& bar = W<TVekScrollbar>("VekScrollbar_1_");
  ASSERT_FALSE(bar.isHidden());
  bar.SetPosition(5);
  EXPECT_EQ(W("Panel_1__").width(), W("Panel_1_").width() + 5);
  Layout(550, 8);  // the same page: the learner's scroll stays
  EXPECT_EQ(bar.Position(), 5);
  // A call made while a layout runs returns at once.
  Chrome().LayoutGuard = 10;
  Layout(550, 12);
  EXPECT_EQ(bar.Position(), 5);
  EXPECT_EQ(W("PbDisplay_3").width(), 1100);
  Chrome().LayoutGuard = 0;
  Layout(550, 12);  // a new zoom lays out again from the start
  EXPECT_EQ(bar.Position(), 0);
  EXPECT_EQ(W("PbDisplay_3").width(), 1650);
  EXPECT_EQ(Chrome().LayoutGuard, 0);
}

TEST_F(PaneChrome, TheModeStripScrollsOneButtonAtATimeAndNeverPastItsEnds) {
  Layout(550, 4);
  auto paint = [&] { book_->Enter([&] { Chrome().PaintBox_Head_ButtonsPaint(); }); };
  for (const char* name : bookpane::kModeButtonNames) W(name).show();
  paint();
  const int strip = W("PaintBox_Head_Buttons").width();
  int inStrip = 0;
  for (const char* name : bookpane::kModeButtonNames) inStrip += W(name).x() >= 0 && W(name).x() < strip;
  const int hidden = bookpane::kModeButtonCount - inStrip;
  ASSERT_GT(hidden, 0);
  EXPECT_FALSE(Strip("VekButton_RightScroll").isHidden());
  EXPECT_TRUE(Strip("VekButton_LeftScroll").isHidden());
  auto& tag = W<vcl::TPaintBox>("PaintBox_Head_Buttons").Tag;
  for (int k = 1; k <= hidden; ++k) {
    book_->Enter([&] { Chrome().VekButton_RightScrollClick(); });
    paint();
    EXPECT_EQ(tag, k);
    EXPECT_EQ(W(bookpane::kModeButtonNames[k - 1]).x(), -500);
  }
  EXPECT_TRUE(Strip("VekButton_RightScroll").isHidden());
  EXPECT_LT(W(bookpane::kModeButtonNames[16]).x(), strip);
  book_->Enter([&] { Chrome().VekButton_RightScrollClick(); });  // the last button fits: no further
  EXPECT_EQ(tag, hidden);
  for (int k = 0; k <= hidden; ++k) book_->Enter([&] { Chrome().VekButton_LeftScrollClick(); });
  paint();
  EXPECT_EQ(tag, 0);
  EXPECT_TRUE(Strip("VekButton_LeftScroll").isHidden());
}

TEST_F(PaneChrome, TheBookListsContentColumnTakesTheSpareWidthOnlyWhileItHasItsDesignWidth) {
  auto& grid = W<QTableWidget>("DrawGrid_BookList");
  auto& box = W("PaintBox_BookList_Bottom");
  struct Step {
    int boxWidth;
    int resetColumn;  // 0: leave column 1 as it is
    int column;
  };
  // The other columns are 57 + 94 + 82 + 80 + 121 = 434 wide.
  const Step steps[] = {{760, 0, 760 - 18 - 434}, {900, 0, 760 - 18 - 434}, {700, 304, 304}, {900, 0, 900 - 18 - 434}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.boxWidth);
    if (s.resetColumn) grid.setColumnWidth(1, s.resetColumn);
    box.resize(s.boxWidth, box.height());
    book_->Enter([&] { Chrome().PaintBox_BookList_BottomPaint(); });
    EXPECT_EQ(grid.width(), s.boxWidth - 18);
    EXPECT_EQ(grid.columnWidth(1), s.column);
  }
}

TEST_F(PaneChrome, ThePanesChartsGroupAsThePanesAndTheirControlsAreThePanes) {
  vizu::TWavChartState& chart = Chrome().WavChartState(3);
  EXPECT_EQ(chart.PaneChart, 1);
  EXPECT_EQ(chart.Chart, &Chrome().WavChart(3)->View);
  std::vector<int16_t> samples(177, 1);
  book_->Enter([&] { vizu::AddWavChartSamples(chart, samples.data(), 177, 1); });
  EXPECT_EQ(vizu::GetWavChartSeries(chart)->size(), 5u);  // one group of 176 after the first point
  EXPECT_EQ(W<TVekButton>("VekButton_1_T").Generation(), vizu::TVekGeneration::Pane);
  EXPECT_EQ(W<TVekScrollbar>("VekScrollbar_1").Generation(), vizu::TVekGeneration::Pane);
}

TEST_F(PaneChrome, FullScreenEndsWhenItsWindowIsDeactivatedAndGivesBackTheBounds) {
  QWidget* pane = book_->Window();
  QWidget* work = Chrome().Find<QWidget>("Panel_Work");
  ASSERT_TRUE(work);
  book_->Enter([&] { Chrome().VekButton_FullScreenClick(); });
  QWidget* form = Chrome().FullScreenForm();
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(rtl::Utf8ToGbk(form->windowTitle().toStdString()), rtl::Gbk("米沃网络英语学习平台 7.0  "));
  EXPECT_EQ(work->parentWidget(), form);
  EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("Panel1"), Qt::FindDirectChildrenOnly));
  EXPECT_TRUE(pane->isHidden());
  EXPECT_TRUE(W<TVekButton>("VekButton_FullScreen").ActiveLight());
  EXPECT_EQ(W("VekButton_FullScreen_1").toolTip(), QString::fromUtf8("返回"));

  // The host moved the hidden pane meanwhile; another window takes the focus.
  book_->SetBounds(30, 40, 300, 200);
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(form, &deactivate);
  EXPECT_FALSE(Chrome().FullScreenForm());
  EXPECT_EQ(work->parentWidget(), pane);
  EXPECT_EQ(Chrome().Find<QWidget>("Panel1")->parentWidget(), pane);
  EXPECT_EQ(pane->geometry(), QRect(0, 0, 800, 600));
  EXPECT_FALSE(pane->isHidden());
  EXPECT_EQ(work->geometry(), pane->rect());
  EXPECT_FALSE(W<TVekButton>("VekButton_FullScreen").ActiveLight());
  EXPECT_EQ(W("VekButton_FullScreen").toolTip(), QString::fromUtf8("全屏"));
  QPointer<QWidget> gone(form);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(gone);

  // The button ends it too.
  book_->Enter([&] { Chrome().VekButton_FullScreenClick(); });
  ASSERT_TRUE(Chrome().FullScreenForm());
  book_->Enter([&] { Chrome().VekButton_FullScreenClick(); });
  EXPECT_FALSE(Chrome().FullScreenForm());
  EXPECT_EQ(work->parentWidget(), pane);

  // So does closing its window, which stays for the pane to free; a close with no
  // full screen on does nothing.
  book_->Enter([&] { Chrome().VekButton_FullScreenClick(); });
  QPointer<QWidget> closed(Chrome().FullScreenForm());
  ASSERT_TRUE(closed);
  book_->SetBounds(5, 5, 100, 100);
  closed->close();
  EXPECT_FALSE(Chrome().FullScreenForm());
  EXPECT_EQ(work->parentWidget(), pane);
  EXPECT_EQ(Chrome().Find<QWidget>("Panel_OP_Hide")->parentWidget(), pane);
  EXPECT_EQ(pane->geometry(), QRect(0, 0, 800, 600));
  EXPECT_FALSE(pane->isHidden());
  book_->Enter([&] { Chrome().LeaveFullScreen(); });
  EXPECT_EQ(work->parentWidget(), pane);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(closed);
}

// Each of the four full-screen buttons, the homework and operation sheets' among them,
// switches full screen on and off, and all four show the state.
TEST_F(PaneChrome, EachFullScreenButtonSwitchesFullScreenAndAllFourShowIt) {
  const char* buttons[] = {"VekButton_FullScreen", "VekButton_FullScreen_1", "VekButton_FullScreen_Homework",
                           "VekButton_Full_Main_OP"};
  for (const char* name : buttons) {
    SCOPED_TRACE(name);
    W<TVekButton>(name).Click();
    ASSERT_TRUE(Chrome().FullScreenForm());
    for (const char* other : buttons) {
      EXPECT_TRUE(W<TVekButton>(other).ActiveLight()) << other;
      EXPECT_EQ(W(other).toolTip(), QString::fromUtf8("返回")) << other;
    }
    W<TVekButton>(name).Click();
    EXPECT_FALSE(Chrome().FullScreenForm());
    for (const char* other : buttons) EXPECT_EQ(W(other).toolTip(), QString::fromUtf8("全屏")) << other;
  }
  // The operation sheet's stand at the top right of its page, left of its scroll bar,
  // which runs down inside the sheet's right strip: none lies on the bar's upper end.
  host_.show();
  W("Panel_Work").show();
  QWidget& operation = W("Panel_Main_Op");
  operation.show();
  operation.resize(700, 500);
  EXPECT_EQ(W("Vek_List_T_2").geometry().right(),
            W("PaintBox_Main_Op_R").x() - W("VekScrollbar_Main_Op").width() - 5);
  EXPECT_LT(W("VekButton_Full_Main_OP").geometry().right(), W("Vek_List_T_2").x());
  host_.hide();
}

// The strips of the book-list and web sheets: a strip takes its picture's thickness at
// its first paint and draws at the next, the side strips with their first 400 and last
// 40 rows unscaled, the top and bottom ones stretched whole; the sheet's content stands
// between them.
TEST_F(PaneChrome, EveryFrameStripTakesItsPicturesThicknessThenKeepsItsEndsUnscaled) {
  // Bands that show where each part of the picture lands: red head, green middle, blue tail.
  auto bands = [](bool vertical) {
    const int thickness = vertical ? 7 : 5, length = 480;
    QImage image(vertical ? thickness : length, vertical ? length : thickness, QImage::Format_RGB32);
    for (int along = 0; along < length; ++along) {
      const QRgb c = along < 400 ? qRgb(255, 0, 0) : along < 440 ? qRgb(0, 255, 0) : qRgb(0, 0, 255);
      for (int across = 0; across < thickness; ++across)
        image.setPixel(vertical ? across : along, vertical ? along : across, c);
    }
    vcl::TPicture picture;
    picture.Assign(image);
    return picture;
  };
  for (const char* side : {"Left", "Right", "Top", "Bottom"}) {
    const bool vertical = side[0] == 'L' || side[0] == 'R';
    W<vcl::TImage>(("Image_Book_" + std::string(side)).c_str()).SetPicture(bands(vertical));
  }
  for (const char* side : {"Left", "Right"}) W<vcl::TImage>(("Image_Main_" + std::string(side)).c_str()).SetPicture(bands(true));

  auto colour = [](vcl::TPaintBox& box, int x, int y) { return box.Image().pixel(x, y) & 0xFFFFFF; };
  const QRgb red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
  for (const char* sheetName : {"Main", "Book", "Class", "Home"}) {
    SCOPED_TRACE(sheetName);
    QWidget& sheet = W(("Panel_" + std::string(sheetName)).c_str());
    sheet.resize(800, 600);
    const bool main = sheetName == std::string("Main");
    for (const char* side : {"Left", "Right", "Top", "Bottom"}) {
      SCOPED_TRACE(side);
      const bool vertical = side[0] == 'L' || side[0] == 'R';
      auto* box = Chrome().Find<vcl::TPaintBox>(("PaintBox_" + std::string(sheetName) + "_" + side).c_str());
      if (main && !vertical) {
        EXPECT_FALSE(box);
        continue;
      }
      ASSERT_TRUE(box);
      box->grab();  // the first paint only gives the strip its thickness
      EXPECT_EQ(vertical ? box->width() : box->height(), vertical ? 7 : 5);
      box->grab();
      const int length = vertical ? box->height() : box->width();
      ASSERT_GT(length, 500);
      auto at = [&](int along) { return vertical ? colour(*box, 3, along) : colour(*box, along, 2); };
      if (vertical) {
        EXPECT_EQ(at(399), red);
        EXPECT_EQ(at(400), green);
        EXPECT_EQ(at(length - 41), green);
        EXPECT_EQ(at(length - 40), blue);
      } else {
        // Stretched whole: each band keeps its share of the length.
        EXPECT_EQ(at(length * 399 / 480 - 2), red);
        EXPECT_EQ(at(length * 420 / 480), green);
        EXPECT_EQ(at(length - 1), blue);
      }
    }
    const int side = 7, edge = main ? 0 : 5;
    EXPECT_EQ(W(("PaintBox_" + std::string(sheetName) + "_Right").c_str()).geometry(),
              QRect(800 - side, edge, side, 600 - 2 * edge));
    if (main) {
      EXPECT_EQ(W("Panel_BookList").x(), side);
      EXPECT_EQ(W("Panel_BookList_Top").geometry().left(), side);
      EXPECT_EQ(W("Panel_BookList_Top").width(), 800 - 2 * side);
    } else {
      EXPECT_EQ(W(("WebBrowser_" + std::string(sheetName) + "_UI").c_str()).geometry(),
                QRect(side, edge, 800 - 2 * side, 600 - 2 * edge));
    }
  }
}

TEST_F(PaneChrome, TheSearchBoxShowsItsHintOnlyWhileItIsEmptyAndLeft) {
  auto& search = W<QLineEdit>("Edit_Search");
  const QString hint = QString::fromUtf8("请输入关键词");
  EXPECT_EQ(search.text(), hint);
  EXPECT_EQ(search.parentWidget(), &W("Panel_BookList_Top"));
  auto focus = [&](QEvent::Type type) {
    QFocusEvent event(type, Qt::OtherFocusReason);
    QApplication::sendEvent(&search, &event);
  };
  struct Case {
    QString typed, afterLeaving;
  } const cases[] = {{QString(), hint}, {QString::fromUtf8("morning"), QString::fromUtf8("morning")},
                     {QString::fromUtf8("请输入"), QString::fromUtf8("请输入")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    search.setText(hint);
    focus(QEvent::FocusIn);
    EXPECT_TRUE(search.text().isEmpty());
    search.setText(c.typed);
    focus(QEvent::FocusOut);
    EXPECT_EQ(search.text(), c.afterLeaving);
  }
  // A keyword is kept when the box is entered again.
  focus(QEvent::FocusIn);
  EXPECT_EQ(search.text(), QString::fromUtf8("请输入"));
}

}  // namespace
