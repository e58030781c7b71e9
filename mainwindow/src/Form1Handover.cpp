// The main window: what a second start hands over to the running window.
#include <algorithm>

#include "book/ClientSettings.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "foundation/VekButton.h"
#include "mainwindow/DiskContent.h"
#include "mainwindow/Form1.h"
#include "mainwindow/LinkHandover.h"
#include "mainwindow/StudyState.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/ThreadCheck.h"

namespace vizu {

namespace {

constexpr const char* kDiscMarker = "<cddir>";

// Replaces the first marker, whatever its letter case.
std::string ReplaceDiscMarker(const std::string& text, const std::string& folder) {
  const size_t at = rtl::LowerCase(text).find(kDiscMarker);
  if (at == std::string::npos) return text;
  return text.substr(0, at) + folder + text.substr(at + std::char_traits<char>::length(kDiscMarker));
}

}  // namespace

void TForm1::InitHandover() {}

void TForm1::CaptureLinkKeys(const std::string& link) {
  // The log-in part counts only when all three keys are there; it starts at the
  // first of them.
  const std::string lower = rtl::LowerCase(link);
  size_t first = std::string::npos;
  for (const char* key : {"key=", "passport=", "nowtime="}) {
    const size_t at = lower.find(key);
    if (at == std::string::npos) return;
    first = std::min(first, at);
  }
  LinkKeyTail = link.substr(first);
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
      std::string link = text;
      const size_t at = link.find("http://<");
      if (at != std::string::npos) link.replace(at, 7, "mivo://");
      CaptureLinkKeys(link);
      if (!LinkKeyTail.empty()) StartLinkLogin();
      if (ClassroomConnected()) DispatchLinkAction(link);
      else PendingLink = link;
      break;
    }
    case kLinkFile:
      if (!OpenDownloadedFile(0, 1, text) && rtl::FileExists(text)) OpenLocalBook(text);
      break;
    case kLinkParams: {
      const std::string first = GetQuotedParam(text, 1);
      if (rtl::LowerCase(first).find(kDiscMarker) == std::string::npos) break;
      TCDDirClass& disc = BookWavState().CDDir;
      disc.SetBookDisc(GetQuotedParam(text, 2), GetQuotedParam(text, 3));
      const std::string discLink = GetQuotedParam(text, 4);
      const std::string& appFolder = ProgramState().AppRootPath;
      bool found = true;
      while (found && !disc.LocateContent(appFolder))
        if (disc.PromptForDisc()) found = false;
      if (found) {
        CreateShortcuts(RunningProgramFile(), first, disc.Title, disc.Label, discLink);
        found = InstallDiskContent(disc, appFolder, InstalledListIds);
      }
      if (!found) {
        // The normal close: the learner may still be asked, and everything is saved.
        close();
        break;
      }
      const std::string course = ReplaceDiscMarker(first, disc.ContentRoot);
      const std::string file = course.size() > 7 ? course.substr(7) : std::string();
      if (!file.empty() && rtl::FileExists(file)) {
        NavigateBrowser(file);
        if (VekButton_Home) VekButton_Home->Click();
      }
      break;
    }
    default:
      break;
  }
  // The text came with the message; the file has done its part whatever the link was.
  rtl::DeleteFile(HandoverFilePath(RunningProgramFile()));
}

}  // namespace vizu
