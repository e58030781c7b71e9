// The page's answers: what a read of Answer hands back by item kind, the answers a
// page presets, and the reference answers switched on and off.
#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>

#include "BookPage.h"
#include "Item.h"
#include "book/BookFile.h"
#include "book/LessonState.h"
#include "book/ExercisePage.h"
#include "book/OperationPanel.h"
#include "book/PagePanes.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "rtl/ByteRecord.h"
#include "rtl/Strings.h"
#include "study/StudyState.h"
#include "vcl/Graphics.h"

namespace itempane {

namespace {

int32_t AnswerFieldCount() {
  return std::clamp<int32_t>(vizu::LessonState().ExerciseCounts.GroupCount(), 0, vizu::kLessonTableSlots);
}

vizu::TExerciseResult* AnswerState(int32_t field) {
  return vizu::StudyRecordState().ExerciseResults[static_cast<size_t>(field - 1)].get();
}

// The text before the first "_" (empty without one), then the rest after the first ";".
std::string TakePresetValue(std::string& rest) {
  const size_t underscore = rest.find('_');
  // A space was written as "+" (as the answer string writes it), "%2B" stays "+".
  std::string value =
      underscore == std::string::npos ? std::string() : rtl::PercentDecode(rtl::ReplaceAll(rest.substr(0, underscore), "+", " "));
  const size_t semicolon = rest.find(';');
  rest = semicolon == std::string::npos ? std::string() : rest.substr(semicolon + 1);
  return value;
}

// The page box's stand-in while the item page is painted into a picture: the box's
// place and size, the picture's canvas.
class TPicturePane final : public vizu::TPagePane {
 public:
  explicit TPicturePane(vizu::TPagePane& box)
      : box_(box),
        bitmap_(std::max(box.Width(), 1), std::max(box.Height(), 1)),
        canvas_([this]() -> vcl::TCanvas& { return bitmap_.Canvas(); }) {}

  int32_t Left() const override { return box_.Left(); }
  int32_t Width() const override { return bitmap_.Width(); }
  int32_t Height() const override { return bitmap_.Height(); }
  void SetLeftWidth(int32_t, int32_t) override {}
  bool Visible() const override { return true; }
  void SetVisible(bool) override {}
  vizu::TPageCanvas& Canvas() override { return canvas_; }
  void Refresh() override {}
  const QImage& Image() const { return bitmap_.Image(); }

 private:
  vizu::TPagePane& box_;
  vcl::TBitmap bitmap_;
  vizu::TQtPageCanvas canvas_;
};

// The page box is given back, and the item's text is what the last repaint of the box
// kept, whatever becomes of the picture's paint.
class TPaintedAside {
 public:
  explicit TPaintedAside(vizu::TPagePane& picture)
      : view_(vizu::PageViewState()), box_(view_.PageControls.PageBox), itemText_(view_.ItemText), subText_(view_.SubText) {
    view_.PageControls.PageBox = &picture;
  }
  ~TPaintedAside() {
    view_.PageControls.PageBox = box_;
    view_.ItemText = std::move(itemText_);
    view_.SubText = std::move(subText_);
  }
  TPaintedAside(const TPaintedAside&) = delete;
  TPaintedAside& operator=(const TPaintedAside&) = delete;

 private:
  vizu::TPageViewState& view_;
  vizu::TPagePane* box_;
  std::string itemText_, subText_;
};

}  // namespace

int32_t TItem::GetSubBmp() {
  const vizu::TPageViewControls c = vizu::PageViewState().PageControls;
  if (!c.PageBox || !c.ScrollBar) return 0;
  TPicturePane picture(*c.PageBox);
  {
    TPaintedAside aside(picture);
    vizu::RefreshExercisePage();
  }
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(picture.Image());
  return 1;
}

bool TItem::ItemLoaded() const { return vizu::StudyState().CurLessonIndex > 0; }

std::string TItem::GetAnswer() {
  StopRecording();
  if (values_.VoiceItem()) {
    StopRecording();
    return values_.ItemType == 4 ? FollowReadingAnswer() : VoiceAnswer();
  }
  if (values_.ItemType == 9) return GetWordItemAnswer();
  CommitExerciseEdit();
  return BuildAnswerString();
}

void TItem::CommitExerciseEdit() {
  if (ItemLoaded()) vizu::CommitExerciseEdit();
}

void TItem::ApplyPresetAnswers(const std::string& text) {
  std::string rest = text;
  const int32_t questions = vizu::LessonState().ExerciseCounts.ItemCount();
  for (int32_t i = 1; i <= AnswerFieldCount(); ++i) {
    const std::string value = TakePresetValue(rest);
    const vizu::TExerciseGroup* field = vizu::LessonState().ExerciseGroups[static_cast<size_t>(i - 1)].get();
    vizu::TExerciseResult* state = AnswerState(i);
    if (!field || !state) continue;
    const int kind = field->Kind();
    if (kind >= -4 && kind <= 5) {
      state->SetAnswerText(value.substr(0, 200));
    } else if (kind >= -12 && kind <= -8) {
      state->SetAnswerText(value.substr(0, 200));
      const int chosen = value.empty() ? -1 : static_cast<uint8_t>(value[0]) - 64;
      for (int j = 1; j <= -7 - kind; ++j) {
        const int16_t q = vizu::PeekI16(field->Bytes.data(), vizu::TExerciseGroup::ChoiceAt(j) + 6);
        if (q > 0 && q <= questions) vizu::LessonState().ExerciseItemInGroup[static_cast<size_t>(q - 1)] = j == chosen ? 0 : 1;
      }
    }
  }
  RepaintPage();
}

int32_t TItem::GetShowAnswer() const {
  if (AnswerFieldCount() < 1 || !AnswerState(1)) return 0;
  return vizu::PeekI16(AnswerState(1)->Bytes.data(), 0) & 1;
}

void TItem::SetShowAnswer(int32_t value) {
  AddLogLine("Set_ShowAnswer " + std::to_string(value));
  values_.ShowAnswerValue = value == 1 ? 1 : 0;
  if (ItemLoaded()) ShowAnswers(values_.ShowAnswerValue);
}

void TItem::ShowAnswers(int32_t value) {
  if (AnswerFieldCount() < 1) return;
  CommitExerciseEdit();
  for (int32_t i = 1; i <= AnswerFieldCount(); ++i)
    if (vizu::TExerciseResult* state = AnswerState(i)) vizu::PokeI16(state->Bytes.data(), 0, static_cast<int16_t>(value));
  RepaintPage();
}

}  // namespace itempane
