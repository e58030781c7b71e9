#pragma once
// The few values of the main window's shared study state that the book content
// reads and writes. The main window owns them; they live here until its own
// state library exists, which then takes them over under the same names.
#include <cstdint>

namespace vizu {

extern int32_t CurLessonIndex;      // open lesson in the lesson directory; 0 or less: none
extern int32_t LessonKind;          // low three bits of the lesson's Mode in the open book list
extern uint8_t PageLayoutMode;      // 1: the lesson is shown as pages
extern int32_t PageZoom;            // quarters: 4 = 100 %
extern uint8_t StudyMode;           // the study page shown; 0 none
extern int32_t ShownSection;        // the lesson section shown alone; 0 = the whole lesson
extern int32_t ShownHomeworkItem;   // the homework item shown alone; 0 = none
extern int32_t ShownHomeworkHeight; // page height of that item, set by whoever shows it
extern bool DebugMode;

}  // namespace vizu
