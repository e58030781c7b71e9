// The pane in a learner's hands: a shown host window, real mouse presses and key
// strokes on the widgets that stand at the pressed point, and what the learner then
// sees and what the pane keeps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include "Book.h"
#include "BookPage.h"
#include "Drill.h"
#include "PaneChrome.h"
#include "PaneDrillFixture.h"
#include "PaneVoiceMenu.h"
#include "PanePageFixture.h"
#include "PracticeSettings.h"
#include "book/BookFile.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/PageGeometry.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "rtl/Random.h"
#include "rtl/Services.h"
#include "testing/HangBound.h"
#include "vcl/Controls.h"

namespace {

// A left click at the centre of w, which must be the widget the learner sees there.
void ClickOn(QWidget& host, QWidget& w, QPoint at) {
  ASSERT_TRUE(w.isVisible()) << w.objectName().toStdString();
  const QPoint inHost = w.mapTo(&host, at);
  QWidget* there = host.childAt(inHost);
  ASSERT_EQ(there, &w) << w.objectName().toStdString() << " is covered by "
                       << (there ? there->objectName().toStdString() : std::string("nothing"));
  QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, at);
}
void ClickOn(QWidget& host, QWidget& w) { ClickOn(host, w, w.rect().center()); }

// Waits until the event loop has shown what the pane asked for.
template <class Pred>
bool Shows(Pred pred) {
  return QTest::qWaitFor(pred, standin::kHangBoundMs);
}

// Dark pixels in an area of a box's picture.
int Ink(vcl::TPaintBox& box, QRect area) {
  const QImage& image = box.Image();
  int n = 0;
  for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
    for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) < 0x60 && qGreen(p) < 0x60 && qBlue(p) < 0x60) ++n;
    }
  return n;
}

class PaneLearnerInput : public bookpane_test::PanePage {
 protected:
  void SetUp() override {
    PanePage::SetUp();
    if (HasFatalFailure()) return;
    // Tall enough for the whole of the default book's exercise page.
    host_.resize(800, 900);
    book_->SetBounds(0, 0, 800, 900);
    host_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
  }

  std::string AnswerOf(int32_t item) {
    std::string text;
    book_->Enter([&] {
      const auto& r = vizu::StudyRecordState().ExerciseResults[static_cast<size_t>(item - 1)];
      if (r) text = r->AnswerText();
    });
    return text;
  }
};

// Typing into a page field keeps every key until the learner moves on, and Enter
// takes the whole answer.
TEST_F(PaneLearnerInput, AnAnswerTypedOnThePageKeepsEveryKeyAndEnterTakesIt) {
  OpenPageLesson();
  vcl::TPaintBox& box = *book_->Page().PaintBox_Main_Op();
  QLineEdit& edit = *book_->Page().Edit_Main_Op();
  ASSERT_TRUE(Shows([&] { return box.isVisible(); }));
  // The typed field of the page: the first one whose answer is written, not chosen.
  int32_t item = 0;
  QPoint at;
  book_->Enter([&] {
    const vizu::TLessonState& L = vizu::LessonState();
    for (int32_t i = 1; i <= L.ExerciseCounts.GroupCount() && !item; ++i) {
      const vizu::TExerciseGroup& g = *L.ExerciseGroups[static_cast<size_t>(i - 1)];
      if (L.LessonStrings[g.KeyIndex()] != "ma1") continue;
      item = i;
      at = QPoint(g.X() + g.FieldX() + 3, vizu::PageToScreenY(g.Top() + g.FieldY(), 4) + 3);
    }
  });
  ASSERT_GT(item, 0);
  ASSERT_LT(at.y(), box.height());
  ClickOn(host_, box, at);
  ASSERT_TRUE(Shows([&] { return edit.isVisible(); }));
  ASSERT_EQ(host_.childAt(edit.mapTo(&host_, edit.rect().center())), &edit);
  QTest::keyClicks(&edit, "mb2");
  // Ctrl+A takes the whole answer, so what is typed next replaces it.
  QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(edit.selectedText().toStdString(), "mb2");
  QTest::keyClicks(&edit, "ma1");
  EXPECT_EQ(edit.text().toStdString(), "ma1");
  EXPECT_TRUE(edit.isVisible());
  QTest::keyClick(&edit, Qt::Key_Return);
  EXPECT_EQ(AnswerOf(item), "ma1");
}

// The pane on the default book's first lesson, shown in a host window.
class PaneLearnerDrill : public bookpane_test::TPaneDrillTest {
 protected:
  void SetUp() override {
    TPaneDrillTest::SetUp();
    if (HasFatalFailure()) return;
    NameFirstItems();
    host_.resize(1000, 760);
    book_->SetParent(&host_);
    book_->SetBounds(0, 0, 1000, 760);
    host_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
    // The cover goes once the page's first command has run.
    book_->OnDispatchLink = [](const std::string&) {};
    book_->SetPendingCommand("kmb://lesson");
    services_.Advance(500);
    ASSERT_TRUE(Find("Panel1").isHidden());
    // The mode strip places its buttons as it paints.
    ASSERT_TRUE(Shows([&] { return Find("VekButton_2_T").x() != Find("VekButton_1_T").x(); }));
  }
  void TearDown() override {
    host_.hide();
    TPaneDrillTest::TearDown();
  }
  template <class T = QWidget>
  T& Find(const char* name) {
    T* w = book_->Chrome().Find<T>(name);
    EXPECT_NE(w, nullptr) << name;
    return *w;
  }
  void Click(const char* name) { ClickOn(host_, Find(name)); }
  // Sentence n's English items as the box shows them.
  QRect SentenceRect(int32_t n) {
    QRect r;
    book_->Enter([&] {
      const int32_t start = vizu::LessonSentence(n)->Start;
      const int32_t scroll = vizu::StudyState().LayerScrollY[0];
      for (int32_t k = 1; k <= vizu::LayerItemCount(1); ++k)
        if (const vizu::TTextItem* it = vizu::TextItem(1, k); it->Start == start)
          r = r.united(QRect(QPoint(it->Left, it->Top - scroll), QPoint(it->Right, it->Bottom - scroll)));
    });
    return r;
  }

  QWidget host_;
};

// Reciting hides the text after its first words from the sentence recited on: what
// the box showed before the run does not stay under it.
TEST_F(PaneLearnerDrill, RecitationShowsOnlyTheFirstWordsOfTheTextStillToBeRecited) {
  ASSERT_NO_FATAL_FAILURE(Click("VekButton_8_T"));
  auto& box = Find<vcl::TPaintBox>("PbDisplay_8");
  ASSERT_TRUE(Shows([&] { return box.isVisible(); }));
  const QRect later = SentenceRect(3);
  ASSERT_FALSE(later.isNull());
  ASSERT_TRUE(Shows([&] { return Ink(box, later) > 0; }));
  const int whole = Ink(box, later);
  ASSERT_NO_FATAL_FAILURE(Click("Vek_Start_8"));
  ASSERT_EQ(book_->Drill().Running, 1);
  // The highlight of the first sentence comes with the run's paint.
  ASSERT_TRUE(Shows([&] {
    const QImage& image = box.Image();
    const QRect first = SentenceRect(1);
    for (int y = first.top(); y <= first.bottom(); ++y)
      for (int x = first.left(); x <= first.right(); ++x)
        if (image.valid(x, y) && (image.pixel(x, y) & 0xFFFFFF) == 0xDF2F2F) return true;
    return false;
  }));
  EXPECT_LT(Ink(box, later), whole / 2) << "the later sentence still shows whole";
}

// Listening takes the learner's click on the sentence heard wherever the text is
// scrolled to: the sentence's first line just below the box's top edge too, where the
// hint stands over the panel.
TEST_F(PaneLearnerDrill, ListeningTakesAClickOnTheSentenceHeardAtTheTopOfItsText) {
  // As high as a page gives the pane: the text scrolls in its box.
  host_.resize(1000, 560);
  book_->SetBounds(0, 0, 1000, 560);
  ASSERT_NO_FATAL_FAILURE(Click("VekButton_3_T"));
  bookpane::TDrill& d = book_->Drill();
  book_->Enter([&] {
    d.Switches.ShowEnglish = 1;
    d.Switches.ShowChinese = 0;
  });
  // The same draws every run: the lesson's third sentence, which the text's scroll
  // can bring to its top.
  struct TDraws : rtl::IRandomSource {
    uint32_t Next32() override { return 0x30000000u; }
  } draws;
  rtl::TInstallScope<rtl::IRandomSource> drawn(draws);
  ASSERT_NO_FATAL_FAILURE(Click("Vek_Start_3"));
  ASSERT_EQ(d.Running, 1);
  auto& box = Find<vcl::TPaintBox>("PbDisplay_3");
  auto& bar = Find<vizu::TVekScrollbar>("VekScrollbar_3");
  ASSERT_TRUE(Shows([&] { return box.isVisible() && bar.isVisible() && bar.Max() > 0; }));
  // The nearest the start of a question puts the sentence to the top: one line below it.
  int32_t top = 0;
  book_->Enter([&] {
    const auto& entries = vizu::StudyRecordState().SentenceEntries;
    const vizu::TTextItem* it = vizu::TextItem(1, entries[static_cast<size_t>(d.CurrentSentence - 1)].FirstItem1);
    ASSERT_NE(it, nullptr);
    top = it->Top;
  });
  const int32_t line = top / 12 - 1;
  ASSERT_GT(line, 0);
  bar.SetPosition(line);
  ASSERT_EQ(bar.Position(), line);
  // The box takes the bar's offset as it paints.
  ASSERT_TRUE(Shows([&] {
    int32_t scroll = -1;
    book_->Enter([&] { scroll = vizu::StudyState().LayerScrollY[0]; });
    return scroll == line * 12;
  }));
  const QRect sentence = SentenceRect(d.CurrentSentence);
  ASSERT_FALSE(sentence.isNull());
  ASSERT_TRUE(box.rect().contains(sentence.topLeft()));
  ASSERT_LT(sentence.top(), 24) << "the sentence stands lower than a question puts it";
  ASSERT_NO_FATAL_FAILURE(ClickOn(host_, box, QPoint(sentence.left() + 4, sentence.center().y())));
  EXPECT_EQ(Find<QLabel>("LblHint_3").text().toStdString(), "正确");
  EXPECT_TRUE(Find("PaintBox_Right_3").isVisible());
}

// A label the drill fills shows its whole text where it stands.
void ExpectWhole(QWidget& host, QLabel& label) {
  SCOPED_TRACE(label.objectName().toStdString());
  ASSERT_TRUE(label.isVisible());
  ASSERT_FALSE(label.text().isEmpty());
  EXPECT_GE(label.width(), label.fontMetrics().horizontalAdvance(label.text()));
  EXPECT_GE(label.height(), label.fontMetrics().height());
  EXPECT_TRUE(label.parentWidget()->rect().contains(label.geometry()));
  EXPECT_EQ(host.childAt(label.mapTo(&host, label.rect().center())), &label);
}

// Follow-reading's score line is as wide as its text.
TEST_F(PaneLearnerDrill, TheScoreLineOfFollowReadingShowsWhole) {
  ASSERT_NO_FATAL_FAILURE(Click("VekButton_2_T"));
  ASSERT_TRUE(Shows([&] { return Find("Vek_Start_2").isVisible(); }));
  ASSERT_NO_FATAL_FAILURE(Click("Vek_Start_2"));
  auto& score = Find<QLabel>("LblScore_2");
  ASSERT_TRUE(Shows([&] { return score.isVisible() && !score.text().isEmpty(); }));
  EXPECT_EQ(score.text().toStdString(), "本句录音得分：-  最高得分：-");
  ExpectWhole(host_, score);
}

// The recording thresholds, opened from the voice menu by the pointer: each bar is
// named by a label the learner reads whole and clear of the bars and numbers, and a
// press on a bar's track moves it, its number following.
TEST_F(PaneLearnerDrill, TheThresholdPanelNamesItsBarsAndABarPressedMovesItsNumber) {
  ASSERT_NO_FATAL_FAILURE(Click("VekButton_VoiceSet"));
  auto& menu = Find<vcl::TPaintBox>("PaintBox_Voice");
  ASSERT_TRUE(Shows([&] { return menu.isVisible(); }));
  const QPoint line(menu.width() / 2, 3 + bookpane::TPaneVoiceMenu::kThresholds * bookpane::TPaneVoiceMenu::kLineHeight + 5);
  QTest::mouseMove(&menu, line);
  // The panel waits over the pane in a loop of its own: what the learner does there
  // comes as a call of that loop.
  bool waited = false;
  rtl::Services().CallAfter([&] {
    waited = true;
    QWidget& panel = Find("Panel_Door");
    [&] {
      ASSERT_TRUE(panel.isVisible());
      struct Case {
        const char* caption;
        const char* text;
        const char* bar;
        const char* number;
      } const cases[] = {
          {"Door_LabelStartCaption", "开始录音的音量", "Door_VekScrollbar1", "Door_LabelStartDoorLimit"},
          {"Door_LabelEndCaption", "结束录音的静音（毫秒）", "Door_VekScrollbar2", "Door_LabelEndDoorLimit"},
      };
      for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        auto& caption = Find<QLabel>(c.caption);
        EXPECT_EQ(caption.text().toStdString(), c.text);
        ExpectWhole(host_, caption);
        // Nothing lies over any part of it.
        const QRect r = caption.rect().adjusted(0, 0, -1, -1);
        for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
          EXPECT_EQ(host_.childAt(caption.mapTo(&host_, corner)), &caption) << corner.x() << "," << corner.y();
        // Above its own bar, nearer to it than to the other.
        auto& bar = Find<vizu::TVekScrollbar>(c.bar);
        EXPECT_LE(caption.geometry().bottom(), bar.geometry().top());
        EXPECT_LT(bar.geometry().top() - caption.geometry().bottom(), 20);

        auto& number = Find<QLabel>(c.number);
        const int before = bar.Position();
        ASSERT_NO_FATAL_FAILURE(ClickOn(host_, bar, QPoint(bar.width() * 3 / 4, bar.height() / 2)));
        EXPECT_GT(bar.Position(), before);
        EXPECT_EQ(number.text().toStdString(), std::to_string(bar.Position()));
      }
    }();
    ClickOn(host_, Find("Door_VekCancel"));
    // The loop ends whatever was found, so that the test ends.
    if (panel.isVisible()) book_->Practice().Button("Door_VekCancel")->Click();
  });
  QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, line);
  EXPECT_TRUE(waited);
  EXPECT_FALSE(Find("Panel_Door").isVisible());
}

// The mode buttons take a click anywhere on their face, their top edge too, while a
// lesson is open; nothing of the list's chrome lies over them.
TEST_F(PaneLearnerDrill, TheModeButtonsTakeAClickOnTheirTopEdge) {
  for (auto [name, mode] : {std::pair{"VekButton_2_T", 2}, std::pair{"VekButton_1_T", 1}}) {
    SCOPED_TRACE(name);
    QWidget& button = Find(name);
    ASSERT_NO_FATAL_FAILURE(ClickOn(host_, button, QPoint(button.width() / 2, 10)));
    int shown = 0;
    book_->Enter([&] { shown = vizu::StudyState().StudyMode; });
    EXPECT_EQ(shown, mode);
    EXPECT_FALSE(Find("Panel_LogIn").isVisible());
  }
}

// A lesson never studied before opens its follow-reading on its first sentence that
// has English text, not on its last.
TEST_F(PaneLearnerInput, FollowReadingOfANewLessonStartsAtItsFirstSentence) {
  int32_t first = 0, count = 0;
  book_->OnDispatchLink = [&](const std::string&) {
    vizu::InitLessonDirectory();
    vizu::CreateStudyRecord(book_->State().UserBase + ".EHR");
    ASSERT_TRUE(vizu::RegisterBookFile(rtl::ExecutableFolder() + "lib/Default.mivo"));
    vizu::StudyState().CurLessonIndex = 1;
    ASSERT_TRUE(book_->EnterCurBok(0));
    count = vizu::LessonState().BokInfos->GetLesson(1).SentenceCount;
    const auto& entries = vizu::StudyRecordState().SentenceEntries;
    for (int32_t n = count; n >= 1; --n)
      if (entries[static_cast<size_t>(n - 1)].FirstItem1 != 0) first = n;
  };
  book_->SetPendingCommand("kmb://lesson");
  services_.Advance(500);
  ASSERT_GT(first, 0);
  ASSERT_LT(first, count);
  QWidget& follow = *book_->Chrome().Find<QWidget>("VekButton_2_T");
  ASSERT_TRUE(Shows([&] { return follow.x() != book_->Chrome().Find<QWidget>("VekButton_1_T")->x(); }));
  ASSERT_NO_FATAL_FAILURE(ClickOn(host_, follow, follow.rect().center()));
  EXPECT_EQ(book_->Drill().CurrentSentence, first);
}

// The language buttons of listening and dictation are lit while their
// text shows, as every panel's are, and a click turns both together.
TEST_F(PaneLearnerDrill, TheLanguageLightsOfListeningAndDictationShowTheTextsShown) {
  for (int panel : {3, 4}) {
    SCOPED_TRACE(panel);
    const std::string n = std::to_string(panel);
    ASSERT_NO_FATAL_FAILURE(Click(("VekButton_" + n + "_T").c_str()));
    auto& chinese = Find<vizu::TVekButton>(("Vek_Chinese_" + n).c_str());
    ASSERT_TRUE(Shows([&] { return chinese.isVisible(); }));
    for (int k = 0; k < 2; ++k) {
      const bool shown = book_->Drill().Switches.ShowChinese != 0;
      EXPECT_EQ(chinese.ActiveLight(), shown);
      if (panel != 4) {
        EXPECT_EQ(Find<vizu::TVekButton>(("Vek_English_" + n).c_str()).ActiveLight(),
                  book_->Drill().Switches.ShowEnglish != 0);
      }
      ASSERT_NO_FATAL_FAILURE(ClickOn(host_, chinese));
      EXPECT_NE(book_->Drill().Switches.ShowChinese != 0, shown);
    }
  }
}


// Role play opened by its mode button, every role ticked in the chooser by the pointer
// and the space bar: the role line names them all, read whole and clear of the score
// beside it, and the language buttons are lit while their text shows.
// Role play opened by its mode button with every role ticked in the chooser by the
// pointer and the space bar; the number of roles the chooser offered.
int ChooseEveryRole(QWidget& host, bookpane::TBook& book) {
  int roles = 0;
  // The chooser holds the pane until its OK is pressed.
  rtl::Services().CallAfter([&] {
    auto* list = book.Window()->findChild<QListWidget*>("FACT_CheckListBox_Act");
    ASSERT_TRUE(list && list->isVisible());
    roles = list->count();
    for (int k = 0; k < list->count(); ++k) {
      const QRect row = list->visualItemRect(list->item(k));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
      QTest::keyClick(list, Qt::Key_Space);
    }
    ClickOn(host, *book.Window()->findChild<QWidget*>("FACT_Vek_Act_Ok"));
  });
  ClickOn(host, *book.Chrome().Find<QWidget>("VekButton_6_T"));
  return roles;
}

TEST_F(PaneLearnerDrill, RolePlayShowsItsRoleLineWholeAndLightsTheTextsShown) {
  int roles = 0;
  ASSERT_NO_FATAL_FAILURE(roles = ChooseEveryRole(host_, *book_));
  ASSERT_GE(roles, 2) << "the lesson has no roles to choose";
  auto& act = Find<QLabel>("LblAct_6");
  auto& score = Find<QLabel>("LblScore_6");
  ASSERT_TRUE(Shows([&] { return act.isVisible() && act.text().startsWith(QString::fromUtf8("选择角色: ")); }));
  EXPECT_EQ(act.text().count(QLatin1Char(' ')), roles) << act.text().toStdString();
  ExpectWhole(host_, act);
  EXPECT_LE(act.x() + act.width(), score.x()) << "the score stands over the roles";

  auto& english = Find<vizu::TVekButton>("Vek_English_6");
  auto& chinese = Find<vizu::TVekButton>("Vek_Chinese_6");
  for (vizu::TVekButton* button : {&english, &chinese, &english, &chinese}) {
    const auto& s = book_->Drill().Switches;
    EXPECT_EQ(english.ActiveLight(), s.ShowEnglish != 0);
    EXPECT_EQ(chinese.ActiveLight(), s.ShowChinese != 0);
    const uint8_t before = button == &english ? s.ShowEnglish : s.ShowChinese;
    ASSERT_NO_FATAL_FAILURE(ClickOn(host_, *button));
    EXPECT_NE(button == &english ? s.ShowEnglish : s.ShowChinese, before);
  }
}

// A role-play take, started by the pointer and heard on the microphone, shows its score
// line whole beside the role line, as the learner reads it: the line is empty until
// then.
TEST_F(PaneLearnerDrill, ARolePlayTakeShowsItsScoreLineWholeBesideTheRoles) {
  int roles = 0;
  ASSERT_NO_FATAL_FAILURE(roles = ChooseEveryRole(host_, *book_));
  ASSERT_GE(roles, 2) << "the lesson has no roles to choose";
  auto& act = Find<QLabel>("LblAct_6");
  auto& score = Find<QLabel>("LblScore_6");
  ASSERT_TRUE(Shows([&] { return act.isVisible() && Find("Vek_Start_6").isVisible(); }));
  EXPECT_TRUE(score.text().isEmpty()) << score.text().toStdString();
  // A word said over and over: the take hears a voice for as long as it listens.
  std::vector<int16_t> voice(22050 * 4);
  for (size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<int16_t>((i / 5) % 2 ? 20000 : -20000);
  audio::VirtualAudio().SetInputSource(audio::MakeSampleSource(std::move(voice), 22050));
  ASSERT_NO_FATAL_FAILURE(Click("Vek_Start_6"));
  ASSERT_TRUE(PlayUntil(bookpane::kMsgRecordEnded));
  ASSERT_TRUE(Shows([&] { return !score.text().isEmpty(); }));
  // The pane's own scorer scores it.
  EXPECT_TRUE(QRegularExpression(QString::fromUtf8("^本句录音得分：[0-9]+$")).match(score.text()).hasMatch())
      << score.text().toStdString();
  ExpectWhole(host_, score);
  EXPECT_LE(act.x() + act.width(), score.x()) << "the score stands over the roles";
  EXPECT_EQ(score.y(), act.y()) << "the score left the roles' line";
}

}  // namespace
