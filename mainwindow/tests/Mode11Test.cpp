// The word drill on the default book's test lesson and its word book: answers move
// the word's counter by the step the shown helps allow, within 0..100.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <filesystem>

#include "LessonWindow.h"
#include "book/WordRecords.h"
#include "rtl/Gbk.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "vcl/Controls.h"
#include "voice/XaudioPlayerThread.h"
#include "mainwindow/WordDrill.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

constexpr int32_t kTestLesson = 101;

class Mode11Test : public LessonWindowTest {
 protected:
  void SetUp() override {
    LessonWindowTest::SetUp();
    conversion = std::make_unique<TXaudioPlayerThread>();
    std::filesystem::create_directories(folder.Path("temp"));
    ImportDefaultWordBook();
    const int32_t first = AddBook(defaultBook);
    for (int32_t k = first; k < first + 4; ++k)
      if (LessonState().BokInfos->GetLesson(k).LessonId == kTestLesson) StudyState().CurLessonIndex = k;
    form->EnterMode(0);
    ASSERT_EQ(LessonState().BokInfos->GetLesson(StudyState().EnteredLesson).LessonId, kTestLesson);
    form->WordDrill().VekButton_11_TClick();
    ASSERT_EQ(StudyState().StudyMode, 11);
    ASSERT_EQ(WordState().WordDrillList.Items.size(), 8u);  // the lesson's words
    ASSERT_GE(form->WordDrill().WordQuestion.RecordIndex, 0);
  }
  void TearDown() override {
    conversion.reset();
    WordState().Reset();
    LessonWindowTest::TearDown();
  }

  TWordRecord& Record() { return WordState().WordRecords[static_cast<size_t>(form->WordDrill().WordQuestion.RecordIndex)]; }
  // A click in the middle of choice c's rectangle, as the box paints them.
  void Pick(int c) {
    form->WordDrill().PaintBox_WordPaint();
    const QRect r = form->WordDrill().WordChoiceRects[static_cast<size_t>(c - 1)];
    ASSERT_FALSE(r.isEmpty()) << c;
    form->WordDrill().PaintBox_WordMouseDown(r.center().x(), r.center().y());
  }
  void Type(const std::string& text) {
    form->WordDrill().Edit_FillWord->setText(QString::fromStdString(text));
    form->WordDrill().Edit_FillWordKeyDown(Qt::Key_Return);
  }

  std::unique_ptr<TXaudioPlayerThread> conversion;
};

TEST_F(Mode11Test, AnswersMoveTheKindsCounterByTheStepTheHelpsAllow) {
  struct TCase {
    bool meaning;
    bool phonetic, other;  // the helps shown: phonetic and spelling (meaning) or meaning (spelling)
    int before;
    bool right;
    int after, step10, step30;  // the counter, and the counts of words at 10 and at 30 moved
  };
  for (const TCase& c : {TCase{true, false, false, 98, true, 100, 0, 0},
                         TCase{true, true, true, 3, false, 0, 0, 0},
                         TCase{true, true, false, 5, true, 12, 1, 0},
                         TCase{true, false, false, 35, false, 25, 0, -1},
                         TCase{false, false, false, 98, true, 100, 0, 0},
                         TCase{false, true, true, 3, false, 0, 0, 0},
                         TCase{false, false, true, 25, true, 32, 0, 1},
                         TCase{false, true, false, 12, false, 5, -1, 0}}) {
    SCOPED_TRACE(testing::Message() << (c.meaning ? "meaning " : "spelling ") << c.before
                                    << (c.right ? " right" : " wrong"));
    form->WordDrill().WordQuizKind = c.meaning ? 1 : 0;
    form->WordDrill().WordShowPhonetic = c.phonetic;
    (c.meaning ? form->WordDrill().WordShowSpell : form->WordDrill().WordShowExplain) = c.other;
    form->WordDrill().VekButton_WordNextClick();
    ASSERT_GE(form->WordDrill().WordQuestion.RecordIndex, 0);
    int8_t& counter = c.meaning ? Record().Counter2 : Record().Counter1;
    counter = static_cast<int8_t>(c.before);
    BuildWordDrillList(kTestLesson);  // the counts of the words as they now stand
    const TWordDrillList before = WordState().WordDrillList;
    const auto answers = form->WordDrill().WordAnswers, rights = form->WordDrill().WordRightAnswers;
    const uint8_t right = form->WordDrill().WordQuestion.RightChoice;
    if (c.meaning) {
      Pick(c.right ? right : right % 4 + 1);
      Pick(right);  // the choices are closed once answered
    } else {
      Type(c.right ? rtl::GbkToUtf8(rtl::UpperCase(form->WordDrill().WordQuestion.Word)) : "xyz");
      Type(form->WordDrill().WordQuestion.Word);  // the edit is read-only once answered
    }
    EXPECT_EQ(counter, c.after);
    const TWordDrillList& after = WordState().WordDrillList;
    EXPECT_EQ((c.meaning ? after.Counter2From10 - before.Counter2From10 : after.Counter1From10 - before.Counter1From10),
              c.step10);
    EXPECT_EQ((c.meaning ? after.Counter2From30 - before.Counter2From30 : after.Counter1From30 - before.Counter1From30),
              c.step30);
    const size_t kind = c.meaning ? 1 : 0;
    EXPECT_EQ(form->WordDrill().WordAnswers[kind], answers[kind] + 1);
    EXPECT_EQ(form->WordDrill().WordRightAnswers[kind], rights[kind] + (c.right ? 1 : 0));
    EXPECT_TRUE(form->WordDrill().Timer6.Enabled());
  }
}

// A wrong spelling marks a choice other than the right one; with the right one the
// last of four, that is still one of the four.
TEST_F(Mode11Test, AWrongSpellingPicksAChoiceAmongTheFour) {
  form->WordDrill().WordQuizKind = 0;
  for (uint8_t right = 1; right <= 4; ++right) {
    form->WordDrill().VekButton_WordNextClick();
    form->WordDrill().WordQuestion.RightChoice = right;
    Type("xyz");
    EXPECT_GE(form->WordDrill().WordPickedChoice, 1) << int{right};
    EXPECT_LE(form->WordDrill().WordPickedChoice, 4) << int{right};
    EXPECT_NE(form->WordDrill().WordPickedChoice, right);
    EXPECT_EQ(form->WordDrill().Label_TrueAnswer->text().toStdString(), rtl::GbkToUtf8(form->WordDrill().WordQuestion.Word));
  }
}

// Two choices of the same text are one answer: either counts as right.
TEST_F(Mode11Test, AChoiceOfTheRightTextIsRight) {
  form->WordDrill().WordQuizKind = 1;
  form->WordDrill().VekButton_WordNextClick();
  const uint8_t right = form->WordDrill().WordQuestion.RightChoice;
  const int other = right % 4 + 1;
  form->WordDrill().WordQuestion.Choices[static_cast<size_t>(other - 1)] = form->WordDrill().WordQuestion.Choices[right - 1u];
  Pick(other);
  EXPECT_EQ(form->WordDrill().WordQuestion.RightChoice, other);
  EXPECT_EQ(form->WordDrill().WordRightAnswers[1], 1);
  EXPECT_FALSE(form->WordDrill().Image_Wrong_Word->isVisibleTo(form.get()));
}

// The next word comes after the chosen delay, and its sound is taken from the word book.
TEST_F(Mode11Test, TheNextWordComesAfterTheDelayWithItsSound) {
  form->WordDrill().WordQuizKind = 1;
  form->WordDrill().DrillSelectorClick(3, 1 * 28);  // 1 s
  form->WordDrill().VekButton_WordNextClick();
  const int32_t temp = ProgramState().TempFileNumber;
  std::string sound;
  ASSERT_TRUE(rtl::ReadFileBytes(folder.Path("temp/") + std::to_string(temp) + ".tmp", sound));
  EXPECT_EQ(static_cast<uint8_t>(sound[0]), 0xFF);  // the word's MP3
  Pick(form->WordDrill().WordQuestion.RightChoice);
  EXPECT_FALSE(form->WordDrill().PaintBox_Word->isEnabled());
  services().Advance(900);
  EXPECT_EQ(form->WordDrill().WordPickedChoice, form->WordDrill().WordQuestion.RightChoice);
  services().Advance(100);
  EXPECT_EQ(form->WordDrill().WordPickedChoice, 0);  // a new question
  EXPECT_TRUE(form->WordDrill().PaintBox_Word->isEnabled());
  EXPECT_FALSE(form->WordDrill().Timer6.Enabled());
}

// Each answer is in the learner's word records file at once: a drill cut short before
// the lesson is left keeps it. The learner clicks a meaning or types and presses Enter.
TEST_F(Mode11Test, EachAnswerIsSavedAsItIsGiven) {
  struct TCase {
    bool meaning, right;
  };
  for (const TCase& c : {TCase{true, true}, TCase{true, false}, TCase{false, true}, TCase{false, false}}) {
    SCOPED_TRACE(testing::Message() << (c.meaning ? "meaning" : "spelling") << (c.right ? " right" : " wrong"));
    form->WordDrill().WordQuizKind = c.meaning ? 1 : 0;
    form->WordDrill().VekButton_WordNextClick();
    ASSERT_GE(form->WordDrill().WordQuestion.RecordIndex, 0);
    int8_t& counter = c.meaning ? Record().Counter2 : Record().Counter1;
    counter = 50;
    if (c.meaning) {
      form->WordDrill().PaintBox_Word->grab();  // the choices as the learner sees them
      const uint8_t right = form->WordDrill().WordQuestion.RightChoice;
      const QPointF at = QRectF(form->WordDrill().WordChoiceRects[static_cast<size_t>((c.right ? right : right % 4 + 1) - 1)]).center();
      QMouseEvent press(QEvent::MouseButtonPress, at, form->WordDrill().PaintBox_Word->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(form->WordDrill().PaintBox_Word, &press);
    } else {
      form->WordDrill().Edit_FillWord->setText(c.right ? QString::fromStdString(rtl::GbkToUtf8(form->WordDrill().WordQuestion.Word))
                                           : QStringLiteral("xyz"));
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
      QCoreApplication::sendEvent(form->WordDrill().Edit_FillWord, &enter);
    }
    ASSERT_NE(counter, 50) << "the answer was not taken";
    std::string file;
    ASSERT_TRUE(rtl::ReadFileBytes(WordRecordsFileName(), file));
    const size_t at = 4 + static_cast<size_t>(form->WordDrill().WordQuestion.RecordIndex) * TWordRecord::kSize;
    ASSERT_GE(file.size(), at + TWordRecord::kSize);
    const TWordRecord saved = TWordRecord::Unpack(std::string_view(file).substr(at));
    EXPECT_EQ(c.meaning ? saved.Counter2 : saved.Counter1, counter);
  }
}

}  // namespace
