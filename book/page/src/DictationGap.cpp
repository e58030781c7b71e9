#include "book/DictationGap.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "study/StudyState.h"
#include "rtl/Random.h"

namespace vizu {

namespace {

bool IsWordByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '\'';
}
bool IsLeadByte(char c) { return static_cast<uint8_t>(c) > 128; }

const TSentenceExercise& CurrentExerciseRecord() {
  const int32_t entry = StudyState().CurStudyEntry;
  if (entry >= 1 && entry <= kLessonTableSlots)
    return std::as_const(LessonState()).SentenceExercises().Records[static_cast<size_t>(entry - 1)];
  return LessonState().DefaultSentenceExercise;
}

// The pane's piece at byte p (from 1): one double-byte character or a run of word
// characters, without what follows it.
int32_t PaneWordLength(const std::string& text, int32_t p) {
  const size_t from = static_cast<size_t>(p - 1);
  if (from < text.size() && IsLeadByte(text[from])) return 2;
  size_t end = from;
  while (end < text.size() && IsWordByte(text[end])) ++end;
  return static_cast<int32_t>(end - from);
}

}  // namespace

void ChooseDictationGap(int16_t& position, const std::string& text, std::string& word) {
  // The program's pieces carry the separators after them, a double-byte character
  // right after a word stays in it, and the gap counts from 1; the pane's pieces are
  // the words alone and its gap is a byte offset from 0.
  const bool pane = PaneRules();
  StudyState().PieceCount = 0;
  position = 0;
  word.clear();
  const int32_t n = static_cast<int32_t>(text.size());
  std::vector<int32_t> starts;  // the pieces in text order, from 1
  auto start = [&](int32_t p) {
    if (StudyState().PieceCount >= kMaxSentencePieces) return;
    if (StudyState().PieceCount >= 1) {
      TSentencePiece& last = StudyState().SentencePieces[static_cast<size_t>(StudyState().PieceCount - 1)];
      last.Length = static_cast<uint8_t>(std::min(p - last.First, 255));
    }
    StudyState().SentencePieces[static_cast<size_t>(StudyState().PieceCount)] =
        TSentencePiece{0, 0, 0, 0, static_cast<int16_t>(p), 0};
    starts.push_back(p);
    ++StudyState().PieceCount;
  };
  bool afterWord = false;
  for (int32_t p = 1; p <= n;) {
    const char c = text[static_cast<size_t>(p - 1)];
    if (IsLeadByte(c)) {
      if (!afterWord || pane) start(p);
      afterWord = false;
      p += 2;
    } else if (IsWordByte(c)) {
      if (!afterWord) start(p);
      afterWord = true;
      ++p;
    } else {
      afterWord = false;
      ++p;
    }
  }
  if (StudyState().PieceCount == 0) return;
  TSentencePiece& last = StudyState().SentencePieces[static_cast<size_t>(StudyState().PieceCount - 1)];
  last.Length = static_cast<uint8_t>(std::min(n + 1 - last.First, 255));
  if (pane)
    for (int32_t k = 0; k < StudyState().PieceCount; ++k) {
      TSentencePiece& piece = StudyState().SentencePieces[static_cast<size_t>(k)];
      piece.Length = static_cast<uint8_t>(std::min(PaneWordLength(text, piece.First), 255));
    }

  for (int32_t b = 1; b <= StudyState().PieceCount; ++b) {
    TSentencePiece& x = StudyState().SentencePieces[static_cast<size_t>(b - 1)];
    TSentencePiece& y =
        StudyState().SentencePieces[static_cast<size_t>(b - 1 + rtl::Random(StudyState().PieceCount - b + 1))];
    std::swap(x.First, y.First);
    std::swap(x.Length, y.Length);
  }

  // A record that allows none of the words leaves the sentence without a gap.
  const TSentenceExercise& record = CurrentExerciseRecord();
  bool any = false;
  for (int32_t i = 1; i <= StudyState().PieceCount && !any; ++i) any = IsDictationWord(i, record);
  if (!any) return;
  int32_t i;
  do {
    i = 1 + rtl::Random(StudyState().PieceCount);
  } while (!IsDictationWord(i, record));
  position = static_cast<int16_t>(starts[static_cast<size_t>(i - 1)]);
  if (pane) {
    word = text.substr(static_cast<size_t>(position - 1), static_cast<size_t>(PaneWordLength(text, position)));
    --position;
    return;
  }
  for (size_t p = static_cast<size_t>(position - 1); p < text.size() && word.size() < 100; ++p) {
    if (IsLeadByte(text[p])) {
      word += text.substr(p, 2);
      break;
    }
    if (!IsWordByte(text[p])) break;
    word += text[p];
  }
}

}  // namespace vizu
