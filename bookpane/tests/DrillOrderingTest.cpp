// The one-sentence drills' ordering panel, panel 4's check of Chinese-led gaps and the
// word panel, in a pane with the default book's lesson 1 open, on the manual clock.
// What the drill asks of the voice engine is written down in order.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Book.h"
#include "Drill.h"
#include "DrillPanelViews.h"
#include "PaneChrome.h"
#include "PaneBookFixture.h"
#include "PageTestSupport.h"
#include "book/BokInfos.h"
#include "book/DictationGap.h"
#include "book/DictionaryFile.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "foundation/VekButton.h"
#include "vcl/QtText.h"

namespace {

using bookpane::TDrill;
using vizu::pagetest::TFixedCanvas;

constexpr uintptr_t kPlayer = 0x51;

class DrillOrdering : public bookpane_test::TPaneBookTest {
 protected:
  void SetUp() override {
    TPaneBookTest::SetUp();
    if (HasFatalFailure()) return;
    OpenDefaultLesson();
    if (HasFatalFailure()) return;
    book_->Enter([&] {
      Block().MaxPoints = 10000;
      Block().Points = 0;
      weight_ = vizu::LessonProgressStep(vizu::LessonState().BokInfos->GetLesson(1).SentenceCount);
    });
    TDrill& d = book_->Drill();
    d.PlayerWindow = kPlayer;
    d.Voice.PlayBookRange = [&](int32_t a, int32_t b) { calls_.push_back("sound " + Range(a, b)); };
    d.Voice.PlayRecording = [&](int32_t s) { calls_.push_back("replay " + std::to_string(s)); };
    d.Voice.StopAllPlayback = [&] { calls_.push_back("stop"); };
    d.OnUsage = [&](int32_t panel, int32_t score) { usage_.push_back({panel, score}); };
    d.Words.PlayMp3 = [&](const std::string& file) { calls_.push_back("mp3 " + file); };
    d.Words.StopMp3 = [] {};
  }
  static std::string Range(int32_t a, int32_t b) { return std::to_string(a) + ".." + std::to_string(b); }
  static vizu::TStudyBlock& Block() {
    return vizu::LessonState().BokInfos->GetStudyBlock(vizu::StudyState().CurLessonIndex);
  }
  static vizu::TSentenceEntry& Entry1() { return vizu::StudyRecordState().SentenceEntries[0]; }
  // A pass counter of sentence 1 (the entry is packed: read by value).
  static int32_t Passes(int k) {
    const int32_t v = Entry1().ModeCounts[k];
    return v;
  }
  // Sentence 1 of the lesson shown as English text's tiles, in the order given by the
  // tiles' starting characters, the drill running as Start leaves it.
  void Tiles(const std::string& english, const std::vector<int16_t>& firsts) {
    book_->Enter([&] {
      TDrill& d = book_->Drill();
      d.Image_5HClick();
      vizu::StudyState().CurSentenceTexts = {english, ""};
      int16_t gap = 0;
      std::string word;
      vizu::ChooseDictationGap(gap, english, word);
      ASSERT_EQ(vizu::StudyState().PieceCount, static_cast<int>(firsts.size()));
      std::vector<vizu::TSentencePiece> cut(vizu::StudyState().SentencePieces.begin(),
                                            vizu::StudyState().SentencePieces.begin() + vizu::StudyState().PieceCount);
      for (size_t k = 0; k < firsts.size(); ++k) {
        auto it = std::find_if(cut.begin(), cut.end(), [&](const auto& p) { return p.First == firsts[k]; });
        ASSERT_NE(it, cut.end()) << firsts[k];
        vizu::StudyState().SentencePieces[k] = *it;
      }
      d.CurrentSentence = 1;
      d.RangeStart = 1000;
      d.RangeEnd = 5000;
      d.Running = 1;
      d.Ordering.PbDisplay_5 = true;
    });
  }
  void Paint() {
    book_->Enter([&] {
      canvas_ = TFixedCanvas{};
      book_->Drill().PbDisplay_5Paint(canvas_, vizu::TPageRect{0, 0, 600, 200}, 600);
    });
  }
  // Drags tile `from` (1-based, display order) to just before tile `before` as laid
  // out by the last paint.
  void Drag(int from, int before) {
    book_->Enter([&] {
      const auto& tiles = vizu::StudyState().SentencePieces;
      const auto& a = tiles[static_cast<size_t>(from - 1)];
      const auto& b = tiles[static_cast<size_t>(before - 1)];
      TDrill& d = book_->Drill();
      ASSERT_TRUE(d.PbDisplay_5MouseDown(a.Left + 1, a.Top + 1));
      bookpane::TDropMark mark;
      ASSERT_TRUE(d.PbDisplay_5MouseMove(b.Left + 1, b.Top + 1, mark));
      EXPECT_EQ(mark.X, b.Left - 1);
      ASSERT_TRUE(d.PbDisplay_5MouseUp(b.Left + 1, b.Top + 1));
    });
  }

  TFixedCanvas canvas_;
  std::vector<std::string> calls_;
  std::vector<std::pair<int32_t, int32_t>> usage_;
  int32_t weight_ = 0;
};

// The right order is booked by the paint that finds it, and only by that one: the
// pass counters stop at their caps, the points follow the help shown.
TEST_F(DrillOrdering, ARightOrderIsBookedOnceAndItsCountersStopAtTheirCaps) {
  struct Case {
    int32_t total, ordering;  // before
    int32_t totalAfter, orderingAfter;
    bool showChinese, ownVoice;
    int32_t points;  // before the lesson's weight
  };
  const Case cases[] = {
      {0, 0, 1, 1, true, false, 2},
      {19780905, 21024, 19780906, 21025, false, false, 4},
      {19780906, 21025, 19780906, 21025, false, true, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    calls_.clear();
    usage_.clear();
    Tiles("Hello", {1});
    book_->Enter([&] {
      Block().Points = 0;
      Entry1().ModeCounts[0] = c.total;
      Entry1().ModeCounts[5] = c.ordering;
      book_->Drill().Switches.ShowChinese = c.showChinese;
      vizu::UserSettings().UserVoice345 = c.ownVoice;
    });
    // One tile is in order at the first paint; the repaints that follow book nothing.
    Paint();
    Paint();
    Paint();
    book_->Enter([&] {
      EXPECT_EQ(Passes(0), c.totalAfter);
      EXPECT_EQ(Passes(5), c.orderingAfter);
      EXPECT_EQ(Block().Points, c.points * weight_);
      EXPECT_EQ(vizu::StudyState().PlayState, 1);
    });
    const TDrill& d = book_->Drill();
    EXPECT_EQ(usage_, (std::vector<std::pair<int32_t, int32_t>>{{5, 1}}));
    EXPECT_TRUE(d.Ordering.PaintBox_Right_5);
    EXPECT_FALSE(d.Ordering.PbDisplay_5);
    EXPECT_EQ(d.Ordering.LblHint_5, rtl::Gbk("正确"));
    // The sentence is heard again: the learner's take or the model's range.
    const int32_t slot = Entry1().RecordSlot;
    EXPECT_EQ(calls_.back(), c.ownVoice ? "replay " + std::to_string(slot) : "sound 1000..5000");
  }
}

// "the" stands twice: the tiles read right only with each "the" where it stands in
// the sentence, although exchanging them reads the same.
TEST_F(DrillOrdering, EqualWordsCountByWhereTheyStandInTheSentence) {
  // the(1) cat(5) saw(9) the(13) dog(17), laid out with the two "the" exchanged.
  Tiles("the cat saw the dog", {13, 5, 9, 1, 17});
  Paint();
  EXPECT_TRUE(usage_.empty());
  EXPECT_TRUE(book_->Drill().Ordering.PbDisplay_5);
  // The first "the" (4th tile) to the front: "the the cat saw dog".
  Drag(4, 1);
  Paint();
  EXPECT_TRUE(usage_.empty());
  // The second "the" (now 2nd) before "dog": the sentence, each "the" in its place.
  Drag(2, 5);
  Paint();
  EXPECT_EQ(usage_, (std::vector<std::pair<int32_t, int32_t>>{{5, 1}}));
}

// Start picks a sentence of the lesson, shuffles its words into tiles and plays it;
// after the replay of a solved one, two seconds bring the next.
TEST_F(DrillOrdering, AfterASolvedSentenceTheNextComesTwoSecondsAfterItsReplay) {
  book_->Enter([&] {
    // Laying the text out gives each sentence its first English and Chinese items.
    vizu::pagetest::TFakePane pane(0, 600, 400);
    vizu::LayoutLessonText(pane, 1);
    vizu::LayoutLessonText(pane, 2);
    TDrill& d = book_->Drill();
    d.Image_5HClick();
    d.ImgStart_5Click();
    EXPECT_EQ(d.Running, 1);
    EXPECT_TRUE(d.Ordering.PbDisplay_5);
    EXPECT_EQ(d.Ordering.LblHint_5, rtl::Gbk("请按句子的正确顺序排列下面的单词(用鼠标把各单词拖到正确位置)。"));
    EXPECT_GE(vizu::StudyState().PieceCount, 1);
    const vizu::TSentenceRecord* s = vizu::LessonSentence(d.CurrentSentence);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(calls_.back(), "sound " + Range(s->Start, s->Start + s->Length));
    // Solved: the tiles put in the sentence's order.
    auto& tiles = vizu::StudyState().SentencePieces;
    std::sort(tiles.begin(), tiles.begin() + vizu::StudyState().PieceCount,
              [](const auto& a, const auto& b) { return a.First < b.First; });
  });
  Paint();
  EXPECT_EQ(usage_.size(), 1u);
  calls_.clear();
  ASSERT_TRUE(book_->AppMessage(kPlayer, bookpane::kMsgPlayDone, 0, 0));  // the replay's end
  EXPECT_TRUE(book_->Drill().Timer4Enabled());
  services_.Advance(2000);
  const TDrill& d = book_->Drill();
  EXPECT_FALSE(d.Ordering.PaintBox_Right_5);
  EXPECT_TRUE(d.Ordering.PbDisplay_5);
  ASSERT_FALSE(calls_.empty());
  EXPECT_EQ(calls_.back().rfind("sound ", 0), 0u);
}

// Panel 4's gap of a pinyin word with tone marks is judged once the edit holds as
// many characters as the word has bytes, letter case as written.
TEST_F(DrillOrdering, AToneMarkedGapIsJudgedAtItsByteLengthAndCaseCounts) {
  auto* edit = book_->Chrome().Find<QLineEdit>("EditFill_4");
  ASSERT_NE(edit, nullptr);
  // The learner lets go of a key in the dictation's edit.
  auto typeInto = [&](const std::string& typed) {
    edit->setText(vcl::ToQString(typed));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(edit, &release);
  };
  struct Case {
    const char* typed;
    bool judged, right;
  };
  const Case cases[] = {{"a4", false, false}, {"a4i", true, true}, {"A4I", true, false}, {"a4I", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    usage_.clear();
    book_->Enter([&] {
      TDrill& d = book_->Drill();
      vizu::StudyState().StudyMode = 4;
      vizu::StudyState().GapWord = rtl::Gbk("ài");
      d.CurrentSentence = 1;
      d.Labels.LblHint_4 = rtl::Gbk("请在空白处填写所缺的单词");
      Entry1().ModeCounts[4] = 0;
    });
    typeInto(c.typed);
    book_->Enter([&] {
      TDrill& d = book_->Drill();
      EXPECT_EQ(d.Labels.LblHint_4,
                rtl::Gbk(!c.judged ? "请在空白处填写所缺的单词" : c.right ? "正确" : "错误"));
      EXPECT_EQ(Passes(4), c.right ? 1 : 0);
      if (c.judged) {
        EXPECT_EQ(d.Labels.EditFill_4, rtl::Gbk("ài"));
        EXPECT_EQ(usage_, (std::vector<std::pair<int32_t, int32_t>>{{4, c.right ? 1 : 0}}));
      } else {
        EXPECT_TRUE(usage_.empty());
      }
    });
  }
  // A gap that begins with a plain letter is judged while typing, not here.
  book_->Enter([&] {
    vizu::StudyState().GapWord = "tea";
    book_->Drill().Labels.LblHint_4 = rtl::Gbk("请在空白处填写所缺的单词");
  });
  typeInto("tea");
  book_->Enter([&] { EXPECT_EQ(book_->Drill().Labels.LblHint_4, rtl::Gbk("请在空白处填写所缺的单词")); });
}

class WordPanel : public DrillOrdering {
 protected:
  void SetUp() override {
    DrillOrdering::SetUp();
    if (HasFatalFailure()) return;
    const std::string words = rtl::ExecutableFolder() + "MyBook/Word0001.mivo";
    ASSERT_TRUE(rtl::FileExists(words));
    ASSERT_TRUE(rtl::ForceDirectories(folder() + "MyBook"));
    ASSERT_TRUE(rtl::CopyFile(words, folder() + "MyBook/Word0001.mivo", false));
    book_->Enter([&] {
      ASSERT_TRUE(vizu::ImportWordBook(folder() + "MyBook/Word0001.mivo", 1));
      book_->Drill().VekButton_11_TClick();
    });
  }
  // Lays the choices out and clicks the right one, or another.
  void Pick(bool right) {
    book_->Enter([&] {
      TDrill& d = book_->Drill();
      TFixedCanvas canvas;
      d.PaintBox_WordPaint(canvas);
      size_t k = d.Words.Card.RightChoice - 1u;
      if (!right)
        for (size_t i = 0; i < 4; ++i)
          if (d.Words.Card.Choices[i] != d.Words.Card.Choices[k]) {
            k = i;
            break;
          }
      const auto& r = d.Words.ChoiceRects[k];
      d.PaintBox_WordMouseDown(r[0] + 1, r[1] + 1);
    });
  }
  int8_t& Familiarity(bool meaning) {
    auto& rec = vizu::WordState().WordRecords[static_cast<size_t>(book_->Drill().Words.Card.RecordIndex)];
    return meaning ? rec.Counter2 : rec.Counter1;
  }
};

// Each answer moves the word's familiarity of its kind by 5, 7 or 10 as less help was
// shown, within 0..100; the next word follows after the delay.
TEST_F(WordPanel, AnAnswerMovesTheFamiliarityByTheHelpShownWithinItsBounds) {
  struct Case {
    bool meaning;
    uint8_t phonetic, other;  // spelling shown (meaning) or explanation shown (spelling)
    int8_t before;
    bool right;
    int8_t after;
  };
  const Case cases[] = {
      {true, 0, 0, 98, true, 100}, {true, 0, 0, 3, false, 0},   {true, 1, 1, 50, true, 55},
      {true, 1, 0, 50, false, 43}, {false, 0, 1, 50, true, 57}, {false, 1, 1, 50, false, 45},
      {false, 0, 0, 95, true, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.meaning << " " << int(c.phonetic) << int(c.other) << " " << int(c.before));
    usage_.clear();
    book_->Enter([&] {
      TDrill& d = book_->Drill();
      d.Words.ShowPhonetic = c.phonetic;
      (c.meaning ? d.Words.ShowSpelling : d.Words.ShowExplanation) = c.other;
      c.meaning ? d.VekButton_ExplainClick() : d.VekButton_SpellClick();
      ASSERT_GE(d.Words.Card.RecordIndex, 0);
      Familiarity(c.meaning) = c.before;
    });
    if (c.meaning) {
      Pick(c.right);
    } else {
      book_->Enter([&] {
        TDrill& d = book_->Drill();
        d.Edit_FillWordKeyDown(c.right ? rtl::UpperCase(d.Words.Card.Word) : d.Words.Card.Word + "x");
        // A second Enter on the answered word counts nothing.
        d.Edit_FillWordKeyDown(d.Words.Card.Word);
      });
    }
    book_->Enter([&] {
      const TDrill& d = book_->Drill();
      EXPECT_EQ(Familiarity(c.meaning), c.after);
      EXPECT_EQ(usage_, (std::vector<std::pair<int32_t, int32_t>>{{11, c.right ? 1 : 0}}));
      EXPECT_EQ(d.Words.Image_Right_Word, c.right);
      EXPECT_TRUE(d.Timer6Enabled());
    });
  }
  // The delay: the second item and any other index give two seconds.
  book_->Enter([&] { book_->Drill().VekButton_ExplainClick(); });
  for (auto [item, ms] : {std::pair{0, 1000}, {1, 2000}, {2, 4000}, {3, 8000}, {7, 2000}}) {
    book_->Enter([&] { book_->Drill().ComboBox_TimerChange(item); });
    const int32_t before = book_->Drill().Words.Counters[1].Answers;
    Pick(true);
    services_.Advance(ms - 1);
    EXPECT_TRUE(book_->Drill().Timer6Enabled()) << item;
    services_.Advance(1);
    EXPECT_FALSE(book_->Drill().Timer6Enabled()) << item;
    EXPECT_TRUE(book_->Drill().Words.PaintBox_Word) << item;  // the next word takes an answer
    EXPECT_EQ(book_->Drill().Words.Counters[1].Answers, before + 1);
  }
}

// Two choices of one meaning: either counts as right. The next word is heard from
// the word book in the pane's work folder.
TEST_F(WordPanel, EitherOfTwoEqualMeaningsIsRightAndTheWordIsHeard) {
  book_->Enter([&] {
    TDrill& d = book_->Drill();
    d.VekButton_ExplainClick();
    ASSERT_GE(d.Words.Card.RecordIndex, 0);
    EXPECT_EQ(calls_.back().rfind("mp3 " + folder() + "temp/", 0), 0u);
    const size_t right = d.Words.Card.RightChoice - 1u;
    const size_t other = (right + 1) % 4;
    d.Words.Card.Choices[other] = d.Words.Card.Choices[right];
  });
  book_->Enter([&] {
    TDrill& d = book_->Drill();
    TFixedCanvas canvas;
    d.PaintBox_WordPaint(canvas);
    const size_t other = d.Words.Card.RightChoice % 4u;
    const auto& r = d.Words.ChoiceRects[other];
    d.PaintBox_WordMouseDown(r[0] + 1, r[1] + 1);
    EXPECT_TRUE(d.Words.Image_Right_Word);
    EXPECT_EQ(d.Words.Counters[1].Right, 1);
    EXPECT_EQ(d.Words.Label_CurRate, "100%");
  });
}

// The dictionary pop-up: a word found shows its entry, whose text scrolls down a box
// less 20 pixels a click and never above its top; a word not found lists the near
// words, and taking one shows its entry from the top.
TEST_F(DrillOrdering, TheDictionaryShowsAnEntryOrTheNearWordsAndScrollsNoHigherThanItsTop) {
  std::string text;
  for (int line = 1; line <= 40; ++line) text += "line " + std::to_string(line) + "\r\n";
  std::string error;
  ASSERT_TRUE(vizu::WriteDictionary(folder(), {{"apple", text}, {"apply", "to use\r\n"}}, 77, error)) << error;
  bookpane::TDrillPanelViews& views = book_->DrillViews();
  auto* panel = book_->Chrome().Find<QWidget>("PanelDict");
  auto* list = book_->Chrome().Find<QListWidget>("ListBoxDict");
  auto* label = book_->Chrome().Find<QLabel>("LabelDict");
  auto* box = book_->Chrome().Find<QWidget>("PaintBoxDict");
  auto* down = book_->Chrome().Find<QWidget>("ImageDown");
  auto* up = book_->Chrome().Find<QWidget>("ImageUp");
  ASSERT_TRUE(panel && list && label && box && down && up);
  book_->Enter([&] {
    views.ShowDictionaryWord("Apple");
    views.PaintBoxDictPaint();
  });
  EXPECT_FALSE(panel->isHidden());
  EXPECT_TRUE(list->isHidden());
  EXPECT_EQ(label->text(), QStringLiteral("apple"));
  EXPECT_FALSE(down->isHidden());  // forty lines do not fit
  EXPECT_TRUE(up->isHidden());
  const int step = box->height() - 20;
  book_->Enter([&] {
    views.ImageDownClick();
    views.ImageDownClick();
    EXPECT_EQ(views.DictScroll, -2 * step);
    views.PaintBoxDictPaint();
    EXPECT_FALSE(up->isHidden());
    views.ImageUpClick();
    views.ImageUpClick();
    views.ImageUpClick();
    EXPECT_EQ(views.DictScroll, 0);
  });

  book_->Enter([&] { views.ShowDictionaryWord("appl"); });
  EXPECT_FALSE(list->isHidden());
  EXPECT_TRUE(box->isHidden());
  EXPECT_EQ(label->text(), QString::fromUtf8("词典中无该词, 相关词汇如下:"));
  ASSERT_GE(list->count(), 1);
  book_->Enter([&] {
    views.ImageDownClick();
    views.ListBoxDictClick(list->count() - 1);
    EXPECT_EQ(views.DictScroll, 0);
    views.PaintBoxDictPaint();
  });
  EXPECT_TRUE(list->isHidden());
  EXPECT_FALSE(box->isHidden());
  EXPECT_EQ(label->text(), list->item(list->count() - 1)->text());

  // Without its text file the pop-up goes away at its next paint.
  ASSERT_TRUE(rtl::DeleteFile(folder() + "Dict.lib"));
  book_->Enter([&] { views.PaintBoxDictPaint(); });
  EXPECT_TRUE(panel->isHidden());
}


// With a gist line on show the pop-up draws that line of the lesson's notes instead
// of an entry: the down arrow while the line runs past the box, the up arrow once
// scrolled, nothing for a line the lesson does not have.
TEST_F(DrillOrdering, AGistLineIsDrawnInsteadOfAnEntryWithArrowsForItsLength) {
  bookpane::TDrillPanelViews& views = book_->DrillViews();
  auto* box = book_->Chrome().Find<QWidget>("PaintBoxDict");
  auto* down = book_->Chrome().Find<QWidget>("ImageDown");
  auto* up = book_->Chrome().Find<QWidget>("ImageUp");
  ASSERT_TRUE(box && down && up);
  std::string long_;
  for (int k = 0; k < 400; ++k) long_ += rtl::Gbk("课文");
  const struct {
    int32_t gist, scroll;
    bool upShown, downShown;
  } cases[] = {{1, 0, false, true}, {1, -40, true, true}, {2, 0, false, false}, {3, 0, false, false}};
  book_->Enter([&] {
    vizu::PageViewState().LessonNotes.Clear();
    vizu::PageViewState().LessonNotes.Add(long_);
    vizu::PageViewState().LessonNotes.Add(rtl::Gbk("短"));
  });
  for (const auto& c : cases) {
    book_->Enter([&] {
      views.GistIndex = c.gist;
      views.DictScroll = c.scroll;
      views.PaintBoxDictPaint();
    });
    EXPECT_EQ(!up->isHidden(), c.upShown) << c.gist << " " << c.scroll;
    EXPECT_EQ(!down->isHidden(), c.downShown) << c.gist << " " << c.scroll;
  }
}

// Panel 5's two voice buttons, the learner's and the model's, both switch the voice the
// sentence is heard in; one of the two stands lit.
TEST_F(DrillOrdering, EitherVoiceButtonSwitchesTheVoiceAndOneOfTheTwoIsLit) {
  auto* own = book_->Chrome().Find<vizu::TVekButton>("Vek_Uservoice_5");
  auto* model = book_->Chrome().Find<vizu::TVekButton>("Vek_VizuVoice_5");
  ASSERT_TRUE(own && model);
  for (vizu::TVekButton* pressed : {model, own, own}) {
    bool before = false, after = false;
    book_->Enter([&] { before = vizu::UserSettings().UserVoice345 != 0; });
    pressed->Click();
    book_->Enter([&] { after = vizu::UserSettings().UserVoice345 != 0; });
    EXPECT_NE(after, before) << pressed->objectName().toStdString();
    EXPECT_EQ(own->ActiveLight(), after);
    EXPECT_EQ(model->ActiveLight(), !after);
  }
}

}  // namespace
