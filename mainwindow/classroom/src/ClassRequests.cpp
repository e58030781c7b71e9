// What the classroom frame asks of the program: a web page, the account's panels, a
// product link, the room's bars, the other users' pop-up, the recorder for the chat
// input and the teacher's lesson to follow.
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/HomeworkSheet.h"
#include "book/LessonState.h"
#include "classframe/ChatFrame.h"
#include "foundation/AppGlobals.h"
#include "foundation/UrlOpener.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/WebPanels.h"
#include "rtl/Log.h"
#include "rtl/Strings.h"
#include "study/BookRequests.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "voice/AdvancedwavRec.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

// InitChatFrame hooks this to the frame's OnFrameEvent. Text carries an address for kind 1, a link
// for kind 7 and a reason for kind 9; the other kinds ignore it, and a number without a case does
// nothing.
void TClassroomHost::HandleClassroomRequest(int Kind, const std::string& Text) {
  switch (Kind) {
    case 1:
      OpenWebUrl(Text);  // only http and https addresses are opened
      break;
    case 2:
      window_.AddDebugLine("show_9");
      window_.AccountRequest(Kind);
      break;
    case 4:
    case 5:
      window_.AccountRequest(Kind);
      break;
    case 6:
      places_.PaintBox_Top.update();
      break;
    case 7:
      // The web panels get the link first, and the window's dispatcher sees it only when they turn
      // it down, so one link is not acted on twice.
      if (!web_.HandleClientLink(Text)) window_.DispatchLinkAction(Text);
      break;
    case 8:
      RoomPanelAvailable = false;
      window_.RepaintBars();
      break;
    case 9:
      window_.AddDebugLine("show_10");
      if (Text == TFrame_Chat_Client::kServiceLost) window_.LogOutForLostService();
      window_.AccountRequest(Kind);
      break;
    case 10:
      places_.PaintBoxLogInIcon.update();
      break;
    case 12:
      // Back in the room its server had lost: the room page as an entry by its link shows it.
      window_.SetNavigationState(4);
      LayoutRoomPage();
      RoomPanelAvailable = true;
      break;
    case 11:
      ShowOtherUserPop();
      break;
    default:
      break;
  }
}

bool TClassroomHost::ClassroomAudioRequest(int Kind) {
  // Only kind 1 needs the recorder; other kinds are granted at once. Kind 1 is refused when Form3
  // or its recorder does not exist yet, or when the recorder does not start.
  if (Kind != 1) return true;
  return Form3 && Form3->Recorder && Form3->Recorder->StartChatInput();
}

void TClassroomHost::OpenClassBook(const TBookState& State) {
  TBookState& kept = BookRequestState().ClassBook;
  // Kept before the ids are checked: a state with BookID 0 must also replace the old one, or the
  // book pane and the follower's timer would go on with the lesson shared before.
  kept = State;
  kept.BookFileName = State.BookFileName.substr(0, 255);
  kept.ListFileName = State.ListFileName.substr(0, 255);
  const int32_t BookID = State.BookID, ListFileID = State.ListFileID, PanelID = State.PanelID;
  const std::string& ListFileName = kept.ListFileName;
  if (BookID <= 0 || ListFileID <= 0) return;
  TBookListHeader& header = BookListState().OpenBookList.Header;
  const int32_t open = StudyState().CurLessonIndex;
  if (!LessonIsOpen() || LessonState().BokInfos->GetLesson(open).LessonId != BookID) {
    window_.LeaveLessonForClassBook();
    // With list 12 open and the class on list 15 the header is blanked, so its id becomes 0 and
    // the code goes on to fetch. With list 15 already open the header stays, and the follower's
    // timer opens the lesson from it.
    if (header.ListId != 0 && header.ListId != ListFileID) header = TBookListHeader{};
    HomeworkState().HomeworkMode = 0;
    if (header.ListId != 0) {
      ShowClassBookPanel();
      return;
    }
    const std::string path = ClassListFilePath(ProgramState().DataRoot(), ListFileName);
    if (path.empty() || !(rtl::StartsText("http://", ListFileName) || rtl::StartsText("https://", ListFileName))) {
      rtl::Log("classroom book list \"" + ListFileName + "\" is no web address: not fetched");
      return;
    }
    BookRequestState().ListLoading = true;
    window_.FetchClassBookList(ListFileName, path);
    return;
  }
  const uint8_t mode = StudyState().StudyMode;
  if (mode == 0) return;
  if (mode != 1 && mode != 9 && mode != 12) window_.PressModeTab1();
  if (StudyState().ShownSection != PanelID) ShowClassLessonSection(PanelID);
  // Written after the section change, so that the teacher's position replaces whatever position
  // that change leaves.
  StudyState().CurSentencePos = State.BookWavStart;
  ShowClassBookPanel();
}

}  // namespace vizu
