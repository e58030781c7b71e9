// The book list sheet in a shown pane, used with the learner's mouse: the list a
// command opens fills the pane with nothing of a lesson beside it, its header ticks
// every lesson to fetch and a row's box ticks one, the mirror chooser opens and
// chooses, the list's cover shows, a list found on the disc shows no status column,
// leaving a lesson may close the list, and the title's sound is taken away.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <fstream>

#include "PaneCommands.h"
#include "PanePageFixture.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "rtl/Paths.h"
#include "testing/HangBound.h"
#include "vcl/Controls.h"

namespace {

using bookpane_test::PanePage;

// A list file of lessons not on this machine, with two mirrors and a cover.
void WriteList(const std::string& path, int32_t listId, const std::vector<std::pair<int32_t, std::string>>& lessons) {
  rtl::TInstalledCopy<vizu::TBookListState> lists;
  vizu::TOpenBookList& list = lists.OpenBookList;
  list.Header.FileType = "Mivo_List";
  list.Header.ListId = listId;
  list.Header.Title = "Stand-in book";
  list.MirrorList = rtl::TStringList{"[North]http://north.mivo.example/", "[South]http://south.mivo.example/"};
  QImage cover(60, 80, QImage::Format_RGB32);
  cover.fill(Qt::darkCyan);
  QBuffer bytes;
  bytes.open(QIODevice::WriteOnly);
  cover.save(&bytes, "JPG");
  list.Cover = bytes.data().toStdString();
  for (const auto& [id, file] : lessons) {
    vizu::TBookListRecord r;
    r.BookId = id;
    r.Name = "Lesson " + std::to_string(id);
    r.FileName = file;
    r.FileSize = 20;
    r.Version = 46000;
    list.Records.push_back(r);
  }
  list.Header.RecordCount = static_cast<int32_t>(lessons.size());
  ASSERT_TRUE(vizu::WriteBookListFile(path));
}

class BookListSheet : public PanePage {
 protected:
  void SetUp() override {
    PanePage::SetUp();
    if (HasFatalFailure()) return;
    host_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
  }
  template <class T = QWidget>
  T& W(const char* name) {
    T* w = book_->Window()->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return *w;
  }
  // What the page does: the command written, the pane's timer takes it.
  void Command(const std::string& link) {
    book_->SetPendingCommand(link);
    services_.Advance(500);
  }
  // A click where the learner sees w, at a point of w's own; w must be what shows there.
  void Click(QWidget& w, QPoint at) {
    ASSERT_TRUE(w.isVisible()) << w.objectName().toStdString();
    QWidget* top = w.window();  // the host's window, or a drop-down's own
    QWidget* there = top->childAt(w.mapTo(top, at));
    ASSERT_EQ(there, &w) << w.objectName().toStdString() << " is covered by "
                         << (there ? there->objectName().toStdString() : std::string("nothing"));
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, at);
  }
  std::vector<int> Ticks() {
    std::vector<int> ticks;
    book_->Enter([&] {
      for (const auto& row : vizu::BookListState().LessonRows) ticks.push_back(row.Selected);
    });
    return ticks;
  }
  bookpane::TPaneCommands& Sheet() { return book_->Commands(); }
};

TEST_F(BookListSheet, TheListFillsThePaneAndTheLearnersPointerTicksAndChoosesTheMirror) {
  WriteList(folder() + "LIB/Ticks.mivo", 77, {{501, "T501.mivo"}, {502, "T502.mivo"}, {503, "T503.mivo"}});
  Command("mivo://<workdir>/LIB/Ticks.mivo");
  ASSERT_FALSE(book_->Panel1Visible());
  auto& grid = W<QTableWidget>("DrawGrid_BookList");
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid.isVisible(); }, standin::kHangBoundMs));

  // The sheet is the pane's; the list and its strips stay inside it, the learner's
  // name on the list's own strip.
  EXPECT_EQ(W("Panel_Main").geometry(), book_->Window()->rect());
  const QRect list = W("Panel_BookList").rect();
  EXPECT_TRUE(list.contains(grid.geometry())) << "the list is wider than its panel";
  // At the sizes pages give the pane too, narrower than the list's columns.
  for (QSize size : {QSize(762, 442), QSize(640, 480), QSize(800, 600)}) {
    host_.resize(size);
    book_->SetBounds(0, 0, size.width(), size.height());
    EXPECT_TRUE(W("Panel_BookList").rect().contains(grid.geometry())) << "the list is wider than its panel at " << size.width();
  }
  EXPECT_EQ(W("PbUserName").parentWidget(), &W("Panel_BookList_Top"));
  EXPECT_TRUE(W("Panel_BookList_Top").rect().contains(W("Edit_Search").geometry()));
  for (const char* lesson : {"Panel_Operation", "Panel_1", "Panel_9", "VekButton_1_T"}) {
    QWidget& w = W(lesson);
    EXPECT_NE(host_.childAt(w.mapTo(&host_, w.rect().center())), &w) << lesson << " shows beside the list";
  }
  EXPECT_GT(grid.columnWidth(2), 0) << "a list of the services hides its status";
  std::string studied;
  book_->Enter([&] { studied = rtl::GbkToUtf8(Sheet().RowLastStudyText(1)); });
  EXPECT_EQ(studied, "未学习");
  auto& cover = W<vcl::TImage>("Image_title_M");
  EXPECT_TRUE(cover.isVisible());
  EXPECT_FALSE(cover.Picture().Empty());

  // The header's box ticks every lesson to fetch, and a second press none; a row's
  // box ticks that row.
  QHeaderView& head = *grid.horizontalHeader();
  Click(*head.viewport(), QPoint(8, head.height() / 2));
  EXPECT_EQ(Ticks(), (std::vector<int>{1, 1, 1}));
  Click(*head.viewport(), QPoint(8, head.height() / 2));
  EXPECT_EQ(Ticks(), (std::vector<int>{0, 0, 0}));
  const QRect row2 = grid.visualRect(grid.model()->index(1, 0));
  Click(*grid.viewport(), QPoint(row2.left() + 8, row2.center().y()));
  EXPECT_EQ(Ticks(), (std::vector<int>{0, 1, 0}));

  // The chooser opens the mirrors' names over the sheet; the one chosen is kept.
  auto& chooser = W("PaintBox_DownLoadPath");
  Click(chooser, chooser.rect().center());
  auto& names = W<QListWidget>("ListBox_DownLoadPath");
  ASSERT_TRUE(names.isVisible());
  ASSERT_EQ(names.count(), 2);
  EXPECT_EQ(names.item(1)->text(), QStringLiteral("South"));
  const QRect south = names.visualItemRect(names.item(1));
  Click(*names.viewport(), south.center());
  EXPECT_FALSE(names.isVisible());
  std::string mirror;
  book_->Enter([&] { mirror = vizu::UserSettings().DownloadMirror; });
  EXPECT_EQ(mirror, "[South]http://south.mivo.example/");
}

TEST_F(BookListSheet, AListWhoseBooksAreOnTheDiscShowsNoStatusColumn) {
  const std::string disc = folder() + "Disc/";
  ASSERT_TRUE(rtl::ForceDirectories(disc + "Lib"));
  std::ofstream(disc + "D601.mp3") << "mp3";
  WriteList(folder() + "LIB/Disc.mivo", 88, {{601, "D601.mivo"}});
  WriteList(folder() + "LIB/Web.mivo", 89, {{701, "W701.mivo"}});
  book_->Enter([&] { Sheet().ContentFolder = disc; });
  auto& grid = W<QTableWidget>("DrawGrid_BookList");
  Command("mivo://<workdir>/LIB/Disc.mivo");
  EXPECT_EQ(grid.columnWidth(2), 0);
  Command("mivo://<workdir>/LIB/Web.mivo");
  EXPECT_EQ(grid.columnWidth(2), 94) << "the status column's own width";
}

TEST_F(BookListSheet, LeavingALessonClosesTheListWhenALinkAskedForIt) {
  OpenPageLesson();
  ASSERT_FALSE(HasFatalFailure());
  book_->Enter([&] {
    vizu::BookListState().OpenBookList.Header.ListId = 77;
    Sheet().LessonListShown = true;
    Sheet().CloseListAfterLeaving = true;
  });
  auto& list = W("Vek_List_T_2");
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.isVisible(); }, standin::kHangBoundMs));
  Click(list, list.rect().center());
  int32_t listId = -1;
  book_->Enter([&] { listId = vizu::BookListState().OpenBookList.Header.ListId; });
  EXPECT_EQ(listId, 0);
  EXPECT_FALSE(Sheet().LessonListShown);
  EXPECT_FALSE(Sheet().CloseListAfterLeaving);
}

TEST_F(BookListSheet, TheTitlesSoundIsTakenAwayAndTheTimerStops) {
  ASSERT_TRUE(rtl::ForceDirectories(folder() + "temp"));
  const std::string sound = folder() + "temp/A$.mivo";
  std::ofstream(sound) << "sound";
  ASSERT_TRUE(Sheet().Timer9Enabled());
  services_.Advance(100);
  EXPECT_FALSE(rtl::FileExists(sound));
  EXPECT_FALSE(Sheet().Timer9Enabled());
}

}  // namespace
