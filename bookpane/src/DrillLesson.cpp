// Opening a lesson into the pane's drills and leaving it for the book list.
#include <algorithm>
#include <utility>

#include <QWidget>

#include "Book.h"
#include "BookPage.h"
#include "HomeworkPanel.h"
#include "PaneChrome.h"
#include "PaneCommands.h"
#include "PaneLogin.h"
#include "book/BokInfos.h"
#include "book/BookFile.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "book/StudyRecord.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/SystemMsg.h"
#include "rtl/Log.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"

namespace bookpane {

namespace {

void FlushUsageLog() { vizu::LogUsageAction(vizu::ProgramState().LoginAccount.UserID, 0, 0, 0, 0); }

}  // namespace

void TBook::CheckLessonRecordSlots() {
  const TDrillVoice& v = drill_->Voice;
  // Without the pane's recorder there is nothing to hand out: the slots stay.
  if (!v.IsRecordSegment || !v.AddRecordSegment) return;
  auto& records = vizu::StudyRecordState();
  const auto& s = vizu::StudyState();
  const auto& lesson = vizu::LessonState().BokInfos->GetLesson(s.CurLessonIndex);
  const size_t count = std::min<size_t>(lesson.SentenceCount, records.SentenceEntries.size());
  const std::span<vizu::TSentenceEntry> entries(records.SentenceEntries.data(), count);
  const int32_t renewed = vizu::CheckRecordSlots(entries, v.IsRecordSegment, v.AddRecordSegment);
  if (renewed > 0)
    rtl::Log("lesson " + std::to_string(lesson.LessonId) + ": " + std::to_string(renewed) +
             " sentences got new recording slots");
  std::copy(entries.begin(), entries.end(), records.SentenceEntriesLoaded.begin());
}

int32_t FirstStudySentence() {
  const int32_t index = vizu::StudyState().CurLessonIndex;
  const auto& block = vizu::LessonState().BokInfos->GetStudyBlock(index);
  const auto& entries = vizu::StudyRecordState().SentenceEntries;
  const int32_t count = vizu::LessonState().BokInfos->GetLesson(index).SentenceCount;
  return vizu::FirstPractisableSentence(block.NewFlag, count, [&entries](int32_t k) {
    const vizu::TSentenceRecord* sentence = vizu::LessonSentence(k);
    return k <= static_cast<int32_t>(entries.size()) && entries[static_cast<size_t>(k - 1)].FirstItem1 != 0 &&
           sentence && sentence->Kind < 16;
  });
}

bool TBook::EnterCurBok(int flags) {
  vizu::TStudyState& s = vizu::StudyState();
  s.EnteredLesson = 0;
  FlushUsageLog();
  if (!EnterCurBok_LoadFile(flags)) return false;
  const auto& lesson = vizu::LessonState().BokInfos->GetLesson(s.CurLessonIndex);
  s.EnteredLesson = s.CurLessonIndex;
  s.EnteredLessonId = lesson.LessonId;
  EnterCurBok_SetVisible();
  TDrill& d = *drill_;
  d.AddStudyPoints(0);
  FlushUsageLog();
  d.UpdateAverageScore();
  d.LeaveDrillPanel();
  // A page shows one language at a time: where panels 1 and 6 were left with both,
  // they open with English alone.
  if (s.PageLayoutMode)
    for (int panel : {1, 6}) {
      auto& saved = vizu::UserSettings().SavedLayersByMode;
      if (saved[vizu::SavedEnglishLayerAt(panel)]) saved[vizu::SavedChineseLayerAt(panel)] = 0;
    }
  s.StudyMode = 1;
  d.LoadSwitches();
  d.Running = 0;
  d.Stopped = 0;
  d.ItemStart = -1;
  d.ItemEnd = 0;
  d.RangeStart = d.PlayPos = lesson.AudioStart;
  d.RangeEnd = lesson.AudioStart + lesson.AudioLength;
  d.Labels.Vek_Stop_1 = false;
  d.Labels.Vek_Play_1 = true;
  d.SetSpeed(0);
  EnterCurBok_OpenPanel();
  // Follow-reading goes on where the learner left it, at a sentence with English
  // text: which sentences have it is known once the text is laid out, so a lesson
  // never studied does not find none and start on its last.
  d.FollowCursor = FirstStudySentence();
  return true;
}

// The study view of an operation page and the page's cover under it.
void TBook::HideStudyView() {
  for (const char* name : {"Panel_OP", "Panel_OP_Hide"})
    if (QWidget* panel = Chrome().Find<QWidget>(name)) panel->hide();
}

// A page narrowed to the item of a question that no homework set opened goes back to
// the whole lesson on the operation page: the lesson stays open.
void TBook::ReturnToOperationPage() {
  vizu::TStudyState& s = vizu::StudyState();
  TDrill& d = *drill_;
  d.SetTimer1(false);
  d.SetTimer2(false);
  d.SetTimer3(false);
  d.SetTimer4(false);
  HideStudyView();
  vizu::StopAllPlayback();
  vizu::StopRecordingPlayback();
  homework_->ShowHomeworkItem(0);
  vizu::SetPageZoom(s.PageZoom);
  page_->AttachOperationPage();
  QWidget* sheet = page_->Panel_Main_Op();
  sheet->show();
  sheet->raise();
  page_->PaintBox_Main_Op()->update();
  s.StudyMode = 12;
  homework_->Panel_HomeWork()->lower();
}

void TBook::Vek_List_T_2Click() {
  if (!vizu::LessonIsOpen()) return;
  if (homework_->HomeworkItemShown > 0 && commands_->Homework.Kind == 0) return ReturnToOperationPage();
  vizu::TStudyState& s = vizu::StudyState();
  TDrill& d = *drill_;
  if (Chrome().FullScreenForm()) Chrome().VekButton_FullScreenClick();
  HideStudyView();
  d.LeaveDrillPanel();
  if (d.Voice.StopAllPlayback) d.Voice.StopAllPlayback();
  d.ItemStart = -1;
  d.Labels.MemoHint_2.clear();
  d.Labels.LblScore_2.clear();
  vizu::LessonState().BokInfos->GetStudyBlock(s.CurLessonIndex).NewFlag = static_cast<uint16_t>(std::max(d.FollowCursor, 0));
  s.StudyMode = 0;
  // The file is compacted when the pane closes; the panel shows it is due.
  if (vizu::UserSettings().RecordingCount > 100) WithMsgPanel(false, [] {});
  vizu::SaveStudyRecord();
  vizu::SaveWordRecords();
  vizu::FreeLessonData(s.CurLessonIndex);
  s.CurLessonIndex = 0;
  s.EnteredLesson = 0;
  // The rows show the lesson's points and when it was studied, as they are now.
  vizu::RefreshLessonRows();
  Commands().ShowBookList();
  Login().KeepNameBoxOnList(true);
  if (std::exchange(Commands().CloseListAfterLeaving, false)) Commands().VekButton_Exit_LessonClick();
}

}  // namespace bookpane
