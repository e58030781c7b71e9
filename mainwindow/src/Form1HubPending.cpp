// Plain forms of the study routines the hub calls, for as long as their
// own units do not define them: each is a weak definition, so the unit's own
// replaces it at link time. Remove a line here once its unit defines the routine.
#include "mainwindow/Form1.h"
#include "mainwindow/StudyRules.h"

namespace vizu {

#define VIZU_PENDING __attribute__((weak))

VIZU_PENDING void TForm1::AccumulateStudyTime() { vizu::AccumulateStudyTime(); }
VIZU_PENDING void TForm1::AddLessonProgress(int) {}
VIZU_PENDING void TForm1::RefreshOpButtons() {}
VIZU_PENDING void TForm1::ShowScoreOverlay() { Timer_Show_Score.SetEnabled(true); }
VIZU_PENDING void TForm1::UpdateOpButtonsList() {}

}  // namespace vizu
