// The study page as the learner meets it on a book given at start: the program opens
// the book's last lesson, a song; the book's lessons stand in the column beside the
// study area, and each lesson opened from there shows the page of its own kind.
#include <QLabel>
#include <QListWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "ReaderWindow.h"
#include "mainwindow/LessonPanels.h"
#include "foundation/VekButton.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/LessonColumn.h"
#include "mainwindow/WordDrill.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

constexpr int32_t kLibraryLesson = 100, kTestLesson = 101, kPageLesson = 102, kSongLesson = 103;

class GivenBookTest : public ReaderWindowTest {
 protected:
  void TearDown() override {
    WordState().Reset();
    LessonWindowTest::TearDown();
  }

  // The default book named on the command line, with the settings of a first start.
  void OpenGivenBook() {
    SetDefaultUserSettings();
    const std::string given = folder.Path("given.mivo");
    std::filesystem::copy_file(defaultBook, given);
    ASSERT_TRUE(form->Lists().OpenLocalBook(given));
    ASSERT_EQ(OpenLessonId(), kSongLesson);
  }

  static int32_t OpenLessonId() {
    return LessonIsOpen() ? LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).LessonId : 0;
  }

  // The lesson list's row whose first line is title; -1 when none.
  int Row(const QString& title) const {
    for (int r = 0; r < form->LessonColumn().ListBox_LessonList->count(); ++r)
      if (form->LessonColumn().ListBox_LessonList->item(r)->text().section(QLatin1Char('\n'), 0, 0) == title) return r;
    return -1;
  }

  // The learner's click on the row of the lesson titled so.
  void ClickLesson(const QString& title) {
    QListWidget* list = form->LessonColumn().ListBox_LessonList;
    const int row = Row(title);
    ASSERT_GE(row, 0) << title.toStdString();
    Press(list->viewport(), list->visualItemRect(list->item(row)).center());
  }
};

// The column left of the study area lists the open book's lessons, the open one marked,
// covering the panels under it; a click on a lesson opens it, on the open one does nothing;
// leaving the lesson empties it.
TEST_F(GivenBookTest, TheColumnBesideTheStudyAreaListsTheBooksLessonsAndAClickOpensOne) {
  OpenGivenBook();
  form->show();
  QWidget* column = form->LessonColumn().Panel_LessonList;
  ASSERT_TRUE(column->isVisibleTo(form.get()));
  EXPECT_EQ(column->parentWidget(), form->Panel_Lessons);
  EXPECT_EQ(column->geometry(), QRect(0, 0, form->Panel_Operation->x(), form->Panel_Lessons->height()));
  EXPECT_TRUE(column->autoFillBackground());

  QListWidget* list = form->LessonColumn().ListBox_LessonList;
  const QString titles[] = {"At the Library", "At the Post Office", "At the Post Office: the Page",
                            "At the Post Office: with Music"};
  ASSERT_EQ(list->count(), 4);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(Row(titles[r]), r) << titles[r].toStdString();
  EXPECT_EQ(list->currentRow(), 3);

  ClickLesson(titles[0]);
  EXPECT_EQ(OpenLessonId(), kLibraryLesson);
  EXPECT_EQ(StudyState().StudyMode, 1);
  EXPECT_TRUE(form->Reading().PbEnglish_1->isVisibleTo(form.get()));
  EXPECT_EQ(list->currentRow(), 0);
  const int32_t entered = StudyState().EnteredLesson;
  StudyState().StudyMode = 1;
  ClickLesson(titles[0]);
  EXPECT_EQ(StudyState().EnteredLesson, entered);

  ClickLesson(titles[1]);
  EXPECT_EQ(OpenLessonId(), kTestLesson);
  EXPECT_EQ(list->count(), 4);
  EXPECT_EQ(list->currentRow(), 1);

  // Left, the lesson takes its book's list along: a book list page shown later has no stale rows beside it.
  form->Lesson().Vek_List_T->Click();
  EXPECT_FALSE(LessonIsOpen());
  EXPECT_TRUE(column->isHidden());
  EXPECT_EQ(list->count(), 0);
}

// Entering a lesson runs the message loop; a lesson or a mode tab the learner clicks
// meanwhile is taken once the entry is over, the last click winning: the window ends on
// the lesson and the mode clicked last, dressed for that lesson alone (entered inside
// the other's entry, the song stood on the test lesson's test page and tab).
TEST_F(GivenBookTest, ALessonOrModeClickedWhileALessonIsEnteredIsTakenAfterIt) {
  struct TCase {
    const char* what;
    QString lesson;   // the row clicked during the entry; empty: none
    const char* tab;  // the tab clicked during the entry, after the row; nullptr: none
    int32_t openId;
    int mode;
  };
  const TCase cases[] = {
      {"another lesson", "At the Post Office: with Music", nullptr, kSongLesson, 1},
      {"a mode tab", "", "VekButton_2_T", kTestLesson, 2},
      {"another lesson and then one of its mode tabs", "At the Post Office: with Music", "VekButton_2A_T", kSongLesson, 2},
  };
  OpenGivenBook();
  form->show();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClickLesson("At the Library");
    ASSERT_EQ(OpenLessonId(), kLibraryLesson);
    QListWidget* list = form->LessonColumn().ListBox_LessonList;
    // Clicks the loop delivers while the test lesson is being entered.
    rtl::CallAfter([&, c] {
      if (!c.lesson.isEmpty()) Press(list->viewport(), list->visualItemRect(list->item(Row(c.lesson))).center());
      if (c.tab) {
        auto* tab = form->findChild<TVekButton*>(QString::fromUtf8(c.tab));
        ASSERT_NE(tab, nullptr);
        Press(tab, tab->rect().center());
      }
    });
    ClickLesson("At the Post Office");
    services().Drain();
    EXPECT_EQ(OpenLessonId(), c.openId);
    EXPECT_EQ(list->currentRow(), Row(c.openId == kSongLesson ? "At the Post Office: with Music" : "At the Post Office"));
    EXPECT_EQ(StudyState().StudyMode, c.mode);
    for (int k = 1; k <= 10; ++k)
      EXPECT_EQ(form->StudyPanel(k)->isVisibleTo(form.get()), k == c.mode) << "panel " << k;
    // The song has no test: no test tab stands for it.
    if (c.openId == kSongLesson)
      for (const char* name : {"VekButton_9_T", "VekButton_10_T", "VekButton_9A_T", "VekButton_10A_T"})
        EXPECT_TRUE(form->findChild<QWidget*>(QString::fromUtf8(name))->isHidden()) << name;
  }
}

// The page lesson opened straight from the song shows its page, text and exercises.
// The page lesson opened straight from the song shows its page, text and exercises.
TEST_F(GivenBookTest, ThePageLessonOpenedFromTheSongShowsItsPage) {
  OpenGivenBook();
  ClickLesson("At the Post Office: the Page");
  ASSERT_EQ(OpenLessonId(), kPageLesson);
  ASSERT_EQ(StudyState().StudyMode, 12);
  EXPECT_GT(InkPixels(form->PaintBox_Main_Op), 500);
}

// The song shows its English alone, its language switches hidden; the lesson opened after
// it shows the Chinese pane beside the English again, as the learner's settings have it.
TEST_F(GivenBookTest, TheChinesePaneShowsBesideTheEnglishInTheLessonAfterTheSong) {
  OpenGivenBook();
  auto& s = StudyState();
  EXPECT_TRUE(form->Reading().PbEnglish_1->isVisibleTo(form.get()));
  EXPECT_FALSE(form->Reading().PbChinese_1->isVisibleTo(form.get()));
  EXPECT_FALSE(form->Reading().ImgChinese_1->isVisibleTo(form->Panel_1));

  ClickLesson("At the Library");
  ASSERT_EQ(OpenLessonId(), kLibraryLesson);
  EXPECT_TRUE(s.ShowLayers[0]);
  EXPECT_TRUE(s.ShowLayers[1]);
  for (vcl::TPaintBox* pane : {form->Reading().PbEnglish_1, form->Reading().PbChinese_1})
    EXPECT_TRUE(pane->isVisibleTo(form.get())) << pane->objectName().toStdString();
  EXPECT_EQ(form->Reading().PbEnglish_1->width(), s.PageZoom * 300 / 4);
  EXPECT_EQ(form->Reading().PbChinese_1->x(), s.PageZoom * 330 / 4);
  EXPECT_TRUE(form->Reading().ImgChinese_1->isVisibleTo(form->Panel_1));
  for (int mode : {1, 2}) EXPECT_EQ(UserSettings().SavedLayersByMode[SavedChineseLayerAt(mode)], 1) << mode;
}

// The song's own reading options (sing with the lead voice, sing to the music) show on the
// song's follow-reading and whole-text pages only; an ordinary lesson has the recording lead.
TEST_F(GivenBookTest, SongOptionsShowOnTheSongOnly) {
  OpenGivenBook();
  struct TCase {
    const char* lesson;
    bool song;
  };
  for (const TCase& c : {TCase{"At the Post Office: with Music", true}, {"At the Library", false},
                         {"At the Post Office: with Music", true}}) {
    SCOPED_TRACE(c.lesson);
    ClickLesson(c.lesson);
    form->Lesson().VekButton_2_T->Click();
    ASSERT_EQ(StudyState().StudyMode, 2);
    EXPECT_EQ(form->Reading().Vek_SongLead_2->isVisibleTo(form->Panel_2), c.song);
    EXPECT_EQ(form->Reading().Vek_SongMusic_2->isVisibleTo(form->Panel_2), c.song);
    EXPECT_EQ(form->Reading().Vek_RecLead_2->isVisibleTo(form->Panel_2), !c.song);
    form->Lesson().VekButton_7_T->Click();
    ASSERT_EQ(StudyState().StudyMode, 7);
    EXPECT_EQ(form->WholeText().Vek_SongLead_7->isVisibleTo(form->Panel_7), c.song);
    EXPECT_EQ(form->WholeText().Vek_RecLead_7->isVisibleTo(form->Panel_7), !c.song);
  }
}

// The word drill starts on words: on the lesson that has words it drills them, on a lesson
// without words of its own it starts on the whole book's.
TEST_F(GivenBookTest, TheWordDrillStartsOnARangeThatHasWords) {
  ImportDefaultWordBook();
  OpenGivenBook();
  for (const char* lesson : {"At the Post Office", "At the Library"}) {
    SCOPED_TRACE(lesson);
    ClickLesson(lesson);
    form->Lesson().VekImageButton_T[11]->Click();
    ASSERT_EQ(StudyState().StudyMode, 11);
    EXPECT_FALSE(WordState().WordDrillList.Items.empty());
    EXPECT_GE(form->WordDrill().WordQuestion.RecordIndex, 0);
    EXPECT_FALSE(form->WordDrill().Label_Spell->text().isEmpty());
  }
  EXPECT_EQ(form->WordDrill().DrillSelectors[0].Selected, 1);  // "本书"
}

}  // namespace

// Each study page's language switches wear a face with their language's character, inside
// the page, and a click on one switches its language.
TEST_F(GivenBookTest, TheLanguageSwitchesShowTheirFacesAndSwitchTheirLanguage) {
  WithSkinPictures();
  OpenGivenBook();
  ClickLesson("At the Library");
  form->show();
  ASSERT_EQ(StudyState().StudyMode, 1);
  struct TCase {
    TVekButton* button;
    int layer;
  };
  for (const TCase& c : {TCase{form->Reading().ImgEnglish_1, 0}, {form->Reading().ImgChinese_1, 1}}) {
    SCOPED_TRACE(c.button->objectName().toStdString());
    ASSERT_TRUE(c.button->isVisibleTo(form.get()));
    EXPECT_TRUE(form->Panel_1->rect().contains(c.button->geometry()));
    const QImage face = c.button->grab().toImage();
    int differ = 0;
    for (int y = 0; y < face.height(); ++y)
      for (int x = 0; x < face.width(); ++x) differ += face.pixel(x, y) != face.pixel(0, 0);
    EXPECT_GT(differ, face.width() * face.height() / 10) << "a switch with no face";
    const uint8_t before = StudyState().ShowLayers[c.layer];
    Press(c.button, c.button->rect().center());
    EXPECT_NE(StudyState().ShowLayers[c.layer], before);
    Press(c.button, c.button->rect().center());
    EXPECT_EQ(StudyState().ShowLayers[c.layer], before);
  }
}
