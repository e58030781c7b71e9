#pragma once
// A pane's own state: one of each owner that the content and study code read through
// rtl::TInstalled, so two panes in one host never see each other's lesson, settings
// or records. TPaneScope installs them for one entry into the pane (a COM call, a Qt
// event, a timer tick) and puts back what was installed before, so an entry into
// one pane made while another's runs (its timer firing inside the other's message
// pumping) leaves the outer pane's state as it found it.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "book/HomeworkSheet.h"
#include "book/ItemContent.h"
#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "study/StudyState.h"
#include "rtl/Installed.h"

namespace bookpane {

// Which pane the state is for: the item pane runs the e-book pane's content code
// with its own differences.
enum class TPaneKind { Book, Item };

struct TPaneState {
  // hostFolder: the folder of the program that hosts the pane; libraryFolder: the
  // folder of the pane's library, where the program's own files are (skins, the GB
  // table); both end in "/". The pane's rules, its work folder, settings and content
  // are set up here, in the pane's own owners: the process's stay as they are.
  TPaneState(const std::string& hostFolder, const std::string& libraryFolder, TPaneKind kind = TPaneKind::Book);

  std::string HostFolder;
  std::string LibraryFolder;
  std::string WorkFolder;  // ends in "/"
  // The learner's files (User, MyBook, Download, temp, Noise): the work folder, or the
  // learner's own data folder when the learner cannot write the work folder.
  std::string DataFolder;
  std::string UserBase;    // DataFolder + "User/user"
  std::vector<std::string> HostParams;  // the host program's command line after its name

  vizu::TProgramState Program;
  vizu::TUserSettings UserSettings;
  vizu::TClientSettings ClientSettings;
  vizu::TStudyState Study;
  vizu::TLessonState Lesson;
  vizu::TStudyRecordState StudyRecord;
  vizu::TWordState Word;
  vizu::TBookListState BookList;
  vizu::THomeworkState Homework;
  vizu::TPageViewState PageView;
  vizu::TOperationPanelState OperationPanel;
  vizu::TLessonSectionState Section;
  vizu::TBookWavState BookAudio;
  vizu::TItemContentState ItemContent;
};

class TPaneScope {
 public:
  explicit TPaneScope(TPaneState& state);
  TPaneScope(const TPaneScope&) = delete;
  TPaneScope& operator=(const TPaneScope&) = delete;

 private:
  std::tuple<rtl::TInstallScope<vizu::TProgramState>, rtl::TInstallScope<vizu::TUserSettings>,
             rtl::TInstallScope<vizu::TClientSettings>, rtl::TInstallScope<vizu::TStudyState>,
             rtl::TInstallScope<vizu::TLessonState>, rtl::TInstallScope<vizu::TStudyRecordState>,
             rtl::TInstallScope<vizu::TWordState>, rtl::TInstallScope<vizu::TBookListState>,
             rtl::TInstallScope<vizu::THomeworkState>, rtl::TInstallScope<vizu::TPageViewState>,
             rtl::TInstallScope<vizu::TOperationPanelState>, rtl::TInstallScope<vizu::TLessonSectionState>,
             rtl::TInstallScope<vizu::TBookWavState>, rtl::TInstallScope<vizu::TItemContentState>>
      scopes_;
};

}  // namespace bookpane
