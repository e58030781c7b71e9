// Leaving a lesson: the one exit every return, close and mode switch goes through.
#include <QApplication>

#include <algorithm>

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/LessonData.h"
#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/WordRecords.h"
#include "foundation/VekButton.h"
#include "mainwindow/LessonPanels.h"
#include "study/StudyState.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

void TLessonPanels::StopPlayCycle() {
  auto& s = StudyState();
  s.PlayingFlag = false;
  s.PausedByUser = true;
  SetPlayState(10);
  StopAllPlayback();
  StopRecordingPlayback();
}

void TLessonPanels::Vek_List_TClick(QObject*) {
  auto& s = StudyState();
  if (s.CurLessonIndex == 0) return;
  if (s.ShownSection > 0 && !window_.HomeworkSetOpen()) {
    // A section shown alone: back to the whole lesson's page, the lesson stays open.
    window_.HideScorePanel();
    window_.StopStudyTimers();
    ResetStudyPanels();
    StopPlayCycle();
    // The whole lesson's sentences and study entries come back; without an open
    // lesson there is nothing to restore.
    ShowLessonSection(0);
    s.ShownSection = 0;
    s.StudyMode = 12;
    window_.ShowOperationPage();
    window_.SyncClassroomBook();
    window_.UpdateOpButtonsList();
    window_.LayoutStudyPanes();
    return;
  }
  VekButton_Return->hide();
  VekButton_Return->lower();
  CloseLesson();
  window_.ShowLessonPages();
  s.HintKind = 0;
  window_.DisplayHint();
  window_.SyncClassroomBook();
  window_.LeaveLessonPage();
}

void TLessonPanels::CloseLesson() {
  auto& s = StudyState();
  window_.StopLessonTimers();
  Timer8.SetEnabled(false);
  StopPlayCycle();
  QApplication::processEvents();
  window_.ResetModePane(s.StudyMode);

  if (LessonIsOpen()) LessonState().BokInfos->GetLesson(s.CurLessonIndex).Study.NewFlag = static_cast<uint16_t>(s.StudyCursor);
  ResetStudyPanels();
  s.StudyMode = 0;
  SaveLessonStudy();
  SaveWordRecords();
  FreeLessonData(s.CurLessonIndex);
  s.CurLessonIndex = 0;
  RefreshLessonRows();
  window_.ShowLessonList();  // no lesson, no book's lessons
}

void TLessonPanels::RefreshLessonRows() {
  auto& lists = BookListState();
  TBokInfosClass* infos = LessonState().BokInfos.get();
  const int32_t rows = std::clamp<int32_t>(lists.LessonRowCount, 0, static_cast<int32_t>(lists.LessonRows.size()));
  for (int32_t r = 0; r < rows && infos; ++r) {
    TLessonListRow& row = lists.LessonRows[static_cast<size_t>(r)];
    for (int32_t k = 1; k <= infos->Count; ++k) {
      const TLessonRecord& rec = infos->GetLesson(k);
      if (rec.LessonId != row.LessonId) continue;
      row.DirIndex = k;
      row.State = 1;
      row.AverageScore = rec.Study.AverageScore;
      row.Points = rec.Study.Points;
      row.LastStudied = TimeStampToDateTime(rec.Study.LastStudied);
      break;
    }
  }
  window_.SetLessonRowCount(rows);
}

}  // namespace vizu
