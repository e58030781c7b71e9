// The main window: what a second start hands over to the running window.
#include <algorithm>

#include "book/ClientSettings.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "foundation/VekButton.h"
#include "mainwindow/DiskContent.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/Form1.h"
#include "mainwindow/LinkDispatcher.h"
#include "mainwindow/LinkActions.h"
#include "mainwindow/LinkHandover.h"
#include "study/StudyState.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/ThreadCheck.h"

namespace vizu {


void TForm1::InitHandover() {}

namespace {

// The log-in part of a link: from the first of its three keys to the end, when all
// three are there; "" otherwise.
std::string LinkKeysOf(const std::string& link) {
  const std::string lower = rtl::LowerCase(link);
  size_t first = std::string::npos;
  for (const char* key : {"key=", "passport=", "nowtime="}) {
    const size_t at = lower.find(key);
    if (at == std::string::npos) return "";
    first = std::min(first, at);
  }
  return link.substr(first);
}

}  // namespace

void TForm1::CaptureLinkKeys(const std::string& link) {
  if (std::string keys = LinkKeysOf(link); !keys.empty()) LinkKeyTail = std::move(keys);
}

bool TForm1::OutsideLinkAllowed(const std::string& link) const {
  if (OutsideLinkMayAsk(link, !ProgramState().LoginAccount.UserName.empty())) return true;
  rtl::Log("A link from outside refused: " + link);
  return false;
}

void TForm1::HandleLinkHandover(int kind, const std::string& text) {
  ONLY_MAIN_THREAD();
  // The learner started the program again: the running window comes to the front.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();

  switch (kind) {
    case kLinkWeb:
    case kLinkCookie: {
      // Each "http://<" of the text stands for one of the product's own links.
      const std::string link = rtl::ReplaceAll(text, "http://<", "mivo://<");
      if (!OutsideLinkAllowed(link)) break;
      // Its keys would log the machine in over the learner's account.
      if (!LinkKeysOf(link).empty() && !ProgramState().LoginAccount.UserName.empty()) {
        rtl::Log("A link's log-in refused while a learner is logged in");
        break;
      }
      CaptureLinkKeys(link);
      if (!LinkKeyTail.empty()) Account().StartMachineLogin();
      if (Classroom().ClassroomClientExists()) Links().DispatchOutsideLink(link);
      else PendingLink = link;
      break;
    }
    case kLinkFile:
      if (!OpenDownloadedFile(0, 1, text) && rtl::FileExists(text)) Lists().OpenLocalBook(text);
      break;
    case kLinkParams: {
      std::vector<std::string> params;
      for (int k = 1; k <= 4; ++k) params.push_back(GetQuotedParam(text, k));
      if (rtl::LowerCase(params[0]).find(kCourseDiscMarker) == std::string::npos) break;
      if (!StartFromCourseDisc(params, false)) {
        // The normal close: the learner may still be asked, and everything is saved.
        close();
        break;
      }
      OpenCourseFolder(params[0]);
      break;
    }
    default:
      break;
  }
  // The text came with the message; the file has done its part whatever the link was.
  rtl::DeleteFile(HandoverFilePath(RunningProgramFile()));
}

}  // namespace vizu
