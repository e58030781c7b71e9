// Listen and identify, dictation and role play in a pane with the default book's first
// lesson laid out: the learner's answers and takes, and the notifications the voice
// engine sends back, scripted in the order the shared player and recorder send them,
// on the manual clock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QImage>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "Book.h"
#include "Drill.h"
#include "DrillControls.h"
#include "DrillPanelViews.h"
#include "PaneChrome.h"
#include "PaneBookFixture.h"
#include "book/BokInfos.h"
#include "book/BookFile.h"
#include "book/DictionaryFile.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "foundation/AppGlobals.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace {

using bookpane::TDictationKey;
using bookpane::TDrill;

constexpr uintptr_t kPlayer = 0x61, kRecorder = 0x62;

class DrillControls : public bookpane_test::TPaneBookTest {
 protected:
  void SetUp() override {
    TPaneBookTest::SetUp();
    if (HasFatalFailure()) return;
    box_.resize(560, 400);
    book_->Enter([&] {
      vizu::InitLessonDirectory();
      vizu::CreateStudyRecord(book_->State().UserBase + ".EHR");
      ASSERT_TRUE(vizu::RegisterBookFile(rtl::ExecutableFolder() + "lib/Default.mivo"));
      vizu::StudyState().CurLessonIndex = 1;
      ASSERT_TRUE(book_->EnterCurBok_LoadFile(0));
      vizu::TPaintBoxPane pane(box_);
      vizu::LayoutLessonText(pane, 1);
      vizu::LayoutLessonText(pane, 2);
      Block().MaxPoints = 10000;
      Block().Points = 0;
      count_ = vizu::LessonState().BokInfos->GetLesson(1).SentenceCount;
    });
    TDrill& d = book_->Drill();
    d.PlayerWindow = kPlayer;
    d.RecorderWindow = kRecorder;
    d.Voice = {};
    d.Voice.PlayBookRange = [&](int32_t a, int32_t b) { calls_.push_back("sound " + Range(a, b)); };
    d.Voice.PlayWavRangeSilent = [&](int32_t a, int32_t b) { calls_.push_back("silent " + Range(a, b)); };
    d.Voice.StartRecordSegment = [&](int32_t s, int32_t n) {
      calls_.push_back("arm " + std::to_string(s) + " " + std::to_string(n));
    };
    d.Voice.PlayRecording = [&](int32_t s) { calls_.push_back("replay " + std::to_string(s)); };
    d.Voice.RecordingExists = [&](int32_t) { return true; };
    d.Voice.GetPlayPosition = [&] { return played_; };
    d.Voice.ScoreSegmentLocally = [&](int32_t, int32_t, int32_t) { return score_; };
    d.Voice.RecState = &recState_;
    d.OnUsage = [&](int32_t panel, int32_t score) { usage_.push_back({panel, score}); };
  }
  static std::string Range(int32_t a, int32_t b) { return std::to_string(a) + ".." + std::to_string(b); }
  int32_t Points() {
    int32_t p = 0;
    In([&] { p = Block().Points; });
    return p;
  }
  static vizu::TStudyBlock& Block() {
    return vizu::LessonState().BokInfos->GetStudyBlock(vizu::StudyState().CurLessonIndex);
  }
  static vizu::TSentenceEntry& Entry(int32_t n) {
    return vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)];
  }
  template <class Fn>
  void In(Fn&& fn) {
    book_->Enter(fn);
  }
  uint8_t Step() {
    uint8_t s = 0;
    In([&] { s = vizu::StudyState().PlayState; });
    return s;
  }
  bool Send(uint32_t message, uintptr_t window = kPlayer) { return book_->AppMessage(window, message, 0, 0); }
  void TakeEnds() {
    recState_ = 2;
    Send(bookpane::kMsgRecordEnded, kRecorder);
  }
  // The sound the drill last asked for.
  std::string LastCall() const { return calls_.empty() ? "" : calls_.back(); }
  std::string SentenceSound(int32_t n) {
    std::string s;
    In([&] {
      const vizu::TSentenceRecord* r = vizu::LessonSentence(n);
      s = "sound " + Range(r->Start, r->Start + r->Length);
    });
    return s;
  }

  vcl::TPaintBox box_;
  int32_t count_ = 0;
  std::vector<std::string> calls_;
  std::vector<std::pair<int32_t, int32_t>> usage_;
  std::atomic<int32_t> recState_{0};
  int32_t score_ = 80;
  int32_t played_ = 0;
};

// A click on another sentence replays the one played and logs a try; a click on it
// books the answer (2 points with the English shown), logs it right and then the try,
// and the replay's end brings the next sentence 2 s later.
TEST_F(DrillControls, ListeningAClickOnThePlayedSentenceIsRightAndTheNextFollowsTwoSecondsAfterTheReplay) {
  TDrill& d = book_->Drill();
  int32_t n = 0;
  In([&] {
    // A lesson that marks no sentence for listening drills every sentence.
    vizu::LessonState().ExerciseSummaryFigure.Set(0);
    d.OpenDrillPanel(3);
    d.Switches.ShowEnglish = 1;
    d.Switches.ShowChinese = 0;
    d.ImgStart_3Click();
    n = d.CurrentSentence;
  });
  ASSERT_GE(n, 1);
  EXPECT_EQ(d.Running, 1);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(LastCall(), SentenceSound(n));
  EXPECT_EQ(d.Labels.LblHint_3, rtl::Gbk("请在下面字幕上点选您所听到的句子"));

  // Somewhere no word of the sentence is.
  const size_t before = calls_.size();
  In([&] { d.PbDisplay_3MouseDown(true, -50, -50); });
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(usage_, (std::vector<std::pair<int32_t, int32_t>>{{3, 0}}));
  ASSERT_EQ(calls_.size(), before + 1);
  EXPECT_EQ(LastCall(), SentenceSound(n));
  EXPECT_EQ(Points(), 0);

  int32_t x = 0, y = 0, weight = 0, passes = 0;
  In([&] {
    const vizu::TTextItem* it = vizu::TextItem(1, Entry(n).FirstItem1);
    ASSERT_NE(it, nullptr);
    x = (it->Left + it->Right) / 2;
    y = (it->Top + it->Bottom) / 2;
    weight = vizu::LessonProgressStep(count_);
    passes = Entry(n).ModeCounts[3];
    // The right button never answers.
    d.PbDisplay_3MouseDown(false, x, y);
  });
  EXPECT_EQ(Step(), 0);
  usage_.clear();
  In([&] { d.PbDisplay_3MouseDown(true, x, y); });
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(usage_, (std::vector<std::pair<int32_t, int32_t>>{{3, 1}, {3, 0}}));
  EXPECT_EQ(d.Labels.LblHint_3, rtl::Gbk("正确"));
  EXPECT_TRUE(d.Labels.PaintBox_Right_3);
  EXPECT_EQ(Points(), 2 * weight);
  In([&] { EXPECT_EQ(int32_t{Entry(n).ModeCounts[3]}, passes + 1); });
  // Answered: further clicks do nothing.
  In([&] { d.PbDisplay_3MouseDown(true, x, y); });
  EXPECT_EQ(Points(), 2 * weight);

  ASSERT_TRUE(Send(bookpane::kMsgPlayDone));
  EXPECT_TRUE(d.Timer4Enabled());
  calls_.clear();
  services_.Advance(1999);
  EXPECT_TRUE(calls_.empty());
  services_.Advance(1);
  EXPECT_EQ(Step(), 0);
  EXPECT_FALSE(d.Labels.PaintBox_Right_3);
  EXPECT_EQ(d.Labels.LblHint_3, rtl::Gbk("请在下面字幕上点选您所听到的句子"));
  ASSERT_FALSE(calls_.empty());
  EXPECT_EQ(LastCall(), SentenceSound(d.CurrentSentence));
}

// A key checks the answer once the text is one short of the edit's maximum, or on
// Enter (a space then); the key goes in at the caret and letter case does not count.
TEST_F(DrillControls, DictationAKeyChecksTheAnswerAtTheEditsLastPlaceOrOnEnter) {
  TDrill& d = book_->Drill();
  const struct {
    const char* gap;  // UTF-8
    const char* text;
    int32_t caret;
    const char* key;
    int32_t maxLength;
    TDictationKey outcome;
    bool right;
  } cases[] = {
      {"hello", "hell", 4, "o", 5, TDictationKey::Checked, true},
      {"hello", "hllo", 1, "e", 5, TDictationKey::Checked, true},
      {"hello", "HELL", 4, "O", 5, TDictationKey::Checked, true},
      {"hello", "hel", 3, "l", 5, TDictationKey::Typed, false},
      {"hello", "hel", 3, "\r", 5, TDictationKey::Checked, false},
      {"hello", "hell", 4, "\r", 5, TDictationKey::Checked, false},
      {"hello", "HELLO", 5, "x", 5, TDictationKey::AnswerShown, false},
      {"ài", "a4", 2, "i", 3, TDictationKey::Checked, true},
      {"ài", "A4", 2, "I", 3, TDictationKey::Checked, true},
      {"ài", "a3", 2, "i", 3, TDictationKey::Checked, false},
  };
  In([&] { d.OpenDrillPanel(4); });
  for (const auto& c : cases) {
    const std::string label = std::string(c.text) + " + " + c.key + " for " + c.gap;
    int32_t n = 0, points = 0, passes = 0;
    In([&] {
      d.ImgStart_4Click();
      n = d.CurrentSentence;
      vizu::StudyState().GapWord = rtl::Gbk(c.gap);
      points = Block().Points;
      passes = n > 0 ? Entry(n).ModeCounts[4] : 0;
    });
    ASSERT_GE(n, 1) << label;
    EXPECT_EQ(d.Labels.LblHint_4, rtl::Gbk("请在空白处填写所缺的单词")) << label;
    EXPECT_TRUE(d.Labels.EditFill_4Enabled) << label;
    usage_.clear();
    calls_.clear();
    TDictationKey outcome{};
    In([&] { outcome = d.EditFill_4KeyPress(c.text, c.caret, c.key, c.maxLength); });
    EXPECT_EQ(outcome, c.outcome) << label;
    if (outcome != TDictationKey::Checked) {
      EXPECT_EQ(Step(), 0) << label;
      EXPECT_TRUE(usage_.empty()) << label;
      continue;
    }
    EXPECT_EQ(Step(), 1) << label;
    EXPECT_EQ(d.Labels.EditFill_4, rtl::Gbk(c.gap)) << label;
    EXPECT_EQ(d.Labels.LblHint_4, rtl::Gbk(c.right ? "正确" : "错误")) << label;
    EXPECT_EQ(d.Labels.EditFill_4Red, !c.right) << label;
    EXPECT_EQ(usage_, (std::vector<std::pair<int32_t, int32_t>>{{4, c.right ? 1 : 0}})) << label;
    // Chinese is shown: a right answer earns 2.
    EXPECT_EQ(Points() - points, c.right ? 2 * vizu::LessonProgressStep(count_) : 0) << label;
    In([&] { EXPECT_EQ(int32_t{Entry(n).ModeCounts[4]}, passes + (c.right ? 1 : 0)) << label; });
    EXPECT_EQ(LastCall(), SentenceSound(n)) << label;
  }

  // The replay's end brings the next sentence with an empty edit.
  ASSERT_TRUE(Send(bookpane::kMsgPlayDone));
  services_.Advance(2000);
  EXPECT_EQ(Step(), 0);
  EXPECT_TRUE(d.Labels.EditFill_4.empty());
  EXPECT_FALSE(d.Labels.EditFill_4Red);
  EXPECT_EQ(d.Labels.LblHint_4, rtl::Gbk("请在空白处填写所缺的单词"));
}

// Role play: the lines of the learner's role are recorded as the lesson reaches them,
// scored on the role-play counter, and the lesson plays on after each; the other
// roles' lines play. A take that could not be scored shows "-" and books nothing.
TEST_F(DrillControls, RolePlayRecordsTheLearnersLinesAndPlaysOnAfterEach) {
  TDrill& d = book_->Drill();
  ASSERT_GE(count_, 4);
  int32_t end1 = 0, start2 = 0, end2 = 0, start3 = 0, slot2 = 0, rangeEnd = 0, weight = 0;
  In([&] {
    vizu::LessonSentenceToWrite(2)->Tag = 1;
    vizu::LessonSentenceToWrite(3)->Tag = 2;
    EXPECT_FALSE(d.PanelHasWork(6, false));
    EXPECT_TRUE(d.PanelHasWork(6, true));
    d.OpenDrillPanel(6);
    vizu::StudyState().RoleMask = 1;  // the learner speaks role 1
    d.Switches.ShowEnglish = d.Switches.ShowChinese = 1;
    d.Switches.RoleLeadIn = 0;
    d.Switches.ReadingMode6 = 0;
    const vizu::TSentenceRecord* s1 = vizu::LessonSentence(1);
    const vizu::TSentenceRecord* s2 = vizu::LessonSentence(2);
    end1 = s1->Start + s1->Length;
    start2 = s2->Start;
    end2 = s2->Start + s2->Length;
    start3 = vizu::LessonSentence(3)->Start;
    slot2 = Entry(2).RoleSlot;
    rangeEnd = d.RangeEnd;
    weight = vizu::LessonProgressStep(count_);
    d.ImgStart_6Click();
  });
  // Play starts after the line before the first line of a role.
  EXPECT_EQ(calls_, (std::vector<std::string>{"sound " + Range(end1, rangeEnd)}));
  EXPECT_TRUE(d.Timer3Enabled());
  EXPECT_EQ(Step(), 0);

  // The play position reaches line 2: the learner's line is armed for its length.
  played_ = start2 + 10 - end1;
  services_.Advance(50);
  EXPECT_EQ(d.ItemStart, start2);
  EXPECT_EQ(LastCall(), "arm " + std::to_string(slot2) + " " + std::to_string(end2 - start2));
  EXPECT_EQ(Step(), 1);
  services_.Advance(50);  // armed once
  EXPECT_EQ(calls_.size(), 2u);

  ASSERT_TRUE(Send(bookpane::kMsgRecordStarted, kRecorder));
  EXPECT_EQ(Step(), 2);
  calls_.clear();
  TakeEnds();
  EXPECT_EQ(d.Labels.LblScore_6, rtl::Gbk("本句录音得分：80"));
  EXPECT_EQ(usage_, (std::vector<std::pair<int32_t, int32_t>>{{6, 80}}));
  EXPECT_EQ(Points(), 2 * weight);
  In([&] { EXPECT_EQ(int32_t{Entry(2).ModeCounts[6]}, 1); });
  EXPECT_EQ(calls_, (std::vector<std::string>{"sound " + Range(end2, rangeEnd)}));
  EXPECT_EQ(Step(), 0);
  EXPECT_TRUE(d.Timer3Enabled());

  // Line 3 belongs to role 2: it plays.
  calls_.clear();
  played_ = start3 + 10 - end2;
  services_.Advance(50);
  EXPECT_EQ(d.CurrentSentence, 3);
  EXPECT_TRUE(calls_.empty());

  // The same line once more, now a take that could not be scored.
  In([&] {
    d.ItemStart = -1;
    d.PlayPos = end1;
    vizu::StudyState().PlayState = 0;
  });
  played_ = start2 + 10 - end1;
  services_.Advance(50);
  ASSERT_EQ(Step(), 1);
  Send(bookpane::kMsgRecordStarted, kRecorder);
  score_ = -2;
  usage_.clear();
  TakeEnds();
  EXPECT_EQ(d.Labels.LblScore_6, rtl::Gbk("本句录音得分：-"));
  EXPECT_EQ(usage_, (std::vector<std::pair<int32_t, int32_t>>{{6, -1}}));
  EXPECT_EQ(Points(), 2 * weight);
  In([&] { EXPECT_EQ(int32_t{Entry(2).ModeCounts[6]}, 1); });

  // The lesson's end ends the run.
  ASSERT_TRUE(Send(bookpane::kMsgPlayDone));
  EXPECT_EQ(d.Running, 0);
  EXPECT_FALSE(d.Timer3Enabled());
}

// The mode buttons open a panel only when the lesson has work for it, leaving the open
// one; the panel's own buttons, text box and edit then drive the drill.
TEST_F(DrillControls, AModeButtonOpensItsPanelWithWorkForItAndItsControlsDriveTheDrill) {
  TDrill& d = book_->Drill();
  bookpane::TPaneChrome& chrome = book_->Chrome();
  auto button = [&](const char* name) {
    auto* b = chrome.Find<vizu::TVekButton>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
  };
  auto hint = [&](const char* name) { return vcl::FromQString(chrome.Find<QLabel>(name)->text()); };
  In([&] {
    vizu::StudyState().StudyMode = 2;
    vizu::StudyState().PlayState = 0;
    d.Running = 1;
    d.SetTimer2(true);
    vizu::LessonState().RoleCountFigure.Set(0);
  });
  // A lesson without roles has no role play.
  button("VekButton_6_T")->Click();
  In([&] { EXPECT_EQ(vizu::StudyState().StudyMode, 2); });
  EXPECT_EQ(d.Running, 1);

  button("VekButton_3_T")->Click();
  In([&] { EXPECT_EQ(vizu::StudyState().StudyMode, 3); });
  EXPECT_EQ(d.Running, 0);
  EXPECT_FALSE(d.Timer2Enabled());
  EXPECT_FALSE(chrome.Find("Panel_3")->isHidden());
  EXPECT_TRUE(chrome.Find("Panel_2")->isHidden());
  EXPECT_FALSE(button("VekButton_3_T")->isEnabled());
  EXPECT_TRUE(button("VekButton_2_T")->isEnabled());
  EXPECT_EQ(hint("LblHint_3"), rtl::Gbk("请点击“开始”按钮开始听辨句子。"));

  button("Vek_Start_3")->Click();
  EXPECT_EQ(d.Running, 1);
  EXPECT_EQ(hint("LblHint_3"), rtl::Gbk("请在下面字幕上点选您所听到的句子"));
  // A click on the played sentence in the panel's text box.
  int32_t x = 0, y = 0;
  In([&] {
    d.Switches.ShowChinese = 0;
    const vizu::TTextItem* it = vizu::TextItem(1, Entry(d.CurrentSentence).FirstItem1);
    ASSERT_NE(it, nullptr);
    x = (it->Left + it->Right) / 2;
    y = (it->Top + it->Bottom) / 2 - vizu::StudyState().LayerScrollY[0];
  });
  auto* text = chrome.Find<vcl::TPaintBox>("PbDisplay_3");
  ASSERT_TRUE(text->OnMouseDown);
  text->OnMouseDown(text, Qt::LeftButton, Qt::NoModifier, x, y);
  EXPECT_EQ(hint("LblHint_3"), rtl::Gbk("正确"));
  EXPECT_FALSE(chrome.Find("PaintBox_Right_3")->isHidden());

  // Dictation: Enter checks what the edit holds.
  button("VekButton_4_T")->Click();
  button("Vek_Start_4")->Click();
  EXPECT_EQ(hint("LblHint_4"), rtl::Gbk("请在空白处填写所缺的单词"));
  auto* edit = chrome.Find<QLineEdit>("EditFill_4");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isEnabled());
  edit->setText(QStringLiteral("zz"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QCoreApplication::sendEvent(edit, &enter);
  EXPECT_EQ(hint("LblHint_4"), rtl::Gbk("错误"));
  std::string gap;
  In([&] { gap = vizu::StudyState().GapWord; });
  EXPECT_EQ(vcl::FromQString(edit->text()), gap);
  EXPECT_EQ(Step(), 1);
}

// A right click on a word of the role play's English column brings the word's entry
// up beside the click, a dictionary entry and not a gist line; a left click, or a right
// click beside the words, closes it again.
TEST_F(DrillControls, ARightClickOnARolePlayWordShowsItsEntryBesideTheClick) {
  bookpane::TPaneChrome& chrome = book_->Chrome();
  auto* english = chrome.Find<vcl::TPaintBox>("PbEnglish_6");
  auto* dict = chrome.Find<QWidget>("PanelDict");
  auto* label = chrome.Find<QLabel>("LabelDict");
  ASSERT_TRUE(english && dict && label && english->OnMouseDown);
  // The English button lays the text out in panel 6's boxes.
  In([&] {
    vizu::StudyState().StudyMode = 6;
    book_->Drill().Switches.ShowEnglish = 0;
  });
  chrome.Find<vizu::TVekButton>("Vek_English_6")->Click();
  std::string word;
  int32_t x = 0, y = 0, below = 0, item = 0;
  In([&] {
    for (int n = 1; n <= vizu::LayerItemCount(1) && word.empty(); ++n) {
      const vizu::TTextItem* it = vizu::TextItem(1, n);
      if (it->Tag >= 128 || it->Text.empty() || !std::isalpha(static_cast<unsigned char>(it->Text[0]))) continue;
      item = n;
      for (char c : it->Text) {
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        word += c;
      }
      x = it->Left + 1;
      y = (it->Top + it->Bottom) / 2 - vizu::StudyState().LayerScrollY[0];
    }
    for (int n = 1; n <= vizu::LayerItemCount(1); ++n) below = std::max(below, vizu::TextItem(1, n)->Bottom);
    below += 20 - vizu::StudyState().LayerScrollY[0];
  });
  ASSERT_FALSE(word.empty());
  std::string error;
  ASSERT_TRUE(vizu::WriteDictionary(folder(), {{word, "an entry\r\n"}}, 77, error)) << error;
  book_->DrillViews().GistIndex = 2;

  english->OnMouseDown(english, Qt::RightButton, Qt::NoModifier, x, y);
  EXPECT_FALSE(dict->isHidden());
  EXPECT_TRUE(chrome.Find("ListBoxDict")->isHidden());
  In([&] { book_->DrillViews().PaintBoxDictPaint(); });
  EXPECT_EQ(vcl::FromQString(label->text()), word);
  EXPECT_EQ(book_->DrillViews().GistIndex, 0);
  QWidget* form = english->window();
  const QPoint click = english->mapTo(form, QPoint(x + 8, y + 8));
  EXPECT_EQ(dict->mapTo(form, QPoint(0, 0)), QPoint(std::min(click.x(), form->width() - dict->width()), click.y()));

  english->OnMouseDown(english, Qt::LeftButton, Qt::NoModifier, x, y);
  EXPECT_TRUE(dict->isHidden());
  english->OnMouseDown(english, Qt::RightButton, Qt::NoModifier, x, y);
  ASSERT_FALSE(dict->isHidden());
  english->OnMouseDown(english, Qt::RightButton, Qt::NoModifier, x, below);
  EXPECT_TRUE(dict->isHidden());

  // A word the lesson glosses ("{word}(gist)") brings its gist line up instead.
  In([&] {
    vizu::PageViewState().LessonNotes = rtl::TStringList{"first", "second"};
    vizu::TextItem(1, item)->NoteNumber = 2;
  });
  english->OnMouseDown(english, Qt::RightButton, Qt::NoModifier, x, y);
  EXPECT_FALSE(dict->isHidden());
  EXPECT_EQ(book_->DrillViews().GistIndex, 2);
  EXPECT_FALSE(chrome.Find("PaintBoxDict")->isHidden());
  EXPECT_TRUE(chrome.Find("ListBoxDict")->isHidden());
  In([&] { book_->DrillViews().PaintBoxDictPaint(); });
  EXPECT_EQ(vcl::FromQString(label->text()), word);
}

// Whatever the pane's size, the button rows of panels 3, 4 and 6 stand in the bar at
// the panel's bottom, below the text and the chart the layout gives the panel, with
// the buttons other parts of the pane add to them.
// A row too long for a narrow pane has its buttons made narrower, none cut off.
TEST_F(DrillControls, TheButtonRowsStandInTheBarBelowThePanelsTextAndChart) {
  bookpane::TPaneChrome& chrome = book_->Chrome();
  QWidget* window = book_->Window()->window();
  window->show();
  for (QSize size : {QSize(760, 440), QSize(800, 560), QSize(1100, 800)}) {
    SCOPED_TRACE(size.height());
    window->resize(size);
    In([&] { chrome.SetOperationPosition(); });
    const struct {
      const char* panel;
      std::vector<const char*> above, row;
    } panels[] = {
        {"Panel_3", {"PnlWavChart_3", "VekScrollbar_3_"}, {"Vek_Start_3", "Vek_Delete_3"}},
        {"Panel_4", {"PnlWavChart_4", "PbDisplay_4"}, {"Vek_Start_4", "Vek_Delete_4"}},
        {"Panel_6",
         {"LblAct_6", "Panel_6_"},
         {"Vek_Start_6", "Vek_Delete_6", "Vek_Update_6", "Vek_Reading_Mode_6", "Vek_Reading_Ring_6"}},
        {"Panel_7", {"PnlWavChart_7", "PBDisplay_7"}, {"Vek_Start_7", "Vek_Stop_7", "Vek_Reading_Mode_7", "Vek_English_7"}},
        {"Panel_8", {"PnlWavChart_8", "PbDisplay_8"}, {"Vek_Start_8", "Vek_Stop_8", "Vek_Reading_Mode_8", "Vek_English_8"}},
    };
    for (const auto& p : panels) {
      SCOPED_TRACE(p.panel);
      QWidget* panel = chrome.Find(p.panel);
      ASSERT_NE(panel, nullptr);
      // The panel on screen, as an open lesson has it.
      for (QWidget* w = panel; w; w = w->parentWidget()) w->show();
      int top = panel->height();
      QWidget* before = nullptr;
      for (const char* name : p.row) {
        QWidget* button = chrome.Find(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_LE(button->y() + button->height(), panel->height()) << name;
        EXPECT_LE(button->x() + button->width(), panel->width()) << name;
        // Left to right, none over another.
        if (before) {
          EXPECT_LE(before->x() + before->width(), button->x()) << name;
        }
        before = button;
        top = std::min(top, button->y());
      }
      for (const char* name : p.above) {
        QWidget* w = chrome.Find(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_LE(w->mapTo(panel, QPoint(0, w->height())).y(), top) << name;
      }
      panel->hide();
    }
  }
}

// The dictation's sentence is drawn afresh at every paint: drawn over itself, it
// would smear into a false bold.
TEST_F(DrillControls, TheDictationsSentenceLooksTheSameAtEveryPaint) {
  bookpane::TPaneChrome& chrome = book_->Chrome();
  QWidget* window = book_->Window()->window();
  window->show();
  window->resize(800, 560);
  In([&] { chrome.SetOperationPosition(); });
  TDrill& d = book_->Drill();
  In([&] {
    d.OpenDrillPanel(4);
    d.ImgStart_4Click();
  });
  auto* box = chrome.Find<vcl::TPaintBox>("PbDisplay_4");
  ASSERT_NE(box, nullptr);
  for (QWidget* w = box; w; w = w->parentWidget()) w->show();
  const QImage first = box->grab().toImage();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(box->grab().toImage(), first);
}

// The controls every panel shares: the noise bar's own range sets the player's noise,
// the wheel moves the open panel's text bar three steps while a language is shown,
// the hovered mode button alone goes unlit, and the site buttons lead where they are
// set to.
TEST_F(DrillControls, TheCommonControlsReachTheNoiseTheOpenPanelsBarTheLightsAndTheSites) {
  TDrill& d = book_->Drill();
  bookpane::TDrillControls& panels = book_->Controls();
  std::vector<int32_t> levels;
  d.Voice.SetNoiseMixLevel = [&](int32_t level) { levels.push_back(level); };
  In([&] {
    for (int position : {-1, 0, 9, 10}) panels.VekScrollbar_NoiseChange(position);
  });
  EXPECT_EQ(levels, (std::vector<int32_t>{0, 9}));

  auto* bar = book_->Chrome().Find<vizu::TVekScrollbar>("VekScrollbar_3");
  ASSERT_NE(bar, nullptr);
  In([&] {
    vizu::StudyState().StudyMode = 3;
    d.Switches.ShowEnglish = 1;
    d.Switches.ShowChinese = 0;
    bar->SetParams(10, 100, 0);
    panels.FormMouseWheel(true);
  });
  EXPECT_EQ(bar->Position(), 13);
  In([&] { panels.FormMouseWheel(false); });
  EXPECT_EQ(bar->Position(), 10);
  In([&] {
    d.Switches.ShowEnglish = 0;
    panels.FormMouseWheel(true);
    vizu::StudyState().StudyMode = 2;
    d.Switches.ShowEnglish = 1;
    panels.FormMouseWheel(true);
  });
  EXPECT_EQ(bar->Position(), 10);
  // The wheel anywhere on the pane: no control takes it, so it comes up to the pane's
  // window (sent there: Qt passes only the system's wheel events up to the parents).
  In([&] {
    vizu::StudyState().StudyMode = 3;
    d.Switches.ShowEnglish = 1;
  });
  QWidget* window = book_->Window();
  ASSERT_NE(window, nullptr);
  for (const int dy : {-120, -120, 120}) {
    QWheelEvent wheel(QPointF(5, 5), window->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &wheel);
  }
  EXPECT_EQ(bar->Position(), 13);

  auto* four = book_->Chrome().Find<vizu::TVekButton>("VekButton_4_T");
  auto* five = book_->Chrome().Find<vizu::TVekButton>("VekButton_5_T");
  In([&] {
    four->SetActiveLight(true);
    five->SetActiveLight(false);
    panels.ImgToolMouseMove(four);
  });
  EXPECT_FALSE(four->ActiveLight());
  EXPECT_TRUE(five->ActiveLight());

  // The book list's screen lights its own buttons the same way.
  QWidget* screen = book_->Chrome().Find("Panel_Main");
  auto* start = book_->Chrome().Find<vizu::TVekButton>("VekButton_Start");
  auto* download = book_->Chrome().Find<vizu::TVekButton>("VekButton_Download");
  ASSERT_TRUE(screen && start && download);
  start->show();
  download->show();
  auto moveTo = [&](QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, screen->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen, &move);
  };
  start->SetActiveLight(true);
  download->SetActiveLight(false);
  moveTo(start->mapTo(screen, QPoint(5, 5)));
  EXPECT_FALSE(start->ActiveLight());
  EXPECT_TRUE(download->ActiveLight());
  moveTo(QPoint(1, 1));
  EXPECT_TRUE(start->ActiveLight());

  // The pointer over panel 5's box or panel 2's charts lights every mode button.
  for (const char* name : {"PbDisplay_5", "WavChart1_2", "WavChart2_2"}) {
    QWidget* box = book_->Chrome().Find(name);
    ASSERT_NE(box, nullptr) << name;
    box->setEnabled(true);  // panel 5's box takes the pointer while its drill runs
    In([&] { panels.ImgToolMouseMove(four); });
    ASSERT_FALSE(four->ActiveLight());
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), box->mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(box, &move);
    EXPECT_TRUE(four->ActiveLight()) << name;
  }

  std::string root;
  In([&] { root = vizu::ProgramState().SiteRootUrl + "/"; });
  const struct {
    const char* sender;
    std::string url;
  } sites[] = {{"Vek_Net1_M", root},
               {"VekButton_Neta", root},
               {"VekButton_Netb", panels.PartnerHomeUrl},
               {"VekButton_Netc", panels.PartnerBooksUrl},
               {"VekButton_Netd", panels.PartnerHomeUrl}};
  for (const auto& site : sites) {
    In([&] { panels.ImgNet2_MainClick(site.sender); });
    EXPECT_EQ(panels.OpenedUrl, site.url) << site.sender;
  }
}


// A panel that opens stands on panel 1's background, its mode button disabled; leaving
// it gives the copy back, so only the open panel holds one, and panel 1 keeps its own
// throughout.
TEST_F(DrillControls, AnOpenedPanelStandsOnPanelOnesBackgroundUntilItIsLeft) {
  bookpane::TPaneChrome& chrome = book_->Chrome();
  // The lesson sheet shown, as the pane shows it, so that its panels hear of their sizes.
  for (QWidget* w = chrome.Find("Panel_1")->parentWidget(); w; w = w->parentWidget()) w->show();
  QImage wash(3, 5, QImage::Format_RGB32);
  wash.fill(QColor(10, 200, 30));
  In([&] {
    vcl::TPicture picture;
    picture.Assign(wash);
    chrome.Find<vcl::TImage>("ImgBackG_1")->SetPicture(picture);
  });
  auto back = [&](const char* name) -> QImage {
    auto* image = chrome.Find<vcl::TImage>(name);
    EXPECT_NE(image, nullptr) << name;
    return image ? image->Picture().Image().convertToFormat(QImage::Format_RGB32) : QImage();
  };
  const char* const borrowers[] = {"ImgBackG_2", "ImgBackG_3", "ImgBackG_4", "ImgBackG_5",
                                   "ImgBackG_6", "ImgBackG_7", "ImgBackG_8", "Image_WordBack"};
  auto holders = [&] {
    std::vector<std::string> held;
    for (const char* name : borrowers)
      if (!back(name).isNull()) held.push_back(name);
    return held;
  };
  EXPECT_TRUE(holders().empty());

  In([&] { vizu::LessonState().RoleCountFigure.Set(2); });
  struct TCase {
    const char* Button;
    const char* Panel;
    const char* Background;
  };
  for (const TCase& c : {TCase{"VekButton_3_T", "Panel_3", "ImgBackG_3"}, TCase{"VekButton_4_T", "Panel_4", "ImgBackG_4"},
                         TCase{"VekButton_2_T", "Panel_2", "ImgBackG_2"}, TCase{"VekButton_7_T", "Panel_7", "ImgBackG_7"},
                         TCase{"VekButton_5_T", "Panel_5", "ImgBackG_5"},
                         TCase{"VekButton_11_T", "Panel_Word", "Image_WordBack"}}) {
    auto* mode = chrome.Find<vizu::TVekButton>(c.Button);
    mode->Click();
    // The open panel's own mode button shows it, and does not open it again.
    EXPECT_FALSE(mode->isEnabled()) << c.Button;
    EXPECT_EQ(holders(), std::vector<std::string>{c.Background}) << c.Button;
    EXPECT_EQ(back(c.Background), wash) << c.Button;
    // It fills its panel under everything else there.
    QWidget* panel = chrome.Find(c.Panel);
    auto* image = chrome.Find<QWidget>(c.Background);
    EXPECT_EQ(image->geometry(), panel->rect()) << c.Button;
    QWidget* lowest = nullptr;
    for (QObject* child : panel->children())
      if (child->isWidgetType()) {
        lowest = static_cast<QWidget*>(child);
        break;
      }
    EXPECT_EQ(lowest, image) << c.Button;
  }
  // Leaving gives back the copies of panels 2 to 8 only.
  chrome.Find<vizu::TVekButton>("VekButton_3_T")->Click();
  EXPECT_EQ(holders(), (std::vector<std::string>{"ImgBackG_3", "Image_WordBack"}));
  chrome.Find<vizu::TVekButton>("VekButton_1_T")->Click();
  EXPECT_EQ(holders(), std::vector<std::string>{"Image_WordBack"});
  EXPECT_EQ(back("ImgBackG_1"), wash);
}

// Every skinned button and bar anywhere on the pane's form (the study panels, the book
// list, the operation page with its record panel and timed query, the page's own bars)
// is the pane's own kind, which does not react to the pointer leaving it and draws its
// bars the pane's way.
TEST_F(DrillControls, ThePanesWholeFormHasOnlyThePanesKindOfButtonAndBar) {
  bookpane::TPaneChrome& chrome = book_->Chrome();
  std::vector<QWidget*> forms{book_->Window()};
  if (QWidget* full = chrome.FullScreenForm()) forms.push_back(full);
  for (const char* root : {"Panel_1", "Panel_Main", "Panel_Main_Op", "Panel_Record"})
    ASSERT_NE(chrome.Find(root), nullptr) << root;
  int buttons = 0, bars = 0;
  for (QWidget* form : forms) {
    for (QWidget* child : form->findChildren<QWidget*>()) {
      const std::string name = vcl::FromQString(child->objectName());
      if (auto* b = dynamic_cast<vizu::TVekButton*>(child)) {
        ++buttons;
        EXPECT_EQ(b->Generation(), vizu::TVekGeneration::Pane) << name;
      } else if (auto* bar = dynamic_cast<vizu::TVekScrollbar*>(child)) {
        ++bars;
        EXPECT_EQ(bar->Generation(), vizu::TVekGeneration::Pane) << name;
      }
    }
  }
  // Names whose makers live outside the study panels must be among those checked.
  for (const char* name : {"VekButton_TimeQuery", "VekButton_Record_Start", "VekScrollbar_Main_Op_",
                           "VekScrollbar_Main_Op", "VekScrollbar_Speed_"})
    EXPECT_NE(chrome.Find(name), nullptr) << name;
  EXPECT_GT(buttons, 0);
  EXPECT_GT(bars, 0);
}

}  // namespace
