// The page's answers: what a read of Answer hands back by item kind, the answers a
// page presets, and the reference answers switched on and off.
#include <algorithm>

#include "BookPage.h"
#include "Item.h"
#include "book/BookFile.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/StudyRecord.h"
#include "rtl/ByteRecord.h"
#include "rtl/Strings.h"
#include "study/StudyState.h"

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

}  // namespace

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
