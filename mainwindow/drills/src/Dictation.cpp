// The main window: dictation (mode 4). The sentence is shown with one word left out
// and an edit in its place. Typing the word's last letter, or Enter, checks the
// answer once; a tone-marked pinyin word is typed with tone digits ("ma1" for "mā",
// "lvv" for "lü"), and pinyin that arrives whole (pasted, or from an input method)
// is checked when it reaches the word's length.
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "DrillViews.h"
#include "book/DictationText.h"
#include "book/PagePanes.h"
#include "book/SentencePieces.h"
#include "foundation/AppGlobals.h"
#include "study/DrillAnswers.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/StudyPage.h"
#include "study/StudyState.h"
#include "rtl/Strings.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

constexpr vcl::TColor kWrongColor = 0x002F2FDF;
constexpr const char* kDictationPrompt = "请在空白处填写所缺的单词";

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Hands the edit's keys to the drill before the edit takes them.
class TDictationKeys : public QObject {
 public:
  explicit TDictationKeys(TSentenceDrills& form) : QObject(form.EditFill_4), form_(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease) {
      form_.EditFill_4KeyUp();
      return false;
    }
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return form_.EditFill_4KeyPress("\r");
    const QString text = key->text();
    if (text.isEmpty() || text.at(0).unicode() < 32) return false;
    return form_.EditFill_4KeyPress(vcl::FromQString(text));
  }

 private:
  TSentenceDrills& form_;
};

void SetEditTextColor(QLineEdit& edit, vcl::TColor color) {
  QPalette p = edit.palette();
  p.setColor(QPalette::Text, vcl::ToQColor(color));
  edit.setPalette(p);
}

}  // namespace

void TSentenceDrills::InitDictationKeys() { EditFill_4->installEventFilter(new TDictationKeys(*this)); }

void TSentenceDrills::PbDisplay_4Paint() {
  const auto& s = StudyState();
  vcl::TCanvas& target = PbDisplay_4->Canvas();
  target.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  target.FillRect(vcl::TRect{0, 0, PbDisplay_4->width(), PbDisplay_4->height()});
  page_.LayoutStudyPanes();
  EditFill_4->setVisible(s.PlayingFlag);
  if (!s.PlayingFlag) return;
  int32_t x = 10, y = 0;
  if (page_.WindowHeight() >= 768) y = std::max<int32_t>(0, 30 - static_cast<int32_t>(s.CurSentenceTexts[0].size()) / 4);
  TQtPageCanvas canvas([this]() -> vcl::TCanvas& { return PbDisplay_4->Canvas(); });
  const int32_t fontHeight = s.PageZoom * 18 / 4;
  canvas.Font.Height = fontHeight;
  canvas.Font.Charset = 134;
  TLineEditText& fill = DrillViews().Fill;
  EditFill_4->setFont(PageQFont(canvas.Font));
  fill.SetFontHeight(fontHeight);
  EditFill_4->resize(EditFill_4->width(), fontHeight + 2);
  const TPageRect box{0, 0, PbDisplay_4->width(), PbDisplay_4->height()};
  DrawDictationInput(canvas, x, y, box, &fill);
  x = 10;
  y += fontHeight + 10;
  if (s.ShowLayers[1]) DrawDictationText(canvas, x, y, box, nullptr, -1, 2);
  page_.RepaintOperationBoxes();
  pages_[1].Tick->move(PbDisplay_4->x() + 20, PbDisplay_4->y() + y + 20);
}

bool TSentenceDrills::EditFill_4KeyPress(const std::string& Key) {
  const auto& s = StudyState();
  if (s.StudyMode != 4) return false;
  const QString shown = EditFill_4->text();
  const std::string text = vcl::FromQString(shown);
  // The answer is shown: it stays as it is.
  if (rtl::SameText(text, s.GapWord)) return true;
  const bool enter = Key == "\r";
  // The edit counts the gap word's bytes, so "ma1" fits "mā"; the last one checks.
  if (!DictationKeyChecks(static_cast<int32_t>(text.size()), DrillViews().Fill.MaxLength(), enter)) return false;
  const int caret = EditFill_4->cursorPosition();
  CheckDictationAnswer(vcl::FromQString(shown.left(caret)) + (enter ? std::string(" ") : Key) +
                       vcl::FromQString(shown.mid(caret)));
  return true;
}

void TSentenceDrills::EditFill_4KeyUp() {
  const auto& s = StudyState();
  if (s.StudyMode != 4 || !IsTonedPinyin(s.GapWord)) return;
  const std::string text = vcl::FromQString(EditFill_4->text());
  if (text.size() == s.GapWord.size()) CheckDictationAnswer(text);
}

// Both ways of answering come here; the hint leaves the prompt with the first answer,
// so a sentence is answered, and counted, once.
void TSentenceDrills::CheckDictationAnswer(const std::string& candidate) {
  auto& s = StudyState();
  if (s.StudyMode != 4 || !s.PlayingFlag || LblHint_4->text() != Q(kDictationPrompt)) return;
  if (DictationAnswerRight(candidate, s.GapWord)) {
    ScoreDrillAnswer(4);
  } else {
    LblHint_4->setText(Q("错误"));
    SetEditTextColor(*EditFill_4, kWrongColor);
    page_.LogStudyAction(0);
  }
  EditFill_4->setText(vcl::ToQString(s.GapWord));
  page_.NextStepTimer().SetEnabled(false);
  s.PlayState = 1;
  StopAllPlayback();
  EditFill_4->setFocus();
  ReplayDrillSentence();
}

}  // namespace vizu
