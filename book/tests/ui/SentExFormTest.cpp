// The per-sentence exercise dialog, headless: kinds and word marks edited through
// its controls, "确定" hands the edit back, "取消" the record as it came.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLayout>
#include <QPushButton>
#include <QTimer>

#include "BookUiApp.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/SentExForm.h"
#include "book/SentenceExercise.h"

using namespace vizu;
using vizu::uitest::App;

namespace {

// Switches on all four kinds and marks one word, counted from 1, so that a test can see a kind
// going off as well as a mark moving.
TSentenceExercise Marked(int word) {
  TSentenceExercise r = TSentenceExercise{};
  for (int kind = 1; kind <= 4; ++kind) r.SetKindOn(kind, 1);
  SetWordMark(word, r, true);
  return r;
}

}  // namespace

TEST(SentExForm, EditsKindsAndWords) {
  App();
  TForm_Sent_EX form;
  form.SentenceText = "I want to find a book";
  // Both records start equal, so a later difference between them shows which one an edit has
  // reached.
  form.Working = form.Result = Marked(1);
  form.show();
  // Lays the controls out at once instead of at some later event, before the word places are read.
  form.layout()->activate();
  std::vector<TWordPlace> places = form.WordPlaces();
  ASSERT_EQ(places.size(), 6u);
  EXPECT_EQ(places[0].X, 10);
  EXPECT_EQ(places[0].Y, 10);

  // setChecked emits no clicked signal, so this only fixes the starting point; the click that
  // follows then surely ends at off, whatever the box showed before.
  form.CheckBox3->setChecked(true);
  form.CheckBox3->click();  // now off
  EXPECT_EQ(form.Working.KindOn(3), 0);
  // The places count from 0 and the words from 1: places[1] is word 2, which gets its mark, and
  // places[0] is word 1, which loses it.
  form.PaintBox1MouseDown(places[1].X + 1, places[1].Y + 1);
  form.PaintBox1MouseDown(places[0].X + 1, places[0].Y + 1);
  // Three pixels past the right edge of word 2. If the gap counted as part of the word, this press
  // would take its new mark away again.
  form.PaintBox1MouseDown(places[1].X + places[1].Width + 3, places[1].Y + 1);  // between words
  EXPECT_TRUE(IsWordMarked(2, form.Working));
  EXPECT_FALSE(IsWordMarked(1, form.Working));
  EXPECT_TRUE(IsWordMarked(1, form.Result));  // nothing handed back yet
  form.Button1->click();
  EXPECT_TRUE(IsWordMarked(2, form.Result));
  EXPECT_EQ(form.Result.KindOn(3), 0);
}

TEST(SentExForm, CancelGivesTheRecordBackAsItCame) {
  App();
  TSentenceExercise in = Marked(3), out;
  // EditSentenceExercise does not return until its dialog closes, so the clicks are queued
  // beforehand and run inside the dialog's own event loop.
  QTimer::singleShot(0, [] {
    auto* form = dynamic_cast<TForm_Sent_EX*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    form->CheckBox1->click();
    form->Button2->click();
  });
  EditSentenceExercise("one two three", in, out);
  EXPECT_EQ(out.Bytes, in.Bytes);

  // The same edit again, this time confirmed: kind 1 goes off and the untouched mark on word 3 has
  // to survive.
  QTimer::singleShot(0, [] {
    auto* form = dynamic_cast<TForm_Sent_EX*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    form->CheckBox1->click();
    form->Button1->click();
  });
  EditSentenceExercise("one two three", in, out);
  EXPECT_EQ(out.KindOn(1), 0);
  EXPECT_TRUE(IsWordMarked(3, out));
}

TEST(SentExForm, AnEditLeavesTheLessonsDefaultsAlone) {
  App();
  // The defaults are prepared first and then altered, so that a dialog which prepared them afresh
  // would show up as a difference.
  PrepareExtrasDefaults();
  LessonState().LessonSections.Records[0].Bytes[25] = 0;  // the page's own section folded
  LessonState().DefaultSentenceExercise.SetKindOn(2, 0);
  // Copies, not references; comparing a reference with itself could not fail.
  const TLessonSection section = LessonState().LessonSections.Records[0];
  const TSentenceExercise defaults = LessonState().DefaultSentenceExercise;
  TSentenceExercise in = Marked(1), out;
  QTimer::singleShot(0, [] {
    auto* form = dynamic_cast<TForm_Sent_EX*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    form->Button1->click();
  });
  EditSentenceExercise("one two", in, out);
  EXPECT_EQ(LessonState().LessonSections.Records[0].Bytes, section.Bytes);
  EXPECT_EQ(LessonState().DefaultSentenceExercise.Bytes, defaults.Bytes);
  // The lesson state outlives this test, so the altered defaults are prepared again.
  PrepareExtrasDefaults();
}
