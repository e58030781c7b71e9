#pragma once
// The homework answer sheet: the questions of a homework (each one item of a lesson
// of a book list), the learner's answers, the per-item scores and the marker's
// remarks, converted to and from the comma-and-semicolon texts the homework web
// pages exchange with the program; recorded answers uploaded as MP3 files; 100
// points spread over the questions; exercise answers scored against their keys;
// and the items of the open lesson a teacher can put into a homework.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "book/PageSurface.h"
#include "rtl/Installed.h"
#include "rtl/StringList.h"

namespace vizu {

constexpr int kMaxHomeworkQuestions = 500;
constexpr int kMaxHomeworkSubItems = 200;

struct THomeworkSubItem {
  uint8_t Objective = 0;  // 1: scored automatically
  uint8_t Score = 0;
  uint8_t Points = 0;
  uint8_t Correct = 0;
};

// Kinds: 1 recorded answer, 2 exercise group, 4 whole-text read-along, 8 whole-text
// recitation, 16 dictation, 32 writing from memory.
struct THomeworkQuestion {
  int32_t ListId = 0;  // 0 marks an invalid record
  int32_t LessonId = 0;
  int32_t ItemNumber = 0;  // the lesson's sentence whose operation record describes the item
  int32_t First = 0;       // kind 2: first exercise item, from 1
  int32_t Count = 0;       // kind 2: sub-items, at most kMaxHomeworkSubItems
  std::array<THomeworkSubItem, kMaxHomeworkSubItems> SubItems{};
  uint8_t Kind = 0;
  int32_t RecordingNumber = 0;  // kind 1
  int32_t State = 0;            // marking state 0, 1 or 2
  uint8_t Points = 0;           // the question's share of 100
  uint8_t Score = 0;
  std::string Title;  // at most 15 characters
};

struct THomeworkItem {
  int32_t ItemNumber = 0;
  uint8_t Kind = 0;
  uint8_t InHomework = 0;
  uint8_t Points = 0;
  // Page values, held wide: a sentence's page origin plus its extent may pass 16 bits.
  int32_t Top = 0, Bottom = 0;          // on the page
  int32_t RowTop = 0, RowOffset = 0;    // its mark in the homework column
  int32_t AreaX = 0, AreaY = 0, AreaWidth = 0, AreaHeight = 0;  // its answer area, page units
  int32_t First = 0;
  int32_t Count = 0;
};

// The homework sheet of the open lesson: its questions, the learner's answers and
// the teacher's marks, and the main window's controls that edit them. The program
// has one (HomeworkState()); Reset gives the values before any sheet is read.
struct THomeworkState {
  static THomeworkState& Default();
  void Reset() { *this = THomeworkState{}; }

  std::vector<THomeworkQuestion> HomeworkQuestions{};  // question k in slot k - 1
  int32_t CurrentHomeworkQuestion = 0;
  int32_t HomeworkMode = 0;  // 1 setting points, 3 teacher marking, 4 reviewing the marked sheet
  // Indexed by question number: entry k - 1 belongs to question k.
  rtl::TStringList HomeworkAnswers{}, HomeworkRecordings{}, HomeworkScores{}, HomeworkRemarks{};
  std::vector<THomeworkItem> HomeworkItems{};
  // The main window's controls; any may be absent.
  TTextControl* HomeworkAnswerMemo = nullptr;
  TTextControl* HomeworkRemarkMemo = nullptr;
  TTextControl* HomeworkScoreEdit = nullptr;
  TTextControl* HomeworkPointsEdit = nullptr;
};

inline THomeworkState& HomeworkState() { return rtl::TInstalled<THomeworkState>::Get(); }

void CreateHomeworkLists();
THomeworkQuestion ParseHomeworkDescriptor(const std::string& text);
void ParseHomeworkQuestions(const std::string& text);
void FormatHomeworkQuestions(std::string& text);
void FormatHomeworkPoints(std::string& text);
void DistributeHomeworkPoints();
void AddMarkedItemsToHomework();
void BuildLessonHomeworkItems();
void StoreHomeworkAnswer();
void RestoreHomeworkAnswer();
void ScoreHomeworkExercise(int32_t first, int32_t count, int32_t points, std::string& text);
void CollectHomeworkAnswers(std::string& text);
void ParseHomeworkAnswers(const std::string& text);
void JoinHomeworkScores(std::string& text);
void JoinHomeworkItemScores(std::string& text);
void StoreHomeworkRemark();
void ShowHomeworkRemark();
void JoinHomeworkRemarks(std::string& text);
void ParseHomeworkRemarks(const std::string& text);
int32_t AdjustForFoldedBlocks(int32_t y);

}  // namespace vizu
