/*
 * Marks the answers on the open lesson page, for one operation or for the whole page as a finished
 * test. Both paths end pending input, set the marked bits, compare the answers with their keys in
 * group order and join one piece per group into a result string. Empty stack answers are filled in
 * after the pieces are built, so the pieces and the log reflect what the learner entered. The
 * outcome is left in OperationPanelState, and the page is redrawn last.
 */
#include "book/PageTest.h"

#include <algorithm>

#include "ExerciseTables.h"
#include "book/BookListFile.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/OperationRecord.h"
#include "book/PageViewState.h"
#include "book/SentenceText.h"
#include "book/StudyRecord.h"
#include "foundation/AppGlobals.h"
#include "foundation/SystemMsg.h"
#include "study/StudyState.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

// The copy of the answer as last submitted: a short string at byte 10 of the result.
constexpr int kSubmittedAt = 10;
constexpr size_t kSubmittedField = 201;

using exercise::Group;
using exercise::GroupCount;
using exercise::Result;
using exercise::SentenceCount;

std::string Submitted(const TExerciseResult& r) {
  return rtl::GetShortString(reinterpret_cast<const char*>(r.Bytes.data()) + kSubmittedAt, kSubmittedField);
}
void SetSubmitted(TExerciseResult& r, const std::string& text) {
  rtl::PutShortString(reinterpret_cast<char*>(r.Bytes.data()) + kSubmittedAt, kSubmittedField, text);
}
// Bit 0 alone carries the mark; the other bits are kept, so state 6 becomes 7 and goes back to 6.
void SetMarked(TExerciseResult& r, bool marked) {
  const int16_t state = PeekI16(r.Bytes.data(), 0);
  PokeI16(r.Bytes.data(), 0, static_cast<int16_t>(marked ? (state | 1) : (state & ~1)));
}
// n counts from 1 and is not checked here, so callers keep it within 1 to SentenceCount.
void SetOperationState(int32_t n, int32_t state) {
  PokeI32(LessonState().SentenceExtras.Records[static_cast<size_t>(n - 1)].Bytes.data(), 30, state);
}

// Groups of these three kinds stay out of the point totals, yet FinishPageTest still compares,
// logs and reports them.
bool IsObjective(int kind) { return kind != -7 && kind != -3 && kind != -1; }
bool IsStackKind(int kind) { return kind <= -8 && kind >= -12; }

std::string KeyOf(const TExerciseGroup& g) {
  std::string key;
  NormalizeSentenceText(LessonString(g.KeyIndex()), key);
  return key;
}

// Compares answer item i with its key (when answered) and logs the comparison;
// true when the answer equals the key.
bool CompareAnswer(int32_t i, bool& answered) {
  const TExerciseGroup* g = Group(i);
  TExerciseResult* r = Result(i);
  answered = false;
  if (!g || !r) return false;
  const std::string answer = r->AnswerText();
  if (answer.empty()) return false;
  answered = true;
  // Stored before ResultPiece runs, which reports this copy and not the live answer.
  SetSubmitted(*r, answer);
  const bool right = answer == KeyOf(*g);
  const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  LogUsageAction(ProgramState().LoginAccount.UserID, BookListState().OpenBookList.Header.ListId, lesson.LessonId,
                 StudyState().StudyMode, right ? 1 : 0);
  return right;
}

// Escaping first turns a "<" in an answer into an entity, so it cannot pass for the "<" that
// separates the fields of a piece.
std::string Encoded(const std::string& text) { return rtl::HttpEncode(rtl::XmlEscape(text)); }

// Item 3 worth 5 points, answered b with key a, gives &Action=3<5<b<a; a group without a result
// leaves the answer field empty.
std::string ResultPiece(int32_t i) {
  const TExerciseGroup* g = Group(i);
  const TExerciseResult* r = Result(i);
  if (!g) return {};
  return "&Action=" + std::to_string(i) + "<" + std::to_string(g->Points()) +
         "<" + Encoded(r ? Submitted(*r) : std::string()) + "<" + Encoded(KeyOf(*g));
}

// Stack answers left empty read "0" once something of the page was answered.
void FillEmptyStacks(int32_t first, int32_t last) {
  for (int32_t i = std::max(first, 1); i <= last && i <= GroupCount(); ++i) {
    const TExerciseGroup* g = Group(i);
    TExerciseResult* r = Result(i);
    if (g && r && IsStackKind(g->Kind()) && r->AnswerText().empty()) r->SetAnswerText("0");
  }
}

void BeginMarking() {
  CommitExerciseEdit();
  ClearItemSelections(0);
  OperationPanelState().ResultString.clear();
}

void Repaint() {
  if (TPagePane* box = PageViewState().PageControls.PageBox) box->Refresh();
}

}  // namespace

std::string PageTestEndMessage(int32_t total, int32_t gained) {
  return rtl::Gbk("测试结束") + "\r\n" + rtl::Gbk("客观题总分: ") + std::to_string(total) + "\r\n" +
         rtl::Gbk("客观题得分: ") + std::to_string(gained) + "\r\n";
}

// Works as a toggle: bit 0 of the operation's state clear means the answers get marked, set means
// the marks come off.
int32_t SubmitPageOperation(int32_t n) {
  if (n < 1 || n > SentenceCount()) return kPageClickNone;
  BeginMarking();
  const TOperationRecord op = OperationOf(n);
  const bool marked = (op.State() & 1) == 0;
  SetOperationState(n, marked ? (op.State() | 1) : (op.State() & ~1));
  // First 4 with count 3 covers groups 4 to 6; the loops cut the range to groups that exist.
  const int32_t first = op.First(), last = op.First() + op.Count() - 1;
  for (int32_t i = std::max(first, 1); i <= last && i <= GroupCount(); ++i)
    if (TExerciseResult* r = Result(i)) SetMarked(*r, marked);
  SetPlayState(2);
  std::string result;
  bool anyAnswered = false;
  for (int32_t i = std::max(first, 1); i <= last && i <= GroupCount(); ++i) {
    bool answered = false;
    CompareAnswer(i, answered);
    anyAnswered = anyAnswered || answered;
    result += ResultPiece(i);
  }
  if (anyAnswered) FillEmptyStacks(first, last);
  // When the marks come off, the string stays empty as BeginMarking left it.
  if (marked) OperationPanelState().ResultString = result;
  Repaint();
  return kPageClickSubmitted;
}

void FinishPageTest() {
  BeginMarking();
  OperationPanelState().TestEndMessage.clear();
  for (int32_t n = 1; n <= SentenceCount(); ++n)
    if (OperationOf(n).Type() == 6) SetOperationState(n, OperationOf(n).State() | 1);
  for (int32_t i = 1; i <= GroupCount(); ++i)
    if (TExerciseResult* r = Result(i)) SetMarked(*r, true);
  SetPlayState(2);
  int32_t total = 0, gained = 0;
  bool anyAnswered = false;
  std::string result;
  for (int32_t i = 1; i <= GroupCount(); ++i) {
    const TExerciseGroup* g = Group(i);
    if (!g) continue;
    bool answered = false;
    const bool right = CompareAnswer(i, answered);
    anyAnswered = anyAnswered || answered;
    const int32_t points = g->Points();
    if (IsObjective(g->Kind())) {
      // Unanswered groups add to the total too, so leaving one empty costs its points.
      total += points;
      if (right) gained += points;
    }
    result += ResultPiece(i);
  }
  if (anyAnswered) FillEmptyStacks(1, GroupCount());
  OperationPanelState().ResultString = result;
  OperationPanelState().TestEndMessage = PageTestEndMessage(total, gained);
  Repaint();
}

}  // namespace vizu
