#include "book/BookStartup.h"

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "book/StudyRecord.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "rtl/Log.h"

namespace vizu {

void InitBookContent() {
  const bool pane = ProgramState().Rules == TContentRules::BookPane;
  // A pane that cannot write its work folder sets up no content.
  if (pane && ProgramState().WorkFolderReadOnly) return;
  if (const rtl::TReadResult words = LoadWordRecords(); !words)
    rtl::LogError("Word records file \"" + WordRecordsFileName() + "\" is damaged (" + rtl::Describe(words) +
                  "); kept as user.whr.bak, starting empty");
  InitBookLists();
  InitLessonDirectory();
  // Nothing between opens another list.
  InitBookLibrary(true);
  ReadStudyRecord(ProgramState().UserFilePrefix + ".EHR");
  ReadClientStyle();
  // The school edition and its site are the program's.
  if (pane) return;
  ReadSchoolSettings();
  ApplyEditionSiteBase();
}

void SaveBookContent() {
  SaveStudyRecord();
  SaveWordRecords();
}

}  // namespace vizu
