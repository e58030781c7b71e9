// Entering the item's lesson: loaded from its book file with its study data made
// in memory, the player on its audio, the recording segments checked, the page up.
#include <algorithm>

#include "BookPage.h"
#include "Item.h"
#include "book/BokInfos.h"
#include "book/ItemContent.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "book/StudyRecord.h"
#include "book/StudySteps.h"
#include "foundation/AppGlobals.h"
#include "foundation/SystemMsg.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"

namespace itempane {

namespace {

void FlushUsageLog() { vizu::LogUsageAction(vizu::ProgramState().LoginAccount.UserID, 0, 0, 0, 0); }

// The study-panel options: row 1 the English layer of each mode, row 2 the Chinese.
uint8_t& PanelOption(int row, int column) {
  auto& table = vizu::UserSettings().SavedLayersByMode;
  return table[row == 1 ? vizu::SavedEnglishLayerAt(column) : vizu::SavedChineseLayerAt(column)];
}

}  // namespace

bool TItem::EnterCurBok_LoadFile(int mode) {
  vizu::TStudyState& s = vizu::StudyState();
  std::string path;
  if (vizu::LessonState().BokInfos && s.CurLessonIndex >= 1 && s.CurLessonIndex <= vizu::LessonState().BokInfos->Count)
    vizu::GetLessonBookFile(s.CurLessonIndex, path);
  if (path.empty()) {
    s.CurLessonIndex = 0;
    return false;
  }
  if (!vizu::ReportLessonLoad(vizu::LoadLessonData(s.CurLessonIndex), s.CurLessonIndex)) {
    // The player stays on the item's audio all the same.
    if (mode % 2 == 0) form_.RepointVoiceEngine(path);
    s.CurLessonIndex = 0;
    return false;
  }
  s.CurBookFile = path;
  values_.ItemType = vizu::ItemContentState().ItemType;
  // The item's study data lives in memory only: no learner file is read or written.
  vizu::ResetLessonStudy();
  form_.RepointVoiceEngine(path);
  form_.CheckLessonRecordSlots();
  return true;
}

void TItem::EnterCurBok_SetVisible() {
  const auto& lesson = vizu::LessonState().BokInfos->GetLesson(vizu::StudyState().CurLessonIndex);
  if (lesson.Flags > 0 && lesson.PageFlags > 0)
    for (int column : {1, 2, 7, 8}) {
      PanelOption(1, column) = 1;
      PanelOption(2, column) = 0;
    }
}

bool TItem::EnterCurBok(int mode) {
  vizu::TStudyState& s = vizu::StudyState();
  s.EnteredLesson = 0;
  FlushUsageLog();
  if (!EnterCurBok_LoadFile(mode)) return false;
  vizu::SetPageZoom(s.PageZoom > 0 ? s.PageZoom : 4);
  const auto& lesson = vizu::LessonState().BokInfos->GetLesson(s.CurLessonIndex);
  s.EnteredLesson = s.CurLessonIndex;
  s.EnteredLessonId = lesson.LessonId;
  EnterCurBok_SetVisible();
  AddLessonProgress(0);
  FlushUsageLog();
  UpdateLessonAverage();
  StopStudyStep();
  s.StudyMode = 1;
  if (lesson.PageFlag > 0) {
    if (PanelOption(1, 1)) PanelOption(2, 1) = 0;
    if (PanelOption(1, 6)) PanelOption(2, 6) = 0;
  }
  // A new item starts from the saved layers of the entry mode, nothing playing.
  vizu::ResetStudyState();
  s.CurStudyEntry = bookpane::FirstStudySentence();
  values_.StudyStep = 1;
  s.StudyMode = 12;
  form_.Page().ShowOperationPage();
  return true;
}

}  // namespace itempane
