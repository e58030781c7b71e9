/*
 * Drives the word panel of the item pane through real Qt key and mouse events, once with typed
 * spellings and once with picked meanings. Each test imports the word list written by the fixture
 * into the installed word state, then has the panel load it, so the panel and the assertions work
 * on the same records. Scores are checked in those records, and the displayed rate, marks and
 * hints on the panel's widgets. A manual clock moves the delay before the next word, so no test
 * waits in real time.
 */
#include "WordPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include "WordFiles.h"
#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "rtl/Strings.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "study/StudyState.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

namespace itempane {
namespace {

using namespace vizu;
using itempane_test::WordFile;

// A word list of book 7: apple, pear, plum, kiwi (word, meaning, choice per word),
// in the pane's own word records over a learner whose own record file holds bytes
// the item must leave alone.
class WordPanel : public ::testing::Test {
 protected:
  // Runs before the first fixture is built: host_ and panel_ are widgets, and Qt needs its
  // application object before any widget exists.
  static void SetUpTestSuite() { vcl::Application().Initialize(); }
  void SetUp() override {
    program_.AppRootPath = folder_.Path() + "/";
    ASSERT_TRUE(rtl::ForceDirectories(folder_.Path() + "/User"));
    ASSERT_TRUE(rtl::WriteFileBytes(folder_.Path() + "/User/user.whr", learners_));
    std::vector<std::string> texts;
    std::vector<itempane_test::TWordFileRecord> records;
    for (const char* w : {"apple", "pear", "plum", "kiwi"}) {
      // Each word adds three texts, so its record points at three consecutive numbers: apple gets
      // 0, 1, 2 and pear 3, 4, 5.
      const int32_t at = static_cast<int32_t>(texts.size());
      texts.push_back(w);
      texts.push_back(std::string("meaning of ") + w);
      texts.push_back(std::string("a ") + w);
      records.push_back({7, at, at + 1, at + 2});
    }
    list_ = folder_.Path() + "/temp.mivo";
    ASSERT_TRUE(rtl::WriteFileBytes(list_, WordFile(records, texts)));
  }
  // Follows the panel to whichever word is current, so a test that checks a word after answering
  // saves the index first. CurWordIndex must not be negative here, as the cast would turn it into
  // a huge index; hence the assertions before the first use.
  TWordRecord& Current() { return words_.WordRecords[static_cast<size_t>(panel_.CurWordIndex)]; }
  void Enter(const std::string& typed) {
    panel_.Edit_FillWord()->setText(QString::fromStdString(typed));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    // sendEvent delivers synchronously, so the answer has been handled when this returns.
    QApplication::sendEvent(panel_.Edit_FillWord(), &key);
  }
  void Press(int x, int y) {
    QWidget& box = *panel_.PaintBox_Word();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), box.mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &press);
  }
  std::string Text(const char* label) { return panel_.Label(label)->text().toStdString(); }

  rtl::TManualServices services_;
  standin::TTempFolder folder_;
  rtl::TInstalledCopy<TProgramState> program_;
  rtl::TInstalledCopy<TStudyState> study_;
  rtl::TInstalledCopy<TWordState> words_;
  // The explicit length 4 keeps the zero bytes, at which a plain C string would end; the file is
  // 27 bytes long.
  const std::string learners_ = std::string("\x01\0\0\0", 4) + std::string(23, 'w');
  std::string list_;
  QWidget host_;
  // Declared after host_ and the installed states, so it is built after them and destroyed before
  // them.
  TItemWordPanel panel_{&host_};
  std::vector<int32_t> logged_;
};

TEST_F(WordPanel, ATypedWordIsScoredAndTheNextComesTwoSecondsLater) {
  int32_t itemType = 0;
  ASSERT_TRUE(ImportItemWordBook(list_, 1, itemType));
  EXPECT_EQ(itemType, 9);
  EXPECT_EQ(words_.WordRecords.size(), 4u);
  panel_.OnAnswerLogged = [this](int32_t score) { logged_.push_back(score); };
  panel_.WordListLoaded();
  ASSERT_GE(panel_.CurWordIndex, 0);
  EXPECT_FALSE(panel_.Panel_Word()->isHidden());
  EXPECT_EQ(panel_.WordTotal, 4);
  EXPECT_EQ(Text("Label_CurRate"), "0%");
  EXPECT_EQ(Text("Label_SelectionHint"), "请填写听到的单词，然后按回车键确认");

  // Right, letter case aside, with no help shown: +10, and across 10.
  Current().Counter1 = 8;
  // Counter1 goes from 8 to 18 with this answer, which is what raises Passed10.
  const int32_t first = panel_.CurWordIndex;
  Enter(rtl::UpperCase(panel_.CurWordQuestion.Word));
  EXPECT_EQ(words_.WordRecords[static_cast<size_t>(first)].Counter1, 18);
  EXPECT_EQ(panel_.Typed.Passed10, 1);
  EXPECT_EQ(Text("Label_CurRate"), "100%");
  EXPECT_TRUE(panel_.Edit_FillWord()->isReadOnly());
  EXPECT_FALSE(panel_.Label("Image_Right_Word")->isHidden());
  EXPECT_TRUE(panel_.Timer6.Enabled());
  // One millisecond short of the two seconds the word must still stand; the next Advance completes
  // them.
  services_.Advance(1999);
  EXPECT_EQ(panel_.CurWordIndex, first);
  services_.Advance(1);
  EXPECT_FALSE(panel_.Timer6.Enabled());
  EXPECT_TRUE(panel_.Label("Image_Right_Word")->isHidden());
  EXPECT_FALSE(panel_.Edit_FillWord()->isReadOnly());

  // Wrong with both helps shown: -5, never below 0; the right spelling shows.
  panel_.VekButton_ShowPhoneticClick();
  panel_.VekButton_ShowExplainClick();
  // 3 - 5 would be -2, so this start value exercises the floor at 0.
  Current().Counter1 = 3;
  const int32_t second = panel_.CurWordIndex;
  Enter("nothing");
  EXPECT_EQ(words_.WordRecords[static_cast<size_t>(second)].Counter1, 0);
  // The record holds the word in GBK while the label's text is read as UTF-8, so it is converted
  // before comparing.
  EXPECT_EQ(Text("Label_TrueAnswer"), rtl::GbkToUtf8(words_.WordRecords[static_cast<size_t>(second)].Word));
  EXPECT_FALSE(panel_.Label("Label_TrueAnswer")->isHidden());
  // One right answer out of two.
  EXPECT_EQ(Text("Label_CurRate"), "50%");
  EXPECT_EQ(logged_, (std::vector<int32_t>{1, 0}));
  // A click on the next word before the two seconds cancels the timer.
  panel_.Button("VekButton_WordNext")->Click();
  EXPECT_FALSE(panel_.Timer6.Enabled());

  // The learner's own word records were neither read nor written.
  std::string after;
  ASSERT_TRUE(rtl::ReadFileBytes(folder_.Path() + "/User/user.whr", after));
  EXPECT_EQ(after, learners_);
}

TEST_F(WordPanel, APickedMeaningIsScoredByTheHelpsShownAndAPickBesideTheOptionsChangesNothing) {
  int32_t itemType = 0;
  ASSERT_TRUE(ImportItemWordBook(list_, 7, itemType));
  panel_.WordListLoaded();
  // Switches the drill from typing to picking a meaning, which has its own counter (Counter2) and
  // its own rate.
  panel_.VekButton_ExplainClick();
  ASSERT_EQ(panel_.WordDrillKind, 1);
  ASSERT_GE(panel_.CurWordIndex, 0);
  EXPECT_EQ(Text("Label_SelectionHint"), "请选择单词词义");
  EXPECT_EQ(Text("Label_CurRate"), "0%");
  panel_.VekButton_ShowSpellClick();
  // 28 + 7 = 35 crosses 30, so the right pick below must also raise Passed30.
  Current().Counter2 = 28;
  // Called directly because host_ is never shown and Qt sends a hidden widget no paint events; the
  // option rectangles are read only after it.
  panel_.PaintBox_WordPaint();
  const auto& rects = panel_.ChoiceRects;
  // Elements 2 and 3 are the right and bottom edges, so this point lies 40 pixels beyond the last
  // option's corner.
  Press(rects[3][2] + 40, rects[3][3] + 40);
  EXPECT_EQ(Current().Counter2, 28);
  EXPECT_TRUE(panel_.PaintBox_Word()->isEnabled());

  // RightChoice counts from 1 and the rectangles from 0: choice 1 is rects[0].
  const auto& right = rects[static_cast<size_t>(panel_.CurWordQuestion.RightChoice - 1)];
  Press(right[0] + 5, right[1] + 5);
  EXPECT_EQ(Current().Counter2, 35);  // +7: the spelling shown
  EXPECT_EQ(Current().MeaningTries, 1);
  EXPECT_EQ(Current().MeaningRight, 1);
  EXPECT_EQ(panel_.Choice.Passed30, 1);
  EXPECT_EQ(panel_.AnswerMark, panel_.CurWordQuestion.RightChoice);
  EXPECT_FALSE(panel_.PaintBox_Word()->isEnabled());
  EXPECT_EQ(Text("Label_CurRate"), "100%");
  // What the page reads of the word item: meaning 35 div 10, right once, tried once.
  EXPECT_NE((";" + WordItemStatistics(7) + ";").find(";3_1_1_0_0_0;"), std::string::npos) << WordItemStatistics(7);
}

}  // namespace
}  // namespace itempane
