#include "book/BookStartup.h"

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "book/StudyRecord.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"

namespace vizu {

void InitBookContent() {
  LoadWordRecords();
  InitBookLists();
  InitLessonDirectory();
  InitBookLibrary();
  ReadStudyRecord(ProgramState().UserFilePrefix + ".EHR");
  ReadClientStyle();
  ReadSchoolSettings();
  ApplyEditionSiteBase();
}

void SaveBookContent() {
  SaveStudyRecord();
  SaveWordRecords();
}

}  // namespace vizu
